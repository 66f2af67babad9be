// tests/storage/VazaChecksTest.cpp
//
// Publication validation, replay-capability inspection and publication.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/VazaTestSupport.hpp"

namespace tav::storage::testing {
namespace {

using core::Json;

class VazaChecksTest : public ::testing::Test {
protected:
    //! Ten ticks (ms 0..9) in chunks of 4, 4 and 2.
    std::filesystem::path write(const std::function<void(Json&)>& edit = {},
                                std::vector<VAZATickRecord> records = make_records(10)) {
        Json metadata = valid_metadata(records);
        if (edit) {
            edit(metadata);
        }
        write_container(path_, metadata, {records}, 4);
        return path_;
    }
    std::uint64_t index_entry(std::size_t k) {
        OVTBinaryReader reader(path_);
        reader.open();
        return reader.header().index_offset + k * vaza::INDEX_RECORD_SIZE;
    }

    std::uint64_t chunk_offset(std::size_t k) {
        OVTBinaryReader reader(path_);
        reader.open();
        return reader.index().at(k).file_offset;
    }

    TempFolder folder_;
    std::filesystem::path path_ = folder_ / "EURUSD_ticks.vaza";
};

TEST_F(VazaChecksTest, ValidContainerPassesWithItsSummary) {
    write([](Json& m) {
        m["symbol"] = " eurusd ";
        m["coverage_segments"] = Json::array({Json{{"start", "2024-01-02T01:00:00+01:00"}, {"end", "2024-01-02T12:00:00"}},
                                              Json{{"start", "2024-01-02T12:00:00.000000001"}, {"end", "2024-01-03"}}});
    });
    const auto summary = validate_vaza_publication(path_, " EURUSD", "dukascopy ");
    EXPECT_EQ(summary, (VAZAPublicationSummary{10, 10, 10, 3, "EURUSD", "Dukascopy", "2024-01-02T00:00:00+00:00",
                                               "2024-01-03T00:00:00+00:00"}));
    EXPECT_NO_THROW(validate_vaza_publication(path_, "", ""));  // empty expectations skip the comparison
}

TEST_F(VazaChecksTest, MetadataViolationsStopValidationWithTheirMessage) {
    const auto segments = [](std::vector<Json> items) {
        return [items](Json& m) { m["coverage_segments"] = Json(items); };
    };
    const auto seg = [](const char* start, const char* end) { return Json{{"start", start}, {"end", end}}; };
    struct Case {
        std::function<void(Json&)> edit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](Json& m) { m.erase("total_tick_count"); }, "VAZA persisted tick count metadata is missing."},
        {[](Json& m) { m["total_tick_count"] = 12; }, "VAZA metadata tick count does not match header."},
        {[](Json& m) { m["total_tick_count"] = "ten"; }, "VAZA metadata tick count does not match header."},
        {[](Json& m) { m["symbol"] = " "; }, "VAZA symbol metadata is missing."},
        {[](Json& m) { m.erase("provider"); }, "VAZA provider metadata is missing."},
        {[](Json& m) { m["start_timestamp"] = nullptr; }, "VAZA start_timestamp metadata is missing."},
        {[](Json& m) { m["end_timestamp"] = "tomorrow"; }, "VAZA end_timestamp metadata is invalid."},
        {[](Json& m) { m["end_timestamp"] = "2024-01-01T23:59:59"; }, "VAZA metadata time coverage is invalid."},
        {segments({}), "VAZA coverage segments are invalid."},
        {[](Json& m) { m["coverage_segments"] = "all"; }, "VAZA coverage segments are invalid."},
        {segments({Json(1)}), "VAZA coverage segment is invalid."},
        {segments({Json{{"start", "2024-01-02"}}}), "VAZA coverage segment timestamp is invalid."},
        {segments({seg("2024-01-02T05:00:00", "2024-01-02T04:00:00")}), "VAZA coverage segment range is invalid."},
        {segments({seg("2024-01-02T00:00:00", "2024-01-03T00:00:00.000000001")}),
         "VAZA coverage segment exceeds metadata time coverage."},
        {segments({seg("2024-01-02T00:00:00", "2024-01-02T05:00:00"), seg("2024-01-02T05:00:00", "2024-01-03")}),
         "VAZA coverage segments overlap or are unsorted."},
        {segments({seg("2024-01-02T06:00:00", "2024-01-02T07:00:00"), seg("2024-01-02T01:00:00", "2024-01-02T02:00")}),
         "VAZA coverage segments overlap or are unsorted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        write(c.edit);
        EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { validate_vaza_publication(path_); }), c.message);
    }
    write();
    EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { validate_vaza_publication(path_, "GBPUSD"); }),
              "VAZA symbol metadata does not match publication request.");
    EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { validate_vaza_publication(path_, "EURUSD", "Rezir"); }),
              "VAZA provider metadata does not match publication request.");
}

TEST_F(VazaChecksTest, IndexAndChunkDisagreementsFailValidation) {
    struct Case {
        std::function<void()> damage;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[&] { patch<std::uint32_t>(path_, index_entry(1), 5); }, "VAZA index chunk numbers are not contiguous."},
        {[&] { patch<std::uint32_t>(path_, index_entry(1) + 12, 0); }, "VAZA index contains an empty chunk."},
        {[&] { patch<std::int64_t>(path_, index_entry(1) + 16, ns_at_ms(2)); }, "VAZA index timestamps are not monotonic."},
        {[&] { patch<std::uint32_t>(path_, index_entry(1) + 12, 3); }, "VAZA chunk count does not match index."},
        {[&] { patch<std::uint64_t>(path_, vaza::HEADER_INDEX_COUNT, 0); }, "VAZA index is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        write();
        c.damage();
        EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { validate_vaza_publication(path_); }), c.message);
    }
    write([](Json& m) { m["total_tick_count"] = 11; });
    patch<std::uint64_t>(path_, vaza::HEADER_TICK_COUNT, 11);
    EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { validate_vaza_publication(path_); }),
              "VAZA readable tick count does not match header.");
}

TEST_F(VazaChecksTest, InspectionOfAHealthyContainerPasses) {
    write();
    const auto capability = inspect_vaza_replay_capability(path_, "eurusd ", "DUKASCOPY");
    EXPECT_TRUE(capability.readable);
    EXPECT_TRUE(capability.replayable);
    EXPECT_EQ(capability.grade(), "Passed");
    EXPECT_EQ(capability.version, 1);
    EXPECT_EQ(capability.symbol, "EURUSD");
    EXPECT_EQ(capability.provider, "Dukascopy");
    EXPECT_EQ(capability.resolution, "Tick");
    EXPECT_EQ(capability.schema, "universal.tick.v1");
    EXPECT_EQ(capability.start_timestamp, "2024-01-02T00:00:00+00:00");
    EXPECT_EQ(capability.end_timestamp, "2024-01-03T00:00:00+00:00");
    EXPECT_EQ(capability.tick_count, 10);
    EXPECT_EQ(capability.chunk_count, 3);
}

TEST_F(VazaChecksTest, InspectionFindingsAndGrades) {
    auto nan_volume_at_end = make_records(10);
    nan_volume_at_end.back().volume = std::nan("");
    auto inverted_first = make_records(10);
    inverted_first[1].ask = inverted_first[1].bid - 0.5;
    auto backwards_first = make_records(10);
    std::swap(backwards_first[0].timestamp_ns, backwards_first[1].timestamp_ns);
    const std::string data_type_notice = "VAZA data-type metadata is absent; compatible Tick records were detected.";

    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        std::vector<VAZATickRecord> records;
        std::vector<std::string> errors;
        std::vector<std::string> notices;
    };
    const std::vector<Case> cases = {
        {"minimal metadata", [](Json& m) {
             m.erase("data_type"); m.erase("total_tick_count"); m["format_version"] = "";
             m.erase("timeframe"); m.erase("semantic_resolution"); },
         make_records(10), {},
         {data_type_notice, "VAZA format metadata is absent; compatible header version 1 is readable.",
          "VAZA persisted Tick-count metadata is absent; the indexed count is usable."}},
        {"M1 timeframe", [](Json& m) { m["timeframe"] = "M1"; m.erase("data_type"); }, make_records(10),
         {"VAZA timeframe metadata is not Tick."}, {data_type_notice}},
        {"candle schema", [](Json& m) { m["data_type"] = "OHLC"; m["semantic_resolution"] = "M1"; }, make_records(10),
         {"VAZA schema is not Tick data.", "VAZA semantic resolution is not Tick."}, {}},
        {"count mismatch", [](Json& m) { m["total_tick_count"] = 12; }, make_records(10),
         {"VAZA metadata/header Tick counts do not match."}, {}},
        {"identity missing", [](Json& m) { m.erase("symbol"); m["provider"] = " "; }, make_records(10),
         {"VAZA symbol metadata is missing.", "VAZA provider metadata is missing."}, {}},
        {"NaN volume in the last chunk", {}, nan_volume_at_end, {"VAZA edge Tick values are not finite."}, {}},
        {"inverted spread in the first chunk", {}, inverted_first, {"VAZA edge Tick spread is invalid."}, {}},
        {"times go back in the first chunk", {}, backwards_first,
         {"VAZA edge Tick timestamps are not monotonic."}, {}},
        {"envelope ends before the last tick", [](Json& m) { m["end_timestamp"] = "2024-01-02T00:00:00.005"; },
         make_records(10), {"VAZA indexed coverage exceeds its metadata coverage."}, {}},
        {"envelope reversed", [](Json& m) { m["end_timestamp"] = "2024-01-01"; }, make_records(10),
         {"VAZA metadata time coverage is invalid.", "VAZA indexed coverage exceeds its metadata coverage."}, {}},
        {"empty container", [](Json& m) { m["total_tick_count"] = 0; }, {},
         {"VAZA contains no Tick records.", "VAZA index is missing."}, {}},
        {"start missing", [](Json& m) { m.erase("start_timestamp"); }, make_records(10),
         {"VAZA start_timestamp metadata is missing."}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.edit, c.records);
        const auto capability = inspect_vaza_replay_capability(path_);
        EXPECT_EQ(capability.errors, c.errors);
        EXPECT_EQ(capability.notices, c.notices);
        EXPECT_TRUE(capability.warnings.empty());
        EXPECT_EQ(capability.readable, c.errors.empty());
        EXPECT_EQ(capability.replayable, c.errors.empty() && !c.records.empty());
        EXPECT_EQ(capability.grade(), !c.errors.empty() ? "Error" : c.notices.empty() ? "Passed" : "Notice");
    }

    // The NaN volume makes the file unreplayable, yet it publishes; an empty one too.
    write({}, nan_volume_at_end);
    EXPECT_NO_THROW(validate_vaza_publication(path_));
    write([](Json& m) { m["total_tick_count"] = 0; }, {});
    EXPECT_NO_THROW(validate_vaza_publication(path_));

    write([](Json& m) { m.erase("start_timestamp"); });
    const auto no_start = inspect_vaza_replay_capability(path_);
    EXPECT_EQ(no_start.symbol, "");
    EXPECT_EQ(no_start.version, std::nullopt);
    EXPECT_EQ(no_start.tick_count, 0);
}

TEST_F(VazaChecksTest, InspectionTurnsEveryFailureIntoOneError) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"missing file", [&] { std::filesystem::remove(path_); }, {"Dataset file is not available."}},
        {"foreign file", [&] { patch_text(path_, 0, "RIFF"); }, {"File is not an VAZA container."}},
        {"metadata not JSON", [&] { patch_text(path_, 64, "}"); }, {"VAZA metadata or index could not be read."}},
        {"index beyond the file", [&] { patch<std::uint64_t>(path_, vaza::HEADER_INDEX_COUNT, 1ULL << 60); },
         {"VAZA metadata or index could not be read."}},
        {"edge chunk cut short", [&] { patch<std::uint32_t>(path_, chunk_offset(2) + 28, 1); },
         {"Chunk 2 has incomplete tick data."}},
        {"index renumbered", [&] { patch<std::uint32_t>(path_, index_entry(1), 4); },
         {"VAZA index chunk numbers are not contiguous."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write();
        c.damage();
        const auto capability = inspect_vaza_replay_capability(path_);
        EXPECT_EQ(capability.errors, c.errors);
        EXPECT_FALSE(capability.readable);
        EXPECT_FALSE(capability.replayable);
    }
    write();
    EXPECT_EQ(inspect_vaza_replay_capability(path_, "GBPUSD", "Rezir").errors,
              (std::vector<std::string>{"VAZA symbol metadata does not match the selected dataset.",
                                        "VAZA provider metadata does not match the selected dataset."}));
}

TEST_F(VazaChecksTest, PublicationReplacesTheDestinationOnlyWhenValid) {
    DatasetSourceCoordinator coordinator;
    VAZAPublishOptions options;
    options.coordinator = &coordinator;
    options.expected_symbol = "EURUSD";
    options.chunk_size = 4;
    const auto records = make_records(10);
    const auto publication = publish_vaza(path_, valid_metadata(records),
                                          [&](OVTBinaryWriter& writer) { writer.write_records(records); }, options);
    EXPECT_EQ(publication.summary.actual_tick_count, 10);
    EXPECT_EQ(publication.summary.index_count, 3);
    EXPECT_EQ(publication.source_generation, 1);
    EXPECT_FALSE(std::filesystem::exists(vaza_temp_path(path_)));
    const auto published = read_bytes(path_);

    // A container that fails validation, or a writer that throws, publishes nothing.
    Json bad = valid_metadata(records);
    bad.erase("provider");
    EXPECT_THROW(publish_vaza(path_, bad, [&](OVTBinaryWriter& writer) { writer.write_records(records); }, options),
                 OVTBinaryFormatError);
    EXPECT_THROW(publish_vaza(path_, valid_metadata(records),
                              [](OVTBinaryWriter&) { throw core::RuntimeError("download failed"); }, options),
                 core::RuntimeError);
    options.temp_name = VAZATempName::MERGE_TMP;
    options.expected_symbol = "GBPUSD";
    EXPECT_THROW(publish_vaza(path_, valid_metadata(records),
                              [&](OVTBinaryWriter& writer) { writer.write_records(records); }, options),
                 OVTBinaryFormatError);
    EXPECT_EQ(read_bytes(path_), published);
    EXPECT_EQ(coordinator.source_generation(path_), 1);
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder_.path()), {}),
              std::vector<std::filesystem::path>{path_});
    EXPECT_EQ(vaza_temp_path(path_, VAZATempName::MERGE_TMP), folder_ / "EURUSD_ticks.merge_tmp.vaza");
    EXPECT_EQ(vaza_temp_path(path_), folder_ / "EURUSD_ticks.vaza.part");
}

}  // namespace
}  // namespace tav::storage::testing
