#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace zuno {

// The one error of binlog decoding. Carries its case and, for a bad block kind, the byte found.
class BinlogError : public std::exception {
public:
    enum class Case : std::uint8_t { invalidBlockKind, unexpectedEOF, invalidHex };

    static BinlogError invalidBlockKind(std::uint8_t byte) { return BinlogError(Case::invalidBlockKind, byte); }
    static BinlogError unexpectedEOF() { return BinlogError(Case::unexpectedEOF, 0); }
    static BinlogError invalidHex() { return BinlogError(Case::invalidHex, 0); }

    Case errorCase() const noexcept { return case_; }
    // The kind byte of invalidBlockKind; 0 for the other cases.
    std::uint8_t byte() const noexcept { return byte_; }

    // The case name; for invalidBlockKind followed by the byte in decimal in parentheses.
    const char* what() const noexcept override { return text_.c_str(); }

    bool operator==(const BinlogError& other) const noexcept {
        return case_ == other.case_ && byte_ == other.byte_;
    }

private:
    BinlogError(Case c, std::uint8_t byte);

    Case case_;
    std::uint8_t byte_;
    std::string text_;
};

} // namespace zuno
