/*
 * Holds property list values as a tree: a value wraps one variant, and dictionaries and arrays
 * hold further values by value. Factories fill the variant and its index doubles as the kind,
 * which both comparisons check before they dereference an accessor's result. Equality and
 * identical() then recurse through containers, so their stack use grows with the nesting depth.
 * Dictionaries are plain vectors of entries, which keeps their order but makes each lookup a
 * linear scan.
 */
#include "plist/plist_value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace lilanbao {

// Defaulted here rather than in the header because PlistEntry is still incomplete where the class
// is defined, and the vector's members need the complete type.
PlistDictionary::PlistDictionary() = default;
PlistDictionary::PlistDictionary(std::initializer_list<PlistEntry> entries)
    : entries_(entries)
{
}
PlistDictionary::PlistDictionary(const PlistDictionary&) = default;
PlistDictionary::PlistDictionary(PlistDictionary&&) noexcept = default;
PlistDictionary& PlistDictionary::operator=(const PlistDictionary&) = default;
PlistDictionary& PlistDictionary::operator=(PlistDictionary&&) noexcept = default;
PlistDictionary::~PlistDictionary() = default;

std::size_t PlistDictionary::size() const
{
    return entries_.size();
}
bool PlistDictionary::empty() const
{
    return entries_.empty();
}
void PlistDictionary::reserve(std::size_t count)
{
    entries_.reserve(count);
}

// Compares keys from the front, so the first of several equal keys wins. Filling a dictionary of n
// new keys through set() therefore costs about n²/2 comparisons, which append() avoids.
const PlistValue* PlistDictionary::find(std::string_view key) const
{
    for (const PlistEntry& entry : entries_) {
        if (entry.key == key)
            return &entry.value;
    }
    return nullptr;
}

PlistValue* PlistDictionary::find(std::string_view key)
{
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting the const away is sound because this object is not const here.
    return const_cast<PlistValue*>(std::as_const(*this).find(key));
}

void PlistDictionary::set(std::string_view key, PlistValue value)
{
    // An existing entry keeps its position and only its value changes. Adding an entry may
    // reallocate the vector, so pointers obtained from find() must not be kept across it.
    if (PlistValue* existing = find(key))
        *existing = std::move(value);
    else
        entries_.push_back({std::string(key), std::move(value)});
}

void PlistDictionary::append(std::string key, PlistValue value)
{
    entries_.push_back({std::move(key), std::move(value)});
}

// A variant starts out holding its first alternative, so the empty dictionary depends on
// PlistDictionary staying first in Storage.
PlistValue::PlistValue() = default;
PlistValue::PlistValue(Storage storage)
    : storage_(std::move(storage))
{
}

PlistValue PlistValue::dictionary(PlistDictionary value)
{
    return PlistValue(Storage(std::move(value)));
}
PlistValue PlistValue::array(PlistArray value)
{
    return PlistValue(Storage(std::move(value)));
}
PlistValue PlistValue::string(std::string value)
{
    return PlistValue(Storage(std::move(value)));
}
PlistValue PlistValue::data(PlistData value)
{
    return PlistValue(Storage(std::move(value)));
}
PlistValue PlistValue::boolean(bool value)
{
    return PlistValue(Storage(value));
}
PlistValue PlistValue::integer(std::int64_t value)
{
    // -1 is stored as 64 one bits with isUnsigned false. unsignedInteger(2^64 - 1) has the same
    // bits, so only the flag tells the two apart.
    return PlistValue(Storage(PlistInteger::fromSigned(value)));
}
PlistValue PlistValue::unsignedInteger(std::uint64_t value)
{
    return PlistValue(Storage(PlistInteger::fromUnsigned(value)));
}
PlistValue PlistValue::integer(PlistInteger value)
{
    return PlistValue(Storage(value));
}
PlistValue PlistValue::real(double value)
{
    return PlistValue(Storage(value));
}
PlistValue PlistValue::date(double secondsSinceReferenceDate)
{
    return PlistValue(Storage(PlistDate{secondsSinceReferenceDate}));
}
PlistValue PlistValue::uid(std::uint64_t value)
{
    return PlistValue(Storage(PlistUID{value}));
}

PlistKind PlistValue::kind() const
{
    // The alternatives of Storage are declared in the order of PlistKind.
    return static_cast<PlistKind>(storage_.index());
}

namespace {

bool integersEqual(const PlistInteger& left, const PlistInteger& right)
{
    if (left.isUnsigned == right.isUnsigned)
        return left.bits == right.bits;
    // A signed and an unsigned integer hold the same number only when the signed one is not negative.
    const PlistInteger& signedOne = left.isUnsigned ? right : left;
    const PlistInteger& unsignedOne = left.isUnsigned ? left : right;
    // Signed 5 equals unsigned 5, but signed -1 and unsigned 2^64 - 1 share their bits and must
    // still differ, hence the sign test.
    return !signedOne.isNegative() && signedOne.bits == unsignedOne.bits;
}

bool numbersEqual(double left, double right)
{
    // Without the NaN case a value holding NaN would not equal its own copy. 0.0 and -0.0 count as
    // equal.
    return left == right || (std::isnan(left) && std::isnan(right));
}

bool sameBits(double left, double right)
{
    // Stricter than numbersEqual: 0.0 and -0.0 differ, and two NaNs match only when their payloads
    // do too.
    return std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(right);
}

}  // namespace

bool operator==(const PlistDictionary& left, const PlistDictionary& right)
{
    const auto& a = left.entries();
    const auto& b = right.entries();
    if (a.size() != b.size())
        return false;

    // The three-iterator std::equal does not check the second length, so it relies on the size
    // test above.
    const bool sameKeyOrder =
        std::equal(a.begin(), a.end(), b.begin(), [](const PlistEntry& x, const PlistEntry& y) { return x.key == y.key; });
    // With the keys in the same order the stable sort would pair the same positions anyway, so
    // this answer is final and saves building two sorted lists.
    if (sameKeyOrder) {
        return std::equal(a.begin(), a.end(), b.begin(), [](const PlistEntry& x, const PlistEntry& y) { return x.value == y.value; });
    }

    // Pair entries up by key. The sort is stable, so duplicate keys pair up in their own order.
    auto sortedByKey = [](const std::vector<PlistEntry>& entries) {
        std::vector<const PlistEntry*> sorted;
        sorted.reserve(entries.size());
        for (const PlistEntry& entry : entries)
            sorted.push_back(&entry);
        // Sorts pointers, so no entry is copied; they stay valid because neither dictionary
        // changes during the comparison. {b: 2, a: 1} and {a: 1, b: 2} both come out as a, b and
        // compare equal.
        std::stable_sort(sorted.begin(), sorted.end(), [](const PlistEntry* x, const PlistEntry* y) { return x->key < y->key; });
        return sorted;
    };
    const auto sortedA = sortedByKey(a);
    const auto sortedB = sortedByKey(b);
    return std::equal(sortedA.begin(), sortedA.end(), sortedB.begin(),
                      [](const PlistEntry* x, const PlistEntry* y) { return x->key == y->key && x->value == y->value; });
}

bool operator==(const PlistValue& left, const PlistValue& right)
{
    if (left.storage_.index() != right.storage_.index())
        return false;
    // The kinds match from here on, so the accessor for that kind cannot give nullptr on either
    // side.
    switch (left.kind()) {
    case PlistKind::dictionary:
        return *left.asDictionary() == *right.asDictionary();
    case PlistKind::array:
        return *left.asArray() == *right.asArray();
    case PlistKind::string:
        return *left.asString() == *right.asString();
    case PlistKind::data:
        return *left.asData() == *right.asData();
    case PlistKind::boolean:
        return *left.asBoolean() == *right.asBoolean();
    case PlistKind::integer:
        return integersEqual(*left.asInteger(), *right.asInteger());
    case PlistKind::real:
        return numbersEqual(*left.asReal(), *right.asReal());
    case PlistKind::date:
        return numbersEqual(left.asDate()->secondsSinceReferenceDate, right.asDate()->secondsSinceReferenceDate);
    case PlistKind::uid:
        return left.asUID()->value == right.asUID()->value;
    }
    return false;
}

bool identical(const PlistValue& left, const PlistValue& right)
{
    if (left.storage_.index() != right.storage_.index())
        return false;
    switch (left.kind()) {
    case PlistKind::dictionary: {
        const auto& a = left.asDictionary()->entries();
        const auto& b = right.asDictionary()->entries();
        // The four-iterator form also compares the lengths, so a dictionary that is merely a
        // prefix of the other does not match.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const PlistEntry& x, const PlistEntry& y) { return x.key == y.key && identical(x.value, y.value); });
    }
    case PlistKind::array: {
        const PlistArray& a = *left.asArray();
        const PlistArray& b = *right.asArray();
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PlistValue& x, const PlistValue& y) { return identical(x, y); });
    }
    case PlistKind::integer:
        // Signed 5 and unsigned 5 are equal under operator== but not here, since they are written
        // in different forms.
        return left.asInteger()->bits == right.asInteger()->bits && left.asInteger()->isUnsigned == right.asInteger()->isUnsigned;
    case PlistKind::real:
        return sameBits(*left.asReal(), *right.asReal());
    case PlistKind::date:
        return sameBits(left.asDate()->secondsSinceReferenceDate, right.asDate()->secondsSinceReferenceDate);
    default:
        // Strings, data, booleans and UIDs have no looser equality, so operator== is already exact
        // for them.
        return left == right;
    }
}

}  // namespace lilanbao
