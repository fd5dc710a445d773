#include "platform/ui/HtmlEscape.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <boost/url/parse.hpp>

namespace zuno::ui {

namespace {
// Bytes the markup cannot take as they are: escaped, or dropped (controls other than tab and
// line breaks).
constexpr auto kSpecial = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = c != '\t' && c != '\n' && c != '\r';
    for (unsigned char c : {'&', '<', '>', '"', '\'', '\x7f'}) t[c] = true;
    return t;
}();

#if defined(__SSE2__)
// Lanes of `x` holding a byte that may need escaping, as a bit mask.
inline unsigned specialLanes(__m128i x) {
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                  quot = _mm_set1_epi8('"'), apos = _mm_set1_epi8('\''), del = _mm_set1_epi8(0x7f),
                  controls = _mm_set1_epi8(0x1f);
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, gt), _mm_cmpeq_epi8(x, quot)));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, apos), _mm_cmpeq_epi8(x, del)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(x, controls), x));  // 0x00-0x1f
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Two loads of `half` bytes (4 or 8), one from `p` and one ending at `end`, overlapping when
// the run is shorter than both: short texts are checked at once without reading past them.
template <int Half>
inline const char* firstInPair(const char* p, const char* end) {
    std::uint64_t lo = 0, hi = 0;
    std::memcpy(&lo, p, Half);
    std::memcpy(&hi, end - Half, Half);
    const unsigned bits = specialLanes(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)));
    const unsigned loBits = bits & ((1u << Half) - 1), hiBits = bits >> 8 & ((1u << Half) - 1);
    if (loBits) return p + __builtin_ctz(loBits);
    if (hiBits) return end - Half + __builtin_ctz(hiBits);
    return end;
}
#endif

// The first byte from `p` that may need escaping: every special byte, and tab and line breaks
// too (the caller's table tells those apart).
const char* nextCandidate(const char* p, const char* end) {
#if defined(__SSE2__)
    // Texts are mostly plain: sixteen bytes are checked at once, and the last few with a load
    // that overlaps what was checked already.
    const std::size_t n = static_cast<std::size_t>(end - p);
    if (n >= 16) {
        for (; end - p >= 16; p += 16)
            if (const unsigned bits = specialLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
                return p + __builtin_ctz(bits);
        if (p == end) return end;
        const char* last = end - 16;
        const unsigned bits = specialLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last)));
        // Lanes before `p` were checked already and held nothing.
        return bits ? last + __builtin_ctz(bits) : end;
    }
    if (n >= 8) return firstInPair<8>(p, end);
    if (n >= 4) return firstInPair<4>(p, end);
#endif
    while (p != end && !kSpecial[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// Runs of plain bytes go to `copy` at once; escapes and dropped bytes are handled between runs.
template <class Copy>
void escapeRuns(std::string_view text, Copy copy) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    while ((p = nextCandidate(p, end)) != end) {
        auto c = static_cast<unsigned char>(*p);
        if (!kSpecial[c]) {
            ++p;
            continue;
        }
        copy(run, static_cast<std::size_t>(p - run));
        run = ++p;
        switch (c) {
        case '&': copy("&amp;", 5); break;
        case '<': copy("&lt;", 4); break;
        case '>': copy("&gt;", 4); break;
        case '"': copy("&quot;", 6); break;
        case '\'': copy("&#39;", 5); break;
        default: break;  // dropped
        }
    }
    copy(run, static_cast<std::size_t>(end - run));
}
} // namespace

void appendEscapedHtml(std::string& out, std::string_view text) {
    escapeRuns(text, [&](const char* p, std::size_t n) { out.append(p, n); });
}

char* escapeHtmlInto(char* out, std::string_view text) {
    escapeRuns(text, [&](const char* p, std::size_t n) {
        std::memcpy(out, p, n);
        out += n;
    });
    return out;
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    appendEscapedHtml(out, text);
    return out;
}

namespace {
std::string schemeOf(std::string_view url) {
    auto r = boost::urls::parse_uri(url);
    if (!r) return {};
    std::string s(r->scheme());
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
} // namespace

bool isAllowedLinkURL(std::string_view url) {
    auto s = schemeOf(url);
    return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

bool isAllowedImageURL(std::string_view url) {
    auto r = boost::urls::parse_uri(url);
    if (!r) return false;
    auto s = schemeOf(url);
    return (s == "http" || s == "https") && r->has_authority() && !r->host().empty();
}

std::vector<std::pair<bool, std::string>> splitSnippet(std::string_view snippet) {
    std::vector<std::pair<bool, std::string>> out;
    bool bold = false;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) out.emplace_back(bold, std::move(current));
        current.clear();
    };
    std::size_t i = 0;
    while (i < snippet.size()) {
        if (snippet.compare(i, 3, "<b>") == 0) {
            flush();
            bold = true;
            i += 3;
        } else if (snippet.compare(i, 4, "</b>") == 0) {
            flush();
            bold = false;
            i += 4;
        } else {
            current += snippet[i++];
        }
    }
    flush();
    return out;
}

} // namespace zuno::ui
