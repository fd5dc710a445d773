// What the storage page measures: the app's documents, caches and temporary files walked for
// their allocated sizes, over a tree of 20,000 files (ZUNO_BENCH_FILES overrides), beside a raw
// walk of the same tree (opendir, readdir and fstatat) in the same run. The tree is made once per
// run and removed at the end; the last line says whether the goal was met.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Me/MeStorage.hpp"
#include "bench/support/ScratchDirectory.hpp"
#include "bench/support/TimesReporter.hpp"

using namespace zuno;
namespace fs = std::filesystem;

namespace {

std::size_t fileCount() {
    if (const char* v = std::getenv("ZUNO_BENCH_FILES")) return std::strtoull(v, nullptr, 10);
    return 20'000;
}

// Documents hold a quarter of the files, the caches half and the temporary directories (inside
// the cache root) a quarter, 100 files to a folder, two levels deep, as a media cache grows.
const me_storage::Directories& tree() {
    static const me_storage::Directories dirs = [] {
        const auto root = bench::scratchDirectory();
        me_storage::Directories d{root / "data", root / "cache", root / "cache" / "tmp"};
        const std::size_t n = fileCount();
        const std::string body(700, 'x');
        for (std::size_t i = 0; i < n; ++i) {
            const auto& base = i % 4 == 0 ? d.documents : (i % 4 == 1 ? d.temporary : d.caches);
            const auto folder = base / ("u" + std::to_string(i % 7)) / ("f" + std::to_string(i / 400));
            fs::create_directories(folder);
            std::ofstream(folder / ("m" + std::to_string(i) + ".bin")) << body;
        }
        return d;
    }();
    return dirs;
}

// The baseline: each directory read once with readdir, each entry sized with fstatat relative to
// its directory, subdirectories entered through their descriptors; hidden items and the excluded
// subtree are passed over as the app does.
std::int64_t rawSize(int dirFD, const struct stat* excluded) {
    DIR* dir = fdopendir(dirFD);
    if (!dir) {
        ::close(dirFD);
        return 0;
    }
    std::int64_t total = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (excluded && st.st_dev == excluded->st_dev && st.st_ino == excluded->st_ino) continue;
            const int child = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) total += rawSize(child, excluded);
        } else if (S_ISREG(st.st_mode)) {
            total += static_cast<std::int64_t>(st.st_blocks) * 512;
        }
    }
    closedir(dir);
    return total;
}

std::int64_t rawSize(const fs::path& path, const fs::path* excluded = nullptr) {
    struct stat ex {};
    const bool hasExcluded = excluded && ::lstat(excluded->c_str(), &ex) == 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? 0 : rawSize(fd, hasExcluded ? &ex : nullptr);
}

void BM_RawStatWalk(benchmark::State& state) {
    const auto& d = tree();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = rawSize(d.documents) + rawSize(d.caches, &d.temporary) + rawSize(d.temporary);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_MeasureStorage(benchmark::State& state) {
    const auto& d = tree();
    me_storage::Figures figures;
    for (auto _ : state) {
        figures = me_storage::measure(d);
        benchmark::DoNotOptimize(figures);
    }
    state.counters["bytes"] = static_cast<double>(figures.documents + figures.caches + figures.temporary);
}

} // namespace

BENCHMARK(BM_RawStatWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeasureStorage)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Wall time: a walk waits on the file system, and that waiting is the work.
    bench::TimesReporter reporter(bench::TimesReporter::Clock::real);
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    constexpr double goal = 1.5;
    const auto d = tree();
    const auto figures = me_storage::measure(d);
    if (figures.documents + figures.caches + figures.temporary != rawSize(d.documents) + rawSize(d.caches, &d.temporary) + rawSize(d.temporary)) {
        std::printf("the two walks disagree on the size of the tree\n");
        return 1;
    }
    if (auto met = reporter.printRatio("BM_MeasureStorage", "BM_RawStatWalk", goal))
        std::printf("measuring storage within %gx of a raw stat walk: %s\n", goal, *met ? "met" : "missed");
    return 0;
}
