#include "plist/plist_codec.h"

#include "plist/plist_input_check.h"

#include <plist/plist.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

// libplist is used only through its public interface. Three of its setters are narrower than the
// format: plist_new_uint always makes the signed 8-byte form, plist_new_date and
// plist_get_date_val go through 32-bit seconds and microseconds, and nothing tells the two integer
// forms apart. Where that matters this file hands libplist a one-object binary property list to
// parse (the exact scalar in, a node out) or lets it write one (a node in, the exact scalar out).

namespace lilanbao {

PlistError makePlistError(PlistErrorCode code, std::string description)
{
    return {std::string(plistErrorDomain), static_cast<int>(code), std::move(description)};
}

namespace {

struct NodeDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

struct MallocDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

struct BinaryOutputDeleter {
    void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};

// UTF-8 without NUL (libplist keeps text NUL-terminated), overlong forms or surrogates.
bool isPlistText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            codePoint = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            codePoint = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto continuation = static_cast<unsigned char>(text[i + k]);
            if ((continuation & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (continuation & 0x3F);
        }
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// A binary property list holding the one object `object` (marker and body).
std::string singleObjectPlist(const std::string& object)
{
    std::string bytes = "bplist00" + object;
    const std::uint64_t offsetTable = bytes.size();
    bytes.push_back(8);   // offset table: the object starts right after the header
    bytes.append(6, '\0');
    bytes.push_back(1);   // offset size
    bytes.push_back(1);   // reference size
    for (const std::uint64_t number : {std::uint64_t{1}, std::uint64_t{0}, offsetTable}) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((number >> shift) & 0xFF));
    }
    return bytes;
}

std::string bigEndian(std::uint64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    return bytes;
}

plist_t nodeFromSingleObject(const std::string& object)
{
    const std::string bytes = singleObjectPlist(object);
    plist_t node = nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    return node;
}

// The exact seconds of a date node, read back from libplist's own binary form of it.
std::optional<double> exactDateSeconds(plist_t date)
{
    const Node copy(plist_copy(date));
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(copy.get(), &raw, &length);
    const std::unique_ptr<char, BinaryOutputDeleter> bytes(raw);
    constexpr std::uint32_t dateAt = 8;
    if (!bytes || length < dateAt + 9 || static_cast<std::uint8_t>(bytes.get()[dateAt]) != 0x33)
        return std::nullopt;
    std::uint64_t bits = 0;
    for (std::uint32_t i = 1; i <= 8; ++i)
        bits = (bits << 8) | static_cast<std::uint8_t>(bytes.get()[dateAt + i]);
    return std::bit_cast<double>(bits);
}

class TreeReader {
public:
    explicit TreeReader(const PlistLimits& limits) : limits_(limits), integerProbe_(plist_new_uint(0)) {}

    PlistResult<PlistValue> read(plist_t root)
    {
        std::optional<PlistValue> value = convert(root, 0);
        if (!value)
            return *error_;
        return std::move(*value);
    }

private:
    std::nullopt_t fail(PlistErrorCode code, std::string description)
    {
        error_ = makePlistError(code, std::move(description));
        return std::nullopt;
    }

    std::optional<std::string> text(const char* pointer, std::uint64_t length)
    {
        std::string value(pointer ? pointer : "", pointer ? length : 0);
        if (!isPlistText(value))
            return std::nullopt;
        return value;
    }

    std::optional<PlistValue> convert(plist_t node, std::size_t depth);
    std::optional<PlistValue> convertArray(plist_t node, std::size_t depth);
    std::optional<PlistValue> convertDictionary(plist_t node, std::size_t depth);

    const PlistLimits& limits_;
    Node integerProbe_;
    std::size_t values_ = 0;
    std::optional<PlistError> error_;
};

std::optional<PlistValue> TreeReader::convert(plist_t node, std::size_t depth)
{
    if (++values_ > limits_.maxValues)
        return fail(PlistErrorCode::tooComplex, "too many values");

    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return convertDictionary(node, depth + 1);
    case PLIST_ARRAY:
        return convertArray(node, depth + 1);
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* pointer = plist_get_string_ptr(node, &length);
        auto value = text(pointer, length);
        if (!value)
            return fail(PlistErrorCode::unsupportedContent, "text that is not UTF-8 without NUL");
        return PlistValue::string(std::move(*value));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const auto* pointer = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
        return PlistValue::data(pointer ? PlistData(pointer, pointer + length) : PlistData());
    }
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue::boolean(value != 0);
    }
    case PLIST_UINT: {
        std::uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // The probe holds the signed form; a node that differs from it only in form is unsigned.
        plist_set_uint_val(integerProbe_.get(), bits);
        const bool isSigned = plist_compare_node_value(node, integerProbe_.get()) != 0;
        return PlistValue::integer(PlistInteger{bits, !isSigned});
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue::real(value);
    }
    case PLIST_DATE: {
        const auto seconds = exactDateSeconds(node);
        if (!seconds)
            return fail(PlistErrorCode::unreadable, "unreadable date");
        return PlistValue::date(*seconds);
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return PlistValue::uid(value);
    }
    default:
        return fail(PlistErrorCode::unreadable, "unknown value type");
    }
}

std::optional<PlistValue> TreeReader::convertArray(plist_t node, std::size_t depth)
{
    if (depth > limits_.maxDepth)
        return fail(PlistErrorCode::tooComplex, "nested too deeply");
    PlistArray elements;
    elements.reserve(plist_array_get_size(node));
    plist_array_iter rawIterator = nullptr;
    plist_array_new_iter(node, &rawIterator);
    const std::unique_ptr<void, MallocDeleter> iterator(rawIterator);
    for (plist_t item = nullptr;;) {
        plist_array_next_item(node, iterator.get(), &item);
        if (!item)
            break;
        auto element = convert(item, depth);
        if (!element)
            return std::nullopt;
        elements.push_back(std::move(*element));
    }
    return PlistValue::array(std::move(elements));
}

std::optional<PlistValue> TreeReader::convertDictionary(plist_t node, std::size_t depth)
{
    if (depth > limits_.maxDepth)
        return fail(PlistErrorCode::tooComplex, "nested too deeply");
    PlistDictionary dictionary;
    dictionary.reserve(plist_dict_get_size(node));
    std::unordered_set<std::string> seen;
    plist_dict_iter rawIterator = nullptr;
    plist_dict_new_iter(node, &rawIterator);
    const std::unique_ptr<void, MallocDeleter> iterator(rawIterator);
    for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator.get(), &rawKey, &item);
        const std::unique_ptr<char, MallocDeleter> keyText(rawKey);
        if (!item)
            break;
        if (++values_ > limits_.maxValues)
            return fail(PlistErrorCode::tooComplex, "too many values");
        auto key = text(keyText.get(), keyText ? std::strlen(keyText.get()) : 0);
        if (!key)
            return fail(PlistErrorCode::unsupportedContent, "key that is not UTF-8 without NUL");
        auto value = convert(item, depth);
        if (!value)
            return std::nullopt;
        // A key read twice keeps its first position and its last value, as libplist's XML
        // reader does it before this code sees the tree; binary input then reads the same way.
        if (seen.insert(*key).second)
            dictionary.append(std::move(*key), std::move(*value));
        else
            dictionary.set(*key, std::move(*value));
    }
    return PlistValue::dictionary(std::move(dictionary));
}

class TreeWriter {
public:
    explicit TreeWriter(const PlistLimits& limits) : limits_(limits) {}

    // The node for `value`, or nullptr with error() set.
    Node write(const PlistValue& value, std::size_t depth);
    const PlistError& error() const { return *error_; }

private:
    Node fail(std::string description)
    {
        error_ = makePlistError(PlistErrorCode::unwritable, std::move(description));
        return nullptr;
    }

    const PlistLimits& limits_;
    std::optional<PlistError> error_;
};

Node TreeWriter::write(const PlistValue& value, std::size_t depth)
{
    switch (value.kind()) {
    case PlistKind::dictionary: {
        if (depth + 1 > limits_.maxDepth)
            return fail("nested too deeply");
        Node dictionary(plist_new_dict());
        for (const PlistEntry& entry : value.asDictionary()->entries()) {
            if (!isPlistText(entry.key))
                return fail("key that is not UTF-8 without NUL");
            Node child = write(entry.value, depth + 1);
            if (!child)
                return nullptr;
            const std::uint32_t before = plist_dict_get_size(dictionary.get());
            plist_dict_set_item(dictionary.get(), entry.key.c_str(), child.release());
            if (plist_dict_get_size(dictionary.get()) == before)
                return fail("dictionary with a key twice");
        }
        return dictionary;
    }
    case PlistKind::array: {
        if (depth + 1 > limits_.maxDepth)
            return fail("nested too deeply");
        Node array(plist_new_array());
        for (const PlistValue& element : *value.asArray()) {
            Node child = write(element, depth + 1);
            if (!child)
                return nullptr;
            plist_array_append_item(array.get(), child.release());
        }
        return array;
    }
    case PlistKind::string:
        if (!isPlistText(*value.asString()))
            return fail("text that is not UTF-8 without NUL");
        return Node(plist_new_string(value.asString()->c_str()));
    case PlistKind::data: {
        const PlistData& data = *value.asData();
        return Node(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case PlistKind::boolean:
        return Node(plist_new_bool(*value.asBoolean() ? 1 : 0));
    case PlistKind::integer: {
        const PlistInteger& integer = *value.asInteger();
        if (!integer.isUnsigned)
            return Node(plist_new_uint(integer.bits));
        // The 16-byte form: eight zero bytes, then the value.
        Node node(nodeFromSingleObject("\x14" + std::string(8, '\0') + bigEndian(integer.bits)));
        return node ? std::move(node) : fail("libplist refused an unsigned integer");
    }
    case PlistKind::real:
        return Node(plist_new_real(*value.asReal()));
    case PlistKind::date: {
        const double seconds = value.asDate()->secondsSinceReferenceDate;
        Node node(nodeFromSingleObject("\x33" + bigEndian(std::bit_cast<std::uint64_t>(seconds))));
        return node ? std::move(node) : fail("libplist refused a date");
    }
    case PlistKind::uid:
        return Node(plist_new_uid(value.asUID()->value));
    }
    return fail("unknown value kind");
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

PlistResult<PlistValue> decodePlist(std::span<const std::uint8_t> bytes, const PlistLimits& limits)
{
    if (bytes.size() > limits.maxInputBytes)
        return makePlistError(PlistErrorCode::tooLarge, "larger than the input limit");
    if (bytes.empty())
        return makePlistError(PlistErrorCode::unreadable, "empty input");

    plist_t root = nullptr;
    if (startsWith(bytes, "bplist")) {
        if (auto error = checkBinaryPlist(bytes, limits))
            return *error;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    } else {
        if (auto error = checkXmlPlist(bytes, limits))
            return *error;
        // A terminated copy: the XML parser is not trusted to stop exactly at the given length.
        const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        plist_from_xml(text.c_str(), static_cast<std::uint32_t>(text.size()), &root);
    }
    if (!root)
        return makePlistError(PlistErrorCode::unreadable, "libplist could not parse the input");
    const Node tree(root);
    return TreeReader(limits).read(tree.get());
}

PlistResult<std::vector<std::uint8_t>> encodeBinaryPlist(const PlistValue& value, const PlistLimits& limits)
{
    TreeWriter writer(limits);
    const Node root = writer.write(value, 0);
    if (!root)
        return writer.error();
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &raw, &length);
    const std::unique_ptr<char, BinaryOutputDeleter> bytes(raw);
    if (!bytes)
        return makePlistError(PlistErrorCode::unwritable, "libplist could not write the value");
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.get());
    return std::vector<std::uint8_t>(begin, begin + length);
}

}  // namespace lilanbao
