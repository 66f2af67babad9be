// The application's default manager: which providers it registers, and the
// conversion-pack preparer it gets only over a repository.
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "providers/historical_data_manager/DefaultHistoricalDataManager.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::providers {
namespace {

std::vector<std::string> provider_ids(const HistoricalDataManager& manager) {
    std::vector<std::string> ids;
    for (const ProviderDescriptor& descriptor : manager.providers()) {
        ids.push_back(descriptor.provider_id);
    }
    return ids;
}

class DefaultHistoricalDataManagerTest : public storage::testing::RepositoryTest {};

TEST_F(DefaultHistoricalDataManagerTest, RegistersTheBrokerProvidersAndPreparesIntoTheWorkspace) {
    const core::LogCapture log;
    const auto manager = create_default_historical_data_manager(&repository);
    // The window adds Yahoo Finance itself; Dukascopy and the broker pair are
    // registered here, the pair both or (when the Zerodha provider cannot be
    // built) neither, with one warning.
    const std::vector<std::string> ids = provider_ids(*manager);
    if (ids == std::vector<std::string>{"dukascopy"}) {
        EXPECT_EQ(log.count_containing("provider registration skipped provider=zerodha"), 1U);
    } else {
        EXPECT_EQ(ids, (std::vector<std::string>{"dukascopy", "indian_market", "zerodha"}));
        EXPECT_EQ(manager->provider_registry().get_descriptor("indian_market").authentication_type,
                  AuthenticationType::PUBLIC);
    }
    EXPECT_EQ(manager->repository(), &repository);
    ASSERT_TRUE(manager->conversion_pack_preparer());
    EXPECT_EQ(manager->conversion_pack_preparer()->provider_id(), "dukascopy");
    EXPECT_EQ(manager->conversion_pack_preparer()->store().root(),
              repository.user_data_manager().get_internal_forex_conversion_directory() / "FXCP");
}

TEST(DefaultHistoricalDataManager, WithoutARepositoryNothingIsPrepared) {
    const auto manager = create_default_historical_data_manager();
    EXPECT_FALSE(manager->conversion_pack_preparer());
    const auto day = storage::RecordTimestamp::aware(core::UtcTime{});
    try {
        (void)manager->prepare_forex_conversion_coverage("EURGBP", day, day);
        ADD_FAILURE() << "prepared without a preparer";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Historical conversion preparation is not configured.");
    }
}

}  // namespace
}  // namespace tav::providers
