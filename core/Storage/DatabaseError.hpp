#pragma once
#include <exception>
#include <string>

namespace zuno::sql {

// Failure of the SQLite layer: an SQLite result code, or a row that does not decode into its record.
class DatabaseError : public std::exception {
public:
    enum class Kind { sqlite, decoding };

    static DatabaseError sqlite(int code, std::string message) {
        return DatabaseError(Kind::sqlite, code, std::move(message));
    }
    static DatabaseError decoding(std::string message) { return DatabaseError(Kind::decoding, 0, std::move(message)); }

    Kind kind() const noexcept { return kind_; }
    // Extended SQLite result code; 0 for decoding errors.
    int code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    // The disk (or the database's own size limit) had no room for what was written.
    bool isFull() const noexcept { return kind_ == Kind::sqlite && (code_ & 0xff) == 13; } // SQLITE_FULL
    const char* what() const noexcept override { return message_.c_str(); }

private:
    DatabaseError(Kind kind, int code, std::string message)
        : kind_(kind), code_(code), message_(std::move(message)) {}

    Kind kind_;
    int code_;
    std::string message_;
};

} // namespace zuno::sql
