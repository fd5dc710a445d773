#include "core/Storage/FTSIndex.hpp"

#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string_view>
#include <wctype.h>

#include "platform/foundation/Utf8.hpp"

namespace zuno {

namespace {

// The user's locale when it knows Unicode letters, else C.UTF-8; none leaves only ASCII folding.
locale_t caseLocale() {
    static const locale_t loc = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (user) {
            const char* codeset = nl_langinfo_l(CODESET, user);
            if (codeset && std::strcmp(codeset, "UTF-8") == 0) return user;
            freelocale(user);
        }
        return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    }();
    return loc;
}

char32_t foldCase(char32_t c, locale_t loc) {
    if (!loc) return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
    // Upper then lower, so that variant lower-case forms (final sigma) meet their usual form.
    auto wc = static_cast<wint_t>(c);
    return static_cast<char32_t>(towlower_l(towupper_l(wc, loc), loc));
}

// Decodes leniently (ill-formed sequences become U+FFFD) and folds letter case.
std::u32string folded(std::string_view text, locale_t loc) {
    std::string valid = isValidUtf8(text) ? std::string(text) : decodeUtf8Lenient(text);
    std::u32string out;
    out.reserve(valid.size());
    const auto* p = reinterpret_cast<const unsigned char*>(valid.data());
    const auto* end = p + valid.size();
    while (p < end) {
        char32_t c = *p;
        int extra = 0;
        if (c >= 0xF0) { c &= 0x07; extra = 3; }
        else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
        else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
        ++p;
        for (int i = 0; i < extra && p < end; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        out.push_back(foldCase(c, loc));
    }
    return out;
}

} // namespace

void FTSIndex::upsert(std::int64_t objectID, std::string text) {
    records_.insert_or_assign(objectID, FTSRecord{objectID, std::move(text), false});
}

void FTSIndex::tombstone(std::int64_t objectID) {
    auto [it, inserted] = records_.try_emplace(objectID, FTSRecord{objectID, std::string(), true});
    if (!inserted) it->second.deleted = true;
}

std::vector<FTSRecord> FTSIndex::search(const std::string& query) const {
    std::vector<FTSRecord> hits;
    if (query.empty()) return hits;
    const locale_t loc = caseLocale();
    const std::u32string needle = folded(query, loc);
    // The map iterates in ascending id order, which is the order of the result.
    for (const auto& [id, record] : records_) {
        if (record.deleted) continue;
        if (folded(record.text, loc).find(needle) != std::u32string::npos) hits.push_back(record);
    }
    return hits;
}

std::optional<FTSRecord> FTSIndex::record(std::int64_t objectID) const {
    auto it = records_.find(objectID);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

} // namespace zuno
