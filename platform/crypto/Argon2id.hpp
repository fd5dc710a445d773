#pragma once
#include <cstdint>
#include <span>

#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

struct Argon2idParams {
    std::uint32_t timeCost = 3;
    std::uint32_t memoryKiB = 131072;
    std::uint32_t parallelism = 4;
};

// Argon2id version 0x13, raw output into `out`. Returns the library's result code (0 = success).
// Blocking and memory-heavy: run it off the main executor.
int argon2idHashRaw(const Argon2idParams& params, ByteView password, ByteView salt, std::span<std::uint8_t> out);

} // namespace zuno::crypto
