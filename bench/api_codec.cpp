// Decoding a history page of 50 messages (the conversation screen's page) against a bare varint
// scan of the same bytes. The last line prints the ratio and whether it is within 3x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/support/TimesReporter.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/MessageCodec.hpp"
#include "bench/support/BareVarint.hpp"

namespace {

using zuno::BinlogCodec;
using zuno::Bytes;

constexpr int kMessages = 50;

const Bytes& pageBytes() {
    static const Bytes bytes = [] {
        Bytes out;
        BinlogCodec::appendVarint(out, kMessages);
        for (int i = 0; i < kMessages; ++i) {
            BinlogCodec::appendVarint(out, 9'000'000 + i);
            BinlogCodec::appendVarint(out, 1'000 + i);
            BinlogCodec::appendVarint(out, 42 + (i % 2));
            BinlogCodec::appendVarint(out, 1'733'000'000'000 + i * 1000);
            BinlogCodec::appendVarint(out, 1);
            // A sealed box of a short text: nonce, ciphertext, tag.
            BinlogCodec::appendBytes(out, Bytes(12 + 40 + 16, static_cast<std::uint8_t>(i)));
            BinlogCodec::appendBool(out, false);
            BinlogCodec::appendVarint(out, i % 10 == 0 ? 1'733'000'100'000 : 0);
            BinlogCodec::appendVarint(out, i % 5 == 0 ? 9'000'000 : 0);
        }
        return out;
    }();
    return bytes;
}

void BM_DecodeHistoryPage(benchmark::State& state) {
    const Bytes& bytes = pageBytes();
    for (auto _ : state) {
        auto page = zuno::api::decodePullHistoryResp(bytes);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["messages"] = kMessages;
}

void BM_BareVarintScan(benchmark::State& state) {
    const Bytes& bytes = pageBytes();
    for (auto _ : state) benchmark::DoNotOptimize(zuno::bench::bareVarintScan(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_DecodeHistoryPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareVarintScan)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    zuno::bench::TimesReporter reporter;
    if (!zuno::bench::runBenchmarks(argc, argv, reporter)) return 1;
    // The same goal as the update-block decode: within 3x of scanning the bytes' varints.
    reporter.printRatio("BM_DecodeHistoryPage", "BM_BareVarintScan", 3);
    return 0;
}
