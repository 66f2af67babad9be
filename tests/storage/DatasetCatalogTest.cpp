// tests/storage/DatasetCatalogTest.cpp
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "VazaTestSupport.hpp"
#include "core/Errors.hpp"
#include "storage/dataset_catalog.hpp"

namespace tav::storage {
namespace {

using testing::TempFolder;
using namespace std::chrono_literals;

core::UtcTimeNs at(const char* text) { return catalogue_timestamp(text); }
CoverageRange range(const char* start, const char* end) { return CoverageRange::parse(start, end); }

std::string value_error(const std::function<void()>& action) {
    return testing::message_of<core::ValueError>(action);
}

// ---------------------------------------------------------------- ranges

TEST(CoverageRange, TextFormHasAFractionOnlyWhenThereIsOne) {
    EXPECT_EQ(catalogue_timestamp_text(at("2024-01-02T03:04:05")), "2024-01-02T03:04:05");
    EXPECT_EQ(catalogue_timestamp_text(at("2024-01-02T03:04:05.25")), "2024-01-02T03:04:05.250000");
    EXPECT_EQ(catalogue_timestamp_text(at("2024-01-31T23:59:59.999999999")), "2024-01-31T23:59:59.999999999");
    EXPECT_EQ(catalogue_timestamp_text(core::from_epoch_ns(-1)), "1969-12-31T23:59:59.999999999");
    // Zone-aware input moves to UTC; whole numbers are epoch nanoseconds.
    EXPECT_EQ(at("2024-01-02T03:04:05+02:00"), at("2024-01-02T01:04:05"));
    EXPECT_EQ(catalogue_timestamp(std::int64_t{1'500}), core::from_epoch_ns(1'500));
    EXPECT_EQ(value_error([] { (void)catalogue_timestamp("tomorrow"); }), "Invalid timestamp: 'tomorrow'");
    EXPECT_EQ(value_error([] { (void)range("2024-01-02", "2024-01-01"); }),
              "Coverage end must be greater than or equal to start.");
    EXPECT_EQ(core::dump_json(range("2024-01-01", "2024-01-01T00:00:00.000000001").to_dict()),
              R"({"start": "2024-01-01T00:00:00", "end": "2024-01-01T00:00:00.000000001"})");
}

TEST(CoverageRange, MergingJoinsRangesUpTo1NsApart) {
    const auto before_one = range("2024-01-01T00:00", "2024-01-01T00:59:59.999999999");
    const auto from_one = range("2024-01-01T01:00", "2024-01-01T02:00");
    const auto two_ns_later = range("2024-01-01T01:00:00.000000001", "2024-01-01T02:00");
    EXPECT_EQ(merge_ranges(std::vector{from_one, before_one}),
              (std::vector{range("2024-01-01T00:00", "2024-01-01T02:00")}));
    EXPECT_EQ(merge_ranges(std::vector{before_one, two_ns_later}), (std::vector{before_one, two_ns_later}));
    EXPECT_TRUE(merge_ranges({}).empty());
    // Contained and overlapping ranges collapse; the extreme instants do not overflow.
    const CoverageRange all(core::UtcTimeNs::min(), core::UtcTimeNs::max());
    EXPECT_EQ(merge_ranges(std::vector{from_one, all, before_one}), (std::vector{all}));
    EXPECT_EQ(subtract_ranges(all, std::vector{all}), std::vector<CoverageRange>{});
}

TEST(CoverageRange, SubtractingLeavesTheUncoveredPartsOfTheRequest) {
    const auto january = range("2024-01-01", "2024-01-31T23:59:59.999999999");
    struct Case {
        const char* name;
        std::vector<CoverageRange> existing;
        std::vector<CoverageRange> gaps;
    };
    const Case cases[] = {
        {"nothing held", {}, {january}},
        {"days 10 to 20",
         {range("2024-01-10", "2024-01-20T23:59:59.999999999")},
         {range("2024-01-01", "2024-01-09T23:59:59.999999999"), range("2024-01-21", "2024-01-31T23:59:59.999999999")}},
        {"all of it", {range("2023-12-01", "2024-02-02")}, {}},
        {"starts before, ends inside",
         {range("2023-12-20", "2024-01-05T12:00")},
         {range("2024-01-05T12:00:00.000000001", "2024-01-31T23:59:59.999999999")}},
        {"outside only", {range("2023-01-01", "2023-02-01"), range("2024-03-01", "2024-04-01")}, {january}},
        {"unsorted pieces",
         {range("2024-01-20", "2024-01-31T23:59:59.999999999"), range("2024-01-01", "2024-01-10")},
         {range("2024-01-10T00:00:00.000000001", "2024-01-19T23:59:59.999999999")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subtract_ranges(january, c.existing), c.gaps) << c.name;
    }
    const auto instant = range("2024-01-05", "2024-01-05");
    EXPECT_EQ(subtract_ranges(instant, std::vector<CoverageRange>{}), (std::vector{instant}));
    EXPECT_TRUE(subtract_ranges(instant, std::vector{instant}).empty());
}

// ---------------------------------------------------------------- catalogue

DatasetRecord record_of(const char* symbol, const char* provider, std::vector<CoverageRange> segments,
                        bool healthy = true, std::int64_t size = 100) {
    DatasetRecord record;
    record.path = std::string(symbol) + ".vaza";
    record.symbol = symbol;
    record.provider = provider;
    record.instrument = std::string(symbol) + "-instrument";
    record.coverage = CoverageRange(segments.front().start(), segments.back().end());
    record.coverage_segments = std::move(segments);
    record.dataset_size = size;
    record.last_updated = core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 2 / 1}} + 1s * size;
    record.vaza_version = healthy ? std::optional<std::int64_t>(1) : std::nullopt;
    record.integrity_status = healthy ? "healthy" : "corrupt";
    return record;
}

TEST(DatasetCatalogue, CoverageMergesHealthyRecordsAndCountsCorruptOnesInTheStatus) {
    const DatasetCatalogue catalogue({
        record_of("EURUSD", "Dukascopy", {range("2024-01-01", "2024-01-10")}, true, 10),
        record_of("GBPUSD", "Dukascopy", {range("2024-01-01", "2024-01-31")}),
        record_of("EURUSD", "Dukascopy", {range("2024-01-05", "2024-01-15"), range("2024-01-20", "2024-01-22")},
                  true, 20),
        record_of("EURUSD", "Other", {range("2024-01-15", "2024-01-20")}),
    });
    const auto healthy = catalogue.coverage_for("  eurusd ");
    EXPECT_EQ(healthy.symbol, "EURUSD");
    EXPECT_EQ(healthy.instrument, "EURUSD-instrument");
    EXPECT_EQ(healthy.segments, (std::vector{range("2024-01-01", "2024-01-15"), range("2024-01-20", "2024-01-22")}));
    EXPECT_EQ(healthy.records.size(), 2u);
    EXPECT_EQ(healthy.integrity_status(), "healthy");
    EXPECT_EQ(healthy.dataset_size(), 30);
    EXPECT_EQ(healthy.last_updated(), catalogue.records()[2].last_updated);
    EXPECT_EQ(healthy.start(), at("2024-01-01"));
    EXPECT_EQ(healthy.end(), at("2024-01-22"));

    // Providers compare exactly; without one every provider matches.
    EXPECT_TRUE(catalogue.records_for("EURUSD", "dukascopy").empty());
    EXPECT_EQ(catalogue.records_for("EURUSD").size(), 3u);
    const auto none = catalogue.coverage_for("eurusd", "dukascopy");
    EXPECT_EQ(none.integrity_status(), "missing");
    EXPECT_EQ(none.instrument, "EURUSD");
    EXPECT_FALSE(none.start().has_value());
    EXPECT_FALSE(none.last_updated().has_value());

    auto with_corrupt = catalogue.records();
    with_corrupt.push_back(record_of("EURUSD", "Dukascopy", {range("2024-01-25", "2024-01-27")}, false));
    const auto damaged = DatasetCatalogue(with_corrupt).coverage_for("EURUSD");
    EXPECT_EQ(damaged.segments, healthy.segments);
    EXPECT_EQ(damaged.records.size(), 3u);
    EXPECT_EQ(damaged.integrity_status(), "corrupt");
}

TEST(DatasetCatalogue, PlanningFetchesOnlyWhatTheRequestLacks) {
    const DatasetCatalogue catalogue({
        record_of("EURUSD", "Dukascopy", {range("2023-12-25", "2024-01-09T23:59:59.999999999")}),
        record_of("EURUSD", "Dukascopy", {range("2024-01-21", "2024-02-10")}),
    });
    const auto plan = catalogue.plan_missing("eurusd", "2024-01-01", "2024-01-31T23:59:59.999999999");
    EXPECT_EQ(plan.symbol, "EURUSD");
    EXPECT_EQ(plan.provider, "Dukascopy");
    EXPECT_EQ(plan.existing, (std::vector{range("2024-01-01", "2024-01-09T23:59:59.999999999"),
                                          range("2024-01-21", "2024-01-31T23:59:59.999999999")}));
    EXPECT_EQ(plan.missing, (std::vector{range("2024-01-10", "2024-01-20T23:59:59.999999999")}));
    EXPECT_FALSE(plan.complete());
    EXPECT_EQ(plan.planned_request_count(), 1u);
    EXPECT_EQ(core::dump_json(plan.to_dict()),
              R"({"symbol": "EURUSD", "provider": "Dukascopy", "requested": {"start": "2024-01-01T00:00:00", )"
              R"("end": "2024-01-31T23:59:59.999999999"}, "existing": [{"start": "2024-01-01T00:00:00", )"
              R"("end": "2024-01-09T23:59:59.999999999"}, {"start": "2024-01-21T00:00:00", )"
              R"("end": "2024-01-31T23:59:59.999999999"}], "missing": [{"start": "2024-01-10T00:00:00", )"
              R"("end": "2024-01-20T23:59:59.999999999"}], "complete": false})");

    EXPECT_TRUE(catalogue.plan_missing("EURUSD", "2024-01-02", "2024-01-03").complete());
    EXPECT_EQ(catalogue.plan_missing("EURUSD", "2024-01-02", "2024-01-03", "Other").missing,
              (std::vector{range("2024-01-02", "2024-01-03")}));
    EXPECT_EQ(value_error([&] { (void)catalogue.plan_missing("EURUSD", "2024-01-03", "2024-01-02"); }),
              "Coverage end must be greater than or equal to start.");
}

// ---------------------------------------------------------------- discovery

constexpr std::uint64_t INDEX_TICK_COUNT = 12;
constexpr std::uint64_t INDEX_START_NS = 16;
constexpr const char* FIXTURE_NAME = "EURUSD_2024-01-02_2024-01-03_ticks.vaza";

//! Two chunks of three ticks from 2024-01-02T00:00 plus the given metadata changes.
std::filesystem::path write_fixture(const std::filesystem::path& path,
                                    const core::Json& changes = core::Json::object()) {
    const auto records = testing::make_records(6);
    core::Json metadata = testing::valid_metadata(records);
    for (const auto& [key, value] : changes.items()) {
        metadata[key] = value;
    }
    testing::write_container(path, metadata, {records}, 3);
    return path;
}

VAZAHeader header_of(const std::filesystem::path& path) {
    OVTBinaryReader reader(path);
    reader.open();
    return reader.header();
}

TEST(DatasetDiscovery, AHealthyContainerIsDescribedFromItsHeaderMetadataAndIndex) {
    TempFolder folder;
    const auto path = write_fixture(folder / FIXTURE_NAME,
                                    core::parse_json(R"({"instrument": "EUR/USD", "coverage_segments": [
                                        {"start": "2024-01-02T00:00:00", "end": "2024-01-02T00:00:00.002"},
                                        {"start": "2024-01-02T00:00:00.003", "end": 1704153600005000001}]})"));
    const auto record = DatasetDiscovery::inspect_vaza(path);
    EXPECT_EQ(record.integrity_status, "healthy") << record.issue;
    EXPECT_EQ(record.issue, "");
    EXPECT_EQ(record.symbol, "EURUSD");
    EXPECT_EQ(record.provider, "Dukascopy");
    EXPECT_EQ(record.instrument, "EUR/USD");
    EXPECT_EQ(record.coverage_segments,
              (std::vector{range("2024-01-02T00:00", "2024-01-02T00:00:00.002"),
                           range("2024-01-02T00:00:00.003", "2024-01-02T00:00:00.005000001")}));
    EXPECT_EQ(record.coverage, range("2024-01-02T00:00", "2024-01-02T00:00:00.005000001"));
    EXPECT_EQ(record.dataset_size, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(record.vaza_version, 1);
    EXPECT_EQ(record.timeframe, "Tick");
    EXPECT_EQ(record.tick_count, 6);
    const auto dict = record.to_dict();
    std::vector<std::string> keys;
    for (const auto& [key, value] : dict.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "symbol", "provider", "instrument", "coverage_start",
                                              "coverage_end", "coverage_segments", "dataset_size", "last_updated",
                                              "vaza_version", "integrity_status", "dataset_type", "timeframe",
                                              "tick_count", "issue"}));
    EXPECT_EQ(dict["coverage_end"], "2024-01-02T00:00:00.005000001");
    EXPECT_TRUE(dict["last_updated"].get<std::string>().ends_with("+00:00"));

    // Without coverage metadata the envelope timestamps are the one segment;
    // without those, the index bounds.
    write_fixture(path, core::parse_json(R"({"start_timestamp": "", "end_timestamp": "not a time"})"));
    EXPECT_EQ(DatasetDiscovery::inspect_vaza(path).coverage_segments,
              (std::vector{CoverageRange(core::from_epoch_ns(testing::ns_at_ms(0)),
                                         core::from_epoch_ns(testing::ns_at_ms(5)))}));
}

TEST(DatasetDiscovery, ZeroTickContainersAreHealthy) {
    TempFolder folder;
    const auto path = folder / "XAUUSD_ticks.vaza";
    core::Json metadata = core::parse_json(R"({"symbol": "xauusd", "total_tick_count": 0,
                                               "start_timestamp": "2024-03-01", "end_timestamp": "2024-03-02"})");
    testing::write_container(path, metadata, {});
    auto record = DatasetDiscovery::inspect_vaza(path);
    EXPECT_EQ(record.integrity_status, "healthy") << record.issue;
    EXPECT_EQ(record.symbol, "XAUUSD");
    EXPECT_EQ(record.provider, "Unknown");
    EXPECT_EQ(record.instrument, "xauusd");
    EXPECT_EQ(record.coverage_segments, (std::vector{range("2024-03-01", "2024-03-02")}));
    EXPECT_EQ(record.timeframe, "Tick");

    testing::write_container(path, core::parse_json(R"({"timeframe": "M5"})"), {});
    record = DatasetDiscovery::inspect_vaza(path);
    EXPECT_EQ(record.integrity_status, "healthy") << record.issue;
    EXPECT_EQ(record.symbol, "XAUUSD");
    EXPECT_EQ(record.coverage_segments, (std::vector{CoverageRange{}}));
    EXPECT_EQ(record.timeframe, "M5");
    EXPECT_EQ(record.tick_count, 0);
}

struct CorruptCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    std::string issue;  // a prefix of the message
};

TEST(DatasetDiscovery, DamagedContainersBecomeCorruptRecordsWithTheReason) {
    auto metadata_change = [](const char* json) {
        return [json](const std::filesystem::path& path) { write_fixture(path, core::parse_json(json)); };
    };
    auto index_patch = [](std::size_t entry, std::uint64_t field, auto value) {
        return [=](const std::filesystem::path& path) {
            write_fixture(path);
            testing::patch(path, header_of(path).index_offset + entry * vaza::INDEX_RECORD_SIZE + field, value);
        };
    };
    const CorruptCase cases[] = {
        {"segments 1 ns apart",
         metadata_change(R"({"coverage_segments": [{"start": "2024-01-02T00:00", "end": "2024-01-02T01:00"},
                             {"start": "2024-01-02T01:00:00.000000001", "end": "2024-01-02T02:00"}]})"),
         "VAZA coverage segments overlap or are unsorted."},
        {"segments out of order",
         metadata_change(R"({"coverage_segments": [{"start": "2024-01-02T03:00", "end": "2024-01-02T04:00"},
                             {"start": "2024-01-02T00:00", "end": "2024-01-02T01:00"}]})"),
         "VAZA coverage segments are unsorted."},
        {"segments empty", metadata_change(R"({"coverage_segments": []})"), "VAZA coverage segments are invalid."},
        {"segment backwards",
         metadata_change(R"({"coverage_segments": [{"start": "2024-01-02T03:00", "end": "2024-01-02T01:00"}]})"),
         "VAZA coverage segments are invalid."},
        {"segment without end", metadata_change(R"({"coverage_segments": [{"start": "2024-01-02"}]})"),
         "VAZA coverage segments are invalid."},
        {"metadata count", metadata_change(R"({"total_tick_count": 7})"),
         "VAZA metadata tick count does not match header."},
        {"unknown data type", metadata_change(R"({"semantic_resolution": "", "data_type": "bars"})"),
         "'bars' is not a valid UniversalRecordType"},
        {"index gone",
         [](const std::filesystem::path& path) {
             write_fixture(path);
             testing::patch(path, vaza::HEADER_INDEX_COUNT, std::uint64_t{0});
         },
         "VAZA index is missing."},
        {"chunk numbers", index_patch(1, 0, std::uint32_t{5}), "VAZA index chunk numbers are not contiguous."},
        {"empty chunk", index_patch(1, INDEX_TICK_COUNT, std::uint32_t{0}), "VAZA index contains an empty chunk."},
        {"time runs back", index_patch(1, INDEX_START_NS, testing::ns_at_ms(1)),
         "VAZA index timestamps are not monotonic."},
        {"ticks uncounted",
         [](const std::filesystem::path& path) {
             write_fixture(path, core::parse_json(R"({"total_tick_count": 0})"));
             testing::patch(path, vaza::HEADER_TICK_COUNT, std::uint64_t{9});
         },
         "VAZA index does not cover all header ticks."},
        {"not a container",
         [](const std::filesystem::path& path) {
             const std::string text(100, 'x');
             testing::write_bytes(path, std::as_bytes(std::span(text)));
         },
         "File is not an VAZA container."},
        {"short header",
         [](const std::filesystem::path& path) {
             write_fixture(path);
             testing::truncate_to(path, 10);
         },
         "VAZA header is incomplete."},
        // Damaged sizes are refused against the file size before anything is allocated.
        {"huge metadata length",
         [](const std::filesystem::path& path) {
             write_fixture(path);
             testing::patch(path, vaza::HEADER_METADATA_LENGTH, std::uint32_t{0xFFFFFFF0u});
         },
         "VAZA metadata is incomplete"},
        {"huge index count",
         [](const std::filesystem::path& path) {
             write_fixture(path);
             testing::patch(path, vaza::HEADER_INDEX_COUNT, std::uint64_t{0x0FFFFFFFFFFFFFFFull});
         },
         "VAZA index is incomplete"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto path = folder / FIXTURE_NAME;
        c.damage(path);
        const auto record = DatasetDiscovery::inspect_vaza(path);
        EXPECT_EQ(record.integrity_status, "corrupt") << c.name;
        EXPECT_TRUE(record.issue.starts_with(c.issue)) << c.name << ": " << record.issue;
        // What a corrupt record shows comes from the file name alone.
        EXPECT_EQ(record.symbol, "EURUSD") << c.name;
        EXPECT_EQ(record.provider, "Unknown") << c.name;
        EXPECT_EQ(record.instrument, "EURUSD") << c.name;
        EXPECT_EQ(record.coverage_segments, (std::vector{range("2024-01-02", "2024-01-03T23:59:59.999999999")}))
            << c.name;
        EXPECT_FALSE(record.vaza_version.has_value()) << c.name;
        EXPECT_EQ(record.tick_count, 0) << c.name;
        EXPECT_EQ(record.timeframe, "Tick") << c.name;
        EXPECT_EQ(record.dataset_size, static_cast<std::int64_t>(std::filesystem::file_size(path))) << c.name;
    }
}

TEST(DatasetDiscovery, FileNamesThatClaimNoRangeGiveThe1970Instant) {
    TempFolder folder;
    for (const char* name : {"notes.vaza", "EURUSD_ticks.vaza", "EURUSD_2024-01-05_2024-01-02_ticks.vaza",
                             "EURUSD_2024-01-05_soon_ticks.vaza"}) {
        testing::write_bytes(folder / name, std::as_bytes(std::span("junk")));
        const auto record = DatasetDiscovery::inspect_vaza(folder / name);
        EXPECT_EQ(record.coverage, CoverageRange{}) << name;
        EXPECT_EQ(record.integrity_status, "corrupt") << name;
    }
    EXPECT_EQ(DatasetDiscovery::inspect_vaza(folder / "notes.vaza").symbol, "NOTES.VAZA");
    EXPECT_THROW((void)DatasetDiscovery::inspect_vaza(folder / "missing.vaza"), core::FileNotFoundError);
}

TEST(DatasetDiscovery, ListsContainersAtAnyDepthInCaseBlindPathOrder) {
    TempFolder folder;
    const auto& root = folder.path();
    std::filesystem::create_directories(root / "b" / "deep");
    std::filesystem::create_directories(root / "A");
    write_fixture(root / "b" / "deep" / "GBPUSD_2024-01-01_2024-01-01_ticks.vaza");
    write_fixture(root / "A" / "eurusd_2024-01-01_2024-01-01_ticks.VAZA");
    write_fixture(root / "a.vaza");
    write_fixture(root / "skip.vaza.part");
    testing::write_bytes(root / "b" / "readme.txt", std::as_bytes(std::span("x")));

    std::vector<std::string> listed;
    for (const auto& path : DatasetDiscovery(root).container_paths()) {
        listed.push_back(path.lexically_relative(root).generic_string());
    }
    // "A" sorts before "a.vaza": the names are equal up to the shorter one's end.
    EXPECT_EQ(listed, (std::vector<std::string>{"A/eurusd_2024-01-01_2024-01-01_ticks.VAZA", "a.vaza",
                                                "b/deep/GBPUSD_2024-01-01_2024-01-01_ticks.vaza"}));
    const auto catalogue = DatasetDiscovery(root).discover();
    ASSERT_EQ(catalogue.records().size(), 3u);
    EXPECT_EQ(catalogue.records()[0].integrity_status, "healthy");

    EXPECT_TRUE(DatasetDiscovery(root / "nowhere").discover().records().empty());
}

TEST(DatasetDiscovery, AContainerThatVanishesDuringDiscoveryIsSkipped) {
    TempFolder folder;
    const auto first = write_fixture(folder / "AUDUSD_2024-01-02_2024-01-02_ticks.vaza");
    const auto merge_tmp = write_fixture(folder / "EURUSD_2024-01-02_2024-01-02_ticks.merge_tmp.vaza");
    const auto last = write_fixture(folder / "GBPUSD_2024-01-02_2024-01-02_ticks.vaza");
    ASSERT_LT(first, merge_tmp);

    std::vector<std::filesystem::path> seen;
    DatasetDiscovery(folder.path()).iter_records([&](DatasetRecord record) {
        if (seen.empty()) {
            std::filesystem::rename(merge_tmp, folder / "renamed.tmp");  // a merge publishing its result
        }
        seen.push_back(record.path);
    });
    EXPECT_EQ(seen, (std::vector{first, last}));
}

// ---------------------------------------------------------------- files

TEST(DatasetCatalogueStore, TheEmptyLibraryCatalogueFile) {
    TempFolder folder;
    const auto path = dataset_catalogue_path(folder / "Config");
    const auto catalogue = DatasetDiscovery(folder / "Data" / "Tick").discover();
    EXPECT_EQ(core::dump_json(catalogue.to_dict(core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 5 / 6}} +
                                          3h + 4min + 5s + 678us),
                        core::JsonStyle::indented(2)),
              "{\n  \"version\": 1,\n  \"generated_at\": \"2024-05-06T03:04:05+00:00\",\n  \"records\": []\n}");

    DatasetCatalogueStore(path).write(catalogue);
    const auto bytes = testing::read_bytes(path);
    const std::string written(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto parsed = core::parse_json(written);
    EXPECT_EQ(parsed["version"], 1);
    EXPECT_EQ(parsed["records"], core::Json::array());
    EXPECT_EQ(parsed["generated_at"].get<std::string>().size(), std::string("2024-05-06T03:04:05+00:00").size());
    EXPECT_NE(written.back(), '\n');
}

TEST(DownloadResumeStore, SavesThePlanAndClearsIt) {
    TempFolder folder;
    const auto path = download_resume_path(folder / "Config", " eurusd ", "Dukascopy");
    EXPECT_EQ(path, folder / "Config" / "download_resume" / "EURUSD_Dukascopy_resume.json");
    DownloadResumeStore store(path);
    store.clear();  // nothing there yet: no error

    DownloadPlan plan;
    plan.symbol = "EURUSD";
    plan.provider = "Dükascopy";
    plan.requested = range("2024-01-01", "2024-01-02");
    plan.missing = {plan.requested};
    store.save_plan(plan);
    const auto bytes = testing::read_bytes(path);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
              "{\n  \"symbol\": \"EURUSD\",\n  \"provider\": \"D\\u00fckascopy\",\n  \"requested\": {\n"
              "    \"start\": \"2024-01-01T00:00:00\",\n    \"end\": \"2024-01-02T00:00:00\"\n  },\n"
              "  \"existing\": [],\n  \"missing\": [\n    {\n      \"start\": \"2024-01-01T00:00:00\",\n"
              "      \"end\": \"2024-01-02T00:00:00\"\n    }\n  ],\n  \"complete\": false\n}");
    store.clear();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DatasetCatalogueStore, FilesLiveInTheConfigFolderOfTheirLibrary) {
    TempFolder folder;
    const UserDataManager workspace(ApplicationLayout::from_project_root(folder.path()), std::nullopt,
                                    [](const std::string&) { return std::optional<std::string>(); });
    EXPECT_EQ(catalogue_config_directory(workspace), workspace.get_config_directory());
    EXPECT_EQ(catalogue_config_directory(workspace, workspace.get_data_directory() / "Tick" / ".."),
              workspace.get_config_directory());
    EXPECT_EQ(catalogue_config_directory(workspace, folder / "elsewhere"), folder / "elsewhere" / "Config");
    EXPECT_EQ(dataset_catalogue_path(workspace.get_config_directory()),
              workspace.get_config_directory() / "dataset_catalogue.json");
}

}  // namespace
}  // namespace tav::storage
