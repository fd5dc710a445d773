#include "app/Moments/MomentsDebugDescription.hpp"

#include <system_error>

#include "app/Moments/MomentPublishError.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/net/ErrorDescription.hpp"
#include "platform/net/NetError.hpp"

namespace zuno::moments {

namespace {

constexpr std::size_t shownLimit = 80;
constexpr std::string_view elided = "…";

const char* publishCase(const MomentPublishError& e) {
    switch (e.value.index()) {
    case 0: return "mediaSourceUnavailable";
    case 1: return "mediaUploadFailed";
    case 2: return "mediaUploaderUnavailable";
    default: return "invalidUploadResult";
    }
}

std::string publishPayload(const MomentPublishError& e) {
    if (auto* c = std::get_if<MomentPublishError::MediaSourceUnavailable>(&e.value)) return "(" + c->description + ")";
    if (auto* c = std::get_if<MomentPublishError::MediaUploadFailed>(&e.value)) return "(" + c->description + ")";
    return "";
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A path or an address: anything with a separator in it.
bool isPathOrAddress(std::string_view word) {
    return word.find('/') != std::string_view::npos || word.find('\\') != std::string_view::npos ||
           word.find('?') != std::string_view::npos;
}

// A key, signature or token: a long run of base64 or hex characters with a digit in it.
bool isTokenLike(std::string_view word) {
    std::size_t run = 0;
    bool digit = false;
    for (char c : word) {
        if (isAlnum(c) || c == '+' || c == '=' || c == '-' || c == '_') {
            ++run;
            digit = digit || (c >= '0' && c <= '9');
            if (run >= 20 && digit) return true;
        } else {
            run = 0;
            digit = false;
        }
    }
    return false;
}

// A short code a program chose ("moment.emptyContent", "feed.post_moment.internal").
bool isCode(std::string_view text) {
    if (text.empty() || text.size() > 64 || isTokenLike(text)) return false;
    for (char c : text)
        if (!isAlnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// Cut at `limit` bytes without splitting a character.
std::string shortened(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text + std::string(elided);
}

// A free text with every path or address and every token-like word replaced by "…", shortened.
std::string withoutPrivateWords(std::string_view text) {
    std::string out;
    bool lastElided = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find_first_of(" \t\r\n", at), text.size());
        const auto word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        const bool hide = isPathOrAddress(word) || isTokenLike(word);
        if (hide && lastElided) continue;
        if (!out.empty()) out += ' ';
        if (hide) {
            out += elided;
        } else {
            for (char c : word)
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
        }
        lastElided = hide;
    }
    return shortened(std::move(out), shownLimit);
}

std::string zunoErrorShown(const ZunoError& e) {
    if (auto* n = e.as<ZunoError::Network>()) return "ZunoError.network(" + withoutPrivateWords(n->reason) + ")";
    if (auto* s = e.as<ZunoError::Server>()) {
        // A gateway's reply text may stand in the kind: only a code is shown.
        if (isCode(s->kind)) return "ZunoError.server(" + std::to_string(s->code) + ", " + s->kind + ")";
        return "ZunoError.server(" + std::to_string(s->code) + ")";
    }
    if (auto* p = e.as<ZunoError::Payload>()) return "ZunoError.payload(" + withoutPrivateWords(p->reason) + ")";
    return std::string("ZunoError.") + e.what();  // auth names its case only; timeout its seconds
}

} // namespace

std::string debugDescription(std::exception_ptr error) {
    if (!error) return "nil";
    try {
        std::rethrow_exception(error);
    } catch (const ZunoError& e) {
        return std::string("ZunoError.") + e.what();
    } catch (const MomentPublishError& e) {
        return std::string("MomentPublishError.") + publishCase(e) + publishPayload(e);
    } catch (...) {
        return describeError(std::current_exception());
    }
}

std::string shownDescription(std::exception_ptr error) {
    if (!error) return "nil";
    try {
        std::rethrow_exception(error);
    } catch (const ZunoError& e) {
        return zunoErrorShown(e);
    } catch (const MomentPublishError& e) {
        // Its payload is a shown description already.
        return std::string("MomentPublishError.") + publishCase(e) + publishPayload(e);
    } catch (const NetError& e) {
        return std::string("NetError.") + netErrorKindName(e.kind) + "(" + withoutPrivateWords(e.what()) + ")";
    } catch (const std::system_error&) {
        return describeError(std::current_exception());  // the code and its message, never the path
    } catch (const std::exception& e) {
        return withoutPrivateWords(e.what());
    } catch (...) {
        return "unknown error";
    }
}

} // namespace zuno::moments
