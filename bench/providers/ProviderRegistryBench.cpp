// The provider vocabulary is not on a hot path; these keep two costs in view:
// filtering a registry of 100 providers by capabilities (aim: < 50 us), and
// copying a descriptor whose metadata has 1,000 keys, beside a copy of the
// bare map (the record should add next to nothing to the map's own cost).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "providers/provider_sdk/ProviderRegistry.hpp"

namespace {

using namespace tav::providers;

ProviderDescriptor descriptor_number(int i) {
    ProviderDescriptor d{.provider_id = "provider_" + std::to_string(i),
                         .display_name = "Provider " + std::to_string(i),
                         .kind = ProviderKind::HISTORICAL_DOWNLOAD,
                         .version = "1.0"};
    d.capabilities.supported = {ProviderCapability::HISTORICAL_DOWNLOAD, ProviderCapability::OHLC};
    if (i % 3 == 0) {
        d.capabilities.supported.insert(ProviderCapability::TICK_DATA);
    }
    d.capabilities.metadata["request_delay_seconds"] = 0.5;
    d.supported_markets = {tav::core::MarketId::FOREX};
    return d;
}

tav::storage::MetadataMap thousand_keys() {
    tav::storage::MetadataMap map;
    for (int i = 0; i < 1000; ++i) {
        map["key_" + std::to_string(i)] = i;
    }
    return map;
}

void BM_RegistryByCapabilities100(benchmark::State& state) {
    ProviderRegistry registry;
    for (int i = 0; i < 100; ++i) {
        registry.register_descriptor(descriptor_number(i));
    }
    const std::vector<ProviderCapabilityValue> wanted{ProviderCapability::HISTORICAL_DOWNLOAD, "tick_data"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.by_capabilities(wanted, true));
    }
}
BENCHMARK(BM_RegistryByCapabilities100)->Unit(benchmark::kMicrosecond);

void BM_CopyDescriptorWith1000KeyMetadata(benchmark::State& state) {
    ProviderDescriptor d = descriptor_number(1);
    d.metadata = thousand_keys();
    for (auto _ : state) {
        ProviderDescriptor copy = d;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyDescriptorWith1000KeyMetadata)->Unit(benchmark::kMicrosecond);

void BM_CopyBare1000KeyMetadataMap(benchmark::State& state) {
    const tav::storage::MetadataMap map = thousand_keys();
    for (auto _ : state) {
        tav::storage::MetadataMap copy = map;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyBare1000KeyMetadataMap)->Unit(benchmark::kMicrosecond);

}  // namespace
