#include "plist/plist_codec.h"

#include "plist/binary_plist.h"
#include "plist/plist_input_check.h"
#include "plist/plist_text.h"
#include "plist/repeated_keys.h"

#include <plist/plist.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    explicit TreeReader(const PlistLimits& limits)
        : limits_(limits)
        , integerProbe_(plist_new_uint(0))
    {
    }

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
    const std::size_t size = plist_dict_get_size(node);
    std::vector<std::string> keys;
    std::vector<PlistValue> values;
    keys.reserve(size);
    values.reserve(size);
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
        keys.push_back(std::move(*key));
        values.push_back(std::move(*value));
    }
    // A key read twice keeps its first position and its last value, as libplist's XML reader
    // does it before this code sees the tree; binary input reads the same way.
    const auto sources = repeated_keys::valueSources(keys.size(), [&](std::size_t i) -> const std::string& { return keys[i]; });
    PlistDictionary dictionary;
    dictionary.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (sources[i] != repeated_keys::later)
            dictionary.append(std::move(keys[i]), std::move(values[sources[i]]));
    }
    return PlistValue::dictionary(std::move(dictionary));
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
        // Checked completely, so read by our own linear reader: libplist's takes quadratic time
        // on large lists.
        return binary_plist::read(bytes);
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
    return binary_plist::write(value, limits);
}

}  // namespace lilanbao
