/*
 * Finds a named attribute inside one element's text and reads its value as a saturated integer, as
 * a string bounded by the closing quote, or as a saturated hex prefix. findAttributeValueIn is
 * shared by the readers: it returns everything after the opening quote, and each reader decides
 * where the value ends.
 */
#include "text/tag_attributes.h"

#include <algorithm>
#include <limits>

#include "core/numbers.h"

namespace kinemo {
namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::optional<std::string_view> findAttributeValueIn(std::string_view element, std::string_view name) {
    constexpr std::size_t kEqualsReach = 5;
    if (name.empty()) return std::nullopt;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = element.find(name, from);
        if (at == std::string_view::npos) return std::nullopt;
        from = at + 1;
        // "id" must not be found inside "kmxTEXTid" or "pid".
        if (at > 0 && isNameChar(element[at - 1])) continue;
        std::size_t p = at + name.size();
        const std::size_t reach = std::min(element.size(), p + kEqualsReach);
        // Only blanks and tabs may stand between the name and "="; any other character, as in
        // "idx" when looking for "id", rejects this occurrence, and the search resumes one
        // character on.
        while (p < reach && element[p] != '=') {
            if (element[p] != ' ' && element[p] != '\t') break;
            ++p;
        }
        if (p >= reach || element[p] != '=') continue;
        ++p;
        while (p < element.size() && (element[p] == ' ' || element[p] == '\t')) ++p;
        if (p >= element.size() || element[p] != '"') continue;
        return element.substr(p + 1);
    }
}

std::int32_t readIntAttributeIn(std::string_view element, std::string_view name, std::int32_t fallback) {
    const auto value = findAttributeValueIn(element, name);
    if (!value) return fallback;
    long long number = 0;
    if (parseLongPrefix(*value, number) == 0) return fallback;
    // Out-of-range numbers saturate: "99999999999" gives 2147483647.
    if (number < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (number > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(number);
}

std::string readStringAttributeIn(std::string_view element, std::string_view name, std::string_view fallback) {
    constexpr std::size_t kValueReach = 5000;
    auto value = findAttributeValueIn(element, name);
    if (!value) return std::string(fallback);
    std::string_view rest = *value;
    std::size_t start = 0;
    while (start < rest.size() && (rest[start] == ':' || rest[start] == ' ')) ++start;
    // Leading colons and blanks after the quote are dropped, so name=": abc" reads abc.
    rest = rest.substr(start);
    const std::size_t close = rest.substr(0, kValueReach).find('"');
    // Without a closing quote in the first 5000 characters, those 5000 characters are the value.
    if (close == std::string_view::npos) return std::string(rest.substr(0, kValueReach));
    return std::string(rest.substr(0, close));
}

std::optional<std::uint32_t> hexValuePrefix(std::string_view value) {
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (char c : value) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) break;
        // Clamping at each step keeps number at most 0xffffffff, so number * 16 + 15 never
        // overflows the 64 bits; nine "f"s still give 0xffffffff.
        number = std::min<std::uint64_t>(number * 16 + static_cast<std::uint64_t>(digit), 0xffffffffu);
        ++digits;
    }
    // A "0x" prefix reads as 0, since the 'x' stops the digits.
    if (digits == 0) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

}  // namespace kinemo
