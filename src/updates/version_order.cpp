/*
 * Orders two dotted version strings by turning each into a list of numbers and letting the first
 * differing position decide.
 */
#include "updates/version_order.h"

#include <algorithm>
#include <vector>

namespace lilanbao::updates {
namespace {

// Each segment's number; digits beyond what fits saturate, so absurd versions still order.
std::vector<unsigned long long> segments(std::string_view version)
{
    std::vector<unsigned long long> numbers;
    std::size_t start = 0;
    // `<=` also visits an empty last segment: "" gives {0} and "1." gives {1, 0}.
    while (start <= version.size()) {
        std::size_t end = version.find('.', start);
        if (end == std::string_view::npos)
            end = version.size();
        unsigned long long number = 0;
        for (std::size_t i = start; i < end && version[i] >= '0' && version[i] <= '9'; ++i) {
            const auto digit = static_cast<unsigned long long>(version[i] - '0');
            // The limit is tested before multiplying, so nothing wraps around; once saturated, a
            // number stays so for any further digit.
            number = number > (~0ULL - digit) / 10 ? ~0ULL : number * 10 + digit;
        }
        numbers.push_back(number);
        start = end + 1;
    }
    return numbers;
}

}  // namespace

int compareVersions(std::string_view left, std::string_view right)
{
    const auto a = segments(left);
    const auto b = segments(right);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // The shorter version is padded with zeros, so {1} and {1, 0} come out equal.
        const auto x = i < a.size() ? a[i] : 0;
        const auto y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace lilanbao::updates
