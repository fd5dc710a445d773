// Blob sealing through the core wrappers (ChaCha20-Poly1305 blobs, AES-256-GCM message boxes)
// beside the same work done directly with OpenSSL EVP. The final lines print the ratios.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/TimesReporter.hpp"
#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Crypto/E2ECrypto.hpp"

namespace {

using zuno::Bytes;

// 1 MiB, or 1,048,576 bytes.
constexpr std::size_t kBlob = 1 << 20;

// Built once and shared by every benchmark here, so both sides of a ratio seal the same bytes.
// Each byte keeps the low 8 bits of i * 31: index 9 gives 279, stored as 23.
const Bytes& plaintext() {
    static const Bytes p = [] {
        Bytes b(kBlob);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 31);
        return b;
    }();
    return p;
}

// Both ciphers take a 256-bit key, so one 32-byte value serves them all.
const Bytes key(32, 0x42);

// Raw EVP seal into nonce || ciphertext || tag, as the wrappers lay it out.
Bytes rawSeal(const EVP_CIPHER* cipher, const Bytes& pt) {
    // 12 bytes of nonce and 16 of tag around the ciphertext: a 1 MiB plaintext gives a box of
    // 1,048,604 bytes.
    Bytes out(12 + pt.size() + 16);
    // The nonce is written straight into the front of the box, where the init call below reads it
    // as the IV. It must be new for each seal, because the key never changes.
    RAND_bytes(out.data(), 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex2(ctx, cipher, key.data(), out.data(), nullptr);
    EVP_EncryptUpdate(ctx, out.data() + 12, &len, pt.data(), static_cast<int>(pt.size()));
    // Neither cipher holds back bytes to pad, so this adds no output, but it must run before the
    // tag can be fetched.
    EVP_EncryptFinal_ex(ctx, out.data() + 12 + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + 12 + pt.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The box must hold at least the 28 bytes of nonce and tag, or the size below would wrap around.
// The callers pass boxes made by rawSeal.
Bytes rawOpen(const EVP_CIPHER* cipher, const Bytes& box) {
    Bytes out(box.size() - 28);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_DecryptInit_ex2(ctx, cipher, key.data(), box.data(), nullptr);
    EVP_DecryptUpdate(ctx, out.data(), &len, box.data() + 12, static_cast<int>(out.size()));
    // The expected tag has to be set before the final call, which checks it. The cast is there
    // because the control call takes a non-const pointer.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<std::uint8_t*>(box.data() + box.size() - 16));
    // A result other than 1 means the tag did not match; aborting keeps a failed open from being
    // timed as a good one.
    if (EVP_DecryptFinal_ex(ctx, out.data() + len, &len) != 1) std::abort();
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The cipher is fetched once and kept for the life of the process, so the loops do not pay for
// looking it up by name.
const EVP_CIPHER* chacha() {
    static EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    return c;
}
const EVP_CIPHER* gcm() {
    static EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return c;
}

// Called after the timed loop, when the iteration count is final, to turn it into a
// bytes-per-second figure.
void bytes(benchmark::State& state) { state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlob)); }

void BM_ChaChaBlobEncrypt(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(zuno::ChaChaBlobCrypto::encrypt(plaintext(), key));
    bytes(state);
}
void BM_RawChaChaEncrypt(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rawSeal(chacha(), plaintext()));
    bytes(state);
}
void BM_ChaChaBlobDecrypt(benchmark::State& state) {
    // Sealed once outside the loop, so only opening is timed; BM_RawChaChaDecrypt does the same
    // with its own box.
    const Bytes box = zuno::ChaChaBlobCrypto::encrypt(plaintext(), key);
    for (auto _ : state) benchmark::DoNotOptimize(zuno::ChaChaBlobCrypto::decrypt(box, key));
    bytes(state);
}
void BM_RawChaChaDecrypt(benchmark::State& state) {
    const Bytes box = rawSeal(chacha(), plaintext());
    for (auto _ : state) benchmark::DoNotOptimize(rawOpen(chacha(), box));
    bytes(state);
}
void BM_AesGcmEncrypt(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(zuno::E2ECrypto::aesGCMEncrypt(plaintext(), key));
    bytes(state);
}
void BM_RawAesGcmEncrypt(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rawSeal(gcm(), plaintext()));
    bytes(state);
}
void BM_AesGcmDecrypt(benchmark::State& state) {
    // The wrapper opens a box it sealed itself, and the raw benchmark opens one from rawSeal, so
    // neither timing depends on the other side's output.
    const Bytes box = zuno::E2ECrypto::aesGCMEncrypt(plaintext(), key);
    for (auto _ : state) benchmark::DoNotOptimize(zuno::E2ECrypto::aesGCMDecrypt(box, key));
    bytes(state);
}
void BM_RawAesGcmDecrypt(benchmark::State& state) {
    const Bytes box = rawSeal(gcm(), plaintext());
    for (auto _ : state) benchmark::DoNotOptimize(rawOpen(gcm(), box));
    bytes(state);
}

// The reporter finds its results by these function names, so renaming one means changing the
// matching string in main.
BENCHMARK(BM_ChaChaBlobEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawChaChaEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChaChaBlobDecrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawChaChaDecrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AesGcmEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawAesGcmEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AesGcmDecrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawAesGcmDecrypt)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    zuno::bench::TimesReporter reporter;
    if (!zuno::bench::runBenchmarks(argc, argv, reporter)) return 1;
    std::printf("blob of %zu bytes\n", kBlob);
    // Each wrapper is set against the raw call with the same cipher and direction, with 1.2 times
    // the raw time as the goal.
    reporter.printRatio("BM_ChaChaBlobEncrypt", "BM_RawChaChaEncrypt", 1.2);
    reporter.printRatio("BM_ChaChaBlobDecrypt", "BM_RawChaChaDecrypt", 1.2);
    reporter.printRatio("BM_AesGcmEncrypt", "BM_RawAesGcmEncrypt", 1.2);
    reporter.printRatio("BM_AesGcmDecrypt", "BM_RawAesGcmDecrypt", 1.2);
    return 0;
}
