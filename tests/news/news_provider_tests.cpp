#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "news/NewsProviderRegistry.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::news {
namespace {

using namespace std::chrono;
using Texts = std::vector<std::string>;

// A provider whose description the test chooses.
class DescribedProvider final : public INewsProvider {
public:
    explicit DescribedProvider(ProviderInfo info) : info_(std::move(info)) {}
    [[nodiscard]] ProviderInfo provider_info() const override { return info_; }
    [[nodiscard]] DownloadResult download(const DownloadRequest&, const ProgressCallback&) override { return {}; }

private:
    ProviderInfo info_;
};

std::shared_ptr<INewsProvider> described(std::string name, std::string version = "1.0",
                                         std::vector<std::string> capabilities = {"normalization-fixture"}) {
    ProviderInfo info;
    info.name = std::move(name);
    info.version = std::move(version);
    info.capabilities = std::move(capabilities);
    return std::make_shared<DescribedProvider>(std::move(info));
}

TEST(NewsProviderRegistry, KeysOrdersAndReplaces) {
    ProviderRegistry registry;
    EXPECT_EQ(test_support::message_of<core::ValueError>([&] { registry.register_provider(described("   ")); }),
              "Provider name is required.");
    EXPECT_TRUE(registry.enumerate().empty());

    registry.register_provider(described("ForexFactory"));
    registry.register_provider(planned_news_providers()[1]);
    const auto later = described(" forexfactory ", "2.0");
    registry.register_provider(later);
    EXPECT_EQ(registry.names(), (Texts{" forexfactory ", "TradingEconomics"}));
    EXPECT_EQ(registry.resolve("  FOREXFACTORY "), later);
    EXPECT_TRUE(registry.contains("tradingeconomics"));
    EXPECT_FALSE(registry.contains("Mock"));
    EXPECT_EQ(registry.resolve("Mock"), nullptr);
    EXPECT_EQ(registry.provider_info("forexfactory")->version, "2.0");

    ProviderConfiguration first = ProviderConfiguration::from_provider_info(MockNewsProvider().provider_info());
    first.priority = 50;
    registry.register_provider(std::make_shared<MockNewsProvider>(), first);
    EXPECT_EQ(registry.names(), (Texts{"Mock", " forexfactory ", "TradingEconomics"}));
}

TEST(NewsProviderRegistry, CompatibilityReports) {
    ProviderRegistry registry;
    registry.register_provider(described("ForexFactory"));
    registry.register_provider(planned_news_providers()[1]);
    ProviderConfiguration disabled = ProviderConfiguration::from_provider_info(MockNewsProvider().provider_info(),
                                                                               false);
    registry.register_provider(std::make_shared<MockNewsProvider>(), disabled);
    ProviderConfiguration other_name = ProviderConfiguration::from_provider_info(described("Calendar")->provider_info());
    other_name.name = "Other";
    registry.register_provider(described("Calendar"), other_name);

    struct Case {
        const char* name;
        bool compatible;
        Texts errors;
        Texts warnings;
    };
    const Case cases[] = {
        {"forexfactory", true, {}, {}},
        {"TradingEconomics", true, {}, {"provider-version-missing", "normalization-fixture-capability-missing"}},
        {"mock", true, {}, {"provider-disabled"}},
        {"calendar", false, {"provider-name-mismatch"}, {}},
        {"Nowhere", false, {"provider-not-registered"}, {}},
    };
    for (const Case& c : cases) {
        const ProviderCompatibilityReport report = registry.validate_provider_compatibility(c.name);
        EXPECT_EQ(report.compatible, c.compatible) << c.name;
        EXPECT_EQ(report.errors, c.errors) << c.name;
        EXPECT_EQ(report.warnings, c.warnings) << c.name;
    }
    EXPECT_EQ(registry.validate_provider_compatibility("Nowhere").provider_name, "Nowhere");
}

TEST(NewsProviders, ConfigurationFromDescription) {
    const ProviderConfiguration mock = ProviderConfiguration::from_provider_info(MockNewsProvider().provider_info());
    EXPECT_EQ(mock.name, "Mock");
    EXPECT_EQ(mock.provider_version, "0.1");
    EXPECT_TRUE(mock.supports_offline);
    EXPECT_TRUE(mock.supports_incremental_update);
    EXPECT_TRUE(mock.supports_historical_download);
    EXPECT_TRUE(mock.enabled);
    EXPECT_EQ(mock.priority, 100);
    const ProviderConfiguration planned =
        ProviderConfiguration::from_provider_info(planned_news_providers()[0]->provider_info());
    EXPECT_FALSE(planned.supports_offline);
    EXPECT_EQ(planned.capabilities, Texts{"planned-provider"});
}

TEST(NewsProviders, PlaceholdersReportFailureInTheResult) {
    DownloadRequest request;
    request.provider = "X";
    const DownloadResult none = NoProvider().download(request);
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.provider, "X");
    EXPECT_EQ(none.message, "No news provider is configured.");
    EXPECT_EQ(NoProvider().provider_info().name, "None");

    const auto planned = planned_news_providers();
    ASSERT_EQ(planned.size(), 2U);
    const DownloadResult later = planned[1]->download(request);
    EXPECT_FALSE(later.success);
    EXPECT_EQ(later.provider, "TradingEconomics");
    EXPECT_EQ(later.message, "TradingEconomics news download is not implemented yet.");
}

TEST(NewsProviders, MockProviderFiltersByDateAndCurrency) {
    MockNewsProvider mock;
    const auto titles = [&](const DownloadRequest& request) {
        Texts found;
        for (const NewsEvent& event : mock.download(request).events) {
            found.push_back(event.title());
        }
        return found;
    };
    EXPECT_EQ(titles({}).size(), 5U);
    DownloadRequest usd;
    usd.currencies = {"usd"};
    EXPECT_EQ(titles(usd), (Texts{"USD CPI", "NFP", "FOMC"}));
    DownloadRequest window;
    window.start_date = 2025y / 2 / 7;
    window.end_date = 2025y / 3 / 19;
    EXPECT_EQ(titles(window), (Texts{"NFP", "FOMC"}));

    std::vector<DownloadProgress> reports;
    const DownloadResult result = mock.download(usd, [&](const DownloadProgress& p) { reports.push_back(p); });
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, "Mock provider returned deterministic news events.");
    EXPECT_TRUE(result.normalized_events.empty());
    EXPECT_EQ(result.events[1].forecast(), "170K");
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].current_phase, "Mock Provider");
    EXPECT_EQ(reports[0].processed_events, 3);
    EXPECT_EQ(reports[0].percent_complete, 100.0);
    EXPECT_EQ(reports[0].status_text, "Mock news events ready.");
}

TEST(NewsProviders, DatabaseInfoTexts) {
    DatabaseInfo info;
    EXPECT_EQ(info.status_text(), "Not Installed");
    EXPECT_EQ(info.coverage_text(), "-");
    EXPECT_EQ(info.event_count_text(), "-");
    EXPECT_EQ(info.last_updated_text(), "-");
    EXPECT_EQ(info.database_size_text(), "-");
    EXPECT_EQ(info.schema_version_text(), "-");
    EXPECT_EQ(info.validation_status_text(), "Unknown");

    const std::pair<std::uintmax_t, const char*> sizes[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"}, {2097152, "2.0 MB"},
    };
    for (const auto& [size, text] : sizes) {
        info.database_size_bytes = size;
        EXPECT_EQ(info.database_size_text(), text) << size;
    }
    const std::pair<std::int64_t, const char*> counts[] = {{0, "0"}, {999, "999"}, {1234567, "1,234,567"}};
    for (const auto& [count, text] : counts) {
        info.event_count = count;
        EXPECT_EQ(info.event_count_text(), text) << count;
    }
    info.coverage_start = 2025y / 1 / 13;
    EXPECT_EQ(info.coverage_text(), "-");
    info.coverage_end = 2025y / 1 / 17;
    EXPECT_EQ(info.coverage_text(), "2025-01-13 to 2025-01-17");
    info.installed = true;
    info.last_updated = core::UtcTime{sys_days{2026y / 1 / 1} + 9h + 30min + 250ms};
    info.validation_status = "passed";
    info.schema_version = "";
    EXPECT_EQ(info.status_text(), "Installed");
    EXPECT_EQ(info.last_updated_text(), "2026-01-01T09:30:00+00:00");
    EXPECT_EQ(info.validation_status_text(), "Passed");
    EXPECT_EQ(info.schema_version_text(), "-");
    info.validation_status = "";
    EXPECT_EQ(info.validation_status_text(), "-");
}

}  // namespace
}  // namespace tav::news
