// Envelope encode/decode and the checked uvarint reader, beside a bare varint loop in the same
// run; the last line prints the reader's ratio and whether it is within 3x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bench/support/TimesReporter.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "bench/support/BareVarint.hpp"

using namespace zuno;

namespace {

// A frame of typical shape: id, short route and action, a 256-byte payload.
Bytes sampleResponse() {
    Bytes data(256);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    return EnvelopeCodec::encodeResponse({0x1234567890ULL, 200, 0, data});
}

Bytes varints(std::size_t n) {
    std::mt19937_64 rng(7);
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) EnvelopeCodec::writeUvarint(out, rng() >> (rng() % 64));
    return out;
}

void BM_RawVarintLoop(benchmark::State& state) {
    auto in = varints(10'000);
    for (auto _ : state) benchmark::DoNotOptimize(zuno::bench::bareVarintScan(in));
    state.SetItemsProcessed(state.iterations() * 10'000);
}

void BM_ReadUvarint(benchmark::State& state) {
    auto in = varints(10'000);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        std::size_t offset = 0;
        while (offset < in.size()) sum += EnvelopeCodec::readUvarint(in, offset);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}

void BM_DecodeResponse(benchmark::State& state) {
    auto frame = sampleResponse();
    for (auto _ : state) benchmark::DoNotOptimize(EnvelopeCodec::decodeResponse(frame));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

void BM_EncodeRequest(benchmark::State& state) {
    RequestEnvelope req{0x1234567890ULL, "im", "send_message", Bytes(256, 7)};
    for (auto _ : state) benchmark::DoNotOptimize(EnvelopeCodec::encode(req));
}

BENCHMARK(BM_RawVarintLoop);
BENCHMARK(BM_ReadUvarint);
BENCHMARK(BM_DecodeResponse);
BENCHMARK(BM_EncodeRequest);

} // namespace

int main(int argc, char** argv) {
    // Prints how far the checked reader is from the bare loop, measured in this run.
    bench::TimesReporter reporter(bench::TimesReporter::Clock::real);
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    reporter.printRatio("BM_ReadUvarint", "BM_RawVarintLoop", 3);
    return 0;
}
