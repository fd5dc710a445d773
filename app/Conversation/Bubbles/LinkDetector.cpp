/*
 * Finds web addresses, phone numbers and e-mail addresses in message text and returns them as byte
 * ranges with a ready link. The first scan walks the text from left to right and, at each word
 * boundary, tries an address before a phone number. The e-mail scan is separate: it looks for at
 * signs and grows outwards from them. Within one scan the ranges are in order and do not overlap,
 * but ranges of the two scans may. The helpers keep no state between calls.
 */
#include "app/Conversation/Bubbles/LinkDetector.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <optional>

namespace zuno {

namespace {

// These tests cover ASCII alone. Unlike the C library's versions, they ignore the locale and
// accept negative char values, which UTF-8 bytes can be.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view s, std::size_t i, std::string_view prefix) {
    // The position must not be past the end, or the subtraction wraps round. The prefix must be
    // lower case, since only the text is folded.
    if (s.size() - i < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (lower(s[i + k]) != prefix[k]) return false;
    return true;
}

// Top-level domains under which a bare host name ("x.cn") counts as an address.
constexpr std::string_view kTopLevelDomains[] = {
    "ai",  "app", "au",  "biz", "ca",   "cc",   "cn",  "co",  "com",  "de",  "dev", "edu", "eu",  "fm",
    "fr",  "gov", "hk",  "info", "int", "io",   "it",  "jp",  "kr",   "ly",  "me",  "mo",  "net", "nl",
    "online", "org", "ru", "sg", "shop", "site", "tech", "top", "tv", "tw",  "uk",  "us",  "vip", "xyz",
};

bool isKnownTopLevelDomain(std::string_view label) {
    std::string l;
    for (char c : label) l += lower(c);
    return std::find(std::begin(kTopLevelDomains), std::end(kTopLevelDomains), l) != std::end(kTopLevelDomains);
}

// Evaluated at compile time for the static tables below, so each character test is a single array
// lookup.
constexpr std::array<bool, 256> table(std::string_view members, bool alnum) {
    std::array<bool, 256> t{};
    for (unsigned char c : members) t[c] = true;
    if (alnum)
        for (int c = 0; c < 256; ++c)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) t[static_cast<std::size_t>(c)] = true;
    return t;
}

// What may follow a host in an address.
bool isAddressChar(char c) {
    static constexpr auto excluded = table("<>\"`{}|\\^", false);
    auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are refused, so an address ends where Chinese text follows it without a
    // space.
    return u > 0x20 && u < 0x7F && !excluded[u];
}

// Characters that glue a word together: an address or number does not start right after them.
bool gluesBefore(char c) {
    static constexpr auto glue = table("@._-/+%&=~#$", true);
    return glue[static_cast<unsigned char>(c)];
}

bool boundaryBefore(std::string_view s, std::size_t i) {
    if (i == 0) return true;
    auto p = static_cast<unsigned char>(s[i - 1]);
    // A byte from 0x80 up belongs to a non-ASCII character and counts as a boundary, so an address
    // written directly after a Chinese character is found.
    return p >= 0x80 || !gluesBefore(static_cast<char>(p));
}

// No labels means no host was read, and the end is then still the starting position.
struct Host {
    std::size_t end = 0;
    int labels = 0;
    std::string_view lastLabel;
};

// Dot-separated labels of letters, digits and inner hyphens.
Host readHost(std::string_view s, std::size_t i) {
    Host h{i, 0, {}};
    std::size_t p = i;
    for (;;) {
        std::size_t q = p;
        while (q < s.size() && (isAlnum(s[q]) || s[q] == '-')) ++q;
        // A bad label stops the reading but keeps the labels before it: "a.com-" yields the single
        // label "a".
        if (q == p || s[p] == '-' || s[q - 1] == '-') break;
        h.end = q;
        h.labels += 1;
        h.lastLabel = s.substr(p, q - p);
        // A dot joins two labels only when a letter or digit follows, so the full stop after
        // "x.cn." stays outside the host.
        if (q + 1 < s.size() && s[q] == '.' && isAlnum(s[q + 1])) {
            p = q + 1;
            continue;
        }
        break;
    }
    return h;
}

// The end of an address whose host ends at `hostEnd`: port, path, query and fragment, without
// trailing sentence punctuation or closing brackets that were not opened inside it.
std::size_t readAddressTail(std::string_view s, std::size_t start, std::size_t hostEnd) {
    std::size_t e = hostEnd;
    if (e < s.size() && std::strchr(":/?#", s[e]) != nullptr)
        while (e < s.size() && isAddressChar(s[e])) ++e;
    // Trims from the back but never into the host. For "x.cn/a(b))." the full stop goes first,
    // then one bracket, as two closing ones face one opening; "x.cn/a(b)" is left, where the
    // counts match.
    while (e > hostEnd) {
        char c = s[e - 1];
        if (std::strchr(".,;:!?'\"*", c) != nullptr) {
            --e;
            continue;
        }
        if (c == ')' || c == ']') {
            char open = c == ')' ? '(' : '[';
            auto part = s.substr(start, e - start);
            if (std::count(part.begin(), part.end(), open) < std::count(part.begin(), part.end(), c)) {
                --e;
                continue;
            }
        }
        break;
    }
    return e;
}

std::optional<DetectedLink> addressAt(std::string_view s, std::size_t i) {
    if (!isAlpha(s[i]) && !isDigit(s[i])) return std::nullopt;
    for (std::string_view scheme : {std::string_view("https://"), std::string_view("http://")}) {
        // A written scheme is proof enough: the host may have one label and any ending, and the
        // link is kept as typed.
        if (!startsWithIgnoringCase(s, i, scheme)) continue;
        Host h = readHost(s, i + scheme.size());
        if (h.labels == 0) return std::nullopt;
        std::size_t e = readAddressTail(s, i, h.end);
        return DetectedLink{DetectedLink::Type::link, i, e, std::string(s.substr(i, e - i))};
    }
    Host h = readHost(s, i);
    // The last label must be two or more letters, which keeps "3.14" and "1.2.3" from becoming
    // addresses.
    if (h.labels < 2 || h.lastLabel.size() < 2 || !std::all_of(h.lastLabel.begin(), h.lastLabel.end(), isAlpha))
        return std::nullopt;
    if (h.end < s.size() && (s[h.end] == '@' || s[h.end] == '-' || s[h.end] == '_')) return std::nullopt;
    bool www = startsWithIgnoringCase(s, i, "www.") && h.labels >= 3;
    if (!www && !isKnownTopLevelDomain(h.lastLabel)) return std::nullopt;
    std::size_t e = readAddressTail(s, i, h.end);
    return DetectedLink{DetectedLink::Type::link, i, e, "https://" + std::string(s.substr(i, e - i))};
}

// Reads digit groups first and then decides how many of them form the number. "010-1234 5678"
// gives groups of 3, 4 and 4 digits and the link "tel:01012345678".
std::optional<DetectedLink> phoneNumberAt(std::string_view s, std::size_t i) {
    std::size_t p = i;
    std::string digits;
    if (s[p] == '+') {
        digits += '+';
        ++p;
    }
    // Groups of digits, each with the position after it and the separator that follows.
    struct Group {
        int digits = 0;
        std::size_t end = 0;
    };
    std::vector<Group> groups;
    std::vector<char> separators;  // separators[g] follows groups[g]
    bool parenthesised = false;
    for (;;) {
        bool paren = !parenthesised && p < s.size() && s[p] == '(';
        std::size_t q = paren ? p + 1 : p;
        std::size_t digitsStart = q;
        while (q < s.size() && isDigit(s[q])) ++q;
        if (q == digitsStart) return std::nullopt;
        int count = static_cast<int>(q - digitsStart);
        if (paren) {
            // An area code in parentheses, once.
            if (q >= s.size() || s[q] != ')') return std::nullopt;
            ++q;
            parenthesised = true;
        }
        groups.push_back({count, q});
        p = q;
        // Later groups need two digits and a number has at most 15, so no accepted number has more
        // than 8 groups. The cap just bounds the scan.
        if (groups.size() > 32) break;
        bool nextOpens = p + 1 < s.size() && (isDigit(s[p + 1]) || (!parenthesised && s[p + 1] == '('));
        if (p < s.size() && (s[p] == ' ' || s[p] == '-') && nextOpens) {
            separators.push_back(s[p]);
            ++p;
            continue;
        }
        if (paren && p < s.size() && isDigit(s[p])) {
            // Digits directly after the bracket, as in "(010)12345678", have no separator of their
            // own. One is recorded so that the two lists stay in step.
            separators.push_back(')');
            continue;
        }
        break;
    }
    const bool hasPlus = !digits.empty();

    // The longest run of whole groups that reads as one number.
    int total = 0;
    std::optional<std::size_t> best;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0 && groups[g].digits < 2) break;
        total += groups[g].digits;
        if (total > 15) break;
        // Seven to 15 digits count as a number. Groups of 11 and 5 make 16, so only the first
        // group is taken.
        if (total >= 7) best = g;
    }
    if (!best) return std::nullopt;
    std::size_t last = *best;
    std::size_t end = groups[last].end;
    // In "123456789012-3456" the second group goes over the limit, and a hyphen ties it to the
    // first, so nothing is taken. After a space the first group could stand alone.
    if (last + 1 < groups.size() && separators[last] != ' ') return std::nullopt;  // cut inside one token
    if (end < s.size()) {
        char n = s[end];
        if (isAlpha(n) || n == '@' || n == '_') return std::nullopt;
        // A digit after the mark means the number goes on, as in "1234567.5"; a mark that ends a
        // sentence does no harm.
        if (end + 1 < s.size() && std::strchr(".,/:", n) != nullptr && isDigit(s[end + 1])) return std::nullopt;
    }
    // Dates written with hyphens are not numbers.
    if (!hasPlus && last == 2 && separators[0] == '-' && separators[1] == '-') {
        int a = groups[0].digits, b = groups[1].digits, c = groups[2].digits;
        if ((a == 4 && b <= 2 && c <= 2) || (a <= 2 && b <= 2 && c == 4)) return std::nullopt;
    }
    for (std::size_t k = i; k < end; ++k)
        if (isDigit(s[k])) digits += s[k];
    return DetectedLink{DetectedLink::Type::phoneNumber, i, end, "tel:" + digits};
}

bool isLocalChar(char c) { return isAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
bool isDomainChar(char c) { return isAlnum(c) || c == '.' || c == '-'; }

} // namespace

std::vector<DetectedLink> detectLinksAndPhoneNumbers(std::string_view text) {
    std::vector<DetectedLink> found;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!boundaryBefore(text, i)) {
            ++i;
            continue;
        }
        // The address goes first because a host may start with digits: "163.com" must not be tried
        // as a number.
        std::optional<DetectedLink> hit = addressAt(text, i);
        char c = text[i];
        if (!hit && (isDigit(c) || ((c == '+' || c == '(') && i + 1 < text.size() && (isDigit(text[i + 1]) || text[i + 1] == '('))))
            hit = phoneNumberAt(text, i);
        if (hit) {
            // The scan resumes behind the hit, which keeps the ranges apart.
            i = hit->end;
            found.push_back(std::move(*hit));
            continue;
        }
        // Skip the rest of this word: nothing starts inside it.
        ++i;
    }
    return found;
}

// Each at sign is tried in turn. The local part reaches back no further than the end of the
// previous match, so two addresses never share characters.
std::vector<DetectedLink> detectEmailAddresses(std::string_view text) {
    std::vector<DetectedLink> found;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find('@', from);
        if (at == std::string_view::npos) break;
        std::size_t start = at;
        while (start > from && isLocalChar(text[start - 1])) --start;
        std::size_t domainEnd = at + 1;
        while (domainEnd < text.size() && isDomainChar(text[domainEnd])) ++domainEnd;
        std::size_t end = std::string_view::npos;
        if (start < at) {
            // The last dot that has two or more letters after it (and a domain character
            // before it) ends the longest match.
            for (std::size_t k = domainEnd; k-- > at + 2;) {
                if (text[k] != '.') continue;
                std::size_t l = k + 1;
                while (l < domainEnd && isAlpha(text[l])) ++l;
                if (l - k - 1 >= 2) {
                    end = l;
                    break;
                }
            }
        }
        if (end == std::string_view::npos) {
            // A failed at sign is stepped over, and the next local part cannot reach back across
            // it.
            from = at + 1;
            continue;
        }
        found.push_back(DetectedLink{DetectedLink::Type::email, start, end, "mailto:" + std::string(text.substr(start, end - start))});
        from = end;
    }
    return found;
}

} // namespace zuno
