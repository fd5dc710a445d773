#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(ByteView data);

// Incremental SHA-256 for data that arrives in pieces (files hashed while streamed).
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher&&) noexcept;
    Sha256Hasher& operator=(Sha256Hasher&&) noexcept;

    void update(ByteView data);
    // Ends the hash; the hasher may not be updated afterwards.
    Sha256Digest finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zuno::crypto
