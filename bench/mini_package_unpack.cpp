// Verifying and unpacking a mini-program package (about 4 MB, 300 files: scripts and pages
// deflated, pictures stored) against the least code that does the same required work in the same
// run: one raw OpenSSL Ed25519 verification of the package bytes, then each entry inflated with
// zlib from offsets known in advance and written with open/write/close into a fresh directory.
// Ours also walks the directory, checks names, sizes and CRC-32, and unpacks beside the target
// to rename it into place. Printed figures are medians of every timed round.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/MiniProgram/MiniPackageSignature.hpp"
#include "app/MiniProgram/ZipReader.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/support/mini/DevMiniPackages.hpp"
#include "tests/support/mini/ZipFixture.hpp"

using namespace zuno;
namespace fs = std::filesystem;

namespace {

// Two benchmarks work on one package that fixture() builds and signs at its first call, and each
// iteration appends its own wall-clock duration to one of these vectors. The library may call a
// benchmark function several times while it settles the iteration count, and the samples of those
// calls add up here. After both have run, main takes the median of each vector and prints their
// ratio. main has to choose the temporary root before the first fixture() call, because the
// fixture makes its directory then.
std::vector<double> gOurSeconds, gRawSeconds;

// Takes a copy, so sorting leaves the caller's samples in order. {3, 1, 2} gives 2 and {1, 2, 3,
// 10} gives 2.5. The vector must not be empty, which main checks first.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Script-like text: words from a small vocabulary, so it deflates about as real code does.
Bytes scriptText(std::size_t size) {
    static const char* words[] = {"function", "return", "const", "window", "document", "this", "value", "=>",
                                  "if", "else", "{", "}", "(", ")", ";", "\n", "bridge", "call", "args", "id"};
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const auto* w = words[crypto::randomUInt64() % std::size(words)];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        out.push_back(' ');
    }
    out.resize(size);
    return out;
}

// offset points at the entry's data, past its local header. For a stored entry that data is the
// file itself, so size bytes can be written straight from the package.
struct RawEntry {
    std::string path;
    std::size_t offset = 0, compressed = 0, size = 0;
    bool deflated = false;
};

struct Fixture {
    Bytes zip, seed, key;
    std::string signature, keyBase64;
    std::vector<RawEntry> entries;
    // Sorted order puts a parent before its children (pkg, pkg/img, pkg/img/2), so the baseline
    // can call mkdir on each in turn.
    std::set<std::string> dirs;
    fs::path root = paths::makeTempDirectory();

    Fixture() {
        std::vector<test::ZipFixtureEntry> files;
        for (int i = 0; i < 300; ++i) {
            // Every third file is a picture, which makes 100 pictures of 32 KB and 200 scripts of
            // 14 KB. Picture bytes are random and would not shrink, hence stored.
            const bool picture = i % 3 == 2;
            auto name = picture ? "pkg/img/" + std::to_string(i % 7) + "/p" + std::to_string(i) + ".png"
                                : "pkg/js/m" + std::to_string(i) + ".js";
            auto e = test::entry(std::move(name), picture ? crypto::randomBytes(32 * 1024) : scriptText(14 * 1024));
            files.push_back(picture ? std::move(e).stored() : std::move(e));
        }
        zip = test::makeZip(files);
        seed = crypto::randomBytes(32);
        key = test::ed25519PublicKey(seed);
        keyBase64 = crypto::base64Encode(key);
        signature = crypto::base64Encode(test::ed25519Sign(seed, zip));
        // The baseline's entry table, read once outside the timing.
        for (const auto& e : ZipReader::readCentralDirectory(zip)) {
            const std::size_t local = e.localHeaderOffset;
            // A ZIP local header has 30 fixed bytes, then the name and the extra field, whose
            // little-endian lengths sit at bytes 26 and 28. For pkg/js/m0.js with no extra field
            // the data starts 30 + 12 = 42 bytes past the header's start.
            const std::size_t start = local + 30 + (zip[local + 26] | (zip[local + 27] << 8)) +
                                      (zip[local + 28] | (zip[local + 29] << 8));
            entries.push_back({e.path, start, e.compressedSize, e.uncompressedSize, e.compressionMethod == 8});
            for (auto p = fs::path(e.path).parent_path(); !p.empty(); p = p.parent_path()) dirs.insert(p.string());
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_VerifyAndUnpackPackage(benchmark::State& state) {
    Fixture& f = fixture();
    int round = 0;
    for (auto _ : state) {
        const auto dest = f.root / ("ours" + std::to_string(round++));
        const auto start = std::chrono::steady_clock::now();
        if (!verifyMiniPackageSignature(f.zip, f.signature, f.keyBase64)) state.SkipWithError("signature");
        ZipReader::extract(f.zip, dest);
        gOurSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Removing the tree stays out of both clocks: the sample is already taken, and the
        // library's timer is paused.
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.zip.size()));
}

void BM_RawVerifyInflateWrite(benchmark::State& state) {
    Fixture& f = fixture();
    Bytes out;
    int round = 0;
    for (auto _ : state) {
        const auto dest = f.root / ("raw" + std::to_string(round++));
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
            EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, f.key.data(), f.key.size()), &EVP_PKEY_free);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        const auto sig = *crypto::base64Decode(f.signature);
        // Ed25519 in OpenSSL takes the whole message in one call and no separate digest, hence the
        // null arguments. Failure can be 0 or a negative value, so both results are compared with
        // 1.
        bool ok = EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
                  EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), f.zip.data(), f.zip.size()) == 1;
        // Once ok is false, the later mkdir, inflate and write calls are skipped by
        // short-circuiting, and the round ends in the error below.
        ok = ok && ::mkdir(dest.c_str(), 0700) == 0;
        for (const auto& d : f.dirs) ok = ok && ::mkdir((dest / d).c_str(), 0700) == 0;
        for (const auto& e : f.entries) {
            const std::uint8_t* bytes = f.zip.data() + e.offset;
            if (e.deflated) {
                out.resize(e.size);
                z_stream z{};
                // Negative window bits select raw deflate, the form ZIP entries use, with no zlib
                // header or checksum.
                inflateInit2(&z, -MAX_WBITS);
                z.next_in = const_cast<Bytef*>(bytes);
                z.avail_in = static_cast<uInt>(e.compressed);
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                // out has exactly the uncompressed size, so one Z_FINISH call must reach the end
                // of the stream; anything else counts as failure. inflateEnd runs either way to
                // free the state.
                ok = ok && inflate(&z, Z_FINISH) == Z_STREAM_END;
                inflateEnd(&z);
                bytes = out.data();
            }
            const int fd = ::open((dest / e.path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ok = ok && fd >= 0 && ::write(fd, bytes, e.size) == static_cast<ssize_t>(e.size);
            if (fd >= 0) ::close(fd);
        }
        gRawSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) state.SkipWithError("raw unpack failed");
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.zip.size()));
}

BENCHMARK(BM_VerifyAndUnpackPackage)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawVerifyInflateWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "zunora-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 2;
    paths::setRootOverride(root);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A benchmark filter can leave one vector empty, and then there is no ratio to print. A missed
    // goal changes the printed word but not the exit status.
    if (!gOurSeconds.empty() && !gRawSeconds.empty()) {
        const double ours = median(gOurSeconds), raw = median(gRawSeconds);
        std::printf("package %.2f MB, %zu files, medians: verify + unpack %.2f ms; raw verify + inflate + plain writes "
                    "%.2f ms; ratio %.2f of raw (goal at most 1.5): %s\n",
                    static_cast<double>(fixture().zip.size()) / 1e6, fixture().entries.size(), ours * 1e3, raw * 1e3,
                    ours / raw, ours / raw <= 1.5 ? "met" : "missed");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
