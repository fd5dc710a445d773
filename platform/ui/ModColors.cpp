/*
 * Keeps a list of colours in one block obtained from takeBlock: a size and capacity header, then
 * the colours, behind a pointer that is null when the list is empty. Copies go through copyFrom,
 * which fills a temporary and takes over its block, while push_back moves everything to a larger
 * block when the current one is full. release needs a non-null block, so its callers test for one
 * first.
 */
#include "platform/ui/ModColors.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "platform/ui/BlockPool.hpp"

namespace zuno::ui {

static_assert(std::is_nothrow_move_constructible_v<Color>, "moving colours into a larger block must not fail halfway");

std::size_t ModColors::blockBytes(std::size_t capacity) noexcept { return sizeof(Block) + capacity * sizeof(Color); }

ModColors::ModColors(std::initializer_list<Color> colors) { copyFrom(colors.begin(), colors.end()); }
ModColors::ModColors(const std::vector<Color>& colors) { copyFrom(colors.data(), colors.data() + colors.size()); }
ModColors::ModColors(const ModColors& o) { copyFrom(o.begin(), o.end()); }

// A colour that fails to copy leaves nothing behind (a constructor that throws runs no destructor).
void ModColors::copyFrom(const Color* from, const Color* to) {
    if (from == to) return;
    ModColors made;
    // The capacity is exact, so push_back never has to grow the block in this loop.
    made.block_ = make(static_cast<std::size_t>(to - from));
    for (; from != to; ++from) made.push_back(*from);
    block_ = made.block_;
    // Otherwise the destructor of `made` would release the block this list now owns.
    made.block_ = nullptr;
}

ModColors& ModColors::operator=(const ModColors& o) {
    if (this != &o) {
        // Copying may throw, and this list is still untouched if it does.
        ModColors copy(o);
        *this = std::move(copy);
    }
    return *this;
}

ModColors& ModColors::operator=(ModColors&& o) noexcept {
    if (this != &o) {
        if (block_) release();
        block_ = o.block_;
        o.block_ = nullptr;
    }
    return *this;
}

const Color& ModColors::at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("modifier colour index");
    return begin()[i];
}

void ModColors::push_back(const Color& c) {
    if (block_ && block_->size < block_->capacity) {
        new (items(block_) + block_->size) Color(c);
        ++block_->size;
        return;
    }
    const std::size_t n = size();
    // From empty the capacity runs 1, 2, 4, 8; a list copied from three colours grows to 6.
    Block* b = make(std::max<std::size_t>(1, 2 * n));
    try {
        new (items(b) + n) Color(c);  // before the old block goes: `c` may be one of its colours
    } catch (...) {
        giveBlock(b, blockBytes(b->capacity));
        throw;
    }
    if (block_) {
        Color* from = items(block_);
        for (std::size_t i = 0; i < n; ++i) new (items(b) + i) Color(std::move(from[i]));
        // The old block's size still counts the moved-from colours, so release destroys them too.
        release();
    }
    b->size = static_cast<std::uint32_t>(n + 1);
    block_ = b;
}

ModColors::Block* ModColors::make(std::size_t capacity) {
    // This bound also makes the capacity fit its 32-bit field.
    if (capacity > UINT32_MAX / sizeof(Color)) throw std::length_error("too many modifier colours");
    auto* b = static_cast<Block*>(takeBlock(blockBytes(capacity)));
    b->size = 0;
    b->capacity = static_cast<std::uint32_t>(capacity);
    return b;
}

void ModColors::release() noexcept {
    Color* c = items(block_);
    for (std::uint32_t i = 0; i < block_->size; ++i) c[i].~Color();
    // The byte count is worked out from the stored capacity, so it matches what make asked for.
    giveBlock(block_, blockBytes(block_->capacity));
    block_ = nullptr;
}

bool operator==(const ModColors& a, const ModColors& b) noexcept {
    // Lengths count but capacities do not; two empty lists compare equal as null ranges.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace zuno::ui
