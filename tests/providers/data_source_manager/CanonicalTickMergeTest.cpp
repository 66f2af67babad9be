// The canonical tick merge on real containers in a temporary tick folder:
// streaming and full merges, the merged metadata, backend segments, corrupt
// inputs, cancellation and a finished merge temporary left by a crash.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Errors.hpp"
#include "providers/data_source_manager/CanonicalTickMerge.hpp"
#include "providers/support/FakeRezirDownloader.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono;
using testing::write_hour_ticks;

core::UtcTimeNs canonical_tick_merge_at(int month, int day, int hour) {
    return core::UtcTimeNs{sys_days{year{2024} / month / day}.time_since_epoch() + hours{hour}};
}
std::vector<core::UtcTimeNs> hours_from(core::UtcTimeNs first, int count) {
    std::vector<core::UtcTimeNs> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(first + hours{i});
    }
    return out;
}
core::UtcTimeNs parse(const char* text) { return storage::catalogue_timestamp(storage::TimeValue(text)); }

class CanonicalTickMerge : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("tav_canonical_merge_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::vector<storage::DatasetRecord> records() const {
        return storage::DatasetDiscovery(folder).discover().records_for("EURUSD", "Dukascopy");
    }
    CanonicalMergeResult merge(std::vector<storage::DatasetRecord> preferred = {},
                               const core::CancellationToken* token = nullptr) {
        CanonicalMergeRequest request;
        request.tick_folder = folder;
        request.symbol = "EURUSD";
        request.provider = "Dukascopy";
        request.preferred_records = std::move(preferred);
        request.progress = [this](const ProgressPayload& p) { stages.push_back(p["stage"].get<std::string>()); };
        request.cancellation = token;
        request.coordinator = &coordinator;
        return canonicalize_tick_history(request);
    }
    static core::Json metadata_of(const std::filesystem::path& path) {
        storage::OVTBinaryReader reader(path);
        reader.open();
        return reader.metadata();
    }
    static std::vector<std::int64_t> times_of(const std::filesystem::path& path) {
        storage::OVTBinaryReader reader(path);
        reader.open();
        std::vector<std::int64_t> out;
        reader.iter_tick_arrays([&](std::span<const storage::VAZATickRecord> chunk) {
            for (const auto& t : chunk) {
                out.push_back(t.timestamp_ns);
            }
        });
        return out;
    }

    std::filesystem::path folder;
    storage::DatasetSourceCoordinator coordinator;
    std::vector<std::string> stages;
};

TEST_F(CanonicalTickMerge, ANewStretchAfterTheHistoryStreamsUnderTheOldName) {
    const auto history = write_hour_ticks(folder / "EURUSD_jan_aug_ticks.vaza", "EURUSD",
                                          hours_from(canonical_tick_merge_at(1, 2, 0), 48), "LEGACY");
    const auto preferred = records();
    const auto september = write_hour_ticks(folder / "EURUSD_sep_ticks.vaza", "EURUSD",
                                            hours_from(canonical_tick_merge_at(1, 4, 0), 5), "REZIR");
    const auto result = merge(preferred);
    ASSERT_TRUE(result.path);
    EXPECT_EQ(*result.path, history);
    EXPECT_FALSE(std::filesystem::exists(september));
    const auto m = metadata_of(history);
    EXPECT_EQ(m["backend"], "MIXED");
    EXPECT_EQ(m["total_tick_count"], 2 * 53);
    ASSERT_EQ(m["coverage_segments"].size(), 1U) << m["coverage_segments"].dump();
    EXPECT_EQ(m["coverage_segments"][0]["end"], "2024-01-04T04:59:59.999999999");
    EXPECT_EQ(m["backend_coverage_segments"].size(), 2U);
    EXPECT_EQ(m["backend_coverage_segments"][1]["backend"], "REZIR");
    EXPECT_EQ(m["timeframe"], "Tick");
    EXPECT_EQ(m["provider_timeframe"], "M1");
    ASSERT_TRUE(result.finalization_metrics);
    EXPECT_EQ((*result.finalization_metrics)["mode"], "streaming_non_overlapping_extension");
    EXPECT_EQ((*result.finalization_metrics)["record_count"], 2);
    EXPECT_EQ(stages.front(), "finalizing");
    EXPECT_EQ(stages.back(), "completed");
    const auto times = times_of(history);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_FALSE(std::filesystem::exists(storage::vaza_temp_path(history, storage::VAZATempName::MERGE_TMP)));

    // Once canonical, a repeated merge writes nothing.
    const auto written = std::filesystem::last_write_time(history);
    EXPECT_EQ(merge(records()).path, history);
    EXPECT_EQ(std::filesystem::last_write_time(history), written);
}

TEST_F(CanonicalTickMerge, AGapFillerIsStreamedInCoverageOrderAndTouchingFilesJoin) {
    write_hour_ticks(folder / "EURUSD_a_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 8), 2), "LEGACY");
    write_hour_ticks(folder / "EURUSD_c_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 14), 2), "LEGACY");
    // Starts right after a's last instant (09:59:59.999999999).
    write_hour_ticks(folder / "EURUSD_b_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 10), 1), "LEGACY");
    const auto result = merge();
    ASSERT_TRUE(result.path);
    EXPECT_EQ(result.path->filename(), "EURUSD_a_ticks.vaza");
    EXPECT_EQ(records().size(), 1U);
    const auto times = times_of(*result.path);
    EXPECT_EQ(times.size(), 10U);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    const auto m = metadata_of(*result.path);
    ASSERT_EQ(m["coverage_segments"].size(), 2U);
    EXPECT_EQ(m["coverage_segments"][0]["end"], "2024-01-02T10:59:59.999999999");
    EXPECT_EQ(m["backend"], "LEGACY");
    EXPECT_EQ(m["backend_coverage_segments"].size(), 2U);
}

TEST_F(CanonicalTickMerge, OverlappingFilesMergeFullyWithRepeatedTicksWrittenOnce) {
    write_hour_ticks(folder / "EURUSD_a_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 8), 3), std::nullopt);
    write_hour_ticks(folder / "EURUSD_b_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 9), 3), std::nullopt);
    // Same time as a tick of both, another price: kept beside it.
    const std::vector<storage::VAZATickRecord> other{{core::epoch_ns(canonical_tick_merge_at(1, 2, 9)), 1.2, 1.3, 1.0}};
    storage::publish_vaza(folder / "EURUSD_c_ticks.vaza",
                          {{"symbol", "EURUSD"},
                           {"provider", "Dukascopy"},
                           {"timeframe", "Tick"},
                           {"data_type", "tick"},
                           {"total_tick_count", 1},
                           {"start_timestamp", "2024-01-02T09:00:00"},
                           {"end_timestamp", "2024-01-02T09:59:59.999999999"},
                           {"coverage_segments", core::Json::array({{{"start", "2024-01-02T09:00:00"},
                                                                     {"end", "2024-01-02T09:59:59.999999999"}}})}},
                          [&](storage::OVTBinaryWriter& w) { w.write_records(other); });
    const auto result = merge();
    ASSERT_TRUE(result.path);
    EXPECT_FALSE(result.finalization_metrics);
    const auto times = times_of(*result.path);
    // 4 distinct hours x 2 ticks, plus the other price at 09:00.
    EXPECT_EQ(times.size(), 9U);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    const auto m = metadata_of(*result.path);
    EXPECT_EQ(m["total_tick_count"], 9);
    EXPECT_EQ(m["backend"], "UNKNOWN");
    EXPECT_EQ(m["coverage_segments"].size(), 1U);
    EXPECT_EQ(records().size(), 1U);
}

TEST_F(CanonicalTickMerge, ACorruptContainerIsNeitherMergedNorDeleted) {
    write_hour_ticks(folder / "EURUSD_a_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 8), 1), "LEGACY");
    write_hour_ticks(folder / "EURUSD_b_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 12), 1), "LEGACY");
    const auto corrupt = folder / "EURUSD_2024-01-03_2024-01-03_ticks.vaza";
    std::ofstream(corrupt) << "broken";
    const auto result = merge();
    ASSERT_TRUE(result.path);
    EXPECT_TRUE(std::filesystem::exists(corrupt));
    EXPECT_EQ(times_of(*result.path).size(), 4U);
}

TEST_F(CanonicalTickMerge, CancellationBeforePublicationLeavesEveryFileAsItWas) {
    const auto a = write_hour_ticks(folder / "EURUSD_a_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 8), 1), "LEGACY");
    const auto b = write_hour_ticks(folder / "EURUSD_b_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 12), 1), "REZIR");
    core::CancellationFlag cancelled;
    cancelled.cancel();
    try {
        (void)merge({}, &cancelled);
        ADD_FAILURE() << "no failure";
    } catch (const core::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "Canonical merge cancelled before publication.");
    }
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_EQ(metadata_of(a)["backend"], "LEGACY");
    EXPECT_FALSE(std::filesystem::exists(storage::vaza_temp_path(a, storage::VAZATempName::MERGE_TMP)));
}

TEST_F(CanonicalTickMerge, AFinishedTemporaryOfTheCanonicalFileIsFoldedInNotOverwritten) {
    const auto a = write_hour_ticks(folder / "EURUSD_a_ticks.vaza", "EURUSD", hours_from(canonical_tick_merge_at(1, 2, 8), 1), "LEGACY");
    // What a crash between writing the temporary and replacing the file leaves.
    write_hour_ticks(storage::vaza_temp_path(a, storage::VAZATempName::MERGE_TMP), "EURUSD",
                     hours_from(canonical_tick_merge_at(1, 2, 12), 1), "LEGACY");
    const auto preferred = records();
    const auto result = merge(preferred);
    ASSERT_TRUE(result.path);
    EXPECT_EQ(*result.path, a);
    EXPECT_EQ(times_of(a).size(), 4U);
    EXPECT_EQ(records().size(), 1U);
}

TEST(BackendSegments, EntriesFallbacksAndJoins) {
    const std::vector<storage::CoverageRange> fallback{{parse("2024-01-02T00:00:00"), parse("2024-01-02T00:59:59")}};
    struct Case {
        const char* name;
        core::Json metadata;
        std::vector<std::string> backends;
    };
    const std::vector<Case> cases{
        {"listed entries, bad ones skipped",
         {{"backend_coverage_segments",
           core::Json::array({{{"backend", "rezir"}, {"start", "2024-01-02T00:00:00"}, {"end", "2024-01-02T01:00:00"}},
                              {{"backend", "LEGACY"}, {"start", "2024-01-02T02:00:00"}, {"end", "2024-01-02T01:00:00"}},
                              {{"backend", ""}, {"start", "2024-01-02T03:00:00"}, {"end", "2024-01-02T04:00:00"}},
                              {{"backend", "LEGACY"}, {"start", "not a time"}, {"end", "2024-01-02T04:00:00"}},
                              "not a map"})}},
         {"REZIR", "UNKNOWN"}},
        {"no usable entry: the metadata's backend", {{"backend", "legacy"}, {"backend_coverage_segments", "x"}},
         {"LEGACY"}},
        {"nothing at all", core::Json::object(), {"UNKNOWN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> backends;
        for (const auto& s : backend_segments_from_metadata(c.metadata, fallback)) {
            backends.push_back(s.backend);
        }
        EXPECT_EQ(backends, c.backends);
    }

    // REZIR sorts between the two LEGACY segments; they still join.
    const auto merged = merge_backend_coverage_segments({
        {"legacy", parse("2024-01-02T10:00:00"), parse("2024-01-02T11:59:59.999999999")},
        {"LEGACY", parse("2024-01-02T00:00:00"), parse("2024-01-02T09:59:59.999999999")},
        {"REZIR", parse("2024-01-02T10:00:00"), parse("2024-01-02T10:59:59.999999999")},
        {"REZIR", parse("2024-01-02T13:00:00"), parse("2024-01-02T13:59:59.999999999")},
    });
    ASSERT_EQ(merged.size(), 3U);
    EXPECT_EQ(merged[0].to_dict(), (core::Json{{"backend", "LEGACY"},
                                               {"start", "2024-01-02T00:00:00"},
                                               {"end", "2024-01-02T11:59:59.999999999"}}));
    EXPECT_EQ(merged[1].backend, "REZIR");
    EXPECT_EQ(merged[2].start, parse("2024-01-02T13:00:00"));
    EXPECT_EQ(merged_backend_name(merged), "MIXED");
    EXPECT_EQ(merged_backend_name({}), "UNKNOWN");
}

}  // namespace
}  // namespace tav::providers::dukascopy
