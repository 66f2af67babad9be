// tests/instruments/FxcpStoreTest.cpp
//
// The pack repository: segment identity and index, validation of what the
// index promises, coverage chaining and gaps, path confinement, state files.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Sha256.hpp"
#include "instruments/FxcpCodec.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/FxcpTestSupport.hpp"

namespace tav::instruments::testing {
namespace {

namespace fs = std::filesystem;

const Observations MORNING{{"2024-03-01T00:00:00", 150.0}, {"2024-03-01T11:00:00", 151.0}};
const Observations EVENING{{"2024-03-01T12:00:00", 152.0}, {"2024-03-01T23:00:00", 153.0}};

std::string file_sha256(const fs::path& path) {
    const auto bytes = read_bytes(path);
    core::Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finish_hex();
}

std::string fxcp_store_test_read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using FxcpStoreTest = FxcpStoreFixture;

TEST_F(FxcpStoreTest, WriteSegmentNamesPlacesAndIndexesThePack) {
    const auto segment = store_.write_segment("usd/jpy", "Dukascopy", utc("2024-03-01T00:00:00.0000009"),
                                              utc("2024-03-01T12:00:00"),
                                              std::vector<std::int64_t>{ns("2024-03-01T00:00:00")},
                                              std::vector<double>{150.0}, "vaza_tick_mid", "feed");
    const std::string identity = "USDJPY|Dukascopy|2024-03-01T00:00:00+00:00|2024-03-01T12:00:00+00:00|feed";
    EXPECT_EQ(segment.segment_id, "fxcp-" + core::sha256_hex(identity).substr(0, 24));
    const fs::path expected = store_.root() / "segments" / "dukascopy" / "USDJPY" / (segment.segment_id + ".fxcp");
    EXPECT_EQ(segment.path, expected.string());
    EXPECT_EQ(segment.fingerprint, file_sha256(expected));
    EXPECT_EQ(segment.pair, "USDJPY");
    EXPECT_EQ(segment.provider_id, "Dukascopy");
    EXPECT_EQ(segment.coverage_start, "2024-03-01T00:00:00+00:00");
    EXPECT_EQ(segment.observation_count, 1);
    EXPECT_EQ(segment.source_fingerprint, "feed");
    EXPECT_EQ(store_.root(), internal_ / "FXCP");

    const std::string index = fxcp_store_test_read_text(store_.index_path());
    EXPECT_EQ(index.rfind("{\n  \"segments\": [\n    {\n      \"coverage_end\": ", 0), 0U) << index;
    EXPECT_NE(index.find("\n  \"version\": 1\n}"), std::string::npos);
    EXPECT_EQ(FxcpSegment::from_json(core::parse_json(index).at("segments").at(0)), segment);

    // The same pair, provider, coverage and source: one entry, one file.
    (void)store_.write_segment("USDJPY", "Dukascopy", utc("2024-03-01T00:00:00"), utc("2024-03-01T12:00:00"),
                               std::vector<std::int64_t>{ns("2024-03-01T00:00:00")}, std::vector<double>{149.0},
                               "vaza_tick_mid", "feed");
    EXPECT_EQ(store_.segments().size(), 1U);
    EXPECT_EQ(std::distance(fs::directory_iterator(expected.parent_path()), fs::directory_iterator{}), 1);
    EXPECT_EQ(store_.validate(store_.segments().front()).rates(), std::vector<double>{149.0});
}

TEST_F(FxcpStoreTest, SegmentsFilterByPairAndProviderAndSortByCoverage) {
    const auto evening = write("USDJPY", "2024-03-01T12:00:00", "2024-03-02T00:00:00", EVENING);
    const auto morning = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T12:00:00", MORNING);
    const auto other = write("EURUSD", "2024-03-01T00:00:00", "2024-03-01T12:00:00", {{"2024-03-01T00:00:00", 1.1}},
                             "src", "Other");
    EXPECT_EQ(store_.segments(), (std::vector<FxcpSegment>{other, morning, evening}));
    EXPECT_EQ(store_.segments("usd_jpy"), (std::vector<FxcpSegment>{morning, evening}));
    EXPECT_EQ(store_.segments("", "OTHER"), std::vector<FxcpSegment>{other});
    EXPECT_TRUE(store_.segments("USDJPY", "other").empty());
}

TEST_F(FxcpStoreTest, CoveringChainsTouchingSegmentsAndReportsGaps) {
    const auto morning = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T12:00:00", MORNING);
    const auto evening = write("USDJPY", "2024-03-01T12:00:00", "2024-03-02T00:00:00", EVENING);
    // Lies inside the morning pack: passed over.
    (void)write("USDJPY", "2024-03-01T01:00:00", "2024-03-01T02:00:00", {{"2024-03-01T00:30:00", 150.5}});
    const auto day_start = utc("2024-03-01T00:00:00");
    const auto day_end = utc("2024-03-02T00:00:00");
    EXPECT_EQ(store_.covering("USDJPY", "DUKASCOPY", day_start, day_end),
              (std::vector<FxcpSegment>{morning, evening}));
    EXPECT_EQ(store_.covering("USDJPY", "dukascopy", utc("2024-03-01T13:00:00"), utc("2024-03-01T14:00:00")),
              std::vector<FxcpSegment>{evening});
    EXPECT_TRUE(store_.missing_intervals("USDJPY", "dukascopy", day_start, day_end).empty());
    EXPECT_TRUE(store_.covering("USDJPY", "dukascopy", day_start, utc("2024-03-02T00:00:00.000001")).empty());
    EXPECT_EQ(store_.missing_intervals("USDJPY", "dukascopy", utc("2024-02-29T23:00:00"),
                                       utc("2024-03-02T00:00:00.000001")),
              (std::vector<FxcpInterval>{{utc_us("2024-02-29T23:00:00"), utc_us("2024-03-01T00:00:00")},
                                         {utc_us("2024-03-02T00:00:00"), utc_us("2024-03-02T00:00:00.000001")}}));
}

TEST_F(FxcpStoreTest, AOneMicrosecondGapBreaksTheChain) {
    (void)write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T12:00:00", MORNING);
    (void)write("USDJPY", "2024-03-01T12:00:00.000001", "2024-03-02T00:00:00",
                {{"2024-03-01T12:00:00.000001", 152.0}});
    const auto start = utc("2024-03-01T00:00:00");
    const auto end = utc("2024-03-02T00:00:00");
    EXPECT_TRUE(store_.covering("USDJPY", "dukascopy", start, end).empty());
    EXPECT_EQ(store_.missing_intervals("USDJPY", "dukascopy", start, end),
              (std::vector<FxcpInterval>{{utc_us("2024-03-01T12:00:00"), utc_us("2024-03-01T12:00:00.000001")}}));
    // A sub-microsecond request bound floors onto the morning pack's end.
    EXPECT_TRUE(store_
                    .missing_intervals("USDJPY", "dukascopy", start,
                                       utc("2024-03-01T12:00:00") + std::chrono::nanoseconds(999))
                    .empty());
}

TEST_F(FxcpStoreTest, EmptyIntervalIsMissingUnlessAPackHoldsTheInstant) {
    const auto at = utc("2024-03-01T06:00:00");
    EXPECT_EQ(store_.missing_intervals("USDJPY", "dukascopy", at, at),
              (std::vector<FxcpInterval>{{core::to_utc_time(at), core::to_utc_time(at)}}));
    (void)write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T12:00:00", MORNING);
    EXPECT_TRUE(store_.missing_intervals("USDJPY", "dukascopy", at, at).empty());
    EXPECT_EQ(store_.covering("USDJPY", "dukascopy", at, at).size(), 1U);
}

TEST_F(FxcpStoreTest, ValidateRefusesWhatTheIndexNoLongerDescribes) {
    const auto morning = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T12:00:00", MORNING);
    const auto other = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T12:00:00",
                             {{"2024-03-01T00:00:00", 140.0}}, "other-source");
    EXPECT_EQ(store_.validate(morning).rates(), (std::vector<double>{150.0, 151.0}));

    FxcpSegment outside = morning;
    const fs::path copy = folder_ / "copy.fxcp";
    fs::copy_file(morning.path, copy);
    outside.path = copy.string();
    FxcpSegment climbing = morning;
    climbing.path = (store_.root() / "segments" / ".." / ".." / "copy.fxcp").string();
    FxcpSegment disagreeing = morning;
    disagreeing.observation_end = "2024-03-01T11:30:00+00:00";
    FxcpSegment uncounted = morning;
    uncounted.observation_count.reset();
    FxcpSegment missing = other;
    missing.path = (fs::path(other.path).parent_path() / "absent.fxcp").string();

    const std::string escaped = "FXCP segment escaped the isolated repository.";
    const std::string changed = "FXCP segment is missing or has changed.";
    const std::string disagree = "FXCP index and artifact metadata disagree.";
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.validate(outside); }), escaped);
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.validate(climbing); }), escaped);
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.validate(FxcpSegment{}); }), escaped);
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.validate(missing); }), changed);
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.validate(disagreeing); }), disagree);
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.validate(uncounted); }), disagree);

    // A pack replaced by another valid pack is skipped by queries, and the
    // gap it leaves shows as missing coverage.
    fs::copy_file(other.path, morning.path, fs::copy_options::overwrite_existing);
    (void)FxcpCodec::read(morning.path);
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.validate(morning); }), changed);
    EXPECT_EQ(store_.covering("USDJPY", "dukascopy", utc("2024-03-01T00:00:00"), utc("2024-03-01T12:00:00")),
              std::vector<FxcpSegment>{other});
    fs::remove(other.path);
    EXPECT_EQ(store_.missing_intervals("USDJPY", "dukascopy", utc("2024-03-01T00:00:00"),
                                       utc("2024-03-01T12:00:00")),
              (std::vector<FxcpInterval>{{utc_us("2024-03-01T00:00:00"), utc_us("2024-03-01T12:00:00")}}));
}

TEST_F(FxcpStoreTest, PacksCannotBeWrittenOutsideTheRepository) {
    const std::vector<std::int64_t> times{ns("2024-03-01T00:00:00")};
    const std::vector<double> rates{1.0};
    const auto attempt = [&](const std::string& provider) {
        return message_of<FxcpFormatError>([&] {
            (void)store_.write_segment("USDJPY", provider, utc("2024-03-01T00:00:00"), utc("2024-03-01T01:00:00"),
                                       times, rates);
        });
    };
    EXPECT_EQ(attempt("../../../escape"), "FXCP segment escaped the isolated repository.");
    // A link inside the repository that points out of it is followed and refused.
    fs::create_directories(store_.root() / "segments");
    fs::create_directories(folder_ / "elsewhere");
    fs::create_directory_symlink(folder_ / "elsewhere", store_.root() / "segments" / "linked");
    EXPECT_EQ(attempt("Linked"), "FXCP segment escaped the isolated repository.");
    EXPECT_TRUE(fs::is_empty(folder_ / "elsewhere"));
    EXPECT_FALSE(fs::exists(store_.index_path()));
}

TEST_F(FxcpStoreTest, UnreadableOrNewerStateFilesFailTheOperationsThatReadThem) {
    write_text(store_.index_path(), "{\"segments\": [], \"version\": 2}");
    const std::string unsupported = "FXCP index version is unsupported.";
    const auto start = utc("2024-03-01T00:00:00");
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.segments(); }), unsupported);
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.covering("USDJPY", "d", start, start); }), unsupported);
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.missing_intervals("USDJPY", "d", start, start); }),
              unsupported);
    write_text(store_.index_path(), "{\"segments\": {}, \"version\": 1}");
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.segments(); }), unsupported);
    write_text(store_.index_path(), "{\"segments\": [");
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.segments(); }), "Unreadable FXCP state: index.json.");
    write_text(store_.readiness_path(), "nope");
    EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)store_.readiness("x"); }),
              "Unreadable FXCP state: readiness.json.");
    EXPECT_EQ(message_of<FxcpFormatError>([&] { store_.record_readiness("x", core::Json::object()); }),
              "Unreadable FXCP state: readiness.json.");
    EXPECT_EQ(fxcp_store_test_read_text(store_.readiness_path()), "nope") << "never reset";
}

TEST_F(FxcpStoreTest, ReadinessAndDiagnosticsKeepWhatTheyAreGiven) {
    EXPECT_EQ(store_.readiness("/data/EURJPY.vaza"), core::Json::object());
    core::Json record = core::Json::object();
    record["required_pairs"] = core::Json::array({"USDJPY"});  // sorted, as the file keeps them
    record["status"] = "ready";
    store_.record_readiness("/data/EURJPY.vaza", record);
    store_.record_readiness("EURGBP", core::Json::object());
    EXPECT_EQ(store_.readiness("/data/EURJPY.vaza"), record);
    EXPECT_EQ(core::parse_json(fxcp_store_test_read_text(store_.readiness_path())).at("version"), 1);

    for (int i = 0; i < 101; ++i) {
        core::Json event = core::Json::object();
        event["n"] = i;
        store_.record_diagnostic(event);
    }
    const core::Json events = store_.diagnostics();
    ASSERT_EQ(events.size(), 100U);
    EXPECT_EQ(events.front().at("n"), 1);
    EXPECT_EQ(events.back().at("n"), 100);
    // Nothing but the three state files is left in the root: no temporary files.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(store_.root())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"diagnostics.json", "readiness.json"}));
}

TEST_F(FxcpStoreTest, ThreadsWritingThroughOneStoreLoseNoIndexEntry) {
    constexpr int PER_THREAD = 6;
    const auto writer = [&](int thread) {
        for (int i = 0; i < PER_THREAD; ++i) {
            (void)write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T12:00:00", MORNING,
                        "t" + std::to_string(thread) + "-" + std::to_string(i));
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    EXPECT_EQ(store_.segments().size(), 2U * PER_THREAD);
}

}  // namespace
}  // namespace tav::instruments::testing
