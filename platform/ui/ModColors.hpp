#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/ui/Color.hpp"

namespace zuno::ui {

// A modifier's colours, held out of line behind one pointer: most modifiers have none, and a
// modifier must stay within one cache line.
class ModColors {
public:
    ModColors() noexcept = default;
    ModColors(std::initializer_list<Color> colors);
    ModColors(const std::vector<Color>& colors);
    ModColors(const ModColors& o);
    ModColors(ModColors&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    ModColors& operator=(const ModColors& o);
    ModColors& operator=(ModColors&& o) noexcept;
    ~ModColors() {
        if (block_) release();
    }

    bool empty() const noexcept { return !block_; }
    std::size_t size() const noexcept { return block_ ? block_->size : 0; }
    const Color* begin() const noexcept { return block_ ? items(block_) : nullptr; }
    const Color* end() const noexcept { return begin() + size(); }
    const Color& operator[](std::size_t i) const noexcept { return begin()[i]; }
    const Color& front() const noexcept { return *begin(); }
    const Color& at(std::size_t i) const;  // throws std::out_of_range past the end

    void push_back(const Color& c);

    friend bool operator==(const ModColors& a, const ModColors& b) noexcept;

private:
    struct Block {
        std::uint32_t size, capacity;
    };
    static_assert(sizeof(Block) % alignof(Color) == 0);
    static Color* items(Block* b) noexcept { return reinterpret_cast<Color*>(b + 1); }
    static std::size_t blockBytes(std::size_t capacity) noexcept;
    static Block* make(std::size_t capacity);  // empty
    void copyFrom(const Color* from, const Color* to);
    void release() noexcept;

    Block* block_ = nullptr;  // null when there are none
};

} // namespace zuno::ui
