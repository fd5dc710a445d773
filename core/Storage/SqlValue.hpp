/*
 * Wraps plain C++ values in the variant whose held alternative decides how Statement::bind passes
 * them to SQLite.
 */
#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "platform/foundation/Bytes.hpp"

namespace zuno::sql {

// One bound argument or column value.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Bytes>;

inline Value integer(std::int64_t v) { return Value(v); }
// Stored as integer 1 or 0, since the variant has no boolean alternative.
inline Value boolean(bool v) { return Value(std::int64_t{v ? 1 : 0}); }
inline Value text(std::string v) { return Value(std::move(v)); }
inline Value blob(Bytes v) { return Value(std::move(v)); }

} // namespace zuno::sql
