#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zuno::ui {

// A node's text, symbol or id in 16 bytes: up to 15 bytes held in place, longer ones in a block
// from the block pool. A node carries four of them and a redraw builds thousands of nodes, so
// what a string occupies (and where a long one comes from) is what a redraw pays. The bytes are
// not followed by a terminating zero.
class NodeString {
public:
    static constexpr std::size_t kInline = 15;

    NodeString() noexcept { clearBytes(); }
    NodeString(std::string_view s) { init(s); }
    NodeString(const std::string& s) : NodeString(std::string_view(s)) {}
    NodeString(const char* s) : NodeString(std::string_view(s)) {}
    NodeString(const NodeString& o) : NodeString(o.view()) {}
    NodeString(NodeString&& o) noexcept {
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        o.clearBytes();
    }
    ~NodeString() { release(); }

    NodeString& operator=(const NodeString& o) {
        assign(o.view());
        return *this;
    }
    NodeString& operator=(NodeString&& o) noexcept {
        if (this != &o) {
            release();
            std::memcpy(bytes_, o.bytes_, sizeof bytes_);
            o.clearBytes();
        }
        return *this;
    }
    NodeString& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    NodeString& operator=(const std::string& s) { return *this = std::string_view(s); }
    NodeString& operator=(const char* s) { return *this = std::string_view(s); }

    // Replaces the bytes; `s` may view this string's own bytes.
    void assign(std::string_view s);
    void clear() noexcept {
        release();
        clearBytes();
    }

    bool empty() const noexcept { return size() == 0; }
    std::size_t size() const noexcept { return pooled() ? pooledSize() : tag(); }
    std::size_t length() const noexcept { return size(); }
    const char* data() const noexcept { return pooled() ? pooledData() : reinterpret_cast<const char*>(bytes_); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }

    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
    bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
    std::size_t find(std::string_view s, std::size_t from = 0) const noexcept { return view().find(s, from); }
    std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::size_t rfind(std::string_view s, std::size_t from = std::string_view::npos) const noexcept { return view().rfind(s, from); }
    std::size_t rfind(char c, std::size_t from = std::string_view::npos) const noexcept { return view().rfind(c, from); }
    bool contains(std::string_view s) const noexcept { return find(s) != std::string_view::npos; }
    std::string substr(std::size_t at, std::size_t n = std::string_view::npos) const {
        return std::string(view().substr(at, n));
    }
    char operator[](std::size_t i) const noexcept { return data()[i]; }

    friend bool operator==(const NodeString& a, const NodeString& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const NodeString& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const NodeString& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const NodeString& a, const char* b) noexcept { return a.view() == b; }
    friend auto operator<=>(const NodeString& a, const NodeString& b) noexcept { return a.view() <=> b.view(); }
    friend auto operator<=>(const NodeString& a, std::string_view b) noexcept { return a.view() <=> b; }

    // Joined with other text, as a std::string.
    friend std::string operator+(std::string a, const NodeString& b) { return a.append(b.view()); }
    friend std::string operator+(const char* a, const NodeString& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const NodeString& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(const NodeString& a, const std::string& b) { return a.str().append(b); }
    friend std::string operator+(const NodeString& a, const char* b) { return a.str().append(b); }

    friend std::ostream& operator<<(std::ostream& os, const NodeString& s);

private:
    // Pooled: the block's address in bytes 0-7, the size in bytes 8-11, kPooled in the last
    // byte. In place: the bytes, then the size in the last byte.
    static constexpr std::uint8_t kPooled = 0x80;

    bool pooled() const noexcept { return (bytes_[kInline] & kPooled) != 0; }
    std::uint8_t tag() const noexcept { return bytes_[kInline]; }
    const char* pooledData() const noexcept {
        const char* p;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }
    std::uint32_t pooledSize() const noexcept {
        std::uint32_t n;
        std::memcpy(&n, bytes_ + 8, sizeof n);
        return n;
    }
    void clearBytes() noexcept { std::memset(bytes_, 0, sizeof bytes_); }
    void init(std::string_view s);
    void release() noexcept {
        if (pooled()) freePooled();
    }
    void freePooled() noexcept;

    alignas(8) std::uint8_t bytes_[16];
};
static_assert(sizeof(NodeString) == 16);

} // namespace zuno::ui
