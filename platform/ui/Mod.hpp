#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/Color.hpp"
#include "platform/ui/ModArgs.hpp"
#include "platform/ui/ModKind.hpp"
#include "platform/ui/NodePtr.hpp"

namespace zuno::ui {

// A recorded modifier: its kind (and name), arguments in application order, colours and a
// view when it has them.
struct Mod {
    ModKind kind = ModKind::other;
    std::string_view name;  // a static name: the kind's, or an interned one
    ModArgs args;
    std::vector<Color> colors;
    NodePtr view;

    Mod() = default;
    explicit Mod(ModKind k) noexcept : kind(k), name(modKindName(k)) {}
    Mod(ModKind k, ModArgs a, std::vector<Color> c = {}, NodePtr v = nullptr)
        : kind(k), name(modKindName(k)), args(std::move(a)), colors(std::move(c)), view(std::move(v)) {}
    Mod(std::string_view n, ModArgs a = {}, std::vector<Color> c = {}, NodePtr v = nullptr)
        : kind(modKindOf(n)), name(kind == ModKind::other ? internModName(n) : modKindName(kind)), args(std::move(a)),
          colors(std::move(c)), view(std::move(v)) {}
    Mod(const char* n, ModArgs a = {}, std::vector<Color> c = {}, NodePtr v = nullptr)
        : Mod(std::string_view(n), std::move(a), std::move(c), std::move(v)) {}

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

} // namespace zuno::ui
