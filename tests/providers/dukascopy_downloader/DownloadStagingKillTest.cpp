// What a download killed part-way leaves outside the library: the hour files
// it was keeping and the tick staging in the temporary folder. The next start
// removes what the dead process was writing, keeps every whole copy, never
// touches the staging of a download still running, and never a folder of
// the user's that only looks like a staging folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <sys/wait.h>

#include "core/Uuid.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/dukascopy_downloader/KeptHourFiles.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"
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

std::string hour_path(int hour) { return fmt::format("2024/00/15/{:02d}", hour); }
core::UtcTimeNs january_15(int hour, int minute = 0) {
    using namespace std::chrono;
    return core::UtcTimeNs{sys_days{year{2024} / 1 / 15}.time_since_epoch() + hours{hour} + minutes{minute}};
}

DukascopyDownloaderSettings download_settings(const fs::path& folder, std::string base_url, std::string ca_file) {
    DukascopyDownloaderSettings s;
    s.tick_folder = folder / "Tick";
    s.candle_folder = folder / "Candle";
    s.logs_folder = folder / "Logs";
    s.timeout_seconds = 120.0;  // the hours that never answer hold the download until it is killed
    s.base_url = std::move(base_url);
    s.ca_file = std::move(ca_file);
    s.environment = [](const std::string&) { return std::optional<std::string>{}; };
    s.utc_now = [] { return january_15(0) + std::chrono::hours(24 * 30); };
    return s;
}

// A download killed part-way, as the program runs it (the downloader against
// a loopback datafeed whose later hours never answer), beside folders in the
// same temporary folder whose names begin the same way: a user's, one of the
// staging folders' very shape, one with a spill file's name in it. The next
// start removes the killed download's staging and an earlier release's
// (unmarked, spill files only), and keeps every file of the others and the
// staging of a download still running.
TEST_F(DownloadStagingKill, TheNextStartRemovesAKilledDownloadsStagingAndNoFolderOfTheUsers) {
    const fs::path temporary = folder / "tmp";
    const std::map<std::string, std::string> users = {
        {"dukascopy_ticks_my_exports/EURUSD.csv", "time,bid,ask\n2024-01-15 10:00:00,1.1,1.2\n"},
        {"dukascopy_ticks_Ab12Cd/notes.txt", "mine"},
        {"dukascopy_ticks_Xy34Zw/ticks_000000.bin", "a list of my own"},
    };
    for (const auto& [path, text] : users) {
        fs::create_directories((temporary / path).parent_path());
        std::ofstream(temporary / path) << text;
    }
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        ::alarm(120);
        ::setenv("TMPDIR", folder.c_str(), 1);  // the server's certificate stays out of the swept folder
        testing::DatafeedTestServer server;
        server.start();
        std::vector<testing::Bi5Record> ticks;
        for (std::uint32_t minute = 0; minute < 60; ++minute) {
            ticks.push_back({minute * 60'000U, 110010, 110000, 1.0F, 1.0F});
        }
        const std::string body = testing::lzma_alone(testing::encode_records(ticks));
        for (int hour = 0; hour < 24; ++hour) {
            server.script("EURUSD", hour_path(hour),
                          {hour < 3 ? testing::ScriptedAnswer{200, body} : testing::ScriptedAnswer::hanging()});
        }
        ::setenv("TMPDIR", temporary.c_str(), 1);
        try {
            DukascopyDownloader(download_settings(folder, server.base_url() + "/datafeed", server.ca_file()))
                .download("EURUSD", "M1", january_15(0), january_15(23, 59), false);
        } catch (...) {
        }
        std::_Exit(3);  // ended before it was killed
    }
    // Killed once the staging holds the spill file of the hours that arrived.
    const auto staging = [&]() -> std::optional<fs::path> {
        for (const auto& entry : fs::directory_iterator(temporary)) {
            if (fs::exists(entry.path() / "ticks_000000.bin") && fs::exists(entry.path() / core::WORKING_FOLDER_MARK_NAME)) {
                return entry.path();
            }
        }
        return std::nullopt;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!staging() && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(killed, &status, WNOHANG) == killed) {
            FAIL() << "the download ended by itself, status " << status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(killed, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::optional<fs::path> left = staging();
    ASSERT_TRUE(left.has_value()) << "no staging appeared";

    // The staging of an earlier release, made after the kill (the killed download's start would have taken it).
    fs::create_directories(temporary / "dukascopy_ticks_Old001");
    std::ofstream(temporary / "dukascopy_ticks_Old001" / "ticks_000000.bin") << "TAVSPL01" << std::string(40, '\0');
    use_own_temporary_folder();
    StreamingTickStore live;  // a download of this process, running while the next one starts
    live.append(one_tick(0));
    std::set<std::string> expected = names_in(temporary);
    ASSERT_EQ(expected.size(), 6U) << ::testing::PrintToString(expected);
    expected.erase(left->filename().string());
    expected.erase("dukascopy_ticks_Old001");

    ASSERT_TRUE(tav::test::run_as_next_start(
        [&] { (void)DukascopyDownloader(download_settings(folder, "https://127.0.0.1:9/datafeed", "")); }));
    EXPECT_EQ(names_in(temporary), expected);
    for (const auto& [path, text] : users) {
        std::ifstream in(temporary / path);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), text) << path;
    }
    live.append(one_tick(1));
    EXPECT_EQ(live.to_dataframe().size(), 2U);
    live.close();
    EXPECT_EQ(names_in(temporary).count(live.folder().filename().string()), 0U);
}

}  // namespace
}  // namespace tav::providers::dukascopy
