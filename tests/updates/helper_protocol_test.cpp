// The messages between the organizer and its update helper: what is sent reads back as it was,
// and anything a broken or hostile helper could send is refused without being guessed at.
#include "updates/helper_protocol.h"
#include "updates/updater.h"

#include <gtest/gtest.h>

namespace lilanbao::updates::helper_protocol {
namespace {

AppcastItem item()
{
    // The notes hold a line break, a tab and text beyond ASCII, which must survive the JSON, and
    // the length does not fit into 32 bits.
    return {"理栏宝 1.0.1", "101", "1.0.1", "14", "修复了若干问题\n\t“引号”", "https://example.com/a.tar", 123456789012ULL, "c2ln"};
}

// A message's bytes without the length in front.
std::string payload(const std::string& framed)
{
    // encode() puts the length in front for the stream, while the decoders expect the bare message
    // that MessageReader hands out.
    return framed.substr(headerBytes);
}

TEST(helper_protocol, every_message_reads_back_as_it_was_sent)
{
    // The first key contains a zero byte and a byte that is not valid UTF-8. Its length is given
    // explicitly because the string would otherwise end at the leading zero; the 8 bytes are seven
    // characters and the literal's own terminating zero.
    const std::vector<Request> requests = {
        Hello{},
        CheckFeed{{"https://example.com/appcast.xml", std::string("\0\x01\xff key", 8), "100", "14", std::nullopt}, {}},
        CheckFeed{{"https://example.com/appcast.xml", "k", "100", "14", "101"}, {"/tmp/ca.pem"}},
        Download{{item(), std::string(32, '\x7f'), "/Applications/理栏宝.app"}, {}},
        Cancel{},
    };
    for (const auto& request : requests) {
        const auto decoded = decodeRequest(payload(encode(request)));
        ASSERT_TRUE(decoded) << request.index();
        // Compares the whole variant, so a message decoded as another type fails as well as one
        // with a changed field.
        EXPECT_EQ(*decoded, request) << request.index();
    }
    // The values cover the edges: an expected size of 0, counts above 32 bits, a negative time,
    // and optional fields both set and empty.
    const std::vector<Report> reports = {
        Hello{},
        Alive{},
        Progress{5, 0},
        Progress{1ULL << 40, 1ULL << 41},
        Verifying{},
        FeedOutcome{UpdateChoice{item(), NoUpdateReason::unknown}, 1767225600, 0, ""},
        FeedOutcome{UpdateChoice{std::nullopt, NoUpdateReason::systemIsTooOld}, std::nullopt, 0, ""},
        FeedOutcome{std::nullopt, std::nullopt, errors::feedRejected, "the feed's signature does not match"},
        FeedOutcome{std::nullopt, -5, errors::feedFailed, ""},
        DownloadOutcome{true, false, 0, ""},
        DownloadOutcome{false, true, 0, ""},
        DownloadOutcome{false, false, errors::archiveRejected, "the archive is shorter than the feed says"},
    };
    for (const auto& report : reports) {
        const auto decoded = decodeReport(payload(encode(report)));
        ASSERT_TRUE(decoded) << report.index();
        EXPECT_EQ(*decoded, report) << report.index();
    }
}

TEST(helper_protocol, text_that_is_not_utf8_is_sent_with_replacement_characters)
{
    AppcastItem notes = item();
    // The bytes FF and FE never occur in UTF-8. Each is replaced on its own by U+FFFD, which is EF
    // BF BD, so two bad bytes give two replacement characters while the text around them stays.
    notes.releaseNotes = "好\xff\xfe坏";
    const auto decoded = decodeReport(payload(encode(Report(FeedOutcome{UpdateChoice{notes, {}}, {}, 0, ""}))));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::get<FeedOutcome>(*decoded).choice->update->releaseNotes, "好\xef\xbf\xbd\xef\xbf\xbd坏");
}

TEST(helper_protocol, messages_that_are_not_what_they_claim_are_refused)
{
    // The brackets are balanced, so the depth is what is wrong with this text and not its syntax.
    const std::string deep = std::string(maximumNesting + 1, '[') + std::string(maximumNesting + 1, ']');
    // Most entries differ from a readable report in one respect. The version 4294967296 is 2 to
    // the power of 32, which would turn into 0 if it were cut to 32 bits instead of refused.
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"not JSON", "hello"},
        {"not an object", R"(["hello"])"},
        {"no type", R"({"version":1})"},
        {"a type that is not text", R"({"type":1})"},
        {"an unknown type", R"({"type":"format"})"},
        {"a hello without a version", R"({"type":"hello"})"},
        {"a version as text", R"({"type":"hello","version":"1"})"},
        {"a version beyond an int", R"({"type":"hello","version":4294967296})"},
        {"a negative count", R"({"type":"progress","received":-1,"expected":0})"},
        {"a count as a fraction", R"({"type":"progress","received":1.5,"expected":0})"},
        {"a missing field", R"({"type":"downloaded","staged":true,"cancelled":false,"errorCode":0})"},
        {"a flag as a number", R"({"type":"downloaded","staged":1,"cancelled":false,"errorCode":0,"detail":""})"},
        {"a choice that is not an object", R"({"type":"feed","choice":[],"published":null,"errorCode":0,"detail":""})"},
        {"a reason nobody knows",
         R"({"type":"feed","choice":{"update":null,"reason":"because"},"published":null,"errorCode":0,"detail":""})"},
        {"an item without its signature",
         R"({"type":"feed","choice":{"update":{"title":"","version":"1","shortVersion":"1","minimumSystemVersion":"",)"
         R"("releaseNotes":"","archiveURL":"","archiveLength":1},"reason":"unknown"},"published":null,"errorCode":0,"detail":""})"},
        {"nested too deeply", R"({"type":"alive","x":)" + deep + "}"},
        {"longer than the bound", std::string(maximumMessageBytes + 1, ' ')},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so the text checked below must come from this refusal and not from
        // an earlier one.
        std::string error;
        EXPECT_FALSE(decodeReport(c.message, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    EXPECT_FALSE(decodeRequest(R"({"type":"checkFeed","url":"u","publicKey":"not base64!","installedVersion":"1",)"
                               R"("systemVersion":"14","skippedVersion":null,"certificateAuthorities":null})"))
        << "a key that is not Base64";
    EXPECT_FALSE(decodeRequest(payload(encode(Report(Alive{}))))) << "a report is no request";
    // The depth check must skip strings. The unknown field "note" does not make the message
    // unreadable either.
    EXPECT_TRUE(decodeReport(R"({"type":"alive","note":"[[[[[[[[[[[[ in a string"})")) << "brackets inside text do not nest";
}

TEST(helper_protocol, the_reader_cuts_a_stream_into_messages_and_stops_at_a_length_out_of_bounds)
{
    const std::string stream = encode(Report(Hello{})) + encode(Report(Progress{1, 2})) + encode(Report(Alive{}));
    // Byte by byte, and all at once: the same three messages.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, stream.size()}) {
        // Chunks of 1 and 3 bytes split the four-byte length as well as the text, so the reader
        // must keep partial input between calls. The full size delivers three messages in one
        // append, which next() must hand out one by one.
        MessageReader reader;
        std::vector<std::string> messages;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            ASSERT_TRUE(reader.append(std::string_view(stream).substr(at, chunk)));
            while (auto message = reader.next())
                messages.push_back(*message);
        }
        ASSERT_EQ(messages.size(), 3u) << chunk;
        EXPECT_EQ(decodeReport(messages[1]), Report(Progress{1, 2}));
        EXPECT_FALSE(reader.midMessage());
    }
    // The length is four bytes with the highest first: 00 10 00 01 is 1048577, one more than the
    // bound of 1048576. An explicit size keeps the zero bytes in the strings.
    const struct {
        const char* name;
        std::string header;
    } refused[] = {
        {"an empty message", std::string(4, '\0')},
        {"one byte above the bound", std::string("\x00\x10\x00\x01", 4)},
        {"four gigabytes", std::string("\xff\xff\xff\xff", 4)},
    };
    for (const auto& c : refused) {
        MessageReader reader;
        reader.append(encode(Report(Alive{})));
        reader.append(c.header);
        EXPECT_TRUE(reader.next()) << c.name << ": what came before still reads";
        EXPECT_FALSE(reader.next()) << c.name;
        // Once a length is refused, the start of the next message is unknown, so the reader stays
        // broken and takes no more input.
        EXPECT_TRUE(reader.broken()) << c.name;
        EXPECT_FALSE(reader.append("more")) << c.name;
    }
    MessageReader waiting;
    // The header announces 5 bytes and only 4 follow. An unfinished message is a reason to wait,
    // not an error, so midMessage() is true and broken() is not.
    waiting.append(std::string("\x00\x00\x00\x05{\"ty", 8));
    EXPECT_FALSE(waiting.next());
    EXPECT_TRUE(waiting.midMessage());
    EXPECT_FALSE(waiting.broken());
}

}  // namespace
}  // namespace lilanbao::updates::helper_protocol
