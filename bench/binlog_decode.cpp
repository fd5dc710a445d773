// Decoding a pushed batch of 10,000 update blocks against a bare varint scan of the same bytes,
// and uvarint reads through BinlogReader against a bare loop. The final lines print the ratios,
// the batch decode's goal last.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/TimesReporter.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Binlog/ObjectUpdateBatch.hpp"
#include "bench/support/BareVarint.hpp"

namespace {

using zuno::Bytes;

constexpr int kBlocks = 10'000;

// Update blocks shaped like message edits: a few fields replaced, some carrying a log operation.
const Bytes& batchBytes() {
    // Built once, on the first call, and then shared by reference. The benchmarks call this before
    // their timing loops, so building and encoding the batch stays out of the measured time.
    static const Bytes bytes = [] {
        zuno::ObjectUpdateBatch batch;
        batch.blocks.reserve(kBlocks);
        for (int i = 0; i < kBlocks; ++i) {
            Bytes fields;
            // The three values appended here go with the three bits set in mask below, so change
            // them together. Values depend only on i, which keeps the bytes the same from run to
            // run.
            zuno::BinlogCodec::appendInt64(fields, 1'000'000 + i);
            zuno::BinlogCodec::appendString(fields, "edited text of message " + std::to_string(i));
            zuno::BinlogCodec::appendInt64(fields, 1'733'000'000'000 + i);
            zuno::BitMask mask;
            for (std::uint16_t f : {1, 6, 14}) mask.set(f);
            std::vector<zuno::FieldLogOp> ops;
            // One block in four (i = 0, 4, 8, ...) carries an operation, 2,500 of the 10,000. It
            // targets field 9, which is not among the mask's bits 1, 6 and 14.
            if (i % 4 == 0) ops.push_back(zuno::FieldLogOp{9, zuno::FieldLogOpKind::increment, 1, {}, {}, 0});
            batch.blocks.emplace_back(zuno::UpdateBlock{1'000'000 + i, 20, mask, fields, ops});
        }
        return batch.encode();
    }();
    return bytes;
}

// Raw baseline: read the bytes as back-to-back uvarints and sum them.
void BM_DecodeBatch(benchmark::State& state) {
    const Bytes& bytes = batchBytes();
    for (auto _ : state) {
        // The batch lives inside the loop body, so each timed pass pays for destroying the decoded
        // result as well as building it.
        auto batch = zuno::ObjectUpdateBatch::decode(bytes);
        benchmark::DoNotOptimize(batch);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["blocks"] = kBlocks;
}

void BM_BareVarintScan(benchmark::State& state) {
    const Bytes& bytes = batchBytes();
    // Scans the same bytes as BM_DecodeBatch, so the ratio of the two times is also the ratio of
    // cost per byte.
    for (auto _ : state) benchmark::DoNotOptimize(zuno::bench::bareVarintScan(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

const Bytes& uvarintBytes() {
    static const Bytes bytes = [] {
        Bytes out;
        std::uint64_t v = 1;
        for (int i = 0; i < 100'000; ++i) {
            zuno::BinlogCodec::appendUVarint(out, v);
            // Unsigned arithmetic wraps modulo 2^64, so the sequence is well defined and
            // repeatable.
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
            // Varies the magnitude, and so the encoded length. The shift runs from 0 to 56, below
            // the 64-bit width; at i = 56 at most 8 bits remain, a value under 256. The shifted
            // value seeds the next step.
            v >>= (i % 57);
        }
        return out;
    }();
    return bytes;
}

void BM_ReaderUVarints(benchmark::State& state) {
    const Bytes& bytes = uvarintBytes();
    for (auto _ : state) {
        // Reading advances the reader to the end, so every pass needs a new one.
        zuno::BinlogReader reader(bytes);
        std::uint64_t sum = 0;
        while (!reader.isAtEnd()) sum += reader.readUVarint();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_BareUVarints(benchmark::State& state) {
    const Bytes& bytes = uvarintBytes();
    for (auto _ : state) benchmark::DoNotOptimize(zuno::bench::bareVarintScan(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// main looks up results by these function names as strings, so a rename must be made there too.
BENCHMARK(BM_DecodeBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareVarintScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderUVarints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareUVarints)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    zuno::bench::TimesReporter reporter;
    // Ratios need the times gathered during the run, so a failed run exits before printing them.
    if (!zuno::bench::runBenchmarks(argc, argv, reporter)) return 1;
    std::printf("batch of %d update blocks, %zu bytes\n", kBlocks, batchBytes().size());
    reporter.printRatio("BM_ReaderUVarints", "BM_BareUVarints", 3);
    // The goal line comes last.
    reporter.printRatio("BM_DecodeBatch", "BM_BareVarintScan", 3);
    return 0;
}
