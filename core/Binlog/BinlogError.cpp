/*
 * Builds the message text once, at construction, so what() only returns a stored string; a byte
 * given with another case is kept as 0.
 */
#include "core/Binlog/BinlogError.hpp"

namespace zuno {

BinlogError::BinlogError(Case c, std::uint8_t byte) : case_(c), byte_(c == Case::invalidBlockKind ? byte : 0) {
    switch (c) {
    case Case::invalidBlockKind:
        text_ = "invalidBlockKind(" + std::to_string(byte) + ")";
        break;
    case Case::unexpectedEOF:
        text_ = "unexpectedEOF";
        break;
    case Case::invalidHex:
        text_ = "invalidHex";
        break;
    }
}

} // namespace zuno
