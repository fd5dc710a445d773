// Downloaded media bodies come from outside: the chunked reader must refuse any framing it did not
// write without crashing or allocating past the input.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/Media/MediaFileError.hpp"
#include "core/Messaging/MediaBodyCrypto.hpp"
#include "platform/crypto/Aead.hpp"
#include "platform/crypto/CryptoError.hpp"

namespace {

const zuno::Bytes kKey(32, 0x42);

struct Outcome {
    int kind = 0; // 0 plaintext, 1 file error, 2 crypto error
    int code = 0;
    zuno::Bytes plain;
    bool operator==(const Outcome&) const = default;
};

template <class F>
Outcome outcomeOf(F&& f) {
    try {
        return {0, 0, f()};
    } catch (const zuno::MediaFileError& e) {
        return {1, static_cast<int>(e.code()), {}};
    } catch (const zuno::CryptoError& e) {
        return {2, static_cast<int>(e.code()), {}};
    }
}

void read(zuno::ByteView body, std::optional<std::uint64_t> size) {
    const Outcome copying = outcomeOf([&] { return zuno::MediaBodyCrypto::decryptBody(body, kKey, size); });
    if (copying.kind == 0) {
        if (copying.plain.size() > body.size()) __builtin_trap();
        if (size && copying.plain.size() != *size) __builtin_trap();
    } else if (copying.kind == 1 && copying.code != static_cast<int>(zuno::MediaFileError::Code::fileReadCorruptFile)) {
        __builtin_trap();
    }
    // The download path opens the body in its own buffer; it must agree on every input.
    const Outcome inPlace = outcomeOf(
        [&] { return zuno::MediaBodyCrypto::decryptBodyInPlace(zuno::Bytes(body.begin(), body.end()), kKey, size); });
    if (!(inPlace == copying)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zuno::ByteView input(data, size);
    read(input, std::nullopt);
    read(input, size / 2);

    // The same bytes behind the magic, and as framing around authentic records: the first input
    // byte picks how many records are sealed with the test key, so the fuzzer reaches the
    // order and size checks that follow authentication.
    zuno::Bytes body = zuno::bytesOf("ZURK1");
    if (size > 0) {
        const std::size_t records = data[0] % 4;
        for (std::size_t i = 0; i < records; ++i) {
            zuno::Bytes nonce = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, static_cast<std::uint8_t>(i)};
            const std::size_t take = std::min<std::size_t>(size - 1, 64);
            zuno::Bytes rec = {0, 0, 0, static_cast<std::uint8_t>(take + 28)};
            rec.insert(rec.end(), nonce.begin(), nonce.end());
            zuno::crypto::aeadSealAppend(zuno::crypto::AeadAlgorithm::aes256Gcm, kKey, nonce, input.subspan(1, take), {}, rec);
            body.insert(body.end(), rec.begin(), rec.end());
        }
        body.insert(body.end(), data + 1, data + size);
    }
    read(body, std::nullopt);
    return 0;
}
