#pragma once
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Each byte as two lower-case hex digits, no separator.
std::string binlogHex(ByteView bytes);

// Reads hex text after trimming white space and line breaks from both ends (not inside).
// Throws BinlogError::invalidHex for an odd number of characters or a pair that is not a hex byte.
Bytes bytesFromBinlogHex(std::string_view text);

} // namespace zuno
