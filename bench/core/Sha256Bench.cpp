#include "core/Sha256.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using tav::core::Sha256;

// Bytes that look like what gets hashed: JSON text of records and packs.
std::string sample_text(std::size_t size) {
    static constexpr std::string_view RECORD = R"({"release_id":"eur-cpi-2024-01","impact":"high","actual":"2.9%"},)";
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        text.append(RECORD.substr(0, std::min(RECORD.size(), size - text.size())));
    }
    return text;
}

// One buffer hashed whole, as a database or pack checksum over its bytes.
void BM_Sha256Whole(benchmark::State& state, Sha256::Engine engine) {
    const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Sha256 hash(engine);
        hash.update(text);
        auto digest = hash.finish();
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["accelerated"] = Sha256(engine).accelerated() ? 1 : 0;
}
BENCHMARK_CAPTURE(BM_Sha256Whole, automatic, Sha256::Engine::AUTOMATIC)->Arg(64)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Sha256Whole, portable, Sha256::Engine::PORTABLE)->Arg(64)->Arg(1 << 10)->Arg(1 << 20);

// Many short updates, as a checksum fed key by key and value by value.
void BM_Sha256Pieces(benchmark::State& state, Sha256::Engine engine) {
    const std::string text = sample_text(1 << 16);
    constexpr std::size_t PIECE = 13;
    for (auto _ : state) {
        Sha256 hash(engine);
        for (std::size_t at = 0; at < text.size(); at += PIECE) {
            hash.update(std::string_view(text).substr(at, PIECE));
        }
        auto digest = hash.finish();
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_Sha256Pieces, automatic, Sha256::Engine::AUTOMATIC);
BENCHMARK_CAPTURE(BM_Sha256Pieces, portable, Sha256::Engine::PORTABLE);

// A short text to its hexadecimal digest, as a fingerprint or identity.
void BM_Sha256HexShort(benchmark::State& state) {
    const std::string text = sample_text(200);
    for (auto _ : state) {
        auto hex = tav::core::sha256_hex(text);
        benchmark::DoNotOptimize(hex);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sha256HexShort);

}  // namespace
