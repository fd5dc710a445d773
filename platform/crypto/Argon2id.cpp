/*
 * Derives a raw Argon2id hash whose length is `out`'s size; failures come back as a result code,
 * not an exception.
 */
#include "platform/crypto/Argon2id.hpp"

#include <argon2.h>

namespace zuno::crypto {

int argon2idHashRaw(const Argon2idParams& params, ByteView password, ByteView salt, std::span<std::uint8_t> out) {
    return argon2id_hash_raw(params.timeCost, params.memoryKiB, params.parallelism, password.data(), password.size(),
                             salt.data(), salt.size(), out.data(), out.size());
}

} // namespace zuno::crypto
