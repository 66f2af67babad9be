// tests/instruments/FxcpPreparationServiceTest.cpp
//
// Conversion-pack preparation over fixture tick containers handed out by a
// fixture acquirer: the outcomes, the failure records, staging clean-up and
// the streamed packing of a source.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/FxcpNativeTrace.hpp"
#include "instruments/FxcpPreparationService.hpp"
#include "instruments/FxcpTestSupport.hpp"

namespace tav::instruments::testing {
namespace {

namespace fs = std::filesystem;

const std::string START = "2024-03-04T00:00:00";
const std::string END = "2024-03-05T00:00:00";

//! (ISO time, bid, ask).
using Quotes = std::vector<std::tuple<std::string, double, double>>;

//! USDJPY around [START, END]: one quote before the start, two inside, one after.
const Quotes USDJPY_QUOTES{{"2024-03-01T00:00:00", 149.0, 149.2},
                           {"2024-03-03T23:00:00", 150.0, 150.2},
                           {"2024-03-04T12:00:00", 151.0, 151.4},
                           {"2024-03-05T00:00:00", 152.0, 152.0},
                           {"2024-03-05T06:00:00", 153.0, 153.0}};

void write_quotes(const fs::path& path, const std::string& symbol, const Quotes& quotes,
                  std::uint32_t chunk_size = storage::vaza::DEFAULT_CHUNK_SIZE) {
    std::vector<storage::VAZATickRecord> records;
    for (const auto& [time, bid, ask] : quotes) {
        records.push_back({ns(time), bid, ask, 1.0});
    }
    core::Json metadata = core::Json::object();
    metadata["symbol"] = symbol;
    metadata["provider"] = "Dukascopy";
    fs::create_directories(path.parent_path());
    storage::OVTBinaryWriter writer(path, metadata, chunk_size);
    writer.open();
    writer.write_records(records);
    writer.close();
}

std::vector<std::string> stages_of(const fs::path& logs) {
    const auto pointer = core::read_json_file(logs / std::string(FxcpNativeTrace::POINTER_FILE_NAME));
    std::ifstream in(pointer.at("trace_path").get<std::string>());
    std::vector<std::string> stages;
    for (std::string line; std::getline(in, line);) {
        stages.push_back(core::parse_json(line).at("stage").get<std::string>());
    }
    return stages;
}

//! Key order aside: the store writes its state files with sorted keys.
std::string sorted(const core::Json& value) { return core::dump_json(value, core::JsonStyle::compact_sorted()); }

struct AcquirerCall {
    std::string pair;
    core::UtcTime start;
    core::UtcTime end;
    bool operator==(const AcquirerCall&) const = default;
};

class FxcpPreparationTest : public FxcpStoreFixture {
protected:
    fs::path logs_ = folder_ / "Logs";
    fs::path library_ = folder_ / "Tick";
    std::vector<AcquirerCall> calls_;
    //! Answers each call in turn; the last answer repeats.
    std::vector<std::function<FxcpAcquisition(const std::string&)>> answers_;

    FxcpPreparationService service(bool with_acquirer = true) {
        FxcpAcquirer acquirer;
        if (with_acquirer) {
            acquirer = [this](const std::string& pair, core::UtcTime start, core::UtcTime end,
                           const FxcpAcquisitionControl&) {
                calls_.push_back({pair, start, end});
                const std::size_t turn = std::min(calls_.size(), answers_.size()) - 1;
                return answers_.at(turn)(pair);
            };
        }
        return FxcpPreparationService(FxcpStore(internal_), "dukascopy", std::move(acquirer), logs_);
    }

    //! An answer handing out a library container (nothing to clean up).
    void answer_with(const fs::path& source) {
        answers_.push_back([source](const std::string&) { return FxcpAcquisition(source, "dukascopy"); });
    }

    FxcpPreparationResult prepare(FxcpPreparationService& service, const std::string& symbol,
                                  const std::vector<std::string>& accounts,
                                  const std::vector<std::string>& optional = {}, bool allow = true) {
        return service.prepare(symbol, utc(START), utc(END), accounts, optional, allow);
    }
};

TEST_F(FxcpPreparationTest, CoveredPairIsPackedOnceProvenAndReusedOnTheNextRun) {
    // A staged source: the folder goes once its pack is published.
    const fs::path staged = store_.root() / "staging" / "dukascopy" / "USDJPY";
    write_quotes(staged / "USDJPY_ticks.vaza", "USDJPY", USDJPY_QUOTES, 2);
    const auto source_size = fs::file_size(staged / "USDJPY_ticks.vaza");
    answers_.push_back([&](const std::string&) {
        return FxcpAcquisition(staged / "USDJPY_ticks.vaza", "dukascopy", "vaza_tick_mid", 0, staged);
    });
    auto prep = service();
    EXPECT_EQ(prep.evaluate("EURJPY", "USD", utc(START), utc(END)), "conversion_coverage_required");

    const auto first = prepare(prep, "eur/jpy", {"USD"});
    EXPECT_EQ(first.status, "trade_ready");
    EXPECT_EQ(first.required_pairs, std::vector<std::string>{"USDJPY"});
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(calls_, (std::vector<AcquirerCall>{{"USDJPY", utc_us("2024-02-26T00:00:00"), utc_us(END)}}));
    EXPECT_EQ(first.acquisitions, 1);
    ASSERT_EQ(first.prepared_segments.size(), 1U);
    const FxcpSegment& segment = first.prepared_segments[0];
    EXPECT_EQ(segment.pair, "USDJPY");
    EXPECT_EQ(segment.coverage_start, "2024-03-04T00:00:00+00:00");
    EXPECT_EQ(segment.coverage_end, "2024-03-05T00:00:00+00:00");
    EXPECT_EQ(segment.observation_start, "2024-03-03T23:00:00+00:00");
    EXPECT_EQ(segment.observation_end, "2024-03-05T00:00:00+00:00");
    EXPECT_EQ(store_.validate(segment).rates(),
              (std::vector<double>{(150.0 + 150.2) / 2.0, (151.0 + 151.4) / 2.0, 152.0}));
    EXPECT_EQ(first.source_bytes, source_size);
    EXPECT_EQ(first.fxcp_bytes, fs::file_size(segment.path));
    ASSERT_EQ(first.routes.size(), 1U);
    EXPECT_EQ(first.routes[0].source_currency(), "JPY");
    EXPECT_EQ(first.routes[0].steps().at(0).label(), "USDJPY:inverse");
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(prep.evaluate("EURJPY", "USD", utc(START), utc(END)), "trade_ready");
    EXPECT_EQ(stages_of(logs_), (std::vector<std::string>{"Trace Started", "FXCP Auxiliary Lookup",
                                                          "FXCP Auxiliary Acquisition",
                                                          "FXCP Auxiliary Publication", "FXCP Preparation Result"}));

    const auto again = prepare(prep, "EURJPY", {"USD"});
    EXPECT_EQ(again.status, "trade_ready");
    EXPECT_EQ(calls_.size(), 1U);
    EXPECT_EQ(again.acquisitions, 0);
    EXPECT_TRUE(again.prepared_segments.empty());
    EXPECT_EQ(again.reused_segments, std::vector<FxcpSegment>{segment});
    EXPECT_EQ(stages_of(logs_).back(), "FXCP Preparation Result");
    EXPECT_EQ(stages_of(logs_).at(7), "FXCP Auxiliary Reused");

    const core::Json readiness = FxcpPreparationService::readiness_payload(
        again.status, "eurjpy", utc("2024-03-04T00:00:00.0000019"), utc(END), core::Json::object(),
        again.reused_segments, again.errors);
    std::vector<std::string> keys;
    for (const auto& [key, value] : readiness.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "symbol", "coverage_start", "coverage_end",
                                              "primary_provenance", "conversion_provenance", "errors"}));
    EXPECT_EQ(readiness.at("symbol"), "EURJPY");
    EXPECT_EQ(readiness.at("coverage_start"), "2024-03-04T00:00:00.000001+00:00");
    EXPECT_EQ(readiness.at("conversion_provenance").at(0), segment.to_json());
}

TEST_F(FxcpPreparationTest, OutcomesWithoutAcquisition) {
    struct Case {
        std::string symbol;
        std::vector<std::string> accounts;
        bool allow;
        std::string status;
        std::vector<std::string> required;
        std::vector<std::string> unsupported;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {"EURUSD", {"USD"}, true, "trade_ready", {}, {}, {}},
        // The pair itself converts EUR: nothing to prepare, nothing to prove.
        {"EURUSD", {"EUR"}, true, "trade_ready", {}, {}, {}},
        {"EURUSD", {"USD", "INR"}, true, "partially_supported", {}, {"INR"}, {}},
        {"EURJPY", {"USD"}, false, "conversion_coverage_required", {"USDJPY"}, {},
         {"USDJPY: conversion coverage required"}},
        {"GBPJPY", {"usd", "EUR"}, false, "conversion_coverage_required", {"EURUSD", "USDJPY"}, {},
         {"EURUSD: conversion coverage required", "USDJPY: conversion coverage required"}},
    };
    answer_with(library_ / "never.vaza");
    auto prep = service();
    for (const auto& c : cases) {
        const auto result = prepare(prep, c.symbol, c.accounts, {}, c.allow);
        EXPECT_EQ(result.status, c.status) << c.symbol;
        EXPECT_EQ(result.required_pairs, c.required) << c.symbol;
        EXPECT_EQ(result.unsupported_currencies, c.unsupported) << c.symbol;
        EXPECT_EQ(result.errors, c.errors) << c.symbol;
        EXPECT_EQ(result.acquisitions, 0);
    }
    EXPECT_TRUE(calls_.empty());
    // No callback at all behaves as acquisition not allowed.
    auto without = service(false);
    EXPECT_EQ(prepare(without, "EURJPY", {"USD"}).errors,
              std::vector<std::string>{"USDJPY: conversion coverage required"});
}

TEST_F(FxcpPreparationTest, RouteThroughTheDatasetPairFailsTheReadinessCheck) {
    write_quotes(library_ / "EURUSD_ticks.vaza", "EURUSD", {{"2024-03-03T22:00:00", 1.08, 1.0802}});
    answer_with(library_ / "EURUSD_ticks.vaza");
    auto prep = service();
    const auto result = prepare(prep, "EURTRY", {"USD"});
    EXPECT_EQ(result.required_pairs, std::vector<std::string>{"EURUSD"});
    EXPECT_EQ(result.acquisitions, 1);
    EXPECT_EQ(result.status, "conversion_coverage_required");
    ASSERT_EQ(result.errors.size(), 1U);
    EXPECT_EQ(result.errors[0].rfind("USD runtime readiness: Conversion artifact is not causally resolvable at "
                                     "replay start: ",
                                     0),
              0U)
        << result.errors[0];
}

TEST_F(FxcpPreparationTest, PackBuildFailuresAreRecordedWithTheirMessages) {
    struct Case {
        Quotes quotes;
        std::string message;
    };
    const std::vector<Case> cases{
        {{{"2024-03-04T06:00:00", 150.0, 150.0}, {"2024-03-04T07:00:00", 151.0, 151.0}},
         "conversion source has no causal observation at coverage start 2024-03-04T00:00:00+00:00; earliest "
         "source observation is 2024-03-04T06:00:00+00:00"},
        {{{"2024-03-05T00:00:00.000000001", 150.0, 150.0}}, "conversion source contains no usable observations"},
    };
    for (const auto& c : cases) {
        const fs::path source = library_ / ("USDJPY_" + std::to_string(calls_.size()) + ".vaza");
        write_quotes(source, "USDJPY", c.quotes);
        answers_ = {};
        answer_with(source);
        auto prep = service();
        const auto result = prepare(prep, "EURJPY", {"USD"});
        EXPECT_EQ(result.status, "conversion_coverage_required");
        EXPECT_EQ(result.errors, std::vector<std::string>{"USDJPY: " + c.message});
        ASSERT_EQ(result.diagnostics.size(), 1U);
        core::Json expected = core::Json::object();
        expected["pair"] = "USDJPY";
        expected["provider_id"] = "dukascopy";
        expected["stage"] = "fxcp_build";
        expected["status"] = "failed";
        expected["coverage_start"] = "2024-03-04T00:00:00+00:00";
        expected["coverage_end"] = "2024-03-05T00:00:00+00:00";
        expected["message"] = c.message;
        expected["artifact_path"] = source.string();
        EXPECT_EQ(sorted(result.diagnostics[0]), sorted(expected));
        EXPECT_EQ(sorted(store_.diagnostics().back()), sorted(expected));
        EXPECT_TRUE(store_.segments("USDJPY").empty());
    }
}

TEST_F(FxcpPreparationTest, FailedGapDoesNotStopTheOthers) {
    // Stored coverage in the middle leaves two gaps; the first acquisition fails.
    write("USDJPY", "2024-03-04T08:00:00", "2024-03-04T16:00:00", {{"2024-03-04T07:00:00", 150.5}});
    write_quotes(library_ / "USDJPY_ticks.vaza", "USDJPY", USDJPY_QUOTES);
    core::Json diagnostic = core::Json::object();
    diagnostic["stage"] = "provider_download";
    diagnostic["runtime_status"] = "failed";
    answers_.push_back([&](const std::string&) -> FxcpAcquisition {
        throw FxcpAcquisitionError("Dukascopy download failed.", diagnostic);
    });
    answer_with(library_ / "USDJPY_ticks.vaza");
    auto prep = service();
    const auto result = prepare(prep, "EURJPY", {"USD"});

    EXPECT_EQ(calls_, (std::vector<AcquirerCall>{
                          {"USDJPY", utc_us("2024-02-26T00:00:00"), utc_us("2024-03-04T08:00:00")},
                          {"USDJPY", utc_us("2024-02-26T16:00:00"), utc_us(END)}}));
    EXPECT_EQ(result.status, "conversion_coverage_required");
    EXPECT_EQ(result.errors, std::vector<std::string>{"USDJPY: Dukascopy download failed."});
    ASSERT_EQ(result.prepared_segments.size(), 1U);
    EXPECT_EQ(result.prepared_segments[0].coverage_start, "2024-03-04T16:00:00+00:00");
    ASSERT_EQ(result.diagnostics.size(), 1U);
    const core::Json& record = result.diagnostics[0];
    EXPECT_EQ(record.at("stage"), "provider_download");  // the callback's entries win
    EXPECT_EQ(record.at("runtime_status"), "failed");
    EXPECT_EQ(record.at("acquisition_start"), "2024-02-26T00:00:00+00:00");
    EXPECT_EQ(record.at("coverage_end"), "2024-03-04T08:00:00+00:00");
    EXPECT_EQ(record.at("message"), "Dukascopy download failed.");
    EXPECT_FALSE(record.contains("artifact_path"));
    EXPECT_EQ(store_.missing_intervals("USDJPY", "dukascopy", utc(START), utc(END)).size(), 1U);
}

TEST_F(FxcpPreparationTest, OptionalCurrenciesNeverChangeTheStatus) {
    answers_.push_back([](const std::string& pair) -> FxcpAcquisition { throw core::OsError(pair + " offline"); });
    auto prep = service();
    const auto result = prepare(prep, "EURUSD", {"USD"}, {"JPY", "INR", "USD"});
    EXPECT_EQ(result.status, "trade_ready");
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.optional_pairs, std::vector<std::string>{"USDJPY"});
    EXPECT_EQ(result.optional_errors,
              (std::vector<std::string>{"USDJPY: USDJPY offline", "INR: unsupported account currency"}));
    EXPECT_EQ(result.diagnostics.size(), 1U);
}

TEST_F(FxcpPreparationTest, CleanupOutsideStagingIsRefusedAfterPublication) {
    const fs::path outside = folder_ / "Downloads";
    write_quotes(outside / "USDJPY_ticks.vaza", "USDJPY", USDJPY_QUOTES);
    answers_.push_back([&](const std::string&) {
        return FxcpAcquisition(outside / "USDJPY_ticks.vaza", "dukascopy", "vaza_tick_mid", 4096, outside);
    });
    auto prep = service();
    const auto result = prepare(prep, "EURJPY", {"USD"});
    EXPECT_EQ(result.acquisitions, 1);
    EXPECT_EQ(result.source_bytes, 4096U);
    EXPECT_EQ(result.prepared_segments.size(), 1U);
    EXPECT_TRUE(fs::exists(outside / "USDJPY_ticks.vaza"));
    EXPECT_EQ(result.errors, std::vector<std::string>{"USDJPY: FXCP staging cleanup escaped its reserved root."});
    EXPECT_EQ(result.status, "conversion_coverage_required");
}

TEST_F(FxcpPreparationTest, InvalidInputFailsBeforeAnyWork) {
    auto prep = service();
    EXPECT_EQ(message_of<ConversionContextError>([&] { (void)prepare(prep, "EURXX", {"USD"}); }),
              "Invalid supported Forex pair: 'EURXX'.");
    EXPECT_EQ(message_of<FxcpError>([&] { (void)prepare(prep, "EURJPY", {"USD"}, {"US"}); }),
              "Invalid currency code: 'US'.");
    EXPECT_THROW((void)prep.route_details("EURJPY", {"USDX"}), FxcpError);
    EXPECT_FALSE(fs::exists(logs_));
    EXPECT_TRUE(calls_.empty());
}

TEST_F(FxcpPreparationTest, CancellationStopsBeforeTheNextPair) {
    answer_with(library_ / "never.vaza");
    auto prep = service();
    core::CancellationFlag cancelled;
    cancelled.cancel();
    EXPECT_THROW((void)prep.prepare("GBPJPY", utc(START), utc(END), {"USD"}, {}, true, cancelled),
                 core::CancelledError);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(FxcpPreparationTest, StreamedPackingEqualsAFullScanOfTheSource) {
    // One tick a minute over five hours in chunks of seven, with a repeated
    // time at the coverage start that straddles a chunk boundary.
    Quotes quotes;
    const auto base = utc("2024-03-04T00:00:00");
    for (int minute = 0; minute < 300; ++minute) {
        const std::string time = conversion_iso_text(base + std::chrono::minutes(minute));
        quotes.emplace_back(time, 100.0 + minute, 100.5 + minute);
        if (minute == 60) {
            for (int repeat = 1; repeat < 10; ++repeat) {
                quotes.emplace_back(time, 200.0 + repeat, 200.0 + repeat);
            }
        }
    }
    const fs::path source = library_ / "USDJPY_ticks.vaza";
    write_quotes(source, "USDJPY", quotes, 7);
    auto prep = service(false);

    struct Case {
        std::string start;
        std::string end;
    };
    for (const auto& [start, end] : std::vector<Case>{{"2024-03-04T01:00:00", "2024-03-04T02:30:00"},
                                                      {"2024-03-04T01:00:30", "2024-03-04T01:00:30"},
                                                      {"2024-03-04T00:00:00", "2024-03-04T10:00:00"},
                                                      {"2024-03-04T04:30:00", "2024-03-05T00:00:00"}}) {
        std::vector<std::int64_t> times;
        std::vector<double> mids;
        for (const auto& [time, bid, ask] : quotes) {
            if (ns(time) > ns(end)) {
                continue;
            }
            if (ns(time) <= ns(start)) {
                times.clear();
                mids.clear();
            }
            times.push_back(ns(time));
            mids.push_back((bid + ask) / 2.0);
        }
        const auto segment = prep.pack_source("USDJPY", FxcpAcquisition(source, "dukascopy"), utc_us(start),
                                              utc_us(end));
        const auto pack = store_.validate(segment);
        EXPECT_EQ(pack.timestamps_ns(), times) << start;
        EXPECT_EQ(pack.rates(), mids) << start;
        EXPECT_EQ(segment.source_kind, "vaza_tick_mid");
        EXPECT_EQ(segment.source_fingerprint.size(), 64U);
    }
}

}  // namespace
}  // namespace tav::instruments::testing
