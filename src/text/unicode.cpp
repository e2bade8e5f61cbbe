/*
 * Compares and searches UTF-8 text through ICU. Input is brought to canonical composition first,
 * except that plain ASCII may skip the step because it is composed already. ICU failures are not
 * reported to the caller: composition falls back to the text as decoded, and the name order falls
 * back to a case-folded comparison.
 */
#include "text/unicode.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace lilanbao::text {
namespace {

bool isAscii(std::string_view text)
{
    // The cast matters where char is signed: there the byte 0xE7 would be negative and pass as
    // below 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ICU owns the returned instance, so it must not be deleted; null when ICU cannot load it.
const icu::Normalizer2* nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

icu::UnicodeString composed(std::string_view utf8)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    if (const icu::Normalizer2* normalizer = nfc()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString result = normalizer->normalize(text, status);
        if (U_SUCCESS(status))
            return result;
    }
    return text;
}

// One collator per thread: ICU collators are not safe for concurrent use.
icu::Collator* standardCollator()
{
    // Built on a thread's first call. A failed creation is kept as null, so that thread uses the
    // fallback from then on.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale("zh"), status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::SECONDARY);  // ignore case, keep accents
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator.get();
}

}  // namespace

std::string canonicalComposition(std::string_view utf8)
{
    std::string out;
    composed(utf8).toUTF8String(out);
    return out;
}

std::string scalarOrderKey(std::string_view utf8)
{
    // UTF-8 byte order is scalar-value order, so the composed UTF-8 text is its own key.
    if (isAscii(utf8))
        return std::string(utf8);
    return canonicalComposition(utf8);
}

int compareScalars(std::string_view a, std::string_view b)
{
    if (isAscii(a) && isAscii(b))
        return a.compare(b);
    return scalarOrderKey(a).compare(scalarOrderKey(b));
}

// Returns 0 for names that differ only in case, so equal here does not mean identical.
int localizedStandardCompare(std::string_view a, std::string_view b)
{
    const icu::UnicodeString left = composed(a);
    const icu::UnicodeString right = composed(b);
    if (icu::Collator* collator = standardCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator->compare(left, right, status);
        if (U_SUCCESS(status))
            return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }
    // Without a collator digits are compared one by one, so "10" comes before "2".
    return left.caseCompare(right, U_FOLD_CASE_DEFAULT);
}

bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle)
{
    // ICU's indexOf returns -1 for an empty search text, so this case needs its own answer.
    if (needle.empty())
        return true;
    // Full case folding can lengthen text: "ß" becomes "ss", so "STRASSE" is found in "Straße".
    icu::UnicodeString folded = composed(haystack).foldCase();
    const icu::UnicodeString wanted = composed(needle).foldCase();
    return folded.indexOf(wanted) >= 0;
}

}  // namespace lilanbao::text
