#include "app/Conversation/Bubbles/MessageMarkup.hpp"

#include <array>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <tuple>

namespace zuno {

namespace {

// A piece of the text being read. Styles are counted rather than nested, so deep emphasis
// costs no recursion anywhere.
struct Piece {
    std::string text{};
    int bold = 0, italic = 0, strike = 0;
    bool code = false;
    bool linked = false;  // inside a link, whether or not its target is kept
    std::string link{};
};
using Pieces = std::list<Piece>;
using PieceIt = Pieces::iterator;

struct Delimiter {
    PieceIt piece;
    char ch = '*';
    int count = 0;     // characters of the run not yet used
    int original = 0;  // the run's length as read
    bool canOpen = false, canClose = false;
    std::uint64_t order = 0;
};
using Delimiters = std::list<Delimiter>;
using DelimIt = Delimiters::iterator;

struct Bracket {
    PieceIt piece;
    std::uint64_t firstDelimiter = 0;  // delimiters from this order on lie inside
    bool active = true;
};

// Bounds the work pathological input can cause (each unit is one step over a piece or a
// delimiter); past it, the remaining emphasis stays literal.
constexpr std::uint64_t kWorkBudget = 4'000'000;

bool isAsciiPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool isWhitespace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Punctuation for the flanking rules is ASCII only: CJK text puts its own punctuation right
// against emphasis markers, which would otherwise keep them from opening or closing.
bool isPunctuation(char32_t c) { return isAsciiPunctuation(c); }

char32_t decodeAt(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return b;
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return 0xFFFD;
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (n & 0x3F);
    }
    return c;
}

// The code point before position i; a space at the start of the text.
char32_t before(std::string_view s, std::size_t i) {
    if (i == 0) return ' ';
    std::size_t j = i - 1;
    while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80 && i - j < 4) --j;
    return decodeAt(s, j);
}

// The code point at position i; a space at the end of the text.
char32_t at(std::string_view s, std::size_t i) { return i >= s.size() ? U' ' : decodeAt(s, i); }

bool keepsLink(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme;
    for (std::size_t k = 0; k < colon; ++k) {
        char c = url[k];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (k > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-'));
        if (!ok) return false;
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::vector<MarkupRun> read() {
        std::size_t i = 0;
        while (i < s_.size()) {
            char c = s_[i];
            if (c == '\\' && i + 1 < s_.size() && isAsciiPunctuation(static_cast<unsigned char>(s_[i + 1]))) {
                appendText(s_.substr(i + 1, 1));
                i += 2;
            } else if (c == '`') {
                i = readCode(i);
            } else if (c == '*' || c == '_' || c == '~') {
                i = readDelimiterRun(i);
            } else if (c == '[') {
                pieces_.push_back(Piece{"["});
                brackets_.push_back(Bracket{std::prev(pieces_.end()), nextOrder_});
                plainOpen_ = false;
                ++i;
            } else if (c == ']') {
                i = closeBracket(i);
            } else if (c == '<') {
                i = readAutolink(i);
            } else {
                std::size_t j = i + 1;
                while (j < s_.size() && !isSpecial(s_[j])) ++j;
                appendText(s_.substr(i, j - i));
                i = j;
            }
        }
        processEmphasis(0);
        return flatten();
    }

private:
    static bool isSpecial(char c) { return c == '\\' || c == '`' || c == '*' || c == '_' || c == '~' || c == '[' || c == ']' || c == '<'; }

    void appendText(std::string_view t) {
        if (plainOpen_ && !pieces_.empty()) {
            pieces_.back().text += t;
        } else {
            pieces_.push_back(Piece{std::string(t)});
            plainOpen_ = true;
        }
    }

    std::size_t runEnd(std::size_t i, char c) const {
        std::size_t j = i;
        while (j < s_.size() && s_[j] == c) ++j;
        return j;
    }

    std::size_t readCode(std::size_t i) {
        std::size_t open = runEnd(i, '`');
        std::size_t n = open - i;
        std::size_t j = open;
        while (j < s_.size()) {
            std::size_t k = s_.find('`', j);
            if (k == std::string_view::npos) break;
            std::size_t e = runEnd(k, '`');
            if (e - k == n) {
                std::string content(s_.substr(open, k - open));
                bool allSpaces = content.find_first_not_of(' ') == std::string::npos;
                if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' && !allSpaces)
                    content = content.substr(1, content.size() - 2);
                Piece p{std::move(content)};
                p.code = true;
                pieces_.push_back(std::move(p));
                plainOpen_ = false;
                return e;
            }
            j = e;
        }
        appendText(s_.substr(i, n));  // no closing run: the backticks are text
        return open;
    }

    std::size_t readDelimiterRun(std::size_t i) {
        char c = s_[i];
        std::size_t j = runEnd(i, c);
        int n = static_cast<int>(j - i);
        if (c == '~' && n > 2) {  // only one or two tildes strike through
            appendText(s_.substr(i, j - i));
            return j;
        }
        char32_t prev = before(s_, i), next = at(s_, j);
        bool left = !isWhitespace(next) && (!isPunctuation(next) || isWhitespace(prev) || isPunctuation(prev));
        bool right = !isWhitespace(prev) && (!isPunctuation(prev) || isWhitespace(next) || isPunctuation(next));
        bool canOpen = left, canClose = right;
        if (c == '_') {
            canOpen = left && (!right || isPunctuation(prev));
            canClose = right && (!left || isPunctuation(next));
        }
        pieces_.push_back(Piece{std::string(s_.substr(i, j - i))});
        plainOpen_ = false;
        if (canOpen || canClose)
            delimiters_.push_back(Delimiter{std::prev(pieces_.end()), c, n, n, canOpen, canClose, nextOrder_++});
        return j;
    }

    // Reads "(destination title)" after a closing bracket; the destination and the position
    // after ")", or none.
    std::optional<std::pair<std::string, std::size_t>> readLinkTail(std::size_t i) const {
        if (i >= s_.size() || s_[i] != '(') return std::nullopt;
        ++i;
        auto skipSpace = [&] {
            while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\n' || s_[i] == '\r')) ++i;
        };
        skipSpace();
        std::string dest;
        if (i < s_.size() && s_[i] == '<') {
            ++i;
            while (i < s_.size() && s_[i] != '>') {
                if (s_[i] == '\n' || s_[i] == '<') return std::nullopt;
                if (s_[i] == '\\' && i + 1 < s_.size() && isAsciiPunctuation(static_cast<unsigned char>(s_[i + 1]))) ++i;
                dest += s_[i++];
            }
            if (i >= s_.size()) return std::nullopt;
            ++i;
        } else {
            int depth = 0;
            while (i < s_.size()) {
                auto c = static_cast<unsigned char>(s_[i]);
                if (c <= 0x20 || c == 0x7F) break;
                if (c == '\\' && i + 1 < s_.size() && isAsciiPunctuation(static_cast<unsigned char>(s_[i + 1]))) {
                    dest += s_[i + 1];
                    i += 2;
                    continue;
                }
                if (c == '(') {
                    if (++depth > 32) return std::nullopt;
                } else if (c == ')') {
                    if (depth == 0) break;
                    --depth;
                }
                dest += static_cast<char>(c);
                ++i;
            }
            if (depth != 0) return std::nullopt;
        }
        std::size_t afterDest = i;
        skipSpace();
        if (i < s_.size() && i > afterDest && (s_[i] == '"' || s_[i] == '\'' || s_[i] == '(')) {
            char close = s_[i] == '(' ? ')' : s_[i];
            ++i;
            while (i < s_.size() && s_[i] != close) {
                if (s_[i] == '\\' && i + 1 < s_.size()) ++i;
                ++i;
            }
            if (i >= s_.size()) return std::nullopt;
            ++i;
            skipSpace();
        }
        if (i >= s_.size() || s_[i] != ')') return std::nullopt;
        return std::make_pair(std::move(dest), i + 1);
    }

    std::size_t closeBracket(std::size_t i) {
        if (brackets_.empty()) {
            appendText("]");
            return i + 1;
        }
        Bracket b = brackets_.back();
        brackets_.pop_back();
        auto tail = b.active ? readLinkTail(i + 1) : std::nullopt;
        if (!tail) {
            appendText("]");
            return i + 1;
        }
        processEmphasis(b.firstDelimiter);
        std::string url = keepsLink(tail->first) ? tail->first : std::string();
        for (auto p = std::next(b.piece); p != pieces_.end() && spend(); ++p) {
            if (p->linked) continue;
            p->linked = true;
            p->link = url;
        }
        pieces_.erase(b.piece);
        // A link holds no other link: the brackets before this one stay text.
        for (auto& other : brackets_) other.active = false;
        plainOpen_ = false;
        return tail->second;
    }

    std::size_t readAutolink(std::size_t i) {
        std::size_t j = i + 1;
        std::size_t schemeEnd = j;
        while (schemeEnd < s_.size() && schemeEnd - j < 33) {
            char c = s_[schemeEnd];
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (schemeEnd > j && ((c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-'));
            if (!ok) break;
            ++schemeEnd;
        }
        if (schemeEnd - j >= 2 && schemeEnd - j <= 32 && schemeEnd < s_.size() && s_[schemeEnd] == ':') {
            std::size_t k = schemeEnd + 1;
            while (k < s_.size() && s_[k] != '>' && s_[k] != '<' && static_cast<unsigned char>(s_[k]) > 0x20) ++k;
            std::string uri(s_.substr(j, k - j));
            if (k < s_.size() && s_[k] == '>' && keepsLink(uri)) {
                Piece p{uri};
                p.linked = true;
                p.link = uri;
                pieces_.push_back(std::move(p));
                plainOpen_ = false;
                return k + 1;
            }
        }
        appendText("<");
        return i + 1;
    }

    bool spend() { return ++work_ <= kWorkBudget; }

    void processEmphasis(std::uint64_t bottom) {
        // Per (character, closer can open, closer length mod 3): openers are looked for only
        // from this order on, so failed searches are not repeated.
        std::map<std::tuple<char, bool, int>, std::uint64_t> openersBottom;
        DelimIt closer = delimiters_.begin();
        while (closer != delimiters_.end() && closer->order < bottom) ++closer;
        while (closer != delimiters_.end() && spend()) {
            if (!closer->canClose) {
                ++closer;
                continue;
            }
            auto key = std::make_tuple(closer->ch, closer->canOpen, closer->original % 3);
            std::uint64_t floor = bottom;
            if (auto it = openersBottom.find(key); it != openersBottom.end() && it->second > floor) floor = it->second;
            DelimIt opener = delimiters_.end();
            for (DelimIt o = closer; o != delimiters_.begin() && spend();) {
                --o;
                if (o->order < floor) break;
                if (o->ch != closer->ch || !o->canOpen) continue;
                if (closer->ch == '~') {
                    if (o->count != closer->count) continue;
                } else {
                    bool both = o->canClose || closer->canOpen;
                    if (both && (o->original + closer->original) % 3 == 0 &&
                        !(o->original % 3 == 0 && closer->original % 3 == 0))
                        continue;
                }
                opener = o;
                break;
            }
            if (opener == delimiters_.end()) {
                openersBottom[key] = closer->order;
                if (!closer->canOpen) {
                    closer = delimiters_.erase(closer);
                } else {
                    ++closer;
                }
                continue;
            }
            int use = closer->ch == '~' ? closer->count : (closer->count >= 2 && opener->count >= 2 ? 2 : 1);
            for (auto p = std::next(opener->piece); p != closer->piece && spend(); ++p) {
                if (closer->ch == '~') ++p->strike;
                else if (use == 2) ++p->bold;
                else ++p->italic;
            }
            opener->piece->text.erase(opener->piece->text.size() - use);
            closer->piece->text.erase(0, use);
            opener->count -= use;
            closer->count -= use;
            delimiters_.erase(std::next(opener), closer);
            if (opener->count == 0) {
                pieces_.erase(opener->piece);
                delimiters_.erase(opener);
            }
            if (closer->count == 0) {
                pieces_.erase(closer->piece);
                closer = delimiters_.erase(closer);
            }
        }
        // Whatever is left of the runs above the bottom is text.
        auto first = delimiters_.begin();
        while (first != delimiters_.end() && first->order < bottom) ++first;
        delimiters_.erase(first, delimiters_.end());
    }

    std::vector<MarkupRun> flatten() const {
        std::vector<MarkupRun> runs;
        for (const Piece& p : pieces_) {
            if (p.text.empty()) continue;
            MarkupStyle st;
            st.bold = p.bold > 0;
            st.italic = p.italic > 0;
            st.strikethrough = p.strike > 0;
            st.code = p.code;
            st.link = p.link;
            if (!runs.empty() && runs.back().style == st) {
                runs.back().text += p.text;
            } else {
                runs.push_back(MarkupRun{p.text, std::move(st)});
            }
        }
        return runs;
    }

    std::string_view s_;
    Pieces pieces_;
    Delimiters delimiters_;
    std::vector<Bracket> brackets_;
    std::uint64_t nextOrder_ = 0;
    std::uint64_t work_ = 0;
    bool plainOpen_ = false;  // the last piece takes more plain text
};

} // namespace

std::vector<MarkupRun> parseInlineMarkup(std::string_view text) {
    // Most messages hold no markup character at all: one plain run.
    static constexpr auto special = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : std::string_view("\\`*_~[]<")) t[c] = true;
        return t;
    }();
    bool any = false;
    for (char c : text)
        if (special[static_cast<unsigned char>(c)]) {
            any = true;
            break;
        }
    if (!any) {
        if (text.empty()) return {};
        return {MarkupRun{std::string(text), {}}};
    }
    return Reader(text).read();
}

std::string plainText(const std::vector<MarkupRun>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.text;
    return out;
}

} // namespace zuno
