/*
 * Feeds decodePlist() input that is damaged, nested too deeply, or small in bytes but huge once
 * unfolded, and checks that it is refused with the expected error code, in some tests also within
 * a bound on memory or time. Binary documents are mostly assembled object by object with
 * BinaryPlistBuilder, XML ones as text. decodeFailure() does the decoding and hands back the code
 * to compare, and checkXmlPlist() is also called alone to show that a refusal comes before
 * parsing. Several tests pair the refusals with similar ordinary input that must still decode, so
 * tightening a limit too far fails as well.
 */
#include "plist/plist_codec.h"
#include "plist/plist_input_check.h"

#include "plist_test_support.h"
#include "support/colliding_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <random>
#include <set>

#include <sys/resource.h>

namespace lilanbao {
namespace {

using testing::BinaryPlistBuilder;
using testing::bytesOf;
using testing::readPlistFixture;

// Decodes input that must be refused and returns the error's code. The domain and a non-empty
// description are checked here, so the callers compare nothing but the code.
PlistErrorCode decodeFailure(std::span<const std::uint8_t> bytes, const PlistLimits& limits = {})
{
    const auto result = decodePlist(bytes, limits);
    if (!std::holds_alternative<PlistError>(result)) {
        ADD_FAILURE() << "decoded although it should not";
        // Something has to be returned after the recorded failure. No test here expects this code
        // from decoding, so the caller's comparison fails too.
        return PlistErrorCode::unwritable;
    }
    const PlistError& error = std::get<PlistError>(result);
    EXPECT_EQ(error.domain, plistErrorDomain);
    EXPECT_FALSE(error.description.empty());
    return static_cast<PlistErrorCode>(error.code);
}

// Arrays nested `depth` deep, each holding the next: object i is [object i + 1].
std::vector<std::uint8_t> nestedBinaryArrays(std::size_t depth)
{
    // A depth of 3 gives [1], [2] and an empty array. Writing the condition as i + 1 < depth, not
    // i < depth - 1, keeps a depth of 0 from wrapping round to a huge count.
    BinaryPlistBuilder builder;
    for (std::size_t i = 0; i + 1 < depth; ++i)
        builder.objects.push_back("\xA1" + builder.reference(i + 1));
    builder.objects.push_back("\xA0");
    return builder.build();
}

std::vector<std::uint8_t> nestedXmlArrays(std::size_t depth)
{
    std::string text = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">";
    for (std::size_t i = 0; i < depth; ++i)
        text += "<array>";
    // The text inside the innermost array adds no level: the depth test expects this document to
    // decode at exactly maxDepth arrays.
    text += "<string>inner</string>";
    for (std::size_t i = 0; i < depth; ++i)
        text += "</array>";
    text += "</plist>";
    return bytesOf(text);
}

// One array holding `text` (a marker and body) as its only element.
std::vector<std::uint8_t> arrayOfOne(const std::string& object)
{
    BinaryPlistBuilder builder;
    // The object goes in as raw bytes, so a caller can give it a marker or a length that does not
    // match its body.
    builder.objects = {"\xA1" + builder.reference(1), object};
    return builder.build();
}

TEST(PlistHostileInputTest, nesting_is_limited_at_exactly_the_maximum_depth)
{
    const PlistLimits limits;
    // Index 0 of the result is the decoded PlistValue. Each form is tried at the limit and one
    // level above it, so a bound that is off by one in either direction fails.
    EXPECT_EQ(decodePlist(nestedBinaryArrays(limits.maxDepth)).index(), 0u);
    EXPECT_EQ(decodeFailure(nestedBinaryArrays(limits.maxDepth + 1)), PlistErrorCode::tooComplex);
    EXPECT_EQ(decodePlist(nestedXmlArrays(limits.maxDepth)).index(), 0u);
    EXPECT_EQ(decodeFailure(nestedXmlArrays(limits.maxDepth + 1)), PlistErrorCode::tooComplex);
}

TEST(PlistHostileInputTest, nesting_that_would_overflow_libplist_fails_cleanly)
{
    // libplist parses binary input and frees any tree recursively: either of these crashes it.
    EXPECT_EQ(decodeFailure(nestedBinaryArrays(200000)), PlistErrorCode::tooComplex);
    EXPECT_EQ(decodeFailure(nestedXmlArrays(200000)), PlistErrorCode::tooComplex);
}

TEST(PlistHostileInputTest, shared_references_cannot_unfold_without_bound)
{
    // Object i is [i + 1, i + 1]: 64 objects unfold into 2^64 values.
    BinaryPlistBuilder builder;
    // The references only point forward, so there is no cycle here. The refusal has to come from
    // the number of values, hence tooComplex, where an array that contains itself is expected to
    // be unreadable.
    for (std::uint64_t i = 0; i < 63; ++i)
        builder.objects.push_back("\xA2" + builder.reference(i + 1) + builder.reference(i + 1));
    builder.objects.push_back("\x09");
    EXPECT_EQ(decodeFailure(builder.build()), PlistErrorCode::tooComplex);

    // A little sharing is normal (writers share equal keys and values) and decodes in full.
    BinaryPlistBuilder shared;
    // Three references to object 1 must come out as three separate "x" elements. This literal
    // needs no split because "x" is not a hexadecimal digit.
    shared.objects = {"\xA3" + shared.reference(1) + shared.reference(1) + shared.reference(1), "\x51x"};
    const auto value = decodePlist(shared.build());
    ASSERT_EQ(value.index(), 0u);
    EXPECT_EQ(std::get<PlistValue>(value), PlistValue::array({PlistValue::string("x"), PlistValue::string("x"), PlistValue::string("x")}));
}

// Peak resident memory of this process, in bytes; it only grows.
std::size_t peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in units of 1024 bytes. Callers subtract two readings, which tells
    // how far the peak rose in between.
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

TEST(PlistHostileInputTest, one_shared_data_object_cannot_unfold_into_gigabytes)
{
    // A million references to one 4 KiB data object: 1 MB of input and about 4 GiB unfolded.
    // The value count stays under its limit, so only the unfolded size can refuse it.
    const auto bytes = testing::sharedDataBomb();
    ASSERT_LT(bytes.size(), std::size_t{1} << 21);

    // Read after the input is built, so the memory spent on making it does not count towards the
    // decoder's 100 MiB.
    const std::size_t before = peakResidentBytes();
    EXPECT_EQ(decodeFailure(bytes), PlistErrorCode::tooComplex);
    EXPECT_LT(peakResidentBytes() - before, std::size_t{100} << 20) << "refused before anything unfolds";

    // The same object shared a few thousand times is ordinary and decodes.
    BinaryPlistBuilder few;
    few.referenceSize = 1;
    std::string small = BinaryPlistBuilder::containerMarker(0xA, 4000);
    // With only two objects one byte is enough for a reference, so these 4000 bytes are 4000
    // references to object 1.
    small.append(4000, '\x01');
    // 0x4F marks data whose length follows as an integer, 0x11 a two-byte integer, and 0x1000 is
    // 4096. The length 4 is passed because the header ends in a zero byte. Unfolded, this comes to
    // 4000 × 4096 bytes, about 16 MB.
    few.objects = {small, std::string("\x4F\x11\x10\x00", 4) + std::string(4096, 'x')};
    const auto value = decodePlist(few.build());
    ASSERT_EQ(value.index(), 0u) << std::get<PlistError>(value).description;
    EXPECT_EQ(std::get<PlistValue>(value).asArray()->size(), 4000u);
}

// A dictionary of `distinct` keys, each given twice: first with `false`, then with `true`.
std::vector<std::uint8_t> dictionaryWithEveryKeyTwice(std::size_t distinct)
{
    BinaryPlistBuilder builder;
    // There is one object per key, 250,000 in the large test, more than a two-byte reference can
    // number.
    builder.referenceSize = 4;
    // The marker counts pairs, not references. Object 0 is the dictionary, 1 is false, 2 is true,
    // and the keys start at 3. For two keys the references read 3 4 3 4 and then 1 1 2 2, that is
    // k0 and k1 false, then k0 and k1 true.
    std::string dictionary = BinaryPlistBuilder::containerMarker(0xD, 2 * distinct);
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < distinct; ++i)
            dictionary += builder.reference(3 + i);
    for (std::size_t i = 0; i < distinct; ++i)
        dictionary += builder.reference(1);
    for (std::size_t i = 0; i < distinct; ++i)
        dictionary += builder.reference(2);
    builder.objects = {dictionary, "\x08", "\x09"};
    for (std::size_t i = 0; i < distinct; ++i) {
        const std::string key = "k" + std::to_string(i);
        // The low half of the marker byte holds the length directly, which works only up to 14.
        // The longest key used here, "k249999", has 7 characters.
        builder.objects.push_back(std::string(1, static_cast<char>(0x50 | key.size())) + key);
    }
    return builder.build();
}

TEST(PlistHostileInputTest, a_dictionary_full_of_repeated_keys_reads_in_linear_time)
{
    // 250,000 keys each given twice (7 MB): a linear search per repeat would make 6 × 10^10
    // comparisons. Each key keeps its first position and its last value.
    constexpr std::size_t distinct = 250000;
    const auto bytes = dictionaryWithEveryKeyTwice(distinct);
    const std::size_t before = peakResidentBytes();
    const auto decoded = decodePlist(bytes);
    ASSERT_EQ(decoded.index(), 0u);
    EXPECT_LT(peakResidentBytes() - before, std::size_t{100} << 20);
    const PlistDictionary& dictionary = *std::get<PlistValue>(decoded).asDictionary();
    ASSERT_EQ(dictionary.size(), distinct);
    EXPECT_EQ(dictionary.entries().front().key, "k0");
    EXPECT_EQ(dictionary.entries().back().key, "k" + std::to_string(distinct - 1));
    // Each key came first with false and then with true, so a single false left over would mean
    // that a first value had won.
    EXPECT_TRUE(std::all_of(dictionary.entries().begin(), dictionary.entries().end(),
                            [](const PlistEntry& entry) { return *entry.value.asBoolean(); }));

    // XML goes through libplist, which searches its dictionary for every key: a document with more
    // keys than any real one is refused before it is parsed, one within the bound reads.
    const auto xmlDictionary = [](std::size_t count) {
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
        // The inner loop runs once per value, so the document holds 2 × count key elements. That
        // is why half of maxXmlKeys is the largest count within the bound, and why the dictionary
        // read from it has maxXmlKeys / 2 entries and not twice as many.
        for (const char* value : {"<false/>", "<true/>"})
            for (std::size_t i = 0; i < count; ++i)
                xml += "<key>k" + std::to_string(i) + "</key>" + value;
        return bytesOf(xml + "</dict></plist>");
    };
    EXPECT_EQ(decodeFailure(xmlDictionary(distinct)), PlistErrorCode::tooComplex);
    const PlistLimits limits;
    const auto withinBound = decodePlist(xmlDictionary(limits.maxXmlKeys / 2));
    ASSERT_EQ(withinBound.index(), 0u);
    EXPECT_EQ(std::get<PlistValue>(withinBound).asDictionary()->size(), limits.maxXmlKeys / 2);
}

// The shortest of a few runs, in seconds: a single run of milliseconds is at the scheduler's mercy.
template <typename Run> double shortestRun(Run run)
{
    // Far longer than a real run, so the first round replaces it.
    double shortest = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        shortest = std::min(shortest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return shortest;
}

TEST(PlistHostileInputTest, keys_that_share_one_hash_cost_no_more_than_ordinary_keys)
{
    // A hash table over outside keys degrades to a list when every key has the same hash; with
    // 20,000 such keys (0.6 MB) every insertion searches all the keys before it.
    constexpr std::size_t count = 20000;
    const auto colliding = testing::collidingKeys(count);
    const std::hash<std::string> hash;
    ASSERT_TRUE(std::all_of(colliding.begin(), colliding.end(), [&](const std::string& key) { return hash(key) == hash(colliding[0]); }))
        << "the keys do not share a hash, so this test would show nothing";
    // The keys must also differ from each other: equal ones would merge while reading, and the
    // dictionary would be smaller than the count.
    ASSERT_EQ(std::set<std::string>(colliding.begin(), colliding.end()).size(), count);
    const auto ordinary = testing::ordinaryKeys(count);
    // Keys of the same length keep the two documents alike in size, leaving the hash as the
    // difference that matters.
    ASSERT_EQ(ordinary.back().size(), colliding.back().size());

    struct Timing {
        double decode = 0;
        double encode = 0;
    };
    // Checks one full round trip before timing anything, so a fast but wrong result cannot pass.
    // EXPECT is used because the ASSERT macros return without a value, which a lambda that returns
    // a Timing does not allow.
    auto measure = [](const std::vector<std::string>& keys) {
        const auto bytes = testing::dictionaryOfKeys(keys);
        const PlistValue value = testing::decodeOrFail(bytes);
        const PlistDictionary* dictionary = value.asDictionary();
        // The null test stands first so that && stops before a missing dictionary is used.
        EXPECT_TRUE(dictionary && dictionary->size() == keys.size() && dictionary->entries().front().key == keys.front()
                    && dictionary->entries().back().key == keys.back())
            << "every key read, in its order";
        EXPECT_TRUE(identical(testing::decodeOrFail(testing::encodeOrFail(value)), value)) << "written back the same";
        Timing timing;
        timing.decode = shortestRun([&] { EXPECT_EQ(decodePlist(bytes).index(), 0u); });
        timing.encode = shortestRun([&] { EXPECT_EQ(encodeBinaryPlist(value).index(), 0u); });
        return timing;
    };
    const Timing usual = measure(ordinary);
    const Timing flooded = measure(colliding);
    // Sorting costs the same whatever the hash; a flooded hash table costs about 60 times more at
    // this size, and the gap widens with the count.
    EXPECT_LT(flooded.decode / usual.decode, 5.0) << "reading: " << flooded.decode << " s against " << usual.decode << " s";
    EXPECT_LT(flooded.encode / usual.encode, 5.0) << "writing: " << flooded.encode << " s against " << usual.encode << " s";
    std::cout << "colliding/ordinary: reading " << flooded.decode / usual.decode << " (" << flooded.decode << " s), writing "
              << flooded.encode / usual.encode << " (" << flooded.encode << " s)\n";
}

TEST(PlistHostileInputTest, value_and_size_limits_hold)
{
    const auto fixture = readPlistFixture("all_value_types.bplist");
    PlistLimits small;
    // One byte below the fixture's size, so the input is over the limit by the smallest possible
    // amount.
    small.maxInputBytes = fixture.size() - 1;
    EXPECT_EQ(decodeFailure(fixture, small), PlistErrorCode::tooLarge);

    PlistLimits fewValues;
    // The "many" array in this fixture has 300 elements by itself, well above 50. The same limit
    // must hold for XML, which takes another way through the decoder.
    fewValues.maxValues = 50;
    EXPECT_EQ(decodeFailure(fixture, fewValues), PlistErrorCode::tooComplex);
    EXPECT_EQ(decodeFailure(readPlistFixture("tracked_applications.xml"), fewValues), PlistErrorCode::tooComplex);
}

TEST(PlistHostileInputTest, malformed_binary_input_is_refused)
{
    const auto valid = readPlistFixture("tracked_applications.bplist");
    // The last 32 bytes of a binary list are its trailer, with numbers stored high byte first.
    // Counted from the end, byte 26 is the size of an offset, 25 the size of a reference, 9 the
    // low byte of the top object's number, and 2 the second lowest byte of where the offset table
    // starts. 0x7F there puts the table at 32,512 or beyond.
    auto withTrailerByte = [&](std::size_t fromEnd, std::uint8_t value) {
        auto bytes = valid;
        bytes[bytes.size() - fromEnd] = value;
        return bytes;
    };
    BinaryPlistBuilder cycle;
    cycle.objects = {"\xA1" + cycle.reference(0)};
    BinaryPlistBuilder missingObject;
    // The list has object 0 only, so number 5 names nothing.
    missingObject.objects = {"\xA1" + missingObject.reference(5)};
    BinaryPlistBuilder keyNotText;
    // The same reference serves as key and value, and it leads to the integer 1.
    keyNotText.objects = {"\xD1" + keyNotText.reference(1) + keyNotText.reference(1), "\x10\x01"};
    BinaryPlistBuilder arrayPastEnd;
    // 0xAF is an array whose count follows, and 0x13 an eight-byte integer. The count claims 2^40
    // references with none present, so it has to be checked against the input before anything is
    // reserved or read for it.
    arrayPastEnd.objects = {"\xAF\x13" + BinaryPlistBuilder::bigEndian(std::uint64_t{1} << 40, 8)};
    BinaryPlistBuilder offsetIntoTrailer;
    offsetIntoTrailer.objects = {"\x09"};
    auto badOffset = offsetIntoTrailer.build();
    // Eight header bytes and the one-byte object put the offset table at 9, and 7 more lead to the
    // low byte of an eight-byte offset. The object's offset changes from 8 to 64, while the whole
    // document is only 49 bytes long.
    badOffset[9 + 7] = 0x40;  // the one offset now points past the objects

    // The expected codes fall into two groups: unreadable where the structure itself is broken,
    // unsupportedContent where an object is well delimited but its value is not accepted.
    // "\x5F\x10\xF0" claims 240 characters and brings three. "\x14\x01" with 15 zero bytes is a
    // 16-byte integer worth 2^120. Literals with zero bytes pass their length, or they would be
    // cut short.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PlistErrorCode expected;
    } cases[] = {
        {"header only", bytesOf("bplist00"), PlistErrorCode::unreadable},
        {"other format version",
         [&] {
             // Turns the header "bplist00" into "bplist01".
             auto b = valid;
             b[7] = '1';
             return b;
         }(),
         PlistErrorCode::unreadable},
        {"truncated", std::vector<std::uint8_t>(valid.begin(), valid.end() - 40), PlistErrorCode::unreadable},
        {"offset size 9", withTrailerByte(26, 9), PlistErrorCode::unreadable},
        {"reference size 0", withTrailerByte(25, 0), PlistErrorCode::unreadable},
        {"top object out of range", withTrailerByte(9, 0xFF), PlistErrorCode::unreadable},
        {"offset table past the end", withTrailerByte(2, 0x7F), PlistErrorCode::unreadable},
        {"object offset past the objects", badOffset, PlistErrorCode::unreadable},
        {"array contains itself", cycle.build(), PlistErrorCode::unreadable},
        {"reference to a missing object", missingObject.build(), PlistErrorCode::unreadable},
        {"dictionary key that is not text", keyNotText.build(), PlistErrorCode::unreadable},
        {"huge count", arrayPastEnd.build(), PlistErrorCode::unreadable},
        {"text runs past the objects",
         arrayOfOne("\x5F\x10\xF0"
                    "abc"),
         PlistErrorCode::unreadable},
        {"integer of 32 bytes", arrayOfOne("\x15" + std::string(32, '\1')), PlistErrorCode::unreadable},
        {"unknown marker", arrayOfOne("\x70"), PlistErrorCode::unreadable},
        {"UID of 3 bytes", arrayOfOne("\x82\x01\x02\x03"), PlistErrorCode::unreadable},
        {"NUL in ASCII text",
         arrayOfOne(std::string("\x53"
                                "a\0b",
                                4)),
         PlistErrorCode::unsupportedContent},
        {"non-ASCII byte in ASCII text", arrayOfOne("\x52\xC3\xA9"), PlistErrorCode::unsupportedContent},
        {"unpaired high surrogate", arrayOfOne(std::string("\x61\xD8\x00", 3)), PlistErrorCode::unsupportedContent},
        {"unpaired low surrogate", arrayOfOne(std::string("\x62\xDC\x00\x00\x41", 5)), PlistErrorCode::unsupportedContent},
        {"integer wider than 64 bits", arrayOfOne("\x14\x01" + std::string(15, '\0')), PlistErrorCode::unsupportedContent},
        {"null object", arrayOfOne(std::string(1, '\0')), PlistErrorCode::unsupportedContent},
        {"set", arrayOfOne("\xC0"), PlistErrorCode::unsupportedContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeFailure(c.bytes), c.expected);
    }
}

TEST(PlistHostileInputTest, malformed_xml_input_is_refused)
{
    // The first four are not well-formed documents and count as unreadable. The internal subset is
    // refused as content although its markup is well formed, and the character reference names
    // half of a surrogate pair, which is no character by itself.
    const struct {
        const char* name;
        std::string text;
        PlistErrorCode expected;
    } cases[] = {
        {"empty", "", PlistErrorCode::unreadable},
        {"not XML", "hello", PlistErrorCode::unreadable},
        {"unclosed", "<plist><array><true/>", PlistErrorCode::unreadable},
        {"mismatched end tag", "<plist><array></dict></plist>", PlistErrorCode::unreadable},
        {"internal subset", "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><true/></plist>", PlistErrorCode::unsupportedContent},
        {"surrogate character reference", "<plist><string>&#xD800;</string></plist>", PlistErrorCode::unsupportedContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeFailure(bytesOf(c.text)), c.expected);
    }
}

TEST(PlistHostileInputTest, xml_end_tags_hidden_from_the_parser_do_not_lower_the_bound)
{
    // Each of these hides "</array>" where a careless scan would count it, so the real nesting
    // of 600 arrays would slip past the depth limit.
    const std::string hidden = [] {
        std::string closes;
        for (int i = 0; i < 600; ++i)
            closes += "</array>";
        return closes;
    }();
    std::string opens;
    for (int i = 0; i < 600; ++i)
        opens += "<array>";
    // The end tags sit in turn in a comment, a CDATA section, a processing instruction, plain
    // text, a CDATA section within a text, and an attribute. The fifth also hides a "</string>",
    // to catch a scan that leaves the text at the first such tag without noticing the CDATA around
    // it.
    for (const std::string& hiding :
         {"<!-- " + hidden + " -->", "<![CDATA[" + hidden + "]]>", "<?pi " + hidden + " ?>", "<string>" + hidden + "</string>",
          "<string><![CDATA[</string>" + hidden + "]]></string>", "<array a=\"" + hidden + "\">"}) {
        SCOPED_TRACE(hiding.substr(0, 20));
        const std::vector<std::uint8_t> bytes = bytesOf("<plist>" + opens + hiding + "<true/>");
        // The check returns an error only when it refuses, so a value here means refused. The
        // parser is not involved at all.
        ASSERT_TRUE(checkXmlPlist(bytes, {}).has_value());
    }
}

// A property list document around `body`.
std::vector<std::uint8_t> xmlDocument(const std::string& body)
{
    return bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n");
}

// `count` copies of `element` in an array.
std::vector<std::uint8_t> xmlArrayOf(const std::string& element, std::size_t count)
{
    std::string body = "<array>";
    // Avoids repeated regrowth of a body that reaches 28 MB. The 16 covers the two array tags, 7
    // and 8 characters.
    body.reserve(count * element.size() + 16);
    for (std::size_t i = 0; i < count; ++i)
        body += element;
    return xmlDocument(body + "</array>");
}

TEST(PlistHostileInputTest, xml_input_is_refused_by_what_it_would_unfold_to_before_it_is_parsed)
{
    // libplist takes about a hundred bytes a node whatever the element's length, and the decoded
    // tree is built beside it: a seven-byte <true/> costs both.
    const struct {
        const char* name;
        // Base64 makes three bytes out of four characters, so 40 MiB of "A" stands for 30 MiB of
        // data. The third case repeats a pair of elements 500,000 times, which gives a million.
        std::vector<std::uint8_t> bytes;
    } refused[] = {
        {"4 million <true/> (28 MB)", xmlArrayOf("<true/>", 4000000)},
        {"a million empty dictionaries", xmlArrayOf("<dict/>", 1000000)},
        {"a million empty texts and arrays", xmlArrayOf("<string/><array/>", 500000)},
        {"one text of 30 MB", xmlDocument("<string>" + std::string(std::size_t{30} << 20, 'x') + "</string>")},
        {"data of 30 MB", xmlDocument("<data>" + std::string(std::size_t{40} << 20, 'A') + "</data>")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto error = checkXmlPlist(c.bytes, {});
        EXPECT_EQ(error.value_or(PlistError{}).code, static_cast<int>(PlistErrorCode::tooComplex)) << "refused before libplist parses it";
        // Read while the input is already in memory, so only what decodePlist() adds is measured.
        const std::size_t before = peakResidentBytes();
        EXPECT_EQ(decodeFailure(c.bytes), PlistErrorCode::tooComplex);
        EXPECT_LT(peakResidentBytes() - before, std::size_t{64} << 20) << "refused before anything is built";
    }

    // The XML text below is made from these same values, so the comparison at the end of the test
    // covers the content and order of all 100,000 texts.
    PlistArray identifiers;
    for (int i = 0; i < 100000; ++i)
        identifiers.push_back(PlistValue::string("com.example.application-" + std::to_string(i)));
    std::string identifierList = "<array>";
    for (const PlistValue& identifier : identifiers)
        identifierList += "<string>" + *identifier.asString() + "</string>";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } accepted[] = {
        {"an application's information file", xmlDocument(R"(<dict>
  <key>CFBundleDevelopmentRegion</key><string>en</string>
  <key>CFBundleExecutable</key><string>Example</string>
  <key>CFBundleIdentifier</key><string>com.example.Example</string>
  <key>CFBundleInfoDictionaryVersion</key><string>6.0</string>
  <key>CFBundleName</key><string>Example</string>
  <key>CFBundlePackageType</key><string>APPL</string>
  <key>CFBundleShortVersionString</key><string>2.4.1</string>
  <key>CFBundleVersion</key><string>2041</string>
  <key>LSMinimumSystemVersion</key><string>11.0</string>
  <key>LSUIElement</key><true/>
  <key>NSHighResolutionCapable</key><true/>
  <key>NSSupportsAutomaticGraphicsSwitching</key><false/>
  <key>CFBundleURLTypes</key><array><dict>
    <key>CFBundleURLName</key><string>com.example.Example</string>
    <key>CFBundleURLSchemes</key><array><string>example</string></array>
  </dict></array>
  <key>NSAppTransportSecurity</key><dict/>
  <key>SUPublicEDKey</key><data>c2lnbmluZyBrZXkgb2YgdGhlIHVwZGF0ZSBmZWVk</data>
</dict>)")},
        {"the tracked applications fixture", readPlistFixture("tracked_applications.xml")},
        {"a list of 100,000 identifiers (4 MB)", xmlDocument(identifierList + "</array>")},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(checkXmlPlist(c.bytes, {}).has_value());
        EXPECT_EQ(decodePlist(c.bytes).index(), 0u);
    }
    // Takes the last entry of the accepted cases, so the identifier list has to stay last when
    // cases are added.
    EXPECT_EQ(testing::decodeOrFail(std::prev(std::end(accepted))->bytes), PlistValue::array(identifiers));
}

TEST(PlistHostileInputTest, random_damage_never_crashes)
{
    // Every outcome is fine here except a crash, a hang or a sanitizer report.
    std::mt19937 random(20240611);
    for (const char* name : {"tracked_applications.bplist", "all_value_types.bplist", "tracked_applications.xml"}) {
        const auto original = readPlistFixture(name);
        // The seed is fixed and std::mt19937 gives the same sequence everywhere, so a failing
        // round comes back on the next run with the same fixtures.
        for (int round = 0; round < 400; ++round) {
            auto bytes = original;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = random() % bytes.size();
                switch (random() % 3) {
                case 0:
                    bytes[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    bytes.resize(at + 1);
                    break;
                }
            }
            const auto result = decodePlist(bytes);
            if (const auto* value = std::get_if<PlistValue>(&result)) {
                // Whatever the decoder lets through must also be writable. Accepting a repeated
                // key, a NUL in text or broken UTF-8 would show up here, since the encoder refuses
                // those.
                EXPECT_EQ(encodeBinaryPlist(*value).index(), 0u);
            }
        }
    }
}

}  // namespace
}  // namespace lilanbao
