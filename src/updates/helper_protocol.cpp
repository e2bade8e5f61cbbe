/*
 * Turns requests and reports into length-prefixed JSON messages and back. `encode` builds an
 * object with a "type" field, and `framed` puts its length in front. On the receiving side
 * `MessageReader` collects bytes until a payload is complete, and `decodeRequest` or
 * `decodeReport` parses that payload without its header. The decoders read through `Fields`, which
 * remembers a failure, so they can read everything first and ask once at the end whether it was
 * all good. Keys and value kinds must stay the same in an encoder and its decoder.
 */
#include "updates/helper_protocol.h"

#include "settings/json_bounds.h"
#include "updates/base64.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace lilanbao::updates::helper_protocol {
namespace {

using nlohmann::json;

// Joins several lambdas into one callable for `std::visit`, which picks the one that takes the
// variant's current type. A type without a matching lambda does not compile.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

std::string framed(const json& message)
{
    // `replace` puts U+FFFD in place of invalid UTF-8, where the default would throw. A path or
    // text with such bytes therefore arrives altered, which is why raw bytes travel as Base64
    // instead.
    const std::string payload = message.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string bytes(headerBytes, '\0');
    const auto length = static_cast<std::uint32_t>(payload.size());
    // The highest byte goes first, the order in which `MessageReader` puts the length together
    // again: a length of 300 ends in the bytes 0x01 0x2c.
    for (std::size_t i = 0; i < headerBytes; ++i)
        bytes[i] = static_cast<char>((length >> (8 * (headerBytes - 1 - i))) & 0xff);
    return bytes + payload;
}

// An absent value is written as null and its key is kept, because the reader takes a missing key
// for an error.
json optionalText(const std::optional<std::string>& text)
{
    return text ? json(*text) : json(nullptr);
}

json pathText(const std::optional<std::filesystem::path>& path)
{
    return path ? json(path->string()) : json(nullptr);
}

json itemJson(const AppcastItem& item)
{
    // The JSON library makes an object of a list of pairs that each begin with a string.
    // `readItem` requires every one of these keys.
    return {{"title", item.title},
            {"version", item.version},
            {"shortVersion", item.shortVersion},
            {"minimumSystemVersion", item.minimumSystemVersion},
            {"releaseNotes", item.releaseNotes},
            {"archiveURL", item.archiveURL},
            {"archiveLength", item.archiveLength},
            {"archiveSignature", item.archiveSignature}};
}

// `reasonNamed` compares against these same names, so the spelling sent and the spelling accepted
// cannot drift apart.
const char* reasonName(NoUpdateReason reason)
{
    switch (reason) {
    case NoUpdateReason::onLatestVersion:
        return "onLatestVersion";
    case NoUpdateReason::systemIsTooOld:
        return "systemIsTooOld";
    case NoUpdateReason::unknown:
        break;
    }
    return "unknown";
}

// Reading: every field must be there with its type; nothing is guessed.
class Fields {
public:
    // Only a reference to `object` is kept, so the JSON value has to outlive this reader. `error`
    // may be null.
    Fields(const json& object, std::string* error)
        : object_(object)
        , error_(error)
    {
    }

    // Once false it stays false, and the values read are then not to be used.
    bool ok() const { return ok_; }

    // A failed read also gives "", so only `ok` tells it from a field that really is empty.
    std::string text(const char* key) { return get<std::string>(key, json::value_t::string).value_or(""); }
    std::optional<std::string> optionalText(const char* key)
    {
        // A missing key also ends here, but `isNull` has recorded it as a failure by then.
        if (isNull(key))
            return std::nullopt;
        return text(key);
    }
    // The parser stores whole numbers without a minus sign as unsigned, so -1 and 1.0 are both of
    // another kind and refused.
    std::uint64_t count(const char* key) { return get<std::uint64_t>(key, json::value_t::number_unsigned).value_or(0); }
    int integer(const char* key)
    {
        const auto it = object_.find(key);
        if (it == object_.end() || !it->is_number_integer()) {
            fail(key);
            return 0;
        }
        // The two kinds are compared separately because a large unsigned number changes when read
        // as signed: 18446744073709551615 would turn into -1 and pass. With a 32-bit `int`,
        // 2147483648 is refused and -2147483648 is accepted.
        if (it->is_number_unsigned() ? it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                                     : (it->get<std::int64_t>() < std::numeric_limits<int>::min()
                                        || it->get<std::int64_t>() > std::numeric_limits<int>::max())) {
            fail(key);
            return 0;
        }
        return it->get<int>();
    }
    std::optional<std::int64_t> optionalTime(const char* key)
    {
        if (isNull(key))
            return std::nullopt;
        const auto it = object_.find(key);
        // Only an unsigned value can be too large here, from 9223372036854775808 up. Negative
        // times are accepted.
        if (it == object_.end() || !it->is_number_integer()
            || (it->is_number_unsigned()
                && it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
            fail(key);
            return std::nullopt;
        }
        return it->get<std::int64_t>();
    }
    bool flag(const char* key) { return get<bool>(key, json::value_t::boolean).value_or(false); }
    const json& object(const char* key)
    {
        // Static, because the function returns a reference that must stay valid after the call.
        // Callers can go on reading from the empty object; its fields are simply missing.
        static const json empty = json::object();
        const auto it = object_.find(key);
        if (it == object_.end() || !it->is_object()) {
            fail(key);
            return empty;
        }
        return *it;
    }
    bool isNull(const char* key)
    {
        const auto it = object_.find(key);
        if (it == object_.end()) {
            // A missing key is a failure yet counts as null, so that the caller does not go on to
            // read a value.
            fail(key);
            return true;
        }
        return it->is_null();
    }
    std::string bytes(const char* key)
    {
        // A missing field reaches the decoder as "", which decodes without complaint; `text` has
        // already recorded that failure. Malformed Base64 is recorded here.
        auto decoded = decodeBase64(text(key));
        if (!decoded)
            fail(key);
        return decoded.value_or("");
    }
    std::optional<std::filesystem::path> optionalPath(const char* key)
    {
        auto value = optionalText(key);
        return value ? std::optional<std::filesystem::path>(*value) : std::nullopt;
    }

private:
    template <class T> std::optional<T> get(const char* key, json::value_t type)
    {
        // The kind is compared before `get` is called, as `get` would throw for some mismatches
        // and quietly convert others, such as a fraction to a whole number.
        const auto it = object_.find(key);
        // An unsigned count arrives as unsigned; any other kind must match exactly.
        if (it == object_.end() || it->type() != type) {
            fail(key);
            return std::nullopt;
        }
        return it->get<T>();
    }
    void fail(const char* key)
    {
        // The first failure of this reader keeps its text, as later ones may only follow from it.
        // Another reader given the same `error` can still overwrite it.
        if (ok_ && error_)
            *error_ = std::string("the field \"") + key + "\" is missing or of the wrong kind";
        ok_ = false;
    }

    const json& object_;
    std::string* error_;
    bool ok_ = true;
};

// `ok` is only ever lowered, so a caller can pass the same flag through several reads and test it
// once.
AppcastItem readItem(const json& object, std::string* error, bool& ok)
{
    Fields fields(object, error);
    AppcastItem item;
    item.title = fields.text("title");
    item.version = fields.text("version");
    item.shortVersion = fields.text("shortVersion");
    item.minimumSystemVersion = fields.text("minimumSystemVersion");
    item.releaseNotes = fields.text("releaseNotes");
    item.archiveURL = fields.text("archiveURL");
    item.archiveLength = fields.count("archiveLength");
    item.archiveSignature = fields.text("archiveSignature");
    ok = ok && fields.ok();
    return item;
}

std::optional<NoUpdateReason> reasonNamed(const std::string& name)
{
    // A new reason has to be added to this list as well as to `reasonName`, or its name is refused
    // on arrival. An unfamiliar name gives nothing, not `NoUpdateReason::unknown`.
    for (const auto reason : {NoUpdateReason::onLatestVersion, NoUpdateReason::systemIsTooOld, NoUpdateReason::unknown})
        if (name == reasonName(reason))
            return reason;
    return std::nullopt;
}

std::optional<json> parsedObject(std::string_view message, std::string* error)
{
    const auto refuse = [error](const char* why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The size comes first, so that an oversized message is refused without being scanned.
    if (message.size() > maximumMessageBytes)
        return refuse("the message is longer than the bound");
    // Counted before parsing, so that no parser descends into a message built to be deep.
    if (!withinJsonBounds(message, maximumMessageBytes, maximumNesting))
        return refuse("the message nests too deeply");
    // With exceptions turned off, a syntax error gives a discarded value, which is tested next.
    json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return refuse("the message is not a JSON object");
    // From here on "type" is known to be a string, so the decoders can read it without a check of
    // their own.
    const auto type = parsed.find("type");
    if (type == parsed.end() || !type->is_string())
        return refuse("the message has no type");
    return parsed;
}

// Callers name `T` so that a single alternative is converted to the whole variant. Reads made
// within the `value` argument are finished before the body runs, so `fields.ok()` takes them into
// account. `ok` carries failures from nested objects, which have readers of their own.
template <class T> std::optional<T> checked(T value, const Fields& fields, bool ok = true)
{
    if (!fields.ok() || !ok)
        return std::nullopt;
    return value;
}

}  // namespace

std::string encode(const Request& request)
{
    return framed(std::visit(Overloaded{
                                 [](const Hello& hello) {
                                     return json{{"type", "hello"}, {"version", hello.version}};
                                 },
                                 [](const CheckFeed& feed) {
                                     // The key is raw bytes, so it goes through Base64, and
                                     // `Fields::bytes` undoes that on arrival.
                                     return json{{"type", "checkFeed"},
                                                 {"url", feed.check.url},
                                                 {"publicKey", encodeBase64(feed.check.publicKey)},
                                                 {"installedVersion", feed.check.installedVersion},
                                                 {"systemVersion", feed.check.systemVersion},
                                                 {"skippedVersion", optionalText(feed.check.skippedVersion)},
                                                 {"certificateAuthorities", pathText(feed.settings.certificateAuthorities)}};
                                 },
                                 [](const Download& download) {
                                     return json{{"type", "download"},
                                                 {"item", itemJson(download.download.item)},
                                                 {"publicKey", encodeBase64(download.download.publicKey)},
                                                 {"bundle", download.download.bundle.string()},
                                                 {"certificateAuthorities", pathText(download.settings.certificateAuthorities)}};
                                 },
                                 [](const Cancel&) {
                                     return json{{"type", "cancel"}};
                                 },
                             },
                             request));
}

std::string encode(const Report& report)
{
    return framed(std::visit(Overloaded{
                                 [](const Hello& hello) {
                                     return json{{"type", "hello"}, {"version", hello.version}};
                                 },
                                 [](const Alive&) {
                                     return json{{"type", "alive"}};
                                 },
                                 [](const Progress& progress) {
                                     return json{{"type", "progress"}, {"received", progress.received}, {"expected", progress.expected}};
                                 },
                                 [](const Verifying&) {
                                     return json{{"type", "verifying"}};
                                 },
                                 [](const FeedOutcome& outcome) {
                                     // Null stands for no choice at all. A choice without an
                                     // update is an object whose "update" is null, and its reason
                                     // is sent in either case.
                                     json choice = nullptr;
                                     if (outcome.choice)
                                         choice = {{"update", outcome.choice->update ? itemJson(*outcome.choice->update) : json(nullptr)},
                                                   {"reason", reasonName(outcome.choice->reason)}};
                                     return json{{"type", "feed"},
                                                 {"choice", choice},
                                                 {"published", outcome.published ? json(*outcome.published) : json(nullptr)},
                                                 {"errorCode", outcome.errorCode},
                                                 {"detail", outcome.detail}};
                                 },
                                 [](const DownloadOutcome& outcome) {
                                     return json{{"type", "downloaded"},
                                                 {"staged", outcome.staged},
                                                 {"cancelled", outcome.cancelled},
                                                 {"errorCode", outcome.errorCode},
                                                 {"detail", outcome.detail}};
                                 },
                             },
                             report));
}

// `message` is a payload as `MessageReader::next` returns it, without the length. Extra fields are
// ignored; missing ones refuse the request.
std::optional<Request> decodeRequest(std::string_view message, std::string* error)
{
    const auto parsed = parsedObject(message, error);
    if (!parsed)
        return std::nullopt;
    Fields fields(*parsed, error);
    const std::string type = fields.text("type");
    if (type == "hello")
        return checked<Request>(Hello{fields.integer("version")}, fields);
    if (type == "checkFeed") {
        CheckFeed feed;
        feed.check.url = fields.text("url");
        feed.check.publicKey = fields.bytes("publicKey");
        feed.check.installedVersion = fields.text("installedVersion");
        feed.check.systemVersion = fields.text("systemVersion");
        feed.check.skippedVersion = fields.optionalText("skippedVersion");
        feed.settings.certificateAuthorities = fields.optionalPath("certificateAuthorities");
        return checked<Request>(feed, fields);
    }
    if (type == "download") {
        Download download;
        // The item has its own reader, whose failures `fields` does not see, so they are collected
        // here and handed to `checked`.
        bool ok = true;
        download.download.item = readItem(fields.object("item"), error, ok);
        download.download.publicKey = fields.bytes("publicKey");
        download.download.bundle = fields.text("bundle");
        download.settings.certificateAuthorities = fields.optionalPath("certificateAuthorities");
        return checked<Request>(download, fields, ok);
    }
    // Nothing but the type is needed, so there are no fields to check.
    if (type == "cancel")
        return Request(Cancel{});
    if (error)
        *error = "no request is called \"" + type + "\"";
    return std::nullopt;
}

std::optional<Report> decodeReport(std::string_view message, std::string* error)
{
    const auto parsed = parsedObject(message, error);
    if (!parsed)
        return std::nullopt;
    Fields fields(*parsed, error);
    const std::string type = fields.text("type");
    if (type == "hello")
        return checked<Report>(Hello{fields.integer("version")}, fields);
    if (type == "alive")
        return Report(Alive{});
    if (type == "verifying")
        return Report(Verifying{});
    if (type == "progress") {
        // Braces evaluate from left to right, so when both counts are bad the error names
        // "received".
        Progress progress{fields.count("received"), fields.count("expected")};
        return checked<Report>(progress, fields);
    }
    if (type == "feed") {
        FeedOutcome outcome;
        bool ok = true;
        // When the key is missing this block is skipped, but `fields` has recorded the failure and
        // the report is refused at the end.
        if (!fields.isNull("choice")) {
            const json& choice = fields.object("choice");
            Fields choiceFields(choice, error);
            UpdateChoice chosen;
            if (!choiceFields.isNull("update"))
                chosen.update = readItem(choiceFields.object("update"), error, ok);
            const std::string reasonText = choiceFields.text("reason");
            const auto reason = reasonNamed(reasonText);
            // Written only when the choice's own fields were good; otherwise this would replace
            // the text that names the field at fault.
            if (!reason && choiceFields.ok() && error)
                *error = "no reason is called \"" + reasonText + "\"";
            ok = ok && choiceFields.ok() && reason;
            // The fallback merely gives the member a value: without a known reason `ok` is already
            // false, and the outcome is not returned.
            chosen.reason = reason.value_or(NoUpdateReason::unknown);
            outcome.choice = chosen;
        }
        outcome.published = fields.optionalTime("published");
        outcome.errorCode = fields.integer("errorCode");
        outcome.detail = fields.text("detail");
        return checked<Report>(outcome, fields, ok);
    }
    if (type == "downloaded") {
        DownloadOutcome outcome;
        outcome.staged = fields.flag("staged");
        outcome.cancelled = fields.flag("cancelled");
        outcome.errorCode = fields.integer("errorCode");
        outcome.detail = fields.text("detail");
        return checked<Report>(outcome, fields);
    }
    if (error)
        *error = "no report is called \"" + type + "\"";
    return std::nullopt;
}

// Takes bytes in pieces of any size. False means the stream cannot be followed any more, as a
// wrong length leaves no way to find where the next message starts; the reader stays broken from
// then on.
bool MessageReader::append(std::string_view bytes)
{
    if (broken_)
        return false;
    buffer_.append(bytes);
    // `read_` never passes the end of the buffer, so the subtraction cannot wrap. Looking at the
    // length now refuses a bad one before its payload is waited for. Only the first unread header
    // is examined; those behind it are checked in `next`.
    if (buffer_.size() - read_ >= headerBytes) {
        std::uint32_t length = 0;
        for (std::size_t i = 0; i < headerBytes; ++i)
            length = length << 8 | static_cast<unsigned char>(buffer_[read_ + i]);
        if (length == 0 || length > maximumMessageBytes)
            broken_ = true;
    }
    return !broken_;
}

// One `append` may complete several messages, so call this until it returns nothing. That means
// either that more bytes are needed or that the stream is broken, and in the second case the next
// `append` returns false.
std::optional<std::string> MessageReader::next()
{
    if (broken_ || buffer_.size() - read_ < headerBytes)
        return std::nullopt;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < headerBytes; ++i)
        length = length << 8 | static_cast<unsigned char>(buffer_[read_ + i]);
    if (length == 0 || length > maximumMessageBytes) {
        broken_ = true;
        return std::nullopt;
    }
    // The header stays unread while the payload is incomplete, so the next call starts again from
    // the same place. With a length of 10 and 6 payload bytes present, nothing is consumed.
    if (buffer_.size() - read_ - headerBytes < length)
        return std::nullopt;
    std::string message = buffer_.substr(read_ + headerBytes, length);
    read_ += headerBytes + length;
    // Messages already returned are skipped by moving `read_`, since erasing each one would shift
    // all the bytes behind it. When everything has been read, the buffer can be emptied at no such
    // cost.
    if (read_ == buffer_.size()) {
        buffer_.clear();
        read_ = 0;
    } else if (read_ > maximumMessageBytes) {
        // When messages keep arriving back to back the buffer may never be read to its end, so the
        // part already read is cut off once it exceeds the bound for one message.
        buffer_.erase(0, read_);
        read_ = 0;
    }
    return message;
}

}  // namespace lilanbao::updates::helper_protocol
