// A Dukascopy job with the default backend, end to end: the data source
// manager routes the missing hours to the Rezir downloader, which fetches them
// from the loopback Rezir fake, and publishes the canonical tick file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "providers/data_source_manager/DataSourceManager.hpp"
#include "providers/rezir_downloader/RezirDownloader.hpp"
#include "providers/support/RezirTestServer.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::providers::rezir {
namespace {

using namespace std::chrono;

core::UtcTimeNs rezir_job_at(int day, int hour, int minute = 0) {
    return core::UtcTimeNs{sys_days{year{2024} / 1 / day}.time_since_epoch() + hours{hour} + minutes{minute}};
}
storage::RecordTimestamp rezir_job_ts(core::UtcTimeNs t) { return storage::RecordTimestamp::aware(core::to_utc_time(t)); }

class RezirDataSourceJobThreads : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("tav_rezir_job_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        server.start();
    }
    void TearDown() override {
        server.stop();
        std::filesystem::remove_all(root);
    }
    storage::UserDataManager workspace() const {
        return storage::UserDataManager(storage::ApplicationLayout::from_project_root(root), std::nullopt,
                                        [](const std::string&) { return std::optional<std::string>{}; });
    }

    std::filesystem::path root;
    testing::RezirTestServer server;
    storage::DatasetSourceCoordinator coordinator;
    dukascopy::DukascopyBackendHealthMemory health;
    dukascopy::SymbolHistoryLocks locks;
};

TEST_F(RezirDataSourceJobThreads, TheDefaultBackendRunsAJobAgainstTheRezirService) {
    for (int h = 10; h < 12; ++h) {
        const auto hour_ms = duration_cast<milliseconds>(rezir_job_at(2, h).time_since_epoch()).count();
        server.ticks(testing::rezir_tick_path("EUR-USD", hour_ms / 1000),
                     {{hour_ms + 1000, 1.1, 1.1002}, {hour_ms + 1'800'000, 1.1003, 1.1004}});
    }
    const auto environment = [](const std::string&) { return std::optional<std::string>{}; };
    RezirDownloaderSettings rezir;
    rezir.downloader.timeout_seconds = 5.0;
    rezir.downloader.ca_file = server.ca_file();
    rezir.downloader.print = [](std::string_view) {};
    rezir.downloader.environment = environment;
    rezir.downloader.utc_now = [] { return rezir_job_at(31, 0); };
    rezir.downloader.logs_folder = root / "Logs";
    rezir.downloader.coordinator = &coordinator;
    rezir.base_url = server.base_url();
    rezir.requests_per_second = 50.0;

    dukascopy::DataSourceManagerOptions o;
    o.data_folder = workspace().get_data_directory();
    o.dukascopy_health_memory = &health;
    o.user_data = workspace();
    o.environment = environment;
    o.preferred_dukascopy_backend = "REZIR";
    dukascopy::DukascopyDownloaderSettings legacy;
    legacy.base_url = "https://127.0.0.1:1/datafeed";  // never reached
    legacy.print = [](std::string_view) {};
    legacy.environment = environment;
    legacy.utc_now = rezir.downloader.utc_now;
    legacy.logs_folder = root / "Logs";
    o.legacy_settings = legacy;
    o.coordinator = &coordinator;
    o.symbol_locks = &locks;
    o.rezir_factory = rezir_downloader_factory(rezir);
    dukascopy::DataSourceManager manager(std::move(o));

    const auto candles = manager.download_missing_history("Dukascopy", "EURUSD", "M1", rezir_job_ts(rezir_job_at(2, 10)),
                                                          rezir_job_ts(rezir_job_at(2, 11, 59)));
    EXPECT_EQ(manager.last_download_status(), "SUCCESS");
    ASSERT_EQ(candles.size(), 1U);
    EXPECT_EQ(candles[0].size(), 4U);
    EXPECT_EQ(manager.download_source("Dukascopy").last_backend(), "REZIR");
    const auto paths = manager.last_download_paths();
    ASSERT_TRUE(paths.contains("ticks") && paths.at("ticks"));
    storage::OVTBinaryReader reader(*paths.at("ticks"));
    reader.open();
    EXPECT_EQ(reader.metadata()["total_tick_count"], 4);
    EXPECT_EQ(reader.metadata()["backend"], "REZIR");
    std::ifstream log(root / "Logs" / "dukascopy.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("REZIR_LIVE_METRICS "), std::string::npos);
    EXPECT_EQ(server.requests().size(), 2U);
}

}  // namespace
}  // namespace tav::providers::rezir
