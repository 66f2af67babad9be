// The replay data preparer: which streaming source a chosen tick file leads
// to, what it builds on the way, and what the user is told when nothing serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/Log.hpp"
#include "replay/ReplayDataPreparer.hpp"
#include "support/ExceptionMessage.hpp"
#include "replay/TickPreparationFixtures.hpp"

namespace tav::replay {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class ReplayDataPreparerTest : public ::testing::Test {
protected:
    void write_csv(const fs::path& file) {
        std::ofstream out(file);
        out << "timestamp,bid,ask,volume\n"
               "2024-01-02T00:00:00Z,1.10000,1.10020,1\n"
               "2024-01-02T00:00:01Z,1.10010,1.10030,2\n"
               "2024-01-02T00:00:02Z,1.10020,1.10040,3\n";
    }
    ReplayDataPaths prepare(const fs::path& chosen, std::optional<std::string> symbol = std::nullopt) {
        steps.clear();
        return preparer.prepare(chosen, std::move(symbol), [this](std::string_view m) { steps.emplace_back(m); });
    }
    ReplayDataPreparationError failure(const fs::path& chosen) {
        try {
            (void)preparer.prepare(chosen);
        } catch (const ReplayDataPreparationError& error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return ReplayDataPreparationError("none");
    }

    storage::testing::TempFolder folder;
    ReplayDataPreparer preparer;
    std::vector<std::string> steps;
};

TEST_F(ReplayDataPreparerTest, CandidatesFollowTheChosenExtensionInAnyCase) {
    const fs::path base = folder.path() / "EURUSD_ticks";
    struct Case {
        const char* extension;
        const char* ovttick;
        const char* ovtindex;
        const char* csv;
        const char* vaza;
        const char* preferred;
    };
    for (const Case& c : {Case{".vaza", ".ovttick", ".ovtindex", ".csv", ".vaza", "vaza"},
                          Case{".VAZA", ".ovttick", ".ovtindex", ".csv", ".VAZA", "vaza"},
                          Case{".ovttick", ".ovttick", ".ovtindex", ".csv", ".vaza", "ovttick"},
                          Case{".OvtIndex", ".ovttick", ".OvtIndex", ".csv", ".vaza", "ovttick"},
                          Case{".CSV", ".ovttick", ".ovtindex", ".CSV", ".vaza", "ovttick"},
                          Case{".txt", ".ovttick", ".ovtindex", ".txt", ".vaza", "ovttick"}}) {
        SCOPED_TRACE(c.extension);
        const ReplayDataPaths paths = ReplayDataPreparer::resolve_candidates(fs::path(base).concat(c.extension));
        EXPECT_EQ(paths.ovttick_path, fs::path(base).concat(c.ovttick));
        EXPECT_EQ(paths.ovtindex_path, fs::path(base).concat(c.ovtindex));
        EXPECT_EQ(paths.csv_path, fs::path(base).concat(c.csv));
        EXPECT_EQ(paths.vaza_path, fs::path(base).concat(c.vaza));
        EXPECT_EQ(paths.preferred_source, c.preferred);
    }
}

TEST_F(ReplayDataPreparerTest, AValidContainerBesideTheCsvWinsWithoutTouchingIt) {
    const fs::path csv = folder.path() / "EURUSD_ticks.csv";
    write_csv(csv);
    const fs::path vaza = folder.path() / "EURUSD_ticks.vaza";
    write_vaza(vaza, irregular_ticks(1));
    const ReplayDataPaths paths = prepare(csv, " eurusd");
    EXPECT_EQ(paths.preferred_source, "vaza");
    EXPECT_EQ(paths.vaza_path, vaza);
    EXPECT_FALSE(paths.converted);
    EXPECT_FALSE(fs::exists(paths.ovttick_path));
    EXPECT_EQ(steps, (std::vector<std::string>{"Preparing replay data...", "Validating binary replay data...",
                                               "Starting replay..."}));
}

TEST_F(ReplayDataPreparerTest, AMismatchedContainerFallsBackAndTheCsvIsConvertedOnce) {
    const fs::path csv = folder.path() / "gbpjpy-2024.csv";
    write_csv(csv);
    write_vaza(folder.path() / "gbpjpy-2024.vaza", irregular_ticks(1));  // its metadata says EURUSD
    core::LogCapture logs;
    const ReplayDataPaths converted = prepare(csv, "GBPJPY");
    EXPECT_EQ(logs.count_containing("Unable to use VAZA replay data"), 1U);
    EXPECT_EQ(logs.count_containing("VAZA symbol mismatch: expected GBPJPY, got EURUSD."), 1U);
    EXPECT_EQ(converted.preferred_source, "ovttick");
    EXPECT_TRUE(converted.converted);
    EXPECT_TRUE(converted.index_built);
    EXPECT_TRUE(fs::exists(converted.ovttick_path));
    EXPECT_TRUE(fs::exists(converted.ovtindex_path));
    EXPECT_EQ(steps.back(), "Starting replay...");

    // Found again, as they are, even with a newer CSV beside them.
    write_csv(csv);
    const ReplayDataPaths reused = prepare(csv, "GBPJPY");
    EXPECT_FALSE(reused.converted);
    EXPECT_FALSE(reused.index_built);

    // An OVTTICK file without its index gets one, once.
    fs::remove(reused.ovtindex_path);
    fs::remove(csv);
    EXPECT_TRUE(prepare(reused.ovttick_path, "GBPJPY").index_built);
    EXPECT_EQ(steps, (std::vector<std::string>{"Preparing replay data...", "Validating binary replay data...",
                                               "Building replay index...", "Starting replay..."}));
    EXPECT_FALSE(prepare(reused.ovtindex_path, "GBPJPY").index_built);
}

// A tick file outside the workspace (a saved simulation's absolute path) is
// only read: what is made for it goes to the workspace's cache under the
// file's identity, and is found there again. Inside the workspace the files
// are made beside it as before.
TEST_F(ReplayDataPreparerTest, FilesMadeForATickFileOutsideTheWorkspaceGoToItsCache) {
    const fs::path workspace = folder.path() / "workspace";
    const fs::path cache = workspace / "Data" / "Internal" / "ReplaySidecars";
    const fs::path outside = folder.path() / "elsewhere";
    fs::create_directories(outside);
    fs::create_directories(workspace / "Data" / "Tick");
    const ReplayDataPreparer placed(nullptr, nullptr, nullptr, ReplaySidecarPlace{workspace, cache});
    const auto names_in = [](const fs::path& where) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };

    const fs::path csv = outside / "EURUSD_ticks.csv";
    write_csv(csv);
    const ReplayDataPaths first = placed.prepare(csv);
    EXPECT_TRUE(first.converted);
    EXPECT_EQ(first.ovttick_path.parent_path(), cache);
    EXPECT_EQ(first.ovtindex_path.parent_path(), cache);
    EXPECT_TRUE(first.ovttick_path.filename().string().starts_with("EURUSD_ticks-"));
    EXPECT_EQ(names_in(outside), std::vector<std::string>{"EURUSD_ticks.csv"});
    const ReplayDataPaths again = placed.prepare(csv);
    EXPECT_FALSE(again.converted);
    EXPECT_EQ(again.ovttick_path, first.ovttick_path);

    // An OVTTICK beside it is read where it is; only its index is made, in the cache.
    fs::copy_file(first.ovttick_path, outside / "GBPUSD_ticks.ovttick");
    const ReplayDataPaths indexed = placed.prepare(outside / "GBPUSD_ticks.ovttick");
    EXPECT_TRUE(indexed.index_built);
    EXPECT_EQ(indexed.ovttick_path, outside / "GBPUSD_ticks.ovttick");
    EXPECT_EQ(indexed.ovtindex_path.parent_path(), cache);
    EXPECT_EQ(names_in(outside), (std::vector<std::string>{"EURUSD_ticks.csv", "GBPUSD_ticks.ovttick"}));

    const fs::path inside = workspace / "Data" / "Tick" / "EURUSD_ticks.csv";
    write_csv(inside);
    const ReplayDataPaths local = placed.prepare(inside);
    EXPECT_EQ(local.ovttick_path, workspace / "Data" / "Tick" / "EURUSD_ticks.ovttick");
    EXPECT_EQ(local.ovtindex_path, workspace / "Data" / "Tick" / "EURUSD_ticks.ovtindex");
}

TEST_F(ReplayDataPreparerTest, TheImportSymbolComesFromTheSessionOrTheFileName) {
    EXPECT_EQ(ReplayDataPreparer::symbol_for_import(" usdjpy ", "x.csv"), "USDJPY");
    EXPECT_EQ(ReplayDataPreparer::symbol_for_import("  ", "gbpjpy-2024.csv"), "GBPJPY");
    EXPECT_EQ(ReplayDataPreparer::symbol_for_import(std::nullopt, "2024-ticks.csv"), "UNKNOWN");
    EXPECT_EQ(ReplayDataPreparer::symbol_for_import(std::nullopt, "EURUS.csv"), "UNKNOWN");
}

TEST_F(ReplayDataPreparerTest, UsersSeeOneOfTwoMessagesAndDevelopersTheCause) {
    const ReplayDataPreparationError missing = failure(folder.path() / "EURUSD_ticks.vaza");
    EXPECT_STREQ(missing.what(), "Unable to prepare replay data.\n\nNo tick dataset was found for the selected replay.");
    EXPECT_EQ(missing.user_message(), missing.what());
    EXPECT_EQ(missing.developer_detail(),
              "Missing OVTTICK/OVTINDEX and CSV for requested path: " + (folder.path() / "EURUSD_ticks.vaza").string());

    const fs::path bad = folder.path() / "BROKEN.csv";
    {
        std::ofstream out(bad);
        out << "timestamp,bid,ask\n2024-01-02T00:00:01Z,1.1,1.2\n2024-01-02T00:00:00Z,1.1,1.2\n";
    }
    const ReplayDataPreparationError unconverted = failure(bad);
    EXPECT_STREQ(unconverted.what(),
                 "Unable to prepare replay data.\n\nThe selected tick dataset could not be converted.\n\n"
                 "Line 3: timestamps must be monotonically non-decreasing for streaming import.");
    EXPECT_NE(unconverted.developer_detail(), unconverted.user_message());
    EXPECT_FALSE(fs::exists(folder.path() / "BROKEN.ovttick"));
}

TEST(ReplayDataPreparerValidation, ContainerMetadataMustAgreeWithItsHeader) {
    storage::testing::TempFolder folder;
    const fs::path path = folder.path() / "EURUSD.vaza";
    const auto ticks = irregular_ticks(1);
    core::Json metadata = storage::testing::valid_metadata(ticks);
    metadata["total_tick_count"] = ticks.size() + 1;
    storage::testing::write_container(path, metadata, {ticks}, 100);
    storage::OVTBinaryReader reader(path);
    reader.open();
    EXPECT_EQ(test_support::message_of<ReplayDataPreparationError>(
                  [&] { ReplayDataPreparer::validate_vaza_metadata(reader, std::nullopt); }),
              "VAZA metadata tick count does not match the file header.");
}

}  // namespace
}  // namespace tav::replay
