// Encrypted media body: plaintext file -> chunked body file (the upload side), and the downloaded
// body bytes -> plaintext (the download side), against raw OpenSSL AES-256-GCM in the same run.
// The raw baseline does the same required work with the least code: read the source file in
// 1 MiB pieces, seal each with one EVP context, write the records to a file, then open the
// records of the body held in memory. A second, crypto-only baseline (no files) is printed too.
// Each round writes a fresh body file (the previous one is removed untimed), as uploads write to
// new random names. The body size defaults to 64 MiB; --media_mib=N measures another size. The body is read
// into memory outside the timed region on both sides, as the download queue hands the decryptor
// bytes it already holds (and hands them over, so the plaintext may reuse their buffer).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Messaging/MediaBodyCrypto.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/foundation/Paths.hpp"

using namespace zuno;

namespace {

std::size_t gBodyBytes = std::size_t{64} << 20;
// Every timed round, so the printed figures are medians: the machine is shared and a mean
// follows whoever else is busy.
std::vector<double> gMediaSeconds, gRawSeconds, gRawFileSeconds;
std::vector<double> gMediaEncryptSeconds, gRawFileEncryptSeconds; // the file-writing half alone

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

Bytes readAll(const std::filesystem::path& p) {
    Bytes out(std::filesystem::file_size(p));
    std::ifstream(p, std::ios::binary).read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return out;
}

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path source, body, rawBody;
    Bytes plain, key, prefix;

    Fixture() {
        dir = paths::makeTempDirectory();
        source = dir / "source.bin";
        body = dir / "body.enc";
        rawBody = dir / "raw.enc";
        plain = crypto::randomBytes(gBodyBytes);
        key = crypto::randomBytes(32);
        prefix = crypto::randomBytes(8);
        std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()),
                                                      static_cast<std::streamsize>(plain.size()));
        // One untimed round warms the page cache and the allocator, as for the baseline's buffers.
        MediaBodyCrypto::encryptBodyChunked(source, body, key, prefix);
        Bytes warm = MediaBodyCrypto::decryptBodyInPlace(readAll(body), key, plain.size());
        benchmark::DoNotOptimize(warm.data());
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_MediaBodyEncryptDecrypt(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(f.body); // uploads write to a fresh name, with nothing to replace
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        MediaBodyCrypto::encryptBodyChunked(f.source, f.body, f.key, f.prefix);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gMediaEncryptSeconds.push_back(seconds);
        state.PauseTiming();
        Bytes body = readAll(f.body);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        Bytes plain = MediaBodyCrypto::decryptBodyInPlace(std::move(body), f.key, f.plain.size());
        benchmark::DoNotOptimize(plain.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gMediaSeconds.push_back(seconds);
        if (plain.size() != f.plain.size()) state.SkipWithError("size mismatch");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gBodyBytes));
}

// Crypto only: raw EVP over the same bytes, sealed and opened in the same 1 MiB pieces, no files.
void BM_RawOpenSslAesGcm(benchmark::State& state) {
    Fixture& f = fixture();
    const std::size_t chunk = MediaBodyCrypto::chunkSize;
    EVP_CIPHER* gcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes sealed(f.plain.size() + (f.plain.size() / chunk + 1) * 16);
    Bytes opened(f.plain.size());
    unsigned char iv[12] = {0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t out = 0;
        for (std::size_t at = 0, i = 0; at < f.plain.size(); at += chunk, ++i) {
            const int n = static_cast<int>(std::min(chunk, f.plain.size() - at));
            std::memcpy(iv + 8, &i, 4);
            int len = 0;
            EVP_EncryptInit_ex2(ctx, gcm, f.key.data(), iv, nullptr);
            EVP_EncryptUpdate(ctx, sealed.data() + out, &len, f.plain.data() + at, n);
            EVP_EncryptFinal_ex(ctx, sealed.data() + out + n, &len);
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, sealed.data() + out + n);
            out += static_cast<std::size_t>(n) + 16;
        }
        std::size_t in = 0;
        bool ok = true;
        for (std::size_t at = 0, i = 0; at < f.plain.size(); at += chunk, ++i) {
            const int n = static_cast<int>(std::min(chunk, f.plain.size() - at));
            std::memcpy(iv + 8, &i, 4);
            int len = 0;
            EVP_DecryptInit_ex2(ctx, gcm, f.key.data(), iv, nullptr);
            EVP_DecryptUpdate(ctx, opened.data() + at, &len, sealed.data() + in, n);
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, sealed.data() + in + n);
            ok = ok && EVP_DecryptFinal_ex(ctx, opened.data() + at + n, &len) == 1;
            in += static_cast<std::size_t>(n) + 16;
        }
        benchmark::DoNotOptimize(opened.data());
        gRawSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) state.SkipWithError("tag mismatch");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gBodyBytes));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(gcm);
}

// The same work as the media side with the least code: the source read in 1 MiB pieces, each
// sealed in place with one EVP context (key set once, a new IV per piece), the records written
// to a fresh file; then the records of the body held in memory opened into a ready buffer.
void BM_RawOpenSslAesGcmWithFiles(benchmark::State& state) {
    Fixture& f = fixture();
    const std::size_t chunk = MediaBodyCrypto::chunkSize;
    EVP_CIPHER* gcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes record(16 + chunk + 16);
    Bytes opened(f.plain.size());
    unsigned char iv[12] = {0};
    std::memcpy(iv, f.prefix.data(), 8);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(f.rawBody);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        bool ok = true;
        const int in = ::open(f.source.c_str(), O_RDONLY | O_CLOEXEC);
        // A fresh 0600 file, as the body writer makes (replacing, never following a link).
        ::unlink(f.rawBody.c_str());
        const int out = ::open(f.rawBody.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        ok = in >= 0 && out >= 0 && ::write(out, "ZURK1", 5) == 5;
        EVP_EncryptInit_ex2(ctx, gcm, f.key.data(), nullptr, nullptr);
        for (std::uint32_t i = 0; ok; ++i) {
            // A regular file gives full pieces until the end; each is sealed where it was read.
            const ssize_t n = ::read(in, record.data() + 16, chunk);
            if (n <= 0) break;
            const std::uint32_t be = __builtin_bswap32(i);
            std::memcpy(iv + 8, &be, 4);
            int len = 0;
            EVP_EncryptInit_ex2(ctx, nullptr, nullptr, iv, nullptr);
            EVP_EncryptUpdate(ctx, record.data() + 16, &len, record.data() + 16, static_cast<int>(n));
            EVP_EncryptFinal_ex(ctx, record.data() + 16 + n, &len);
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, record.data() + 16 + n);
            const std::uint32_t length = __builtin_bswap32(static_cast<std::uint32_t>(n + 28));
            std::memcpy(record.data(), &length, 4);
            std::memcpy(record.data() + 4, iv, 12);
            ok = ::write(out, record.data(), static_cast<std::size_t>(n) + 32) == n + 32;
        }
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gRawFileEncryptSeconds.push_back(seconds);
        state.PauseTiming();
        const Bytes body = readAll(f.rawBody);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        EVP_DecryptInit_ex2(ctx, gcm, f.key.data(), nullptr, nullptr);
        std::size_t at = 0;
        for (std::size_t offset = 5; ok && offset < body.size();) {
            std::uint32_t length = 0;
            std::memcpy(&length, body.data() + offset, 4);
            const std::size_t n = __builtin_bswap32(length) - 28;
            int len = 0;
            EVP_DecryptInit_ex2(ctx, nullptr, nullptr, body.data() + offset + 4, nullptr);
            EVP_DecryptUpdate(ctx, opened.data() + at, &len, body.data() + offset + 16, static_cast<int>(n));
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<std::uint8_t*>(body.data() + offset + 16 + n));
            ok = EVP_DecryptFinal_ex(ctx, opened.data() + at + n, &len) == 1;
            at += n;
            offset += 32 + n;
        }
        benchmark::DoNotOptimize(opened.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gRawFileSeconds.push_back(seconds);
        if (!ok || at != f.plain.size()) state.SkipWithError("raw round trip failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gBodyBytes));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(gcm);
}

BENCHMARK(BM_MediaBodyEncryptDecrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawOpenSslAesGcmWithFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawOpenSslAesGcm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // Our own flag first, so the benchmark library does not reject it.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--media_mib=", 0) == 0) {
            const long mib = std::strtol(arg.c_str() + 12, nullptr, 10);
            if (mib < 1 || mib > 4096) {
                std::fprintf(stderr, "--media_mib must be 1..4096\n");
                return 2;
            }
            gBodyBytes = static_cast<std::size_t>(mib) << 20;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    // Scratch files go to a private directory, not the user's cache.
    std::string root = (std::filesystem::temp_directory_path() / "zunora-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 2;
    paths::setRootOverride(root);

    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!gMediaSeconds.empty() && !gRawFileSeconds.empty()) {
        const double media = median(gMediaSeconds);
        const double rawFile = median(gRawFileSeconds);
        std::printf("media body %.1f MiB, medians: encrypt file->body file + decrypt body bytes->plaintext %.2f ms; "
                    "raw AES-256-GCM doing the same file reads/writes and in-memory open %.2f ms; "
                    "throughput ratio %.2f of raw\n",
                    static_cast<double>(gBodyBytes) / (1 << 20), media * 1e3, rawFile * 1e3, rawFile / media);
        std::printf("  of which encrypt (file->file): media %.2f ms, raw %.2f ms\n", median(gMediaEncryptSeconds) * 1e3,
                    median(gRawFileEncryptSeconds) * 1e3);
        if (!gRawSeconds.empty()) {
            const double raw = median(gRawSeconds);
            std::printf("  for scale: raw AES-256-GCM seal+open in memory only (no files) %.2f ms, ratio %.2f\n",
                        raw * 1e3, raw / media);
        }
        std::printf("media body throughput: goal at least 0.80 of raw with the same file work: %s\n",
                    rawFile / media >= 0.8 ? "met" : "missed");
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
