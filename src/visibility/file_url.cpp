#include "visibility/file_url.h"

#include <algorithm>
#include <vector>

namespace lilanbao {

namespace {

// RFC 3986 "pchar" without the percent sign, plus the path separator.
bool allowedInPath(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
        return true;
    // The percent sign lands here too and becomes "%25", so a name containing "%20" is not
    // mistaken for an encoded space.
    default:
        return false;
    }
}

}  // namespace

std::optional<std::string> standardizedFileURL(std::string_view absolutePath)
{
    if (!absolutePath.starts_with('/'))
        return std::nullopt;

    std::vector<std::string_view> components;
    std::string_view component;
    // Starts behind the leading slash. `<=` allows one last empty component after a trailing
    // slash, and `component` keeps the last one for the folder test below.
    for (std::size_t start = 1; start <= absolutePath.size(); start += component.size() + 1) {
        const std::size_t end = std::min(absolutePath.find('/', start), absolutePath.size());
        component = absolutePath.substr(start, end - start);
        if (component == "..") {
            // At the root there is nothing to remove, so "/../a" gives "/a".
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
    }
    // The last component is empty for a path ending in "/"; like "." and ".." it names a folder.
    const bool namesFolder = component.empty() || component == "." || component == "..";

    std::string path;
    for (const std::string_view kept : components) {
        path += '/';
        path += kept;
    }
    // One slash covers both cases: "/" and "/.." end as "/", not "//".
    if (path.empty() || namesFolder)
        path += '/';

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    url.reserve(url.size() + path.size());
    for (const char character : path) {
        // Made unsigned so that bytes from 0x80 up give a valid index after the shift; "é" in
        // UTF-8 becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(character);
        if (allowedInPath(c)) {
            url += character;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0x0F];
        }
    }
    return url;
}

}  // namespace lilanbao
