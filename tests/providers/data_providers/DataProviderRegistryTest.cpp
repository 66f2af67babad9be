// The first-generation registry: keys in several spellings, take-over of a
// key by a newer provider, and the fixed failure for an unknown provider.
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "providers/data_providers/DataProviderRegistry.hpp"

namespace tav::providers::data_providers {
namespace {

TEST(DataProviderRegistry, DefaultRegistryFindsDukascopyUnderEverySpelling) {
    const DataProviderRegistry& registry = default_provider_registry();
    ASSERT_EQ(registry.all().size(), 1U);
    const auto provider = registry.all().front();
    for (const char* name : {"dukascopy", "Dukascopy", "  DUKASCOPY \t"}) {
        EXPECT_EQ(registry.get(name), provider) << name;
    }
    EXPECT_EQ(registry.get(ProviderId::DUKASCOPY), provider);
    EXPECT_EQ(get_data_provider(), provider);
    EXPECT_EQ(dynamic_cast<const BI5DataProvider&>(*provider).backend(), "REZIR");
}

TEST(DataProviderRegistry, UnknownProviderNamesTheIdAsPassed) {
    for (const char* name : {"csv", " Zerodha "}) {
        try {
            (void)get_data_provider(name);
            ADD_FAILURE() << name;
        } catch (const core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Unsupported data provider: ") + name);
        }
    }
}

TEST(DataProviderRegistry, NewerProviderTakesOverItsKeysAndAllListsDistinctProviders) {
    DataProviderRegistry registry;
    const auto rezir = std::make_shared<BI5DataProvider>("REZIR");
    const auto legacy = std::make_shared<BI5DataProvider>("LEGACY");
    registry.register_provider(rezir);
    registry.register_provider(legacy);
    registry.register_provider(nullptr);
    EXPECT_EQ(registry.get("dukascopy"), legacy);
    EXPECT_EQ(registry.all(), std::vector<std::shared_ptr<IDataProvider>>{legacy});
}

}  // namespace
}  // namespace tav::providers::data_providers
