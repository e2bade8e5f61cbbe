/*
 * Converts between PlistValue trees and the bytes of a binary property list. Reading starts at the
 * trailer, finds the top object through the offset table and follows references recursively; it
 * relies on input that was checked beforehand and tests no bounds itself. Writing takes two
 * passes: flatten() numbers all objects and reports what cannot be written, then the objects, the
 * offset table and the trailer are emitted in that order. The number() and append() helpers mirror
 * each other, as do countAndBody() and marker(), so a change to one side needs the same change on
 * the other.
 */
#include "plist/binary_plist.h"

#include "plist/plist_codec.h"
#include "plist/plist_text.h"
#include "plist/repeated_keys.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

namespace lilanbao::binary_plist {
namespace {

constexpr std::size_t trailerSize = 32;  // 6 unused, offset size, reference size, 3 × 8-byte numbers

enum Marker : std::uint8_t {
    falseMarker = 0x08,
    trueMarker = 0x09,
    integerType = 0x1,
    realType = 0x2,
    dateType = 0x3,
    dataType = 0x4,
    asciiType = 0x5,
    utf16Type = 0x6,
    uidType = 0x8,
    arrayType = 0xA,
    dictionaryType = 0xD,
};

// ---- reading --------------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : bytes_(bytes)
    {
        // The input must hold at least the 32 trailer bytes, or this subtraction wraps around. The
        // object count at trailer + 8 is not read.
        const std::size_t trailer = bytes_.size() - trailerSize;
        offsetSize_ = bytes_[trailer + 6];
        referenceSize_ = bytes_[trailer + 7];
        top_ = number(trailer + 16, 8);
        offsetTable_ = static_cast<std::size_t>(number(trailer + 24, 8));
    }

    PlistValue readTop() { return object(top_); }

private:
    // Reads big-endian, so the bytes 01 2C give 300. Widths above 8 would push the leading bytes
    // out of the result.
    std::uint64_t number(std::size_t at, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | bytes_[at + i];
        return value;
    }

    std::size_t offsetOf(std::uint64_t object) const
    {
        // Entries are packed without padding: with two-byte offsets, object 3 has its entry 6
        // bytes into the table.
        return static_cast<std::size_t>(number(offsetTable_ + static_cast<std::size_t>(object) * offsetSize_, offsetSize_));
    }

    // The count of a data, text or container object and where its body starts.
    std::pair<std::size_t, std::size_t> countAndBody(std::size_t at) const
    {
        // A low nibble below 15 is the count itself; 15 says that an integer object with the count
        // follows, whose own low nibble is the power of two of its width. The bytes 5F 10 14
        // therefore mean a text of 20 units with its body at + 3.
        const std::uint8_t low = bytes_[at] & 0x0F;
        if (low != 0x0F)
            return {low, at + 1};
        const std::size_t width = std::size_t{1} << (bytes_[at + 1] & 0x0F);
        return {static_cast<std::size_t>(number(at + 2, width)), at + 2 + width};
    }

    std::string text(std::size_t at) const
    {
        // For UTF-16 text the count is in two-byte units, not in bytes or characters.
        const auto [count, body] = countAndBody(at);
        if ((bytes_[at] >> 4) == asciiType)
            return std::string(reinterpret_cast<const char*>(bytes_.data() + body), count);
        std::string utf8;
        // Three bytes for each unit is the upper bound: a surrogate pair needs four bytes but uses
        // up two units.
        utf8.reserve(count * 3);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t unit = static_cast<std::uint32_t>(number(body + 2 * i, 2));
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // The ++i consumes the second half of the pair, which must be there. D83D DE00
                // becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
                const auto low = static_cast<std::uint32_t>(number(body + 2 * ++i, 2));
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            if (unit < 0x80) {
                utf8.push_back(static_cast<char>(unit));
            } else if (unit < 0x800) {
                utf8.push_back(static_cast<char>(0xC0 | (unit >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
            } else if (unit < 0x10000) {
                // For example, 20AC becomes E2 82 AC.
                utf8.push_back(static_cast<char>(0xE0 | (unit >> 12)));
                utf8.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
            } else {
                utf8.push_back(static_cast<char>(0xF0 | (unit >> 18)));
                utf8.push_back(static_cast<char>(0x80 | ((unit >> 12) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
            }
        }
        return utf8;
    }

    // Builds the whole subtree of one object. An object referenced from two places is read twice,
    // into separate values. Nothing here counts depth or notices a container that contains itself,
    // so the input must have been checked for both.
    PlistValue object(std::uint64_t index)
    {
        const std::size_t at = offsetOf(index);
        const std::uint8_t marker = bytes_[at];
        const std::uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            return PlistValue::boolean(marker == trueMarker);
        case integerType: {
            // The low nibble is a power of two: 0 to 3 stand for 1 to 8 bytes, 4 for 16. Of the
            // 16-byte form only the lower half, from at + 9, is used.
            const std::size_t width = std::size_t{1} << low;
            // Only the 16-byte form is unsigned; narrower widths read as the signed 64-bit form.
            if (width == 16)
                return PlistValue::integer(PlistInteger{number(at + 9, 8), true});
            return PlistValue::integer(PlistInteger{number(at + 1, width), false});
        }
        case realType:
            // Low nibble 2 means four bytes, a float; the other form is an eight-byte double.
            if (low == 2)
                return PlistValue::real(std::bit_cast<float>(static_cast<std::uint32_t>(number(at + 1, 4))));
            return PlistValue::real(std::bit_cast<double>(number(at + 1, 8)));
        case dateType:
            return PlistValue::date(std::bit_cast<double>(number(at + 1, 8)));
        case dataType: {
            const auto [count, body] = countAndBody(at);
            return PlistValue::data(
                PlistData(bytes_.begin() + static_cast<std::ptrdiff_t>(body), bytes_.begin() + static_cast<std::ptrdiff_t>(body + count)));
        }
        case asciiType:
        case utf16Type:
            return PlistValue::string(text(at));
        case uidType:
            // Unlike integers, a UID stores its width minus one, so marker 81 is followed by two
            // bytes.
            return PlistValue::uid(number(at + 1, low + 1u));
        case arrayType: {
            const auto [count, body] = countAndBody(at);
            PlistArray elements;
            elements.reserve(count);
            for (std::size_t i = 0; i < count; ++i)
                elements.push_back(object(number(body + i * referenceSize_, referenceSize_)));
            return PlistValue::array(std::move(elements));
        }
        default: {  // dictionary: the checker accepts no other marker
            const auto [count, body] = countAndBody(at);
            std::vector<std::string> keys;
            keys.reserve(count);
            // The body holds all key references first and then all value references, so the value
            // of entry i is reference count + i.
            for (std::size_t i = 0; i < count; ++i)
                keys.push_back(text(offsetOf(number(body + i * referenceSize_, referenceSize_))));
            // A key read twice keeps its first position and its last value, as in XML input; the
            // values it is given before the last are never read.
            const auto sources = repeated_keys::valueSources(count, [&](std::size_t i) -> const std::string& { return keys[i]; });
            PlistDictionary dictionary;
            dictionary.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                // Keys a, b, a with values 1, 2, 3 give a = 3, b = 2: the first a takes its value
                // from entry 2, and entry 2 itself is skipped. Keys may be moved out here because
                // the comparison of keys is finished.
                if (sources[i] != repeated_keys::later)
                    dictionary.append(std::move(keys[i]), object(number(body + (count + sources[i]) * referenceSize_, referenceSize_)));
            }
            return PlistValue::dictionary(std::move(dictionary));
        }
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offsetSize_ = 0;
    std::size_t referenceSize_ = 0;
    std::uint64_t top_ = 0;
    std::size_t offsetTable_ = 0;
};

// ---- writing --------------------------------------------------------------------------------

// The smallest of 1, 2, 4 and 8 bytes that holds `value`.
std::size_t widthFor(std::uint64_t value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFF ? 4 : 8;
}

// Serves a single run(), since the object and child lists are filled once and not cleared. It
// keeps pointers into the value tree, which has to stay alive and unchanged until run() returns.
class Writer {
public:
    explicit Writer(const PlistLimits& limits)
        : limits_(limits)
    {
    }

    PlistResult<std::vector<std::uint8_t>> run(const PlistValue& root)
    {
        // All failures come from this pass, so no bytes are produced for a tree that is refused.
        // It must also come first because the reference width depends on the total number of
        // objects.
        if (auto error = flatten(root, 0))
            return *error;
        // Sized by the count, not the highest index: 256 objects get two-byte references although
        // index 255 would fit in one.
        referenceSize_ = widthFor(objects_.size());
        out_.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            // Offsets count from the start of the output, header included, so the first object is
            // at 8.
            offsets.push_back(out_.size());
            writeObject(i);
        }
        const std::uint64_t offsetTable = out_.size();
        // The table starts behind every object, so a width that holds its position holds each
        // object offset too.
        const std::size_t offsetSize = widthFor(offsetTable);
        for (const std::uint64_t offset : offsets)
            append(offset, offsetSize);
        // The trailer: 6 + 1 + 1 bytes and three 8-byte numbers make the 32 that Reader steps back
        // from the end.
        out_.insert(out_.end(), 6, 0);
        out_.push_back(static_cast<std::uint8_t>(offsetSize));
        out_.push_back(static_cast<std::uint8_t>(referenceSize_));
        append(objects_.size(), 8);
        append(0, 8);  // the top object is the first one written
        append(offsetTable, 8);
        return std::move(out_);
    }

private:
    // One object to write: a value, or a dictionary key (`value` null, `key` set).
    struct Flat {
        const PlistValue* value = nullptr;
        const std::string* key = nullptr;
        std::size_t firstChild = 0;  // containers: where their references start in children_
    };

    // Returns the optional that flatten() itself returns, so an error passes straight up through
    // the recursion.
    std::optional<PlistError> fail(std::string description) { return makePlistError(PlistErrorCode::unwritable, std::move(description)); }

    // Numbers every value, containers before their contents; a container's references go into
    // `children_` (a dictionary's keys, then its values), keys as text objects of their own.
    std::optional<PlistError> flatten(const PlistValue& value, std::size_t depth)
    {
        // An index, not a reference: the recursion appends to objects_, which may move its
        // elements.
        const std::size_t index = objects_.size();
        objects_.push_back({&value, nullptr, 0});
        switch (value.kind()) {
        case PlistKind::array: {
            // Only containers count towards the depth, the root being the first. With a limit of
            // 2, an array inside an array passes and a third level fails.
            if (depth + 1 > limits_.maxDepth)
                return fail("nested too deeply");
            const PlistArray& elements = *value.asArray();
            const std::size_t first = children_.size();
            objects_[index].firstChild = first;
            // The whole block is reserved before descending, because nested containers put their
            // references behind it and this one must stay contiguous. [[1], 2] gives children_ 1,
            // 3, 2: the outer array owns the first two, the inner array the last.
            children_.resize(first + elements.size());
            for (std::size_t i = 0; i < elements.size(); ++i) {
                children_[first + i] = objects_.size();
                if (auto error = flatten(elements[i], depth + 1))
                    return error;
            }
            return std::nullopt;
        }
        case PlistKind::dictionary: {
            if (depth + 1 > limits_.maxDepth)
                return fail("nested too deeply");
            const auto& entries = value.asDictionary()->entries();
            // Looked up in advance but reported inside the loop, so that the first faulty entry
            // decides the error; an earlier key with bad text wins over a later repeat.
            const auto repeat =
                repeated_keys::firstRepeat(entries.size(), [&](std::size_t i) -> const std::string& { return entries[i].key; });
            const std::size_t first = children_.size();
            objects_[index].firstChild = first;
            children_.resize(first + 2 * entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (!isPlistText(entries[i].key))
                    return fail("key that is not UTF-8 without NUL");
                if (i == repeat)
                    return fail("dictionary with a key twice");
                children_[first + i] = objects_.size();
                objects_.push_back({nullptr, &entries[i].key, 0});
            }
            // Values are numbered in a second loop, after all keys: in {a: 1, b: 2} as the root,
            // the keys are objects 1 and 2 and the values 3 and 4.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                children_[first + entries.size() + i] = objects_.size();
                if (auto error = flatten(entries[i].value, depth + 1))
                    return error;
            }
            return std::nullopt;
        }
        case PlistKind::string:
            if (!isPlistText(*value.asString()))
                return fail("text that is not UTF-8 without NUL");
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    void append(std::uint64_t value, std::size_t width)
    {
        // Highest byte first. The test comes before the decrement takes effect, so the unsigned
        // index ends cleanly at 0.
        for (std::size_t i = width; i-- > 0;)
            out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    void marker(std::uint8_t type, std::size_t count)
    {
        // 15 itself already needs the long form, since that nibble announces a separate count.
        // Data of 300 bytes starts with 4F 11 01 2C.
        if (count < 15) {
            out_.push_back(static_cast<std::uint8_t>(static_cast<std::size_t>(type << 4) | count));
            return;
        }
        out_.push_back(static_cast<std::uint8_t>(type << 4 | 0x0F));
        const std::size_t width = widthFor(count);
        out_.push_back(static_cast<std::uint8_t>(integerType << 4 | std::countr_zero(width)));
        append(count, width);
    }

    void writeText(const std::string& text)
    {
        // One byte above 0x7F switches the whole text to UTF-16, two bytes for each unit.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            marker(asciiType, text.size());
            out_.insert(out_.end(), text.begin(), text.end());
            return;
        }
        std::vector<std::uint16_t> units;
        units.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            // The lead byte alone gives the sequence length, and the continuation bytes are read
            // without a test. This holds because flatten() has passed every key and string through
            // isPlistText(). C3 A9 yields E9.
            const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            std::uint32_t point = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
            for (std::size_t k = 1; k < length; ++k)
                point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += length;
            if (point >= 0x10000) {
                // The reverse of the pairing in Reader::text(): 1F600 leaves F600, which splits
                // into D83D and DE00.
                point -= 0x10000;
                units.push_back(static_cast<std::uint16_t>(0xD800 + (point >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 + (point & 0x3FF)));
            } else {
                units.push_back(static_cast<std::uint16_t>(point));
            }
        }
        // The count can only be written now, as it is the number of units after conversion, with a
        // surrogate pair counting as two.
        marker(utf16Type, units.size());
        for (const std::uint16_t unit : units)
            append(unit, 2);
    }

    void references(std::size_t first, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            append(children_[first + i], referenceSize_);
    }

    // Emits one object without recursion: containers write only references, and their contents
    // follow as objects of their own. The order must stay that of objects_, because run() records
    // the offsets by index.
    void writeObject(std::size_t index)
    {
        const Flat& flat = objects_[index];
        if (!flat.value) {
            writeText(*flat.key);
            return;
        }
        const PlistValue& value = *flat.value;
        switch (value.kind()) {
        case PlistKind::boolean:
            out_.push_back(*value.asBoolean() ? trueMarker : falseMarker);
            break;
        case PlistKind::integer: {
            const PlistInteger& integer = *value.asInteger();
            // Takes the 16-byte form even for small values, as that is what makes them read back
            // as unsigned; the upper eight bytes are zero.
            if (integer.isUnsigned) {
                out_.push_back(integerType << 4 | 4);
                append(0, 8);
                append(integer.bits, 8);
            } else {
                // Narrow widths read back unsigned, so a negative value takes all eight bytes.
                const std::size_t width = integer.isNegative() ? 8 : widthFor(integer.bits);
                // The trailing zero count turns widths 1, 2, 4, 8 into 0 to 3. The value 300 is
                // written as 11 01 2C.
                out_.push_back(static_cast<std::uint8_t>(integerType << 4 | std::countr_zero(width)));
                append(integer.bits, width);
            }
            break;
        }
        case PlistKind::real:
            // The 3 stands for 2³ = 8 bytes. A real read from the four-byte form is therefore
            // written back in the longer one.
            out_.push_back(realType << 4 | 3);
            append(std::bit_cast<std::uint64_t>(*value.asReal()), 8);
            break;
        case PlistKind::date:
            out_.push_back(dateType << 4 | 3);
            append(std::bit_cast<std::uint64_t>(value.asDate()->secondsSinceReferenceDate), 8);
            break;
        case PlistKind::data: {
            const PlistData& data = *value.asData();
            marker(dataType, data.size());
            out_.insert(out_.end(), data.begin(), data.end());
            break;
        }
        case PlistKind::string:
            writeText(*value.asString());
            break;
        case PlistKind::uid: {
            const std::uint64_t uid = value.asUID()->value;
            const std::size_t width = widthFor(uid);
            // The nibble is the width minus one, as the reader expects: UID 300 becomes 81 01 2C.
            out_.push_back(static_cast<std::uint8_t>(static_cast<std::size_t>(uidType << 4) | (width - 1)));
            append(uid, width);
            break;
        }
        case PlistKind::array:
            marker(arrayType, value.asArray()->size());
            references(flat.firstChild, value.asArray()->size());
            break;
        case PlistKind::dictionary:
            // The marker counts entries, while the body holds two references for each.
            marker(dictionaryType, value.asDictionary()->entries().size());
            references(flat.firstChild, 2 * value.asDictionary()->entries().size());
            break;
        }
    }

    const PlistLimits& limits_;
    std::vector<Flat> objects_;
    std::vector<std::uint64_t> children_;
    std::size_t referenceSize_ = 1;
    std::vector<std::uint8_t> out_;
};

}  // namespace

// Makes no errors of its own, so the bytes must have passed the checks before the call. Text and
// data are copied into the result, which does not depend on the span afterwards.
PlistResult<PlistValue> read(std::span<const std::uint8_t> checked)
{
    return Reader(checked).readTop();
}

// Of the limits, only the maximum depth is applied here.
PlistResult<std::vector<std::uint8_t>> write(const PlistValue& value, const PlistLimits& limits)
{
    return Writer(limits).run(value);
}

}  // namespace lilanbao::binary_plist
