#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lilanbao {

class PlistValue;
struct PlistEntry;

// An integer as the property list format stores it. The format keeps signed 64-bit integers and,
// as a separate 16-byte form, unsigned ones (the only way to hold values of 2^63 and above);
// `isUnsigned` remembers which form a value came in so it is written back in the same form.
struct PlistInteger {
    // Two's complement bits when signed, the plain value when unsigned.
    std::uint64_t bits = 0;
    bool isUnsigned = false;

    static PlistInteger fromSigned(std::int64_t value) { return {static_cast<std::uint64_t>(value), false}; }
    static PlistInteger fromUnsigned(std::uint64_t value) { return {value, true}; }

    bool isNegative() const { return !isUnsigned && static_cast<std::int64_t>(bits) < 0; }
    std::int64_t signedValue() const { return static_cast<std::int64_t>(bits); }
};

// A point in time as seconds since 2001-01-01T00:00:00Z (the format's reference date).
struct PlistDate {
    double secondsSinceReferenceDate = 0;
};

// The keyed archiver's object reference type; kept only so such input survives a round trip.
struct PlistUID {
    std::uint64_t value = 0;
};

using PlistData = std::vector<std::uint8_t>;
using PlistArray = std::vector<PlistValue>;

// A dictionary that keeps its keys in the order they were read or added, so writing it back does
// not reorder anything. Lookups find the first entry with a key. The decoder never produces a key
// twice; append() can, and the encoder refuses such a dictionary.
class PlistDictionary {
public:
    PlistDictionary();
    PlistDictionary(std::initializer_list<PlistEntry> entries);
    PlistDictionary(const PlistDictionary&);
    PlistDictionary(PlistDictionary&&) noexcept;
    PlistDictionary& operator=(const PlistDictionary&);
    PlistDictionary& operator=(PlistDictionary&&) noexcept;
    ~PlistDictionary();

    std::size_t size() const;
    bool empty() const;
    const std::vector<PlistEntry>& entries() const { return entries_; }

    // The value of the first entry with `key`, or nullptr.
    const PlistValue* find(std::string_view key) const;
    PlistValue* find(std::string_view key);

    // Replaces the value of the first entry with `key` in place, or appends a new entry.
    void set(std::string_view key, PlistValue value);
    // Appends without looking for an existing entry (the decoder's path, which knows its keys are new).
    void append(std::string key, PlistValue value);
    void reserve(std::size_t count);

private:
    std::vector<PlistEntry> entries_;
};

enum class PlistKind { dictionary, array, string, data, boolean, integer, real, date, uid };

// One property list value. A plain value type: copies are deep, there is no sharing.
//
// Two kinds of comparison exist because they answer different questions:
// - operator== is the semantic equality Foundation's isEqual: gives: dictionaries are equal when
//   they hold the same keys with equal values in any order, integers compare by numeric value
//   whatever form they are stored in, reals and dates compare numerically (NaN equals NaN).
// - identical() asks whether writing both would give the same content: same kinds everywhere,
//   same key order, same integer form, bit-identical reals and dates.
class PlistValue {
public:
    // An empty dictionary.
    PlistValue();

    static PlistValue dictionary(PlistDictionary value = {});
    static PlistValue array(PlistArray value = {});
    static PlistValue string(std::string value);
    static PlistValue data(PlistData value);
    static PlistValue boolean(bool value);
    static PlistValue integer(std::int64_t value);
    static PlistValue unsignedInteger(std::uint64_t value);
    static PlistValue integer(PlistInteger value);
    static PlistValue real(double value);
    static PlistValue date(double secondsSinceReferenceDate);
    static PlistValue uid(std::uint64_t value);

    PlistKind kind() const;

    // Each accessor gives nullptr when the value is of another kind.
    const PlistDictionary* asDictionary() const { return std::get_if<PlistDictionary>(&storage_); }
    PlistDictionary* asDictionary() { return std::get_if<PlistDictionary>(&storage_); }
    const PlistArray* asArray() const { return std::get_if<PlistArray>(&storage_); }
    PlistArray* asArray() { return std::get_if<PlistArray>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const PlistData* asData() const { return std::get_if<PlistData>(&storage_); }
    const bool* asBoolean() const { return std::get_if<bool>(&storage_); }
    const PlistInteger* asInteger() const { return std::get_if<PlistInteger>(&storage_); }
    const double* asReal() const { return std::get_if<double>(&storage_); }
    const PlistDate* asDate() const { return std::get_if<PlistDate>(&storage_); }
    const PlistUID* asUID() const { return std::get_if<PlistUID>(&storage_); }

    friend bool operator==(const PlistValue& left, const PlistValue& right);
    friend bool identical(const PlistValue& left, const PlistValue& right);

private:
    using Storage = std::variant<PlistDictionary, PlistArray, std::string, PlistData, bool, PlistInteger, double, PlistDate, PlistUID>;
    explicit PlistValue(Storage storage);

    Storage storage_;
};

struct PlistEntry {
    std::string key;
    PlistValue value;
};

// Semantic equality of dictionaries (see PlistValue): same entries regardless of order.
bool operator==(const PlistDictionary& left, const PlistDictionary& right);

}  // namespace lilanbao
