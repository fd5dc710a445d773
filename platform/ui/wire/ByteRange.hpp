#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace zuno::ui {

// The part of a resource a Range header asks for: [first, last], both inclusive.
struct ByteRange {
    std::uint64_t first = 0, last = 0;
    bool operator==(const ByteRange&) const = default;
};

enum class RangeAsk { whole, part, unsatisfiable };

struct RangeResult {
    RangeAsk ask = RangeAsk::whole;
    ByteRange range;  // part only
};

// Reads a "bytes=a-b", "bytes=a-" or "bytes=-n" header for a resource of `total` bytes and
// caps the part at `maxPart` bytes. Anything it does not understand (other units, several
// ranges, bad numbers) asks for the whole, as a server may answer.
RangeResult parseByteRange(std::string_view header, std::uint64_t total, std::uint64_t maxPart);

} // namespace zuno::ui
