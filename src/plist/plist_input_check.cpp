#include "plist/plist_input_check.h"

#include "plist/plist_codec.h"
#include "plist/plist_value.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

namespace {

// ---- binary ---------------------------------------------------------------------------------

constexpr std::size_t headerSize = 8;    // "bplist00"
constexpr std::size_t trailerSize = 32;  // 6 unused, offset size, reference size, 3 × 8-byte numbers

// Object markers: the high nibble is the type, the low nibble a size or count.
enum MarkerType : std::uint8_t {
    simple = 0x0,
    integer = 0x1,
    real = 0x2,
    date = 0x3,
    data = 0x4,
    asciiString = 0x5,
    utf16String = 0x6,
    uid = 0x8,
    array = 0xA,
    set = 0xC,
    dictionary = 0xD,
};

bool isPowerOfTwoWidth(std::uint64_t width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

class BinaryPlistChecker {
public:
    BinaryPlistChecker(std::span<const std::uint8_t> bytes, const PlistLimits& limits)
        : bytes_(bytes)
        , limits_(limits)
    {
    }

    std::optional<PlistError> run();

private:
    // What an object costs once the decoder has unfolded every shared reference into a copy.
    struct Unfolded {
        std::uint64_t values = 0;
        std::uint64_t bytes = 0;
        Unfolded& operator+=(const Unfolded& other)
        {
            values += other.values;
            bytes += other.bytes;
            return *this;
        }
    };
    // Every decoded value takes one PlistValue; data and text add their bytes (UTF-16 text up to
    // three bytes of UTF-8 per unit).
    static constexpr std::uint64_t valueBytes = sizeof(PlistValue);

    struct Container {
        std::uint64_t object;
        std::size_t references;  // where the references start
        std::uint64_t count;     // references in all (a dictionary has keys, then values)
        std::uint64_t keys;      // the first `keys` references must name text objects
        std::uint64_t next = 0;
        Unfolded unfolded{1, valueBytes};
    };

    std::uint64_t read(std::size_t at, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | bytes_[at + i];
        return value;
    }

    // Whether [at, at + length) lies within the object area, without overflowing.
    bool fits(std::size_t at, std::uint64_t length) const { return at <= objectsEnd_ && length <= objectsEnd_ - at; }

    std::optional<PlistError> fail(PlistErrorCode code, std::string description) { return makePlistError(code, std::move(description)); }

    std::optional<std::size_t> offsetOf(std::uint64_t object) const;
    // The count of a data, text, array, set or dictionary object and where its body starts.
    std::optional<std::pair<std::uint64_t, std::size_t>> countAndBody(std::size_t at) const;
    // `payload` receives the bytes the decoded value holds beyond the value itself.
    std::optional<PlistError> checkScalar(std::size_t at, std::uint64_t& payload);
    std::optional<PlistError> checkUTF16(std::size_t at, std::uint64_t units) const;
    std::optional<PlistError> visit(std::uint64_t object, Unfolded& unfolded);
    std::optional<PlistError> finish(const Unfolded& unfolded);

    std::span<const std::uint8_t> bytes_;
    const PlistLimits& limits_;
    std::size_t offsetSize_ = 0;
    std::size_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::size_t offsetTable_ = 0;
    std::size_t objectsEnd_ = 0;

    enum State : std::uint8_t { unseen, open, done };
    std::vector<State> state_;
    std::vector<Unfolded> unfolded_;
    std::vector<Container> stack_;
};

std::optional<std::size_t> BinaryPlistChecker::offsetOf(std::uint64_t object) const
{
    if (object >= objectCount_)
        return std::nullopt;
    const std::uint64_t offset = read(offsetTable_ + static_cast<std::size_t>(object) * offsetSize_, offsetSize_);
    if (offset < headerSize || offset >= objectsEnd_)
        return std::nullopt;
    return static_cast<std::size_t>(offset);
}

std::optional<std::pair<std::uint64_t, std::size_t>> BinaryPlistChecker::countAndBody(std::size_t at) const
{
    const std::uint8_t low = bytes_[at] & 0x0F;
    if (low != 0x0F)
        return std::pair{std::uint64_t{low}, at + 1};
    // The count follows as an integer object of 1, 2, 4 or 8 bytes.
    if (!fits(at + 1, 1))
        return std::nullopt;
    const std::uint8_t marker = bytes_[at + 1];
    if ((marker >> 4) != MarkerType::integer || (marker & 0x0F) > 3)
        return std::nullopt;
    const std::size_t width = std::size_t{1} << (marker & 0x0F);
    if (!fits(at + 2, width))
        return std::nullopt;
    return std::pair{read(at + 2, width), at + 2 + width};
}

std::optional<PlistError> BinaryPlistChecker::checkUTF16(std::size_t at, std::uint64_t units) const
{
    bool expectLow = false;
    for (std::uint64_t i = 0; i < units; ++i) {
        const std::uint16_t unit = static_cast<std::uint16_t>(read(at + 2 * i, 2));
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (unit == 0 || low != expectLow || (expectLow && high))
            return makePlistError(PlistErrorCode::unsupportedContent, "text with a NUL or an unpaired surrogate");
        expectLow = high;
    }
    if (expectLow)
        return makePlistError(PlistErrorCode::unsupportedContent, "text ends inside a surrogate pair");
    return std::nullopt;
}

std::optional<PlistError> BinaryPlistChecker::checkScalar(std::size_t at, std::uint64_t& payload)
{
    payload = 0;
    const std::uint8_t marker = bytes_[at];
    const std::uint8_t low = marker & 0x0F;
    switch (marker >> 4) {
    case MarkerType::simple:
        if (low == 0x8 || low == 0x9)
            return std::nullopt;
        if (low == 0x0 || low == 0xF)
            return fail(PlistErrorCode::unsupportedContent, "null and fill objects are not read");
        return fail(PlistErrorCode::unreadable, "unknown object marker");
    case MarkerType::integer: {
        if (low > 4)
            return fail(PlistErrorCode::unreadable, "integer of an unknown width");
        const std::size_t width = std::size_t{1} << low;
        if (!fits(at + 1, width))
            return fail(PlistErrorCode::unreadable, "integer runs past the objects");
        // The 16-byte form holds unsigned values; anything beyond 64 bits cannot be kept.
        if (width == 16 && read(at + 1, 8) != 0)
            return fail(PlistErrorCode::unsupportedContent, "integer wider than 64 bits");
        return std::nullopt;
    }
    case MarkerType::real:
        if (low != 2 && low != 3)
            return fail(PlistErrorCode::unreadable, "real of an unknown width");
        if (!fits(at + 1, std::size_t{1} << low))
            return fail(PlistErrorCode::unreadable, "real runs past the objects");
        return std::nullopt;
    case MarkerType::date:
        if (low != 3 || !fits(at + 1, 8))
            return fail(PlistErrorCode::unreadable, "malformed date");
        return std::nullopt;
    case MarkerType::uid:
        if (!isPowerOfTwoWidth(low + 1u) || !fits(at + 1, low + 1u))
            return fail(PlistErrorCode::unreadable, "malformed UID");
        return std::nullopt;
    case MarkerType::data:
    case MarkerType::asciiString:
    case MarkerType::utf16String: {
        const auto countBody = countAndBody(at);
        if (!countBody)
            return fail(PlistErrorCode::unreadable, "malformed length");
        const auto [count, body] = *countBody;
        const std::uint64_t unitSize = (marker >> 4) == MarkerType::utf16String ? 2 : 1;
        if (count > (objectsEnd_ - std::min(body, objectsEnd_)) / unitSize || !fits(body, count * unitSize))
            return fail(PlistErrorCode::unreadable, "data or text runs past the objects");
        payload = (marker >> 4) == MarkerType::utf16String ? 3 * count : count;
        if ((marker >> 4) == MarkerType::asciiString) {
            const auto* begin = bytes_.data() + body;
            if (std::any_of(begin, begin + count, [](std::uint8_t c) { return c == 0 || c >= 0x80; }))
                return fail(PlistErrorCode::unsupportedContent, "ASCII text with a NUL or a non-ASCII byte");
        } else if ((marker >> 4) == MarkerType::utf16String) {
            return checkUTF16(body, count);
        }
        return std::nullopt;
    }
    case MarkerType::set:
        return fail(PlistErrorCode::unsupportedContent, "sets are not read");
    default:
        return fail(PlistErrorCode::unreadable, "unknown object marker");
    }
}

// Enters one object: a scalar is checked and finished at once; a container is pushed and its
// references are walked by run(). `unfolded` receives the size of a finished object.
std::optional<PlistError> BinaryPlistChecker::visit(std::uint64_t object, Unfolded& unfolded)
{
    unfolded = {};
    if (state_[object] == done) {
        unfolded = unfolded_[object];
        return std::nullopt;
    }
    if (state_[object] == open)
        return fail(PlistErrorCode::unreadable, "an object contains itself");

    const auto at = offsetOf(object);
    if (!at)
        return fail(PlistErrorCode::unreadable, "object offset outside the objects");
    const std::uint8_t type = bytes_[*at] >> 4;
    if (type != MarkerType::array && type != MarkerType::dictionary) {
        std::uint64_t payload = 0;
        if (auto error = checkScalar(*at, payload))
            return error;
        state_[object] = done;
        unfolded = {1, valueBytes + payload};
        unfolded_[object] = unfolded;
        return std::nullopt;
    }

    if (stack_.size() >= limits_.maxDepth)
        return fail(PlistErrorCode::tooComplex, "nested too deeply");
    const auto countBody = countAndBody(*at);
    if (!countBody)
        return fail(PlistErrorCode::unreadable, "malformed container length");
    const auto [count, body] = *countBody;
    const std::uint64_t perEntry = type == MarkerType::dictionary ? 2 : 1;
    const std::uint64_t available = (objectsEnd_ - std::min(body, objectsEnd_)) / referenceSize_;
    if (count > available / perEntry)
        return fail(PlistErrorCode::unreadable, "container runs past the objects");
    state_[object] = open;
    stack_.push_back({object, body, count * perEntry, type == MarkerType::dictionary ? count : 0});
    return std::nullopt;
}

std::optional<PlistError> BinaryPlistChecker::run()
{
    if (bytes_.size() < headerSize + 1 + 1 + trailerSize)
        return fail(PlistErrorCode::unreadable, "too short for a binary property list");
    if (std::memcmp(bytes_.data(), "bplist00", headerSize) != 0)
        return fail(PlistErrorCode::unreadable, "not a binary property list of format version 1.0");

    const std::size_t trailer = bytes_.size() - trailerSize;
    offsetSize_ = bytes_[trailer + 6];
    referenceSize_ = bytes_[trailer + 7];
    objectCount_ = read(trailer + 8, 8);
    const std::uint64_t topObject = read(trailer + 16, 8);
    const std::uint64_t offsetTable = read(trailer + 24, 8);
    // Any width from 1 to 8 bytes: libplist's own writer uses 3 for offsets between 64 KiB and
    // 16 MiB. libplist reads such fields as 8-byte words, which the bounds below keep inside the
    // data: references lie before the offset table, offsets before the trailer.
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
        return fail(PlistErrorCode::unreadable, "unknown offset or reference size");
    // Every object needs at least one byte of offset table.
    if (objectCount_ == 0 || objectCount_ > bytes_.size() || topObject >= objectCount_)
        return fail(PlistErrorCode::unreadable, "no top object");
    // Every stored object unfolds into at least one value.
    if (objectCount_ > limits_.maxValues)
        return fail(PlistErrorCode::tooComplex, "too many objects");
    if (offsetTable < headerSize + 1 || offsetTable > trailer || objectCount_ * offsetSize_ > trailer - offsetTable)
        return fail(PlistErrorCode::unreadable, "offset table outside the data");
    offsetTable_ = static_cast<std::size_t>(offsetTable);
    objectsEnd_ = offsetTable_;

    state_.assign(static_cast<std::size_t>(objectCount_), unseen);
    unfolded_.assign(static_cast<std::size_t>(objectCount_), Unfolded{});

    Unfolded unfolded;
    if (auto error = visit(topObject, unfolded))
        return error;
    while (!stack_.empty()) {
        Container& container = stack_.back();
        if (container.next == container.count) {
            const Container finished = container;
            stack_.pop_back();
            state_[finished.object] = done;
            unfolded_[finished.object] = finished.unfolded;
            if (!stack_.empty())
                stack_.back().unfolded += finished.unfolded;
            if (auto error = finish(stack_.empty() ? finished.unfolded : stack_.back().unfolded))
                return error;
            continue;
        }
        const std::size_t at = container.references + static_cast<std::size_t>(container.next) * referenceSize_;
        const bool isKey = container.next < container.keys;
        ++container.next;
        const std::uint64_t child = read(at, referenceSize_);
        if (child >= objectCount_)
            return fail(PlistErrorCode::unreadable, "reference to a missing object");
        if (isKey) {
            const auto keyAt = offsetOf(child);
            if (!keyAt)
                return fail(PlistErrorCode::unreadable, "object offset outside the objects");
            const std::uint8_t keyType = bytes_[*keyAt] >> 4;
            if (keyType != MarkerType::asciiString && keyType != MarkerType::utf16String)
                return fail(PlistErrorCode::unreadable, "dictionary key that is not text");
        }
        // `container` may move when visit() pushes; add through the index.
        const std::size_t index = stack_.size() - 1;
        if (auto error = visit(child, unfolded))
            return error;
        stack_[index].unfolded += unfolded;
        if (auto error = finish(stack_[index].unfolded))
            return error;
    }
    return std::nullopt;
}

std::optional<PlistError> BinaryPlistChecker::finish(const Unfolded& unfolded)
{
    if (unfolded.values > limits_.maxValues)
        return fail(PlistErrorCode::tooComplex, "unfolds into too many values");
    if (unfolded.bytes > limits_.maxUnfoldedBytes)
        return fail(PlistErrorCode::tooComplex, "unfolds into too many bytes");
    return std::nullopt;
}

// ---- XML ------------------------------------------------------------------------------------

// What one value of an XML document costs while it is decoded: libplist's node (104 bytes with
// libplist 2.2 on 64-bit glibc, 136 for an empty text, measured with mallinfo2 over a million
// values) and the decoded PlistValue. Text and data bytes come on top.
constexpr std::uint64_t libplistNodeBytes = 144;
constexpr std::uint64_t xmlValueBytes = libplistNodeBytes + sizeof(PlistValue);

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Upper bounds of what the parser can make of a document:
// - the element nesting it can reach at any point. Every start tag counts, even inside comments,
//   CDATA and processing instructions; an end tag counts only where it surely ends an element;
//   text of leaf elements is skipped to its own end tag. Whatever the parser makes of odd input,
//   it cannot be deeper than this.
// - the elements, each a value: every start tag counts, self-closing ones (<true/>, <dict/>) too,
//   wherever it stands.
// - the bytes of text and data the values hold: the content of every key, string and data leaf
//   (data as the bytes its Base64 decodes to, rounded up; entities and character references only
//   shorten text).
struct XmlBounds {
    std::size_t nesting = 0;
    std::uint64_t elements = 0;
    std::uint64_t payloadBytes = 0;
};

class XmlBoundsScan {
public:
    explicit XmlBoundsScan(std::string_view text)
        : text_(text)
    {
    }

    // The bounds, or nothing for a declaration with an internal subset, which is never needed.
    std::optional<XmlBounds> measure();

private:
    void open()
    {
        ++depth_;
        deepest_ = std::max(deepest_, depth_);
        ++elements_;
    }
    void close() { depth_ -= depth_ > 0 ? 1 : 0; }
    void countStartTags(std::size_t from, std::size_t to)
    {
        for (std::size_t i = text_.find('<', from); i < to && i != std::string_view::npos; i = text_.find('<', i + 1)) {
            if (i + 1 < to && isNameStart(text_[i + 1]))
                open();
        }
    }
    // Position just past the end tag "</name" [spaces] ">" starting at `at`, or npos.
    std::size_t endTagEnd(std::size_t at, std::string_view name) const
    {
        if (text_.compare(at, 2, "</") != 0 || text_.compare(at + 2, name.size(), name) != 0)
            return std::string_view::npos;
        std::size_t i = at + 2 + name.size();
        while (i < text_.size() && isSpace(text_[i]))
            ++i;
        return i < text_.size() && text_[i] == '>' ? i + 1 : std::string_view::npos;
    }
    // Start of the end tag of the leaf element `name` whose text starts at `from`, or npos.
    std::size_t leafEnd(std::size_t from, std::string_view name) const;
    // End of a region that starts at `from` and ends with `terminator` outside quotes.
    std::size_t quotedRegionEnd(std::size_t from, std::string_view terminator) const
    {
        char quote = 0;
        for (std::size_t i = from; i < text_.size(); ++i) {
            if (quote) {
                quote = text_[i] == quote ? 0 : quote;
            } else if (text_[i] == '"' || text_[i] == '\'') {
                quote = text_[i];
            } else if (text_.compare(i, terminator.size(), terminator) == 0) {
                return i;
            }
        }
        return std::string_view::npos;
    }

    std::string_view text_;
    std::size_t depth_ = 0;
    std::size_t deepest_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t payloadBytes_ = 0;
};

std::size_t XmlBoundsScan::leafEnd(std::size_t from, std::string_view name) const
{
    constexpr auto npos = std::string_view::npos;
    for (std::size_t i = text_.find('<', from); i != npos; i = text_.find('<', i + 1)) {
        // Markup that can hide an end tag from the parser also hides it from this search.
        if (text_.compare(i, 9, "<![CDATA[") == 0)
            i = text_.find("]]>", i + 9);
        else if (text_.compare(i, 4, "<!--") == 0)
            i = text_.find("-->", i + 4);
        else if (endTagEnd(i, name) != npos)
            return i;
        if (i == npos)
            return npos;
    }
    return npos;
}

std::optional<XmlBounds> XmlBoundsScan::measure()
{
    constexpr auto npos = std::string_view::npos;
    std::size_t i = text_.find('<');
    while (i != npos) {
        auto skipRegion = [&](std::size_t contentStart, std::size_t end, std::size_t terminatorSize) {
            countStartTags(contentStart, end == npos ? text_.size() : end);
            return end == npos ? npos : end + terminatorSize;
        };
        if (text_.compare(i, 4, "<!--") == 0) {
            i = skipRegion(i + 4, text_.find("-->", i + 4), 3);
        } else if (text_.compare(i, 9, "<![CDATA[") == 0) {
            i = skipRegion(i + 9, text_.find("]]>", i + 9), 3);
        } else if (text_.compare(i, 2, "<?") == 0) {
            i = skipRegion(i + 2, quotedRegionEnd(i + 2, "?>"), 2);
        } else if (text_.compare(i, 2, "<!") == 0) {
            const std::size_t end = quotedRegionEnd(i + 2, ">");
            const std::string_view declaration = text_.substr(i, end == npos ? npos : end - i);
            // No start tag can hide in it: a '<' rejects the input.
            if (declaration.find('[') != npos || declaration.find('<', 1) != npos)
                return std::nullopt;
            i = end == npos ? npos : end + 1;
        } else if (text_.compare(i, 2, "</") == 0) {
            for (std::string_view container : {"array", "dict", "plist"}) {
                if (endTagEnd(i, container) != npos) {
                    close();
                    break;
                }
            }
            i += 2;
        } else if (i + 1 < text_.size() && isNameStart(text_[i + 1])) {
            std::size_t nameEnd = i + 1;
            while (nameEnd < text_.size() && isNameChar(text_[nameEnd]))
                ++nameEnd;
            const std::string_view name = text_.substr(i + 1, nameEnd - i - 1);
            open();
            // A quote may hide a '>' from this scan or from the parser: end the tag at the last
            // candidate and count any start tag inside it.
            const std::size_t plainEnd = text_.find('>', nameEnd);
            const bool quoted = text_.substr(nameEnd, plainEnd == npos ? npos : plainEnd - nameEnd).find_first_of("\"'") != npos;
            const std::size_t tagEnd = quoted ? quotedRegionEnd(nameEnd, ">") : plainEnd;
            countStartTags(nameEnd, tagEnd == npos ? text_.size() : tagEnd);
            if (tagEnd == npos)
                break;
            if (!quoted && text_[tagEnd - 1] == '/') {
                close();
                i = tagEnd + 1;
            } else if (name == "array" || name == "dict" || name == "plist") {
                i = tagEnd + 1;
            } else {
                // A leaf: its text runs to its own end tag; nothing inside it closes anything.
                const std::size_t end = leafEnd(tagEnd + 1, name);
                const std::size_t contentEnd = end == npos ? text_.size() : end;
                countStartTags(tagEnd + 1, contentEnd);
                const std::uint64_t content = contentEnd - (tagEnd + 1);
                if (name == "key" || name == "string")
                    payloadBytes_ += content;
                else if (name == "data")
                    payloadBytes_ += (content * 3 + 3) / 4;
                if (end == npos)
                    break;
                close();
                i = endTagEnd(end, name);
            }
        } else {
            ++i;
        }
        if (i != npos)
            i = text_.find('<', i);
    }
    return XmlBounds{deepest_, elements_, payloadBytes_};
}

}  // namespace

std::optional<PlistError> checkBinaryPlist(std::span<const std::uint8_t> bytes, const PlistLimits& limits)
{
    return BinaryPlistChecker(bytes, limits).run();
}

std::optional<PlistError> checkXmlPlist(std::span<const std::uint8_t> bytes, const PlistLimits& limits)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    std::size_t keys = 0;
    for (std::size_t at = text.find("<key"); at != std::string_view::npos; at = text.find("<key", at + 4))
        if (++keys > limits.maxXmlKeys)
            return makePlistError(PlistErrorCode::tooComplex, "too many dictionary keys");

    const auto bounds = XmlBoundsScan(text).measure();
    if (!bounds)
        return makePlistError(PlistErrorCode::unsupportedContent, "document type declaration with an internal subset");
    // The root "plist" element and a leaf element add two levels to the container nesting.
    if (bounds->nesting > limits.maxDepth + 2)
        return makePlistError(PlistErrorCode::tooComplex, "nested too deeply");
    // The root "plist" element is no value.
    if (bounds->elements > limits.maxValues + 1)
        return makePlistError(PlistErrorCode::tooComplex, "too many elements");
    // libplist's tree and the decoded one exist at once: each value costs a node of each, each
    // byte of text or data is held by both.
    if (bounds->elements * xmlValueBytes + 2 * bounds->payloadBytes > limits.maxUnfoldedBytes)
        return makePlistError(PlistErrorCode::tooComplex, "unfolds into too many bytes");
    return std::nullopt;
}

}  // namespace lilanbao
