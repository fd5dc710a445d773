#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/ModArgs.hpp"
#include "platform/ui/ModColors.hpp"
#include "platform/ui/ModKind.hpp"
#include "platform/ui/NodePtr.hpp"

namespace zuno::ui {

// A recorded modifier: its kind (and name), arguments in application order, colours and a
// view when it has them. One cache line: a redraw records, reads and tears down thousands, and
// whatever a reader or the teardown looks at (kind, short arguments, whether there are colours
// or a view) sits in that line.
struct Mod {
    ModKind kind = ModKind::other;

private:
    std::uint16_t nameNumber_ = 0;  // an `other` modifier's interned name

public:
    ModArgs args;
    ModColors colors;
    NodePtr view;

    Mod() = default;
    explicit Mod(ModKind k) noexcept : kind(k) {}
    Mod(ModKind k, ModArgs a, ModColors c = {}, NodePtr v = nullptr)
        : kind(k), args(std::move(a)), colors(std::move(c)), view(std::move(v)) {}
    Mod(std::string_view n, ModArgs a = {}, ModColors c = {}, NodePtr v = nullptr)
        : kind(modKindOf(n)), nameNumber_(kind == ModKind::other ? internModName(n) : 0), args(std::move(a)),
          colors(std::move(c)), view(std::move(v)) {}
    Mod(const char* n, ModArgs a = {}, ModColors c = {}, NodePtr v = nullptr)
        : Mod(std::string_view(n), std::move(a), std::move(c), std::move(v)) {}

    // A static name: the kind's, or an interned one.
    std::string_view name() const noexcept {
        return kind == ModKind::other ? internedModName(nameNumber_) : modKindName(kind);
    }

    std::string arg(std::string_view key, std::string_view fallback = {}) const { return std::string(argv(key, fallback)); }
    // The same without a copy; the view lives as long as the modifier (or the fallback).
    std::string_view argv(std::string_view key, std::string_view fallback = {}) const {
        std::string_view v;
        return args.lookup(key, v) ? v : fallback;
    }
    bool has(std::string_view key) const {
        std::string_view v;
        return args.lookup(key, v);
    }
};

// A node's modifier lists come from the block pool, which starts every block on a cache line.
static_assert(sizeof(Mod) == 64);

} // namespace zuno::ui
