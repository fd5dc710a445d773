#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuno::ui {

// The explicit ids met so far among one node's children, and how often each came: a sibling
// whose id an earlier one already had gets a suffix on its identity. Open addressing on the id's
// segment (a hash already), so a level of a thousand keyed rows costs a probe per row rather than
// a sort; the room is kept for the next level.
class SiblingIdTable {
public:
    // Empties the table for a level of up to `siblings` ids.
    void reset(std::size_t siblings) {
        const std::size_t room = std::max<std::size_t>(16, std::bit_ceil(siblings * 2));
        if (slots_.size() < room) slots_.resize(room);
        std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(room), Slot{});
        shift_ = 64 - std::countr_zero(room);
    }

    // Notes one more sibling with `segment`; returns how many earlier ones had it (0 the first
    // time). At most `siblings` ids go in after a reset, so a free slot is always found.
    std::uint32_t add(std::uint64_t segment) {
        const std::size_t mask = (std::size_t{1} << (64 - shift_)) - 1;
        for (std::size_t at = slotOf(segment);; at = (at + 1) & mask) {
            Slot& s = slots_[at];
            if (s.count == 0) {
                s = Slot{segment, 1};
                return 0;
            }
            if (s.segment == segment) return s.count++;
        }
    }

    // Where the probe for `segment` starts (tests pick segments that start at the same place).
    std::size_t slotOf(std::uint64_t segment) const {
        return static_cast<std::size_t>((segment * 0x9e3779b97f4a7c15ULL) >> shift_);
    }

private:
    struct Slot {
        std::uint64_t segment = 0;
        std::uint32_t count = 0;  // 0: free
    };
    std::vector<Slot> slots_;
    int shift_ = 60;
};

} // namespace zuno::ui
