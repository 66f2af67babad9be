// The data library's publications killed at each step of the atomic publish:
// afterwards the file is the previous one or the whole new one, the next start
// lists the dataset once and removes every working file left behind, and the
// next publication succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "storage/DatasetCatalogueStore.hpp"
#include "storage/dataset_catalog.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/ovt_binary_storage.hpp"
#include "support/PublicationKills.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using core::PublicationStep;
using tav::test::KillOutcome;
using tav::test::KillPoint;
using testing::at;
using testing::candle_dataset;
using testing::candle_request;
using testing::fake_context_form;
using testing::read_file;
using testing::settings_on;
using testing::TempFolder;

constexpr const char* CANONICAL_M1 = "EURUSD_0001-01-01_9999-12-31_M1__dukascopy_canonical.csv";
constexpr const char* CANONICAL_METADATA = "EURUSD_0001-01-01_9999-12-31_M1__dukascopy_canonical.metadata.json";
constexpr const char* TICK_FILE = "EURUSD_2024-01-02_2024-01-02_ticks.vaza";

UniversalDataset first_candles() {
    return candle_dataset({OHLCRecord(at("2024-01-02T00:00"), 1.0, 1.5, 0.5, 1.25, 10.0),
                           OHLCRecord(at("2024-01-02T00:01"), 1.1, 1.2, 1.0, 1.2)});
}

UniversalDataset later_candles() {
    return candle_dataset({OHLCRecord(at("2024-01-03T00:00"), 2.0, 2.5, 1.5, 2.25, 5.0),
                           OHLCRecord(at("2024-01-03T00:01"), 2.1, 2.2, 2.0, 2.2),
                           OHLCRecord(at("2024-01-03T00:02"), 2.1, 2.2, 2.0, 2.2)});
}

//! A workspace of its own: the data library as one start of the program sees it.
struct Library {
    TempFolder temp;
    fs::path root = temp.path() / "app";
    fs::path workspace = root / "workspace";

    [[nodiscard]] DataRepository start() const { return DataRepository(settings_on(root), fake_context_form); }
    [[nodiscard]] fs::path candles() const { return workspace / "Data" / "Candle"; }
    [[nodiscard]] fs::path ticks() const { return workspace / "Data" / "Tick"; }
    [[nodiscard]] fs::path metadata() const { return workspace / "Config" / "metadata" / CANONICAL_METADATA; }

    //! The next start of the program in a process of its own, as it meets the library.
    void start_again() const {
        ASSERT_TRUE(tav::test::run_as_next_start([this] {
            UserDataManager(ApplicationLayout::from_project_root(root), std::nullopt, [](const std::string&) {
                return std::optional<std::string>{};
            }).initialize();
            (void)start();
        }));
    }
    static std::set<std::string> names_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

TEST(DataLibraryKillTest, CandlePublicationKilledAtEachStep) {
    // The file and its metadata after an unbroken publication, for comparison.
    Library reference;
    std::string old_file;
    std::string new_file;
    {
        DataRepository repository = reference.start();
        (void)repository.publish_universal_dataset(first_candles(), candle_request());
        old_file = read_file(reference.candles() / CANONICAL_M1);
        (void)repository.publish_universal_dataset(later_candles(), candle_request());
        new_file = read_file(reference.candles() / CANONICAL_M1);
    }

    struct Row {
        KillPoint point;
        bool new_candles;
        bool new_metadata;
    };
    const Row rows[] = {
        {{PublicationStep::TEMP_WRITTEN, CANONICAL_M1}, false, false},
        {{PublicationStep::SYNCED, CANONICAL_M1}, false, false},
        {{PublicationStep::BEFORE_RENAME, CANONICAL_M1}, false, false},  // the backup copy is made
        {{PublicationStep::RENAMED, CANONICAL_M1}, true, false},
        // The candles are in place; the metadata follows (stale until then).
        {{PublicationStep::TEMP_WRITTEN, CANONICAL_METADATA}, true, false},
        {{PublicationStep::BEFORE_RENAME, CANONICAL_METADATA}, true, false},
        {{PublicationStep::RENAMED, CANONICAL_METADATA}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.point));
        Library library;
        {
            DataRepository repository = library.start();
            (void)repository.publish_universal_dataset(first_candles(), candle_request());
        }
        ASSERT_EQ(tav::test::run_killed_at(row.point,
                                      [&] {
                                          DataRepository repository = library.start();
                                          (void)repository.publish_universal_dataset(later_candles(), candle_request());
                                      }),
                  KillOutcome::KILLED);

        const fs::path file = library.candles() / CANONICAL_M1;
        EXPECT_EQ(read_file(file), row.new_candles ? new_file : old_file);
        EXPECT_EQ(DataRepository::read_existing_candle_rows(file).size(), row.new_candles ? 5U : 2U);
        EXPECT_EQ(core::read_json_file(library.metadata())["end_date"],
                  row.new_metadata ? "2024-01-03" : "2024-01-02");

        DataRepository next_start = library.start();
        const auto datasets = next_start.scan_datasets();
        ASSERT_EQ(datasets.size(), 1U);
        EXPECT_EQ(datasets[0].path, file.string());
        library.start_again();
        EXPECT_EQ(Library::names_in(library.candles()), std::set<std::string>{CANONICAL_M1});
        EXPECT_EQ(Library::names_in(library.metadata().parent_path()), std::set<std::string>{CANONICAL_METADATA});
        (void)next_start.publish_universal_dataset(later_candles(), candle_request());
        EXPECT_EQ(read_file(file), new_file);
        EXPECT_EQ(core::read_json_file(library.metadata())["end_date"], "2024-01-03");
    }
}

std::vector<VAZATickRecord> ticks_of(std::size_t count) {
    std::vector<VAZATickRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        const double bid = 1.1 + 0.0001 * static_cast<double>(i);
        records.push_back({1'704'153'600'000'000'000LL + static_cast<std::int64_t>(i) * 1'000'000, bid, bid + 0.0002,
                           1.0});
    }
    return records;
}

void publish_ticks(const fs::path& destination, std::size_t count) {
    core::Json metadata{{"symbol", "EURUSD"},         {"provider", "Dukascopy"},
                        {"timeframe", "Tick"},        {"data_type", "tick"},
                        {"total_tick_count", count}, {"start_timestamp", "2024-01-02T00:00:00"},
                        {"end_timestamp", "2024-01-03T00:00:00"}};
    VAZAPublishOptions options;
    options.chunk_size = 2;
    (void)publish_vaza(
        destination, metadata, [&](OVTBinaryWriter& writer) { writer.write_records(ticks_of(count)); }, options);
}

TEST(DataLibraryKillTest, TickPublicationKilledAtEachStep) {
    const struct {
        KillPoint point;
        std::int64_t ticks_after;
    } rows[] = {
        {{PublicationStep::TEMP_WRITTEN, TICK_FILE}, 3},
        {{PublicationStep::SYNCED, TICK_FILE}, 3},
        {{PublicationStep::BEFORE_RENAME, TICK_FILE}, 3},
        {{PublicationStep::RENAMED, TICK_FILE}, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.point));
        Library library;
        (void)library.start();
        const fs::path file = library.ticks() / TICK_FILE;
        publish_ticks(file, 3);
        ASSERT_EQ(tav::test::run_killed_at(row.point, [&] { publish_ticks(file, 5); }), KillOutcome::KILLED);

        EXPECT_EQ(validate_vaza_publication(file, "EURUSD", "Dukascopy").actual_tick_count, row.ticks_after);
        DataRepository next_start = library.start();
        const auto datasets = next_start.scan_datasets();
        ASSERT_EQ(datasets.size(), 1U);
        EXPECT_EQ(datasets[0].path, file.string());
        library.start_again();
        EXPECT_EQ(Library::names_in(library.ticks()), std::set<std::string>{TICK_FILE});
        publish_ticks(file, 4);
        EXPECT_EQ(validate_vaza_publication(file).actual_tick_count, 4);
    }
}


// The small files a user keeps beside the library: each publication killed at
// each step leaves the old file or the whole new one, and the next one works.
TEST(DataLibraryKillTest, UserFilePublicationsKilledAtEachStep) {
    struct Road {
        const char* file_name;
        std::function<fs::path(const Library&)> file;
        std::function<void(const Library&)> publish_old;
        std::function<void(const Library&)> publish_new;
    };
    const auto config = [](const Library& library) { return library.workspace / "Config"; };
    const Road roads[] = {
        {"symbols.json", [&](const Library& l) { return config(l) / "symbols.json"; },
         [](const Library& l) { (void)l.start().add_symbol("EURUSD"); },
         [](const Library& l) {
             DataRepository repository = l.start();
             const auto custom = repository.custom_symbols();
             if (std::find(custom.begin(), custom.end(), "GBPUSD") == custom.end()) {
                 (void)repository.add_symbol("GBPUSD");
             }
         }},
        {"settings.json", [&](const Library& l) { return config(l) / "settings.json"; },
         [&](const Library& l) { testing::write_file(config(l) / "settings.json", "{\"theme\": \"dark\"}"); },
         [](const Library& l) { (void)l.start().set_storage_path(l.workspace); }},
        {"dataset_catalogue.json", [&](const Library& l) { return dataset_catalogue_path(config(l)); },
         [&](const Library& l) { write_catalogue_text(dataset_catalogue_path(config(l)), "{\"old\": 1}"); },
         [&](const Library& l) { write_catalogue_text(dataset_catalogue_path(config(l)), "{\"new\": 22}"); }},
        {"EURUSD_dukascopy_resume.json",
         [&](const Library& l) { return download_resume_path(config(l), "EURUSD", "dukascopy"); },
         [&](const Library& l) { write_catalogue_text(download_resume_path(config(l), "EURUSD", "dukascopy"), "{}"); },
         [&](const Library& l) {
             write_catalogue_text(download_resume_path(config(l), "EURUSD", "dukascopy"), "{\"plan\": [1, 2]}");
         }},
    };
    // The texts name their workspace: compared with it written as "<root>".
    const auto text_of = [](const Library& library, const fs::path& file) {
        std::string text = read_file(file);
        const std::string root = library.root.string();
        for (auto at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
            text.replace(at, root.size(), "<root>");
        }
        return text;
    };
    for (const Road& road : roads) {
        std::string old_text;
        std::string new_text;
        {
            Library reference;
            (void)reference.start();
            road.publish_old(reference);
            old_text = text_of(reference, road.file(reference));
            road.publish_new(reference);
            new_text = text_of(reference, road.file(reference));
            ASSERT_NE(old_text, new_text) << road.file_name;
        }
        for (const auto step : {PublicationStep::TEMP_WRITTEN, PublicationStep::SYNCED, PublicationStep::BEFORE_RENAME,
                                PublicationStep::RENAMED}) {
            const KillPoint point{step, road.file_name};
            SCOPED_TRACE(::testing::PrintToString(point));
            Library library;
            (void)library.start();
            road.publish_old(library);
            ASSERT_EQ(tav::test::run_killed_at(point, [&] { road.publish_new(library); }), KillOutcome::KILLED);
            const fs::path file = road.file(library);
            EXPECT_EQ(text_of(library, file), step == PublicationStep::RENAMED ? new_text : old_text);
            library.start_again();
            for (const std::string& name : Library::names_in(file.parent_path())) {
                EXPECT_TRUE(name == road.file_name || name.find(road.file_name) == std::string::npos) << name;
            }
            road.publish_new(library);
            EXPECT_EQ(text_of(library, file), new_text);
        }
    }
}

}  // namespace
}  // namespace tav::storage
