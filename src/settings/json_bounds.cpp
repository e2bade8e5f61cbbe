/*
 * Scans the text once, byte by byte, tracking only nesting depth and string state; bracket kinds
 * are not matched, so malformed JSON can pass.
 */
#include "settings/json_bounds.h"

namespace lilanbao {

bool withinJsonBounds(std::string_view text, std::size_t maxBytes, std::size_t maxDepth)
{
    if (text.size() > maxBytes)
        return false;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // In "a\"[" the escaped quote leaves the string open, so the bracket stays uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            // An unmatched closer at depth 0 would otherwise wrap the unsigned counter and skew
            // later depths.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

}  // namespace lilanbao
