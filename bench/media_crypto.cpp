// Encrypted media body: plaintext file -> chunked body file (the upload side), and the downloaded
// body bytes -> plaintext (the download side), against raw OpenSSL AES-256-GCM sealing and opening
// the same bytes in memory in the same 1 MiB pieces, in the same run. The body size defaults to
// 8 MiB; --media_mib=64 measures the full-size case. The body is read into memory outside the
// timed region, as the download queue hands the decryptor bytes it already holds.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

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

std::size_t gBodyBytes = std::size_t{8} << 20;
double gMediaSeconds = 0, gRawSeconds = 0;
std::int64_t gMediaRuns = 0, gRawRuns = 0;

Bytes readAll(const std::filesystem::path& p) {
    Bytes out(std::filesystem::file_size(p));
    std::ifstream(p, std::ios::binary).read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return out;
}

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path source, body;
    Bytes plain, key, prefix;

    Fixture() {
        dir = paths::makeTempDirectory();
        source = dir / "source.bin";
        body = dir / "body.enc";
        plain = crypto::randomBytes(gBodyBytes);
        key = crypto::randomBytes(32);
        prefix = crypto::randomBytes(8);
        std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()),
                                                      static_cast<std::streamsize>(plain.size()));
        // One untimed round warms the page cache and the allocator, as for the baseline's buffers.
        MediaBodyCrypto::encryptBodyChunked(source, body, key, prefix);
        Bytes warm = MediaBodyCrypto::decryptBody(readAll(body), key, plain.size());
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
        auto start = std::chrono::steady_clock::now();
        MediaBodyCrypto::encryptBodyChunked(f.source, f.body, f.key, f.prefix);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const Bytes body = readAll(f.body);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        Bytes plain = MediaBodyCrypto::decryptBody(body, f.key, f.plain.size());
        benchmark::DoNotOptimize(plain.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gMediaSeconds += seconds;
        ++gMediaRuns;
        if (plain.size() != f.plain.size()) state.SkipWithError("size mismatch");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gBodyBytes));
}

// Raw EVP over the same bytes, sealed and opened in the same 1 MiB pieces, no files.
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
        gRawSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++gRawRuns;
        if (!ok) state.SkipWithError("tag mismatch");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gBodyBytes));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(gcm);
}

BENCHMARK(BM_MediaBodyEncryptDecrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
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

    if (gMediaRuns > 0 && gRawRuns > 0) {
        const double media = gMediaSeconds / static_cast<double>(gMediaRuns);
        const double raw = gRawSeconds / static_cast<double>(gRawRuns);
        std::printf("media body %.1f MiB: encrypt+decrypt %.2f ms, raw AES-256-GCM %.2f ms, throughput ratio %.2f of raw\n",
                    static_cast<double>(gBodyBytes) / (1 << 20), media * 1e3, raw * 1e3, raw / media);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
