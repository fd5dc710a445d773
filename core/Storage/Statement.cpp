/*
 * Runs one SQLite prepared statement from compilation to finalization, and turns a failed prepare,
 * bind or step into a DatabaseError that carries the SQL text. A caller binds values, steps from
 * row to row reading the columns of the current one, and resets before binding again. Column reads
 * report no type mismatch: SQLite converts the value instead.
 */
#include "core/Storage/Statement.hpp"

#include <sqlite3.h>

#include <limits>

#include "core/Storage/DatabaseError.hpp"

namespace zuno::sql {

namespace {
// The message comes from the connection's last error, so this must run before another call on that
// connection replaces it.
[[noreturn]] void throwFor(sqlite3* db, int rc, const std::string& sql) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw DatabaseError::sqlite(db ? sqlite3_extended_errcode(db) : rc, msg + " (" + sql + ")");
}
} // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), sql_(sql) {
    // SQLite takes the length as an int here; a longer text would not survive the cast below.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DatabaseError::sqlite(SQLITE_TOOBIG, "statement too long");
    const char* tail = nullptr;
    // The persistent flag tells SQLite that the statement is likely to be kept and reused.
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                                &tail);
    if (rc != SQLITE_OK) {
        // The destructor does not run for a constructor that throws, so cleanup happens here.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throwFor(db_, rc, sql_);
    }
    // SQLite reports success without a statement when the text holds only whitespace or comments.
    if (!stmt_) throw DatabaseError::sqlite(SQLITE_MISUSE, "empty statement");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::fail(int rc) const { throwFor(db_, rc, sql_); }

void Statement::bind(int index, const Value& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index, *d);
    } else if (auto* s = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value may be destroyed as soon as
        // bind returns.
        rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (auto* b = std::get_if<Bytes>(&value)) {
        // A null pointer would bind NULL; an empty blob must stay a zero-length blob.
        static const std::uint8_t empty = 0;
        rc = sqlite3_bind_blob64(stmt_, index, b->empty() ? &empty : b->data(), b->size(), SQLITE_TRANSIENT);
    }
    // An index outside the statement's parameters, or a bind while the statement is still running,
    // ends up here.
    if (rc != SQLITE_OK) fail(rc);
}

// With firstIndex 3, three values fill parameters 3, 4 and 5.
void Statement::bindAll(std::span<const Value> values, int firstIndex) {
    for (std::size_t i = 0; i < values.size(); ++i) bind(firstIndex + static_cast<int>(i), values[i]);
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Ends the failed execution; the reset reports the same error again, so the connection's
    // message still fits when fail reads it.
    sqlite3_reset(stmt_);
    fail(rc);
}

void Statement::run() {
    while (step()) {
    }
}

bool Statement::busy() const { return sqlite3_stmt_busy(stmt_) != 0; }

void Statement::reset() {
    sqlite3_reset(stmt_);
    // A reset alone keeps the bindings; once cleared, a parameter that is not bound again reads as
    // NULL.
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::columnName(int index) const {
    const char* n = sqlite3_column_name(stmt_, index);
    return n ? std::string_view(n) : std::string_view();
}

// Copies the names on the first call and searches the copies from then on. If two columns share a
// name, the lower index wins.
int Statement::columnIndex(std::string_view name) const {
    if (!names_) {
        names_.emplace();
        for (int i = 0; i < columnCount(); ++i) names_->emplace_back(columnName(i));
    }
    for (std::size_t i = 0; i < names_->size(); ++i)
        if ((*names_)[i] == name) return static_cast<int>(i);
    return -1;
}

// Ask before reading the value: after a converting read, SQLite no longer defines the type it
// reports.
ColumnType Statement::columnType(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
    }
}

std::int64_t Statement::int64At(int index) const { return sqlite3_column_int64(stmt_, index); }

double Statement::realAt(int index) const { return sqlite3_column_double(stmt_, index); }

std::string Statement::textAt(int index) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its size.
    int n = sqlite3_column_bytes(stmt_, index);
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

// NULL and a zero-length blob both come back empty; columnType tells them apart.
Bytes Statement::blobAt(int index) const {
    auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
    int n = sqlite3_column_bytes(stmt_, index);
    return p ? Bytes(p, p + n) : Bytes();
}

} // namespace zuno::sql
