/*
 * Checks that property lists survive encoding to binary and decoding again, and that other readers
 * and forms agree with the codec. Values go through encodeOrFail() and decodeOrFail() and are
 * compared with identical(), while pythonDump() gives an independent reading of the same bytes as
 * text lines to set against dumpLines(). Handwritten binary and XML documents cover repeated keys,
 * and the last test calls encodeBinaryPlist() directly because it expects errors. The comparisons
 * with Python skip the test when no dump is available.
 */
#include "plist/plist_codec.h"

#include "plist_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lilanbao {
namespace {

using testing::decodeOrFail;
using testing::dumpLines;
using testing::encodeOrFail;
using testing::pythonDump;
using testing::readPlistFixture;
using V = PlistValue;

// Values that only survive when the codec works around libplist's narrow setters: the unsigned
// form (also for small values), dates beyond 32-bit seconds and finer than microseconds.
V edgeValues()
{
    // 2^63 is the first integer too large for the signed form, and 5 would fit either form, so
    // only a kept type tells it from a signed 5. Doubles near 1e9 lie about 0.00000012 apart, so
    // the fine date holds digits below a microsecond. The keys "z" and "a" are out of alphabetical
    // order on purpose: a writer that sorted them would be noticed.
    return V::dictionary({
        {"unsigned small", V::unsignedInteger(5)},
        {"unsigned max", V::unsignedInteger(std::numeric_limits<std::uint64_t>::max())},
        {"unsigned 2^63", V::unsignedInteger(std::uint64_t{1} << 63)},
        {"signed min", V::integer(std::numeric_limits<std::int64_t>::min())},
        {"signed -1", V::integer(-1)},
        {"date fine", V::date(1e9 + 0.1234567891)},
        {"date far past", V::date(-6e10)},
        {"date far future", V::date(4.1e10 + 0.5)},
        {"date negative fraction", V::date(-0.75)},
        {"real NaN", V::real(std::numeric_limits<double>::quiet_NaN())},
        {"real -0", V::real(-0.0)},
        {"real denormal", V::real(std::numeric_limits<double>::denorm_min())},
        {"real float-sized", V::real(0.5f)},
        {"uid", V::uid(123456789)},
        {"text", V::string("日本語 and 🎵")},
        {"empty text", V::string("")},
        {"data", V::data({0, 0xFF, 0})},
        {"z before a", V::dictionary({{"z", V::integer(1)}, {"a", V::integer(2)}})},
        {"array", V::array({V::boolean(false), V::array(), V::dictionary(), V::integer(0)})},
    });
}

TEST(PlistCodecTest, round_trips_keep_every_type_value_and_position)
{
    const struct {
        const char* name;
        V value;
    } cases[] = {
        {"edge values", edgeValues()},
        {"python fixture of every type", decodeOrFail(readPlistFixture("all_value_types.bplist"))},
        {"tracked applications fixture", decodeOrFail(readPlistFixture("tracked_applications.bplist"))},
        {"large list with three-byte offsets",
         [] {
             // Each text has 24 fixed characters and up to four digits, about 83,000 characters
             // for all 3000. That is past the 65,535 a two-byte offset can reach, so the offset
             // table needs three bytes an entry.
             PlistArray texts;
             for (int i = 0; i < 3000; ++i)
                 texts.push_back(V::string("com.example.application-" + std::to_string(i)));
             return V::array(std::move(texts));
         }()},
        {"scalar root", V::integer(42)},
        {"empty array root", V::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = encodeOrFail(c.value);
        ASSERT_TRUE(std::string(bytes.begin(), bytes.end()).starts_with("bplist00"));
        const V decoded = decodeOrFail(bytes);
        // The edge values hold a NaN, which a plain floating-point == calls unequal to itself, and
        // a -0.0, which == cannot tell from 0.0. The test relies on identical() to accept the
        // first.
        EXPECT_TRUE(identical(decoded, c.value)) << dumpLines(decoded) << "\nexpected\n" << dumpLines(c.value);
        // Writing what was read gives the same bytes: nothing drifts over repeated round trips.
        EXPECT_EQ(encodeOrFail(decoded), bytes);
    }
}

TEST(PlistCodecTest, reads_python_fixtures_as_python_reads_them)
{
    const V allTypes = decodeOrFail(readPlistFixture("all_value_types.bplist"));
    // Checks that do not need Python: both integer forms, exact dates, UIDs, text, key order.
    const PlistDictionary& root = *allTypes.asDictionary();
    // "strings" comes first and "aa after" last, the reverse of alphabetical order, so a reader
    // that sorted the keys would fail here.
    ASSERT_EQ(root.entries().front().key, "strings");
    EXPECT_EQ(root.entries().back().key, "aa after");
    const PlistArray& integers = *root.find("integers")->asArray();
    EXPECT_TRUE(identical(integers.back(), V::unsignedInteger(std::numeric_limits<std::uint64_t>::max())));
    EXPECT_TRUE(identical(integers[integers.size() - 2], V::unsignedInteger(std::uint64_t{1} << 63)));
    EXPECT_TRUE(identical(integers[12], V::integer(std::numeric_limits<std::int64_t>::min())));
    EXPECT_EQ(root.find("dates")->asArray()->at(1), V::date(1.25));
    // 70000 does not fit in 16 bits, so this UID shows that more than two bytes are read.
    EXPECT_EQ(*root.find("bigUID"), V::uid(70000));
    EXPECT_EQ(root.find("strings")->asArray()->at(4), V::string("🎵 note"));
    EXPECT_EQ(root.find("many")->asArray()->size(), 300u);

    for (const char* name : {"all_value_types.bplist", "tracked_applications.bplist"}) {
        SCOPED_TRACE(name);
        const auto bytes = readPlistFixture(name);
        const auto expected = pythonDump(bytes);
        // GTEST_SKIP() returns from the whole test, which is why the checks that need no Python
        // stand before this loop.
        if (!expected)
            GTEST_SKIP() << "python3 is not installed";
        EXPECT_EQ(dumpLines(decodeOrFail(bytes)), *expected);
    }
}

TEST(PlistCodecTest, python_reads_what_we_write)
{
    for (const V& value : {edgeValues(), decodeOrFail(readPlistFixture("all_value_types.bplist"))}) {
        // Python keeps dates to the microsecond; the line form rounds ours the same way.
        const auto bytes = encodeOrFail(value);
        const auto independent = pythonDump(bytes);
        if (!independent)
            GTEST_SKIP() << "python3 is not installed";
        EXPECT_EQ(*independent, dumpLines(value));
    }
}

TEST(PlistCodecTest, xml_input_reads_like_the_binary_form)
{
    const V binary = decodeOrFail(readPlistFixture("tracked_applications.bplist"));
    const V xml = decodeOrFail(readPlistFixture("tracked_applications.xml"));
    EXPECT_TRUE(identical(xml, binary)) << dumpLines(xml);
}

TEST(PlistCodecTest, a_key_read_twice_keeps_its_first_position_and_last_value_in_both_forms)
{
    testing::BinaryPlistBuilder binary;
    // A binary dictionary lists all its key references first and then all its values: keys 1, 2, 1
    // and values 3, 4, 5 mean a = 1, b = true, a = 2. The text literals are split after "\x51"
    // because "a" and "b" are hexadecimal digits and would otherwise be taken into the escape.
    binary.objects = {"\xD3" + binary.reference(1) + binary.reference(2) + binary.reference(1) + binary.reference(3) + binary.reference(4)
                          + binary.reference(5),
                      "\x51"
                      "a",
                      "\x51"
                      "b",
                      "\x10\x01",
                      "\x09",
                      "\x10\x02"};
    const auto xml =
        testing::bytesOf("<plist><dict><key>a</key><integer>1</integer><key>b</key><true/><key>a</key><integer>2</integer></dict></plist>");
    const V expected = V::dictionary({{"a", V::integer(2)}, {"b", V::boolean(true)}});
    EXPECT_TRUE(identical(decodeOrFail(binary.build()), expected));
    EXPECT_TRUE(identical(decodeOrFail(xml), expected));

    // Given three times, between other keys: the middle value is overridden too.
    testing::BinaryPlistBuilder thrice;
    // Four pairs: keys 1, 2, 1, 1 against values 3, 4, 5, 6 give a = 1, b = true, a = 2, a = 3.
    thrice.objects = {"\xD4" + thrice.reference(1) + thrice.reference(2) + thrice.reference(1) + thrice.reference(1) + thrice.reference(3)
                          + thrice.reference(4) + thrice.reference(5) + thrice.reference(6),
                      "\x51"
                      "a",
                      "\x51"
                      "b",
                      "\x10\x01",
                      "\x09",
                      "\x10\x02",
                      "\x10\x03"};
    EXPECT_TRUE(identical(decodeOrFail(thrice.build()), V::dictionary({{"a", V::integer(3)}, {"b", V::boolean(true)}})));
}

TEST(PlistCodecTest, values_that_cannot_be_written_faithfully_are_refused)
{
    // Built with append() because the case needs two entries under one key, which decoding would
    // merge into one.
    PlistDictionary duplicate;
    duplicate.append("k", V::integer(1));
    duplicate.append("k", V::integer(2));
    V deep = V::array();
    // 600 wrappings around the empty array make 601 levels.
    for (int i = 0; i < 600; ++i)
        deep = V::array({std::move(deep)});
    // Texts with a NUL pass their length, since a string made from a bare literal would end at the
    // NUL. "\xC3" opens a two-byte sequence that never continues, "\xED\xA0\x80" would spell the
    // surrogate U+D800, and "\xC0\xAF" spells "/" in two bytes where one is enough.
    const struct {
        const char* name;
        V value;
    } cases[] = {
        {"NUL in text", V::string(std::string("a\0b", 3))},
        {"NUL in a key", V::dictionary({{std::string("a\0b", 3), V::integer(1)}})},
        {"broken UTF-8", V::array({V::string("\xC3")})},
        {"surrogate in UTF-8", V::string("\xED\xA0\x80")},
        {"overlong UTF-8", V::string("\xC0\xAF")},
        {"duplicate keys", V::dictionary(duplicate)},
        {"nested too deeply", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = encodeBinaryPlist(c.value);
        ASSERT_TRUE(std::holds_alternative<PlistError>(result));
        const PlistError& error = std::get<PlistError>(result);
        EXPECT_EQ(error.domain, plistErrorDomain);
        EXPECT_EQ(error.code, static_cast<int>(PlistErrorCode::unwritable));
    }
}

}  // namespace
}  // namespace lilanbao
