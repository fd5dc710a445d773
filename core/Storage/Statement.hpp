#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Storage/SqlValue.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace zuno::sql {

enum class ColumnType { integer, real, text, blob, null };

// One prepared statement. Arguments are bound by position (1-based), columns read by index or name.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const Value& value);
    void bindAll(std::span<const Value> values, int firstIndex = 1);
    // True when a row is ready; false when the statement has run to its end.
    bool step();
    // Runs to the end, expecting no rows to matter.
    void run();
    // Rewinds and clears every binding.
    void reset();

    int columnCount() const;
    std::string_view columnName(int index) const;
    // -1 when the result has no column of that name.
    int columnIndex(std::string_view name) const;
    ColumnType columnType(int index) const;
    std::int64_t int64At(int index) const;
    double realAt(int index) const;
    std::string textAt(int index) const;
    Bytes blobAt(int index) const;

    const std::string& sql() const { return sql_; }

    // Whether it has begun and not yet been rewound.
    bool busy() const;

private:
    friend class Database;
    [[noreturn]] void fail(int rc) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    mutable std::optional<std::vector<std::string>> names_;
    // Handed out by its connection since that connection last rewound what it handed out.
    bool handedOut_ = false;
};

} // namespace zuno::sql
