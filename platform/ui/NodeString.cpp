#include "platform/ui/NodeString.hpp"

#include <limits>
#include <ostream>
#include <stdexcept>

#include "platform/ui/BlockPool.hpp"
#include "platform/ui/ShortBytes.hpp"

namespace zuno::ui {

void NodeString::init(std::string_view s) {
    clearBytes();
    if (s.size() <= kInline) {
        copySmall(reinterpret_cast<char*>(bytes_), s);
        bytes_[kInline] = static_cast<std::uint8_t>(s.size());
        return;
    }
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("node string too long");
    void* p = takeBlock(s.size());
    std::memcpy(p, s.data(), s.size());
    const auto n = static_cast<std::uint32_t>(s.size());
    std::memcpy(bytes_, &p, sizeof p);
    std::memcpy(bytes_ + 8, &n, sizeof n);
    bytes_[kInline] = kPooled;
}

void NodeString::assign(std::string_view s) {
    if (s.size() <= kInline) {
        // Copied aside first: `s` may lie in the bytes about to be replaced or freed.
        alignas(8) std::uint8_t next[sizeof bytes_] = {};
        copySmall(reinterpret_cast<char*>(next), s);
        next[kInline] = static_cast<std::uint8_t>(s.size());
        release();
        std::memcpy(bytes_, next, sizeof bytes_);
        return;
    }
    if (!pooled()) {  // `s` is longer than anything held in place, so it views none of it
        init(s);
        return;
    }
    if (pooledSize() == s.size()) {
        // A block of the same size is reused; memmove as `s` may overlap it.
        std::memmove(const_cast<char*>(pooledData()), s.data(), s.size());
        return;
    }
    NodeString next(s);  // made before the old block goes, which `s` may view
    *this = std::move(next);
}

void NodeString::freePooled() noexcept { giveBlock(const_cast<char*>(pooledData()), pooledSize()); }

std::ostream& operator<<(std::ostream& os, const NodeString& s) { return os << s.view(); }

} // namespace zuno::ui
