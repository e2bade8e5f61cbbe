/*
 * Pins down how plist values compare, how a dictionary treats repeated keys and what the typed
 * accessors return. Two comparisons are kept apart: == asks whether two values mean the same and
 * ignores key order, while identical() also demands the same key order, integer signedness and
 * sign of zero. Values are built through the static factories, and dictionaries that need a
 * repeated key are filled with append, which does not replace an earlier entry.
 */
#include "plist/plist_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lilanbao {
namespace {

using V = PlistValue;

// The argument order becomes the stored key order, which lets the cases below swap keys without
// changing the content.
V twoKeys(const char* first, V firstValue, const char* second, V secondValue)
{
    return V::dictionary({{first, std::move(firstValue)}, {second, std::move(secondValue)}});
}

TEST(PlistValueTest, semantic_equality_and_identity)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        V left;
        V right;
        bool equal;
        bool identical;
    };
    // Several rows rule out a simpler comparison. NaN must equal itself, which plain double
    // comparison denies. -1 and 2^64-1 share one 64-bit pattern, so the bits alone cannot decide.
    // The date row differs by a single step of a double, 2^-52 at 1.0, so dates are not rounded
    // before comparing. The text row holds a composed and a decomposed accent, which look alike
    // but differ in bytes, so no Unicode normalization takes place.
    const Case cases[] = {
        {"same dictionary", twoKeys("a", V::integer(1), "b", V::string("x")), twoKeys("a", V::integer(1), "b", V::string("x")), true, true},
        {"key order differs", twoKeys("a", V::integer(1), "b", V::string("x")), twoKeys("b", V::string("x"), "a", V::integer(1)), true,
         false},
        {"nested key order differs", V::array({twoKeys("a", V::boolean(true), "b", V::boolean(false))}),
         V::array({twoKeys("b", V::boolean(false), "a", V::boolean(true))}), true, false},
        {"value under a key differs", twoKeys("a", V::integer(1), "b", V::string("x")), twoKeys("b", V::string("y"), "a", V::integer(1)),
         false, false},
        {"extra key", V::dictionary({{"a", V::integer(1)}}), twoKeys("a", V::integer(1), "b", V::integer(2)), false, false},
        {"same keys, values swapped", twoKeys("a", V::integer(1), "b", V::integer(2)), twoKeys("b", V::integer(1), "a", V::integer(2)),
         false, false},
        {"array order matters", V::array({V::integer(1), V::integer(2)}), V::array({V::integer(2), V::integer(1)}), false, false},
        {"signed and unsigned of one number", V::integer(5), V::unsignedInteger(5), true, false},
        {"-1 is not 2^64-1", V::integer(-1), V::unsignedInteger(std::numeric_limits<std::uint64_t>::max()), false, false},
        {"unsigned 2^63", V::unsignedInteger(std::uint64_t{1} << 63), V::unsignedInteger(std::uint64_t{1} << 63), true, true},
        {"integer is not real", V::integer(1), V::real(1.0), false, false},
        {"boolean is not integer", V::boolean(true), V::integer(1), false, false},
        {"real is not date", V::real(3.0), V::date(3.0), false, false},
        {"NaN equals NaN", V::real(nan), V::real(nan), true, true},
        {"zero and negative zero", V::real(0.0), V::real(-0.0), true, false},
        {"dates compare by time", V::date(1.5), V::date(1.5), true, true},
        {"sub-microsecond date difference", V::date(1.0), V::date(std::nextafter(1.0, 2.0)), false, false},
        {"data", V::data({0, 1, 2}), V::data({0, 1, 2}), true, true},
        {"data differs", V::data({0, 1, 2}), V::data({0, 1}), false, false},
        {"uid", V::uid(7), V::uid(7), true, true},
        {"uid is not integer", V::uid(7), V::integer(7), false, false},
        {"empty array is not empty dictionary", V::array(), V::dictionary(), false, false},
        {"text compares bytes", V::string("é"), V::string("e\xCC\x81"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are checked because a comparison that walks only the left side could
        // miss something found only on the right, such as the extra key.
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
        EXPECT_EQ(identical(c.left, c.right), c.identical);
        EXPECT_EQ(identical(c.right, c.left), c.identical);
    }
}

TEST(PlistValueTest, dictionaries_with_a_repeated_key_pair_up_in_order)
{
    // The values under k read 1, 2 in left and in the first counterpart, but 2, 1 in the other.
    // Moving a between them changes nothing, so equality ignores order across keys yet keeps it
    // among entries with the same key.
    PlistDictionary left;
    left.append("k", V::integer(1));
    left.append("k", V::integer(2));
    left.append("a", V::integer(0));
    PlistDictionary sameOrderOfDuplicates;
    sameOrderOfDuplicates.append("a", V::integer(0));
    sameOrderOfDuplicates.append("k", V::integer(1));
    sameOrderOfDuplicates.append("k", V::integer(2));
    PlistDictionary otherOrderOfDuplicates;
    otherOrderOfDuplicates.append("a", V::integer(0));
    otherOrderOfDuplicates.append("k", V::integer(2));
    otherOrderOfDuplicates.append("k", V::integer(1));
    EXPECT_EQ(left, sameOrderOfDuplicates);
    EXPECT_FALSE(left == otherOrderOfDuplicates);
}

TEST(PlistValueTest, set_replaces_the_first_entry_in_place_or_appends)
{
    PlistDictionary dictionary{{"a", V::integer(1)}, {"b", V::integer(2)}};
    // The entries are now a=1, b=2, a=3. Setting a must change index 0 and leave the 3 at index 2,
    // and find must return the first match.
    dictionary.append("a", V::integer(3));

    dictionary.set("a", V::string("new"));
    // A fatal check, since the indexing below would run past the end if the size were smaller.
    ASSERT_EQ(dictionary.size(), 3u);
    EXPECT_EQ(dictionary.entries()[0].key, "a");
    EXPECT_EQ(dictionary.entries()[0].value, V::string("new"));
    EXPECT_EQ(dictionary.entries()[2].value, V::integer(3));
    EXPECT_EQ(*dictionary.find("a"), V::string("new"));

    dictionary.set("c", V::boolean(true));
    ASSERT_EQ(dictionary.size(), 4u);
    EXPECT_EQ(dictionary.entries()[3].key, "c");
    EXPECT_EQ(dictionary.find("missing"), nullptr);
}

TEST(PlistValueTest, accessors_answer_only_for_their_kind)
{
    const V text = V::string("x");
    EXPECT_EQ(text.kind(), PlistKind::string);
    EXPECT_NE(text.asString(), nullptr);
    // A mismatched kind gives a null pointer and no conversion, so callers must check the kind or
    // the pointer before dereferencing.
    EXPECT_EQ(text.asDictionary(), nullptr);
    EXPECT_EQ(text.asBoolean(), nullptr);
    EXPECT_EQ(V().kind(), PlistKind::dictionary);
    EXPECT_TRUE(V().asDictionary()->empty());

    const V negative = V::integer(-3);
    EXPECT_TRUE(negative.asInteger()->isNegative());
    EXPECT_EQ(negative.asInteger()->signedValue(), -3);
    // The top bit is set here, so isNegative has to take the unsigned flag into account as well as
    // the bits.
    EXPECT_FALSE(V::unsignedInteger(std::numeric_limits<std::uint64_t>::max()).asInteger()->isNegative());
}

}  // namespace
}  // namespace lilanbao
