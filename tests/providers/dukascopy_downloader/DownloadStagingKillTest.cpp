// What a download killed part-way leaves outside the library: the hour files
// it was keeping and the tick staging in the temporary folder. The next start
// removes what the dead process was writing, keeps every whole copy, and never
// touches the staging of a download still running.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "core/Uuid.hpp"
#include "providers/dukascopy_downloader/KeptHourFiles.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"
#include "support/PublicationKills.hpp"

namespace tav::providers::dukascopy {
namespace {

namespace fs = std::filesystem;

class DownloadStagingKill : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tav_download_staging_" + core::random_uuid4());
        fs::create_directories(folder / "tmp");
        if (const char* value = std::getenv("TMPDIR")) {
            earlier_tmpdir = value;
        }
    }
    void TearDown() override {
        if (earlier_tmpdir) {
            ::setenv("TMPDIR", earlier_tmpdir->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        fs::remove_all(folder);
    }

    static std::set<std::string> names_in(const fs::path& path) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    //! The temporary folder the stores of this process, and of its children, use.
    void use_own_temporary_folder() const { ::setenv("TMPDIR", (folder / "tmp").c_str(), 1); }

    fs::path folder;
    std::optional<std::string> earlier_tmpdir;
};

HourTickTable one_tick(int hour) {
    HourTickTable table;
    table.frame.time.push_back(core::UtcTimeNs{std::chrono::hours(474'000 + hour)});
    table.frame.bid.push_back(1.1);
    table.frame.ask.push_back(1.2);
    table.mid.push_back(1.15);
    return table;
}

TEST_F(DownloadStagingKill, AKeepKilledAtEachStepLeavesWholeCopiesOnlyAfterTheNextStart) {
    const fs::path kept_folder = folder / "Dukascopy_hours";
    const core::UtcTime first{std::chrono::hours(474'000)};
    const core::UtcTime second{std::chrono::hours(474'001)};
    const std::string second_name = KeptHourFiles(kept_folder).path_of("EURUSD", second).filename().string();
    for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::BEFORE_RENAME,
                            core::PublicationStep::RENAMED}) {
        const tav::test::KillPoint point{step, second_name};
        SCOPED_TRACE(::testing::PrintToString(point));
        fs::remove_all(kept_folder);
        ASSERT_TRUE(KeptHourFiles(kept_folder).keep("EURUSD", first, "first hour"));
        ASSERT_EQ(tav::test::run_killed_at(point, [&] { (void)KeptHourFiles(kept_folder).keep("EURUSD", second, "second"); }),
                  tav::test::KillOutcome::KILLED);
        ASSERT_TRUE(tav::test::run_as_next_start([&] { (void)KeptHourFiles(kept_folder); }));
        const KeptHourFiles next(kept_folder);
        const bool published = step == core::PublicationStep::RENAMED;
        EXPECT_EQ(next.kept_hours("EURUSD").size(), published ? 2U : 1U);
        std::set<std::string> expected{KeptHourFiles(kept_folder).path_of("EURUSD", first).filename().string()};
        if (published) {
            expected.insert(second_name);
        }
        EXPECT_EQ(names_in(kept_folder / "EURUSD"), expected);
    }
}

TEST_F(DownloadStagingKill, TheStagingOfAKilledDownloadGoesAndALiveOneStays) {
    use_own_temporary_folder();
    ASSERT_EQ(tav::test::run_killed_at({core::PublicationStep::TEMP_WRITTEN, "never"},
                                       [&] {
                                           StreamingTickStore store;
                                           for (int hour = 0; hour < 70; ++hour) {
                                               store.append(one_tick(hour));  // a spill file and a half
                                           }
                                           ::raise(SIGKILL);
                                       }),
              tav::test::KillOutcome::KILLED);
    ASSERT_EQ(names_in(folder / "tmp").size(), 1U);

    // A download of this process, running while the next one starts.
    StreamingTickStore live;
    live.append(one_tick(0));
    const std::string running = live.folder().filename().string();
    ASSERT_TRUE(tav::test::run_as_next_start([] {
        if (StreamingTickStore::remove_stale_folders() != 1U) {
            throw std::runtime_error("not one folder removed");
        }
    }));
    EXPECT_EQ(names_in(folder / "tmp"), std::set<std::string>{running});
    live.append(one_tick(1));
    EXPECT_EQ(live.to_dataframe().size(), 2U);
    live.close();
    EXPECT_TRUE(names_in(folder / "tmp").empty());
}

}  // namespace
}  // namespace tav::providers::dukascopy
