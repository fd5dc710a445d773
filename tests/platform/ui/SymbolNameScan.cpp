#include "SymbolNameScan.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <set>
#include <string_view>

namespace zuno::testing {

namespace {

enum class Kind { ident, literal, raw, other };

struct Token {
    Kind kind;
    std::string text;
    int line;
};

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// C++ tokens without comments and preprocessor lines; a string literal's text is its content.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    int line = 1;
    bool lineStart = true;
    std::size_t i = 0;
    auto countLines = [&](std::size_t from, std::size_t to) {
        line += static_cast<int>(std::count(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            while (i < s.size() && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
                    ++line;
                    ++i;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        if (s.compare(i, 2, "/*") == 0) {
            const auto end = s.find("*/", i + 2);
            const auto stop = end == std::string_view::npos ? s.size() : end + 2;
            countLines(i, stop);
            i = stop;
            continue;
        }
        if (identStart(c)) {
            std::size_t j = i;
            while (j < s.size() && identChar(s[j])) ++j;
            const std::string_view word = s.substr(i, j - i);
            const bool prefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            if (prefix && j < s.size() && s[j] == '"') {
                // R"delim( ... )delim": scripts and styles, never a name.
                const auto open = s.find('(', j);
                const std::string close = ")" + std::string(s.substr(j + 1, open - j - 1)) + "\"";
                const auto end = s.find(close, open);
                const auto stop = end == std::string_view::npos ? s.size() : end + close.size();
                out.push_back({Kind::raw, {}, line});
                countLines(i, stop);
                i = stop;
                continue;
            }
            if ((word == "u8" || word == "u" || word == "U" || word == "L") && j < s.size() && (s[j] == '"' || s[j] == '\'')) {
                i = j;  // the literal follows
                continue;
            }
            out.push_back({Kind::ident, std::string(word), line});
            i = j;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            std::string text;
            while (j < s.size() && s[j] != c && s[j] != '\n') {
                if (s[j] == '\\' && j + 1 < s.size()) text += s[j++];
                text += s[j++];
            }
            out.push_back({c == '"' ? Kind::literal : Kind::other, std::move(text), line});
            i = j + 1;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < s.size() && (identChar(s[j]) || s[j] == '.' || s[j] == '\'')) ++j;
            out.push_back({Kind::other, std::string(s.substr(i, j - i)), line});
            i = j;
            continue;
        }
        static const char* const pairs[] = {"::", "->", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "|=", "&="};
        std::size_t n = 1;
        for (const char* p : pairs)
            if (s.compare(i, 2, p) == 0) n = 2;
        out.push_back({Kind::other, std::string(s.substr(i, n)), line});
        i += n;
    }
    return out;
}

bool symbolShaped(std::string_view t) {
    if (t.empty() || !std::islower(static_cast<unsigned char>(t[0]))) return false;
    bool afterDot = false;
    for (char c : t) {
        if (c == '.') {
            if (afterDot) return false;
            afterDot = true;
            continue;
        }
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c))) return false;
        afterDot = false;
    }
    return !afterDot;
}

// "symbol", "icon", "systemImage", "trailingSystemImage", "avatarSymbol", "kindIcon"...
bool symbolNamed(std::string_view name) {
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("symbol") != std::string::npos || lower.find("icon") != std::string::npos ||
           lower.find("systemimage") != std::string::npos;
}

bool is(const Token& t, std::string_view text) { return t.kind == Kind::other && t.text == text; }

// The type a name at `i` stands for: a nested type keeps its class ("AppRouter::Tab" is not the
// view layer's ui::Tab); a namespace's is the bare name. Empty for a qualifier itself.
std::string typeNameAt(const std::vector<Token>& t, std::size_t i) {
    if (t[i].kind != Kind::ident || (i + 1 < t.size() && is(t[i + 1], "::"))) return {};
    if (i >= 2 && is(t[i - 1], "::") && t[i - 2].kind == Kind::ident && std::isupper(static_cast<unsigned char>(t[i - 2].text[0])))
        return t[i - 2].text + "::" + t[i].text;
    return t[i].text;
}

bool opens(const Token& t) { return is(t, "(") || is(t, "[") || is(t, "{"); }
bool closes(const Token& t) { return is(t, ")") || is(t, "]") || is(t, "}"); }

// The index of the bracket that closes the one at `open`, or the end.
std::size_t matching(const std::vector<Token>& t, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (opens(t[i])) ++depth;
        else if (closes(t[i]) && --depth == 0) return i;
    }
    return t.size();
}

// The index of the '<' that opens the template arguments closed at `close`, or npos.
std::size_t templateOpen(const std::vector<Token>& t, std::size_t close) {
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (is(t[i], ">")) ++depth;
        else if (is(t[i], "<") && --depth == 0) return i;
        else if (is(t[i], ";") || is(t[i], "{") || is(t[i], "}")) break;
    }
    return std::string::npos;
}

struct Span {
    std::size_t from, to;  // [from, to)
};

// The parts of [from, to) between commas outside brackets and template arguments.
std::vector<Span> splitTopLevel(const std::vector<Token>& t, std::size_t from, std::size_t to) {
    std::vector<Span> parts;
    int depth = 0, angles = 0;
    std::size_t start = from;
    for (std::size_t i = from; i < to; ++i) {
        if (opens(t[i])) ++depth;
        else if (closes(t[i])) --depth;
        else if (depth == 0 && is(t[i], "<") && i > from && t[i - 1].kind == Kind::ident) ++angles;
        else if (depth == 0 && is(t[i], ">") && angles > 0) --angles;
        else if (depth == 0 && angles == 0 && is(t[i], ",")) {
            parts.push_back({start, i});
            start = i + 1;
        }
    }
    if (start < to || !parts.empty()) parts.push_back({start, to});
    return parts;
}

bool hasTopLevel(const std::vector<Token>& t, Span s, std::string_view what) {
    int depth = 0;
    for (std::size_t i = s.from; i < s.to; ++i) {
        if (opens(t[i])) ++depth;
        else if (closes(t[i])) --depth;
        else if (depth == 0 && is(t[i], what)) return true;
    }
    return false;
}

// The name a parameter declares, when the span is a declaration ("const std::string& symbol = x").
std::string declaredName(const std::vector<Token>& t, Span p) {
    std::size_t end = p.to;
    int depth = 0;
    for (std::size_t i = p.from; i < p.to; ++i) {
        if (opens(t[i])) ++depth;
        else if (closes(t[i])) --depth;
        else if (depth == 0 && is(t[i], "=")) {
            end = i;
            break;
        }
    }
    if (end < p.from + 2 || t[end - 1].kind != Kind::ident) return {};
    const Token& before = t[end - 2];
    const bool typeBefore = before.kind == Kind::ident || is(before, "&") || is(before, "*") || is(before, "&&") || is(before, ">");
    if (!typeBefore) return {};
    // A type needs a name of its own before the declared one.
    bool typeName = false;
    for (std::size_t i = p.from; i + 1 < end; ++i)
        if (t[i].kind == Kind::ident && t[i].text != "const") typeName = true;
    return typeName ? t[end - 1].text : std::string();
}

struct File {
    const SourceText* source;
    std::vector<Token> tokens;
};

struct Declarations {
    std::map<std::string, std::set<std::size_t>> symbolParameters;  // function -> parameter indices
    struct Aggregate {
        std::size_t fields = 0;
        std::set<std::size_t> symbolFields;
        std::vector<bool> textFields;  // which fields a string literal can initialise
        std::vector<std::set<std::string>> fieldTypes;  // the names each field's type is written with
        std::set<std::string> templateParameters;       // a field of such a type takes anything
    };
    std::map<std::string, Aggregate> aggregates;
    // The names a class's data members are declared with (their types and template arguments).
    std::map<std::string, std::set<std::string>> memberTypes;

    // The aggregates with a symbol field that a value of one of `types` may hold, itself included.
    std::vector<const Aggregate*> reachableFrom(const std::set<std::string>& types) const {
        std::set<std::string> seen;
        std::vector<std::string> todo(types.begin(), types.end());
        std::vector<const Aggregate*> found;
        while (!todo.empty()) {
            const std::string name = todo.back();
            todo.pop_back();
            if (!seen.insert(name).second) continue;
            if (auto a = aggregates.find(name); a != aggregates.end()) found.push_back(&a->second);
            if (auto m = memberTypes.find(name); m != memberTypes.end()) todo.insert(todo.end(), m->second.begin(), m->second.end());
        }
        return found;
    }
};

// The callee of the call or declaration whose '(' is at `open`: a function's name, or the name a
// lambda is kept under ("auto item = [..](..)").
std::string calleeOf(const std::vector<Token>& t, std::size_t open) {
    if (open == 0) return {};
    const Token& before = t[open - 1];
    static const std::set<std::string, std::less<>> keywords = {"if", "for", "while", "switch", "catch", "return", "sizeof",
                                                                "decltype", "alignof", "noexcept", "co_return", "co_await"};
    if (before.kind == Kind::ident) return keywords.contains(before.text) ? std::string() : before.text;
    if (!is(before, "]")) return {};
    int depth = 0;
    for (std::size_t i = open; i-- > 0;) {
        if (is(t[i], "]")) ++depth;
        else if (is(t[i], "[") && --depth == 0) {
            if (i >= 2 && is(t[i - 1], "=") && t[i - 2].kind == Kind::ident) return t[i - 2].text;
            return {};
        }
    }
    return {};
}

struct Members {
    std::vector<std::string> names;  // in order
    std::vector<bool> text;          // whether each is declared with a string type
    std::vector<std::set<std::string>> typeOf;  // the names each one's type is written with
    std::set<std::string> types;     // the other names their declarations use
};

// The data members of the class body between the braces at `open` and `close`.
Members dataMembers(const std::vector<Token>& t, std::size_t open, std::size_t close) {
    Members members;
    auto& names = members.names;
    std::size_t start = open + 1;
    int angles = 0;  // inside template arguments ("std::function<void()> action;")
    for (std::size_t i = open + 1; i < close; ++i) {
        if (is(t[i], "<") && i > start && t[i - 1].kind == Kind::ident) ++angles;
        else if (is(t[i], ">") && angles > 0) --angles;
        if (angles > 0 && is(t[i], "(")) {
            i = matching(t, i);
            continue;
        }
        if (is(t[i], ":") && i > start && (t[i - 1].text == "public" || t[i - 1].text == "private" || t[i - 1].text == "protected")) {
            start = i + 1;
            continue;
        }
        if (is(t[i], "(") || is(t[i], "{")) {
            const std::size_t end = matching(t, i);
            // A function (its body ends the declaration) or a nested type; a braced default value
            // belongs to its member.
            const bool member = is(t[i], "{") && i > start && t[i - 1].kind == Kind::ident &&
                                t[start].text != "struct" && t[start].text != "class" && t[start].text != "enum" &&
                                t[start].text != "union";
            if (!member) {
                if (is(t[i], "{")) {
                    i = end;
                    // "struct X { .. } x;" and "enum .. { .. };" end at their ';'.
                    if (i + 1 < close && is(t[i + 1], ";")) ++i;
                    start = i + 1;
                    continue;
                }
                // A function declaration: skip to its ';' or past its body.
                std::size_t j = end + 1;
                while (j < close && !is(t[j], ";") && !is(t[j], "{")) ++j;
                if (j < close && is(t[j], "{")) j = matching(t, j);
                i = j;
                start = i + 1;
                continue;
            }
            i = end;
            continue;
        }
        if (!is(t[i], ";")) continue;
        const Span decl{start, i};
        start = i + 1;
        if (decl.from >= decl.to) continue;
        const std::string& first = t[decl.from].text;
        if (first == "static" || first == "using" || first == "friend" || first == "typedef" || first == "template" ||
            first == "struct" || first == "class" || first == "enum" || first == "constexpr")
            continue;
        // "std::string_view raw, title, icon;" declares three.
        // "std::string_view raw, title, icon;" declares three of the type written before the first.
        bool text = false;
        std::set<std::string> typeNames;
        bool firstPart = true;
        for (const Span& part : splitTopLevel(t, decl.from, decl.to)) {
            std::size_t end = part.to;
            for (std::size_t k = part.from; k < part.to; ++k)
                if (is(t[k], "=") || is(t[k], "{")) {
                    end = k;
                    break;
                }
            if (end <= part.from || t[end - 1].kind != Kind::ident) continue;
            if (firstPart) {
                for (std::size_t k = part.from; k + 1 < end; ++k) {
                    if (t[k].text == "string" || t[k].text == "string_view" || t[k].text == "char") text = true;
                    if (auto type = typeNameAt(t, k); !type.empty()) members.types.insert(type);
                    if (t[k].kind == Kind::ident) typeNames.insert(t[k].text);
                }
                firstPart = false;
            }
            names.push_back(t[end - 1].text);
            members.text.push_back(text);
            members.typeOf.push_back(typeNames);
        }
    }
    return members;
}

// The parameters of "template <class E, std::size_t N>" written right before the token at `at`.
std::set<std::string> templateParametersBefore(const std::vector<Token>& t, std::size_t at) {
    std::set<std::string> names;
    if (at == 0 || !is(t[at - 1], ">")) return names;
    const std::size_t open = templateOpen(t, at - 1);
    if (open == std::string::npos || open == 0 || t[open - 1].text != "template") return names;
    for (std::size_t i = open + 1; i + 1 < at; ++i)
        if (t[i].kind == Kind::ident && (is(t[i + 1], ",") || is(t[i + 1], ">") || is(t[i + 1], "="))) names.insert(t[i].text);
    return names;
}

Declarations declarationsOf(const std::vector<File>& files) {
    Declarations d;
    for (const auto& f : files) {
        const auto& t = f.tokens;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (is(t[i], "(")) {
                const std::string callee = calleeOf(t, i);
                if (callee.empty()) continue;
                const std::size_t close = matching(t, i);
                const auto params = splitTopLevel(t, i + 1, close);
                for (std::size_t k = 0; k < params.size(); ++k)
                    if (const auto name = declaredName(t, params[k]); !name.empty() && symbolNamed(name))
                        d.symbolParameters[callee].insert(k);
            } else if (t[i].kind == Kind::ident && (t[i].text == "struct" || t[i].text == "class") && i + 2 < t.size() &&
                       t[i + 1].kind == Kind::ident && (is(t[i + 2], "{") || is(t[i + 2], ":") || t[i + 2].text == "final")) {
                std::size_t j = i + 2;
                while (j < t.size() && !is(t[j], "{") && !is(t[j], ";") && !is(t[j], "(") && !is(t[j], ")")) ++j;
                if (j >= t.size() || !is(t[j], "{")) continue;
                const auto members = dataMembers(t, j, matching(t, j));
                Declarations::Aggregate a{members.names.size(), {}, members.text, members.typeOf, templateParametersBefore(t, i)};
                for (std::size_t k = 0; k < members.names.size(); ++k)
                    if (symbolNamed(members.names[k])) a.symbolFields.insert(k);
                if (!a.symbolFields.empty()) d.aggregates[t[i + 1].text] = a;
                d.memberTypes[t[i + 1].text].insert(members.types.begin(), members.types.end());
            }
        }
    }
    return d;
}

class Collector {
public:
    Collector(const File& f, std::vector<FoundSymbol>& out) : f_(f), t_(f.tokens), out_(out) {}

    // The literals that are the value of [from, to) itself: outside brackets (the arms of a choice
    // included), or inside a conversion to a string type; not what a nested call is given.
    void literalsIn(std::size_t from, std::size_t to) {
        int depth = 0;
        std::vector<bool> transparent;
        for (std::size_t i = from; i < to && i < t_.size(); ++i) {
            if (opens(t_[i])) {
                const bool conversion = is(t_[i], "(") && i > 0 && (t_[i - 1].text == "string" || t_[i - 1].text == "string_view");
                transparent.push_back(conversion);
                if (!conversion) ++depth;
            } else if (closes(t_[i])) {
                if (!transparent.empty()) {
                    if (!transparent.back()) --depth;
                    transparent.pop_back();
                }
            } else if (depth == 0 && t_[i].kind == Kind::literal && symbolShaped(t_[i].text) && seen_.insert(i).second) {
                out_.push_back({t_[i].text, f_.source->path + ":" + std::to_string(t_[i].line)});
            }
        }
    }

    // The expression that starts at `from`: up to a ';' or ',' outside brackets, or the bracket
    // that closes around it.
    std::size_t expressionEnd(std::size_t from) const {
        int depth = 0;
        for (std::size_t i = from; i < t_.size(); ++i) {
            if (opens(t_[i])) ++depth;
            else if (closes(t_[i]) && --depth < 0) return i;
            else if (depth == 0 && (is(t_[i], ";") || is(t_[i], ","))) return i;
        }
        return t_.size();
    }

private:
    const File& f_;
    const std::vector<Token>& t_;
    std::vector<FoundSymbol>& out_;
    std::set<std::size_t> seen_;
};

bool statementKeyword(const Token& t) {
    static const std::set<std::string, std::less<>> words = {"return", "if", "for", "while", "switch", "case", "co_return", "co_await"};
    return t.kind == Kind::ident && words.contains(t.text);
}

// The names in the declaration of the table that the braced element at `open` is part of
// ("static const Row rows[] = {{..}, {..}}", "constexpr Cases<Tab, 3> kTabs{{{..}}}").
std::set<std::string> tableTypes(const std::vector<Token>& t, std::size_t open) {
    // Out to the outermost list: an element follows a '{' or a ',' of the list around it.
    std::size_t list = open;
    for (;;) {
        if (list == 0 || !(is(t[list - 1], "{") || is(t[list - 1], ","))) break;
        int depth = 0;
        std::size_t outer = std::string::npos;
        for (std::size_t i = list; i-- > 0;) {
            if (closes(t[i])) ++depth;
            else if (opens(t[i]) && depth-- == 0) {
                outer = i;
                break;
            }
        }
        if (outer == std::string::npos || !is(t[outer], "{")) break;
        list = outer;
    }
    // Back to the start of the declaration.
    std::set<std::string> names;
    int depth = 0;
    for (std::size_t i = list; i-- > 0;) {
        if (depth == 0 && (is(t[i], ";") || is(t[i], "}"))) break;
        if (closes(t[i])) ++depth;
        else if (opens(t[i]) && depth-- == 0) break;
        if (auto type = typeNameAt(t, i); !type.empty()) names.insert(type);
    }
    return names;
}

// How well the elements of a braced list initialise the aggregate's fields in order: not at all
// (-1) when a string literal meets a field of another type, or a number, truth value or scoped
// constant a string field, or a scoped constant a field of another type ("Action::recall" goes
// only into a field of type Action); else the number of scoped constants that name their field's
// type, the evidence that the list is of this type.
int fit(const std::vector<Token>& t, const std::vector<Span>& elements, const Declarations::Aggregate& a) {
    int named = 0;
    for (std::size_t k = 0; k < elements.size() && k < a.textFields.size(); ++k) {
        const Token& first = t[elements[k].from];
        const auto& fieldType = a.fieldTypes[k];
        if (std::any_of(fieldType.begin(), fieldType.end(), [&](const std::string& n) { return a.templateParameters.contains(n); }))
            continue;
        if (first.kind == Kind::literal && !a.textFields[k]) return -1;
        // "Action::recall": names and "::" only, the first a type's.
        bool scoped = first.kind == Kind::ident && std::isupper(static_cast<unsigned char>(first.text[0])) &&
                      elements[k].to - elements[k].from >= 3;
        for (std::size_t j = elements[k].from; scoped && j < elements[k].to; ++j)
            scoped = (j - elements[k].from) % 2 == 0 ? t[j].kind == Kind::ident : is(t[j], "::");
        const bool constant = (first.kind == Kind::other && std::isdigit(static_cast<unsigned char>(first.text[0]))) ||
                              first.text == "true" || first.text == "false" || first.text == "nullptr" || scoped;
        if (constant && a.textFields[k]) return -1;
        if (scoped) {
            if (!fieldType.contains(first.text)) return -1;
            ++named;
        }
    }
    return named;
}

// Whether the list at `open` is what "out.push_back({..})" (or emplace_back, insert) adds to `out`.
bool addedTo(const std::vector<Token>& t, std::size_t open) {
    if (open < 4 || !is(t[open - 1], "(") || t[open - 4].kind != Kind::ident) return false;
    const std::string& call = t[open - 2].text;
    return (is(t[open - 3], ".") || is(t[open - 3], "->")) && (call == "push_back" || call == "emplace_back" || call == "insert");
}

// The names in the declaration of the variable `name` nearest before `before` in the file, empty
// when the file declares none ("std::vector<Control> out{..};").
std::set<std::string> declarationOf(const std::vector<Token>& t, const std::string& name, std::size_t before) {
    for (std::size_t i = before; i-- > 1;) {
        if (t[i].kind != Kind::ident || t[i].text != name || i + 1 >= t.size()) continue;
        const Token& prev = t[i - 1];
        const Token& next = t[i + 1];
        if (!(prev.kind == Kind::ident || is(prev, ">") || is(prev, "&") || is(prev, "*"))) continue;
        if (!(is(next, "{") || is(next, ";") || is(next, "=") || is(next, "(") || is(next, "["))) continue;
        std::set<std::string> names;
        for (std::size_t j = i; j-- > 0;) {
            if (is(t[j], ";") || is(t[j], "{") || is(t[j], "}") || is(t[j], "(") || is(t[j], ",")) break;
            if (auto type = typeNameAt(t, j); !type.empty()) names.insert(type);
        }
        return names;
    }
    return {};
}

void collect(const File& f, const Declarations& d, std::vector<FoundSymbol>& out) {
    const auto& t = f.tokens;
    Collector c(f, out);
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Arguments for parameters named like a symbol.
        if (is(t[i], "(")) {
            const std::string callee = calleeOf(t, i);
            const auto found = d.symbolParameters.find(callee);
            const std::size_t close = matching(t, i);
            if (found != d.symbolParameters.end()) {
                const auto args = splitTopLevel(t, i + 1, close);
                for (std::size_t k : found->second)
                    if (k < args.size()) c.literalsIn(args[k].from, args[k].to);
            }
            // The body of a function named like a symbol: what it returns.
            if (!callee.empty() && symbolNamed(callee) && close < t.size()) {
                std::size_t j = close + 1;
                while (j < t.size() && (t[j].kind == Kind::ident || is(t[j], "::") || is(t[j], "->") || is(t[j], "<") ||
                                        is(t[j], ">") || is(t[j], "&") || is(t[j], "*")))
                    ++j;
                if (j < t.size() && is(t[j], "{")) {
                    const std::size_t end = matching(t, j);
                    for (std::size_t k = j; k < end; ++k)
                        if (t[k].kind == Kind::ident && (t[k].text == "return" || t[k].text == "co_return"))
                            c.literalsIn(k + 1, c.expressionEnd(k + 1));
                }
            }
            continue;
        }
        // A variable or member named like a symbol, given or compared with a value.
        if (t[i].kind == Kind::ident && symbolNamed(t[i].text) && i + 1 < t.size()) {
            const Token& next = t[i + 1];
            if (is(next, "=") || is(next, "==") || is(next, "!=")) c.literalsIn(i + 2, c.expressionEnd(i + 2));
            else if (is(next, "{")) c.literalsIn(i + 2, matching(t, i + 1));
            continue;
        }
        // A braced initialiser of an aggregate with a field named like a symbol.
        if (is(t[i], "{") && i > 0) {
            const std::size_t close = matching(t, i);
            if (close >= t.size()) continue;
            const auto elements = splitTopLevel(t, i + 1, close);
            if (elements.empty() || hasTopLevel(t, {i + 1, close}, ";") || statementKeyword(t[i + 1])) continue;
            std::size_t typeAt = i - 1;
            if (is(t[typeAt], ">")) typeAt = templateOpen(t, typeAt) == std::string::npos ? typeAt : templateOpen(t, typeAt) - 1;
            const Token& before = t[typeAt];
            std::vector<const Declarations::Aggregate*> types;
            bool typeKnown = false;
            if (before.kind == Kind::ident && !statementKeyword(before)) {
                // "Row{..}", or a variable's own braces ("std::vector<Row> rows{..}").
                typeKnown = true;
                if (auto a = d.aggregates.find(typeNameAt(t, typeAt)); a != d.aggregates.end()) types.push_back(&a->second);
            } else if (is(before, "{") || is(before, ",") || addedTo(t, i)) {
                // An element of a table, or one added to a container: an aggregate that the
                // table's (or container's) declared type may hold.
                const auto head = is(before, "(") ? declarationOf(t, t[i - 4].text, i - 4) : tableTypes(t, i);
                typeKnown = std::any_of(head.begin(), head.end(), [&](const std::string& n) { return d.memberTypes.contains(n); });
                types = d.reachableFrom(head);
            }
            // A list whose type only the code around it knows ("items.push_back({..})", "return
            // {..};"): an aggregate it fits field by field, with a scoped constant naming one
            // field's type.
            const int evidence = typeKnown ? 0 : 1;
            if (!typeKnown)
                for (const auto& [name, a] : d.aggregates) types.push_back(&a);
            for (const auto* a : types) {
                if (elements.size() > a->fields || fit(t, elements, *a) < evidence) continue;
                // A designated field is a member given a value; a nested list is an initialiser of its own.
                for (std::size_t k : a->symbolFields)
                    if (k < elements.size() && !is(t[elements[k].from], ".") && !is(t[elements[k].from], "{"))
                        c.literalsIn(elements[k].from, elements[k].to);
            }
        }
    }
}

} // namespace

std::vector<FoundSymbol> symbolNamesIn(const std::vector<SourceText>& sources) {
    std::vector<File> files;
    files.reserve(sources.size());
    for (const auto& s : sources) files.push_back({&s, tokenize(s.text)});
    const Declarations d = declarationsOf(files);
    std::vector<FoundSymbol> found;
    for (const auto& f : files)
        if (!f.source->declarationsOnly) collect(f, d, found);
    return found;
}

} // namespace zuno::testing
