#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CalendarTestSupport.hpp"
#include "core/Errors.hpp"
#include "core/TimeZones.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"
#include "instruments/replay_instrument_context.hpp"
#include "storage/universal_data_schema.hpp"

namespace tav::instruments {
namespace {

using core::Json;
using storage::OHLCRecord;
using storage::RecordTimestamp;
using storage::TickRecord;
using storage::UniversalDataset;
using storage::VolumeQuality;
using storage::VolumeSemantics;
using testing::at;
using testing::day;
using namespace std::chrono;

//! The message of the ReplayContextError that `run` throws ("" when it throws nothing or something else).
std::string context_error(const std::function<void()>& run) {
    try {
        run();
    } catch (const ReplayContextError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "";
}

//! True when `run` throws a value error that is not a ReplayContextError.
bool plain_value_error(const std::function<void()>& run) {
    try {
        run();
    } catch (const ReplayContextError&) {
        return false;
    } catch (const core::ValueError&) {
        return true;
    }
    return false;
}

core::LocalTime naive(const std::string& iso) { return core::LocalTime{at(iso).time_since_epoch()}; }

RecordTimestamp naive_stamp(const std::string& iso) { return RecordTimestamp::naive(naive(iso)); }

UniversalDataset candles(core::MarketId market, core::ExchangeId exchange, const std::string& zone,
                         std::vector<OHLCRecord> records, storage::MetadataMap extra = {},
                         storage::RecordSchema schema = storage::ohlcv_schema()) {
    storage::DatasetMetadata meta(market, exchange, "RELIANCE", "kite", zone, "M1", storage::UniversalRecordType::OHLCV);
    meta.metadata = std::move(extra);
    return UniversalDataset(std::move(meta), std::move(schema)).with_records(std::move(records));
}

UniversalDataset nse_candles(const std::string& first_day, const std::string& last_day, storage::MetadataMap extra = {}) {
    return candles(core::MarketId::NSE, core::ExchangeId::NSE, "Asia/Kolkata",
                   {OHLCRecord(naive_stamp(first_day + "T09:15:00"), 1, 2, 0.5, 1.5, 0.0),
                    OHLCRecord(naive_stamp(last_day + "T15:29:00"), 1, 2, 0.5, 1.5, 0.0)},
                   std::move(extra));
}

class ReplayContext : public ::testing::Test {
protected:
    void SetUp() override { set_default_calendar_resources_folder(testing::repository_resources()); }
};

// ---------------------------------------------------------------------------
// Zone clock

TEST(ZoneClock, ShortcutAgreesWithTheZoneDatabase) {
    ZoneClock utc(core::find_zone("UTC"));
    ZoneClock kolkata(core::find_zone("Asia/Kolkata"));
    ZoneClock new_york(core::find_zone("America/New_York"));
    EXPECT_EQ(utc.steady_offset(), seconds{0});
    EXPECT_EQ(kolkata.steady_offset(), hours{5} + minutes{30});
    EXPECT_EQ(new_york.steady_offset(), std::nullopt);

    struct Case {
        const ZoneClock* clock;
        const char* local;
        const char* utc;
    };
    const Case cases[] = {
        {&kolkata, "2026-01-27T09:15:00", "2026-01-27T03:45:00Z"},
        {&kolkata, "1943-06-01T12:00:00", "1943-06-01T05:30:00Z"},  // war time, +06:30: before the steady period
        {&kolkata, "1945-10-15T12:00:00", "1945-10-15T06:30:00Z"},  // the day after the change: no shortcut yet
        {&utc, "0001-01-05T00:00:00", "0001-01-05T00:00:00Z"},
        {&new_york, "2024-03-10T02:30:00", "2024-03-10T07:30:00Z"},  // skipped: offset before the change
        {&new_york, "2024-11-03T01:30:00", "2024-11-03T05:30:00Z"},  // repeated: first occurrence
    };
    for (const auto& c : cases) {
        const core::LocalTime local = naive(c.local);
        EXPECT_EQ(c.clock->to_utc(local), at(c.utc)) << c.local;
        EXPECT_EQ(c.clock->to_utc(local),
                  *core::local_to_utc(local, *c.clock->zone(), core::LocalTimePolicy::EARLIER))
            << c.local;
        EXPECT_EQ(c.clock->to_local(at(c.utc)), core::utc_to_local(at(c.utc), *c.clock->zone())) << c.utc;
    }
}

// ---------------------------------------------------------------------------
// Times and replay modes

TEST_F(ReplayContext, NaiveTimesAreWallClockOfTheContextZone) {
    const auto context = ReplayInstrumentContext::from_dataset(nse_candles("2026-01-05", "2026-01-09"));
    EXPECT_EQ(context.canonical_timestamp(naive("2026-01-05T09:15:00")), at("2026-01-05T03:45:00Z"));
    EXPECT_EQ(context.canonical_timestamp(storage::TimeValue(naive("2026-01-05T09:15:00"))), at("2026-01-05T03:45:00Z"));
    EXPECT_EQ(context.trading_date(storage::TimeValue(naive("2026-01-05T09:15:00"))), day("2026-01-05"));
    // Values with a zone are converted, not re-read.
    EXPECT_EQ(context.canonical_timestamp(storage::TimeValue(at("2026-01-05T20:00:00Z"))), at("2026-01-05T20:00:00Z"));
    EXPECT_EQ(context.trading_date(at("2026-01-05T20:00:00Z")), day("2026-01-06"));
    const storage::OffsetDateTime new_york{naive("2026-01-05T09:00:00"), -hours{5}};
    EXPECT_EQ(context.canonical_timestamp(storage::TimeValue(new_york)), at("2026-01-05T14:00:00Z"));
    EXPECT_EQ(context.exchange_datetime(storage::TimeValue(new_york)).get_local_time().time_since_epoch(),
              naive("2026-01-05T19:30:00").time_since_epoch());
    EXPECT_EQ(context.canonical_timestamp(naive_stamp("2026-01-05T09:15:00")), at("2026-01-05T03:45:00Z"));

    for (const storage::TimeValue& not_a_datetime :
         {storage::TimeValue("2026-01-05T09:15:00"), storage::TimeValue(sys_days{year{2026} / 1 / 5}),
          storage::TimeValue(42), storage::TimeValue()}) {
        EXPECT_EQ(context_error([&] { (void)context.canonical_timestamp(not_a_datetime); }),
                  "Replay timestamps must be datetime values.")
            << not_a_datetime.repr();
    }
    const auto lost = ReplayInstrumentContext::legacy_forex("EURUSD", "Mars/Olympus");
    EXPECT_EQ(context_error([&] { (void)lost.canonical_timestamp(naive("2026-01-05T09:15:00")); }),
              "Unknown replay timezone 'Mars/Olympus'.");
    EXPECT_EQ(lost.canonical_timestamp(at("2026-01-05T09:15:00Z")), at("2026-01-05T09:15:00Z"));
}

TEST_F(ReplayContext, ReplayModes) {
    const auto bars = ReplayInstrumentContext::from_dataset(nse_candles("2026-01-05", "2026-01-09"));
    const auto ticks = ReplayInstrumentContext::legacy_forex("EURUSD");
    for (const char* mode : {"Candle Replay", "", "bars", "anything"}) {
        EXPECT_TRUE(bars.supports_replay_mode(mode)) << mode;
    }
    EXPECT_FALSE(bars.supports_replay_mode("  TICK replay "));
    EXPECT_TRUE(ticks.supports_replay_mode("Tick Replay"));
    EXPECT_NO_THROW(ticks.require_replay_mode("Tick Replay"));
    EXPECT_EQ(context_error([&] { bars.require_replay_mode("Tick Replay"); }),
              "RELIANCE does not provide Tick Replay.");

    auto fields = bars.fields();
    fields.capabilities.bar_replay = false;
    const ReplayInstrumentContext none(std::move(fields));
    EXPECT_EQ(context_error([&] { none.require_replay_mode(""); }),
              "RELIANCE does not provide the requested replay mode.");
}

TEST_F(ReplayContext, MetadataQueries) {
    auto fields = ReplayInstrumentContext::legacy_forex("EURUSD").fields();
    EXPECT_EQ(ReplayInstrumentContext(fields).calendar_coverage_status(), "unknown");
    EXPECT_EQ(ReplayInstrumentContext(fields).out_of_session_policy(), OutOfSessionPolicy::RETAIN_WITH_MARKER);
    fields.metadata["out_of_session_policy"] = "reject";
    fields.metadata["calendar_coverage_status"] = "partial";
    EXPECT_EQ(ReplayInstrumentContext(fields).out_of_session_policy(), OutOfSessionPolicy::REJECT);
    EXPECT_EQ(ReplayInstrumentContext(fields).calendar_coverage_status(), "partial");
    fields.metadata["out_of_session_policy"] = "drop";
    EXPECT_TRUE(plain_value_error([&] { (void)ReplayInstrumentContext(fields).out_of_session_policy(); }));
}

// ---------------------------------------------------------------------------
// Capabilities

TEST(ReplayDataCapabilities, DictionaryFormRoundTripsAndReadsOlderForms) {
    const ReplayDataCapabilities full(ReplayDataMode::TRADE_TICK, true, true, false, true, true,
                                      VolumeSemantics::REAL_EXCHANGE_VOLUME, "volume", VolumeQuality::VERIFIED,
                                      "shares", "exchange", true);
    const Json form = full.to_dict();
    std::vector<std::string> keys;
    for (const auto& [key, value] : form.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"mode", "tick_replay", "bar_replay", "bid_ask", "last_price", "volume",
                                              "volume_available", "volume_semantics", "volume_source_field",
                                              "volume_quality", "volume_unit", "volume_note",
                                              "volume_semantics_declared"}));
    EXPECT_EQ(ReplayDataCapabilities::from_dict(form), full);

    // Without usable volume the stored semantics say so, whatever the field holds.
    const ReplayDataCapabilities muted(ReplayDataMode::OHLCV_BAR, false, true, false, true, false,
                                       VolumeSemantics::TICK_VOLUME);
    EXPECT_EQ(muted.volume_capability().semantics, VolumeSemantics::UNAVAILABLE);
    EXPECT_EQ(muted.to_dict()["volume_semantics"], "unavailable");

    const auto empty = ReplayDataCapabilities::from_dict(Json::object());
    EXPECT_EQ(empty, ReplayDataCapabilities(ReplayDataMode::OHLCV_BAR, false, true, false, true, false));
    EXPECT_EQ(ReplayDataCapabilities::from_dict(Json("not a form")), empty);
    EXPECT_EQ(ReplayDataCapabilities::from_dict(Json{{"mode", ""}}), empty);

    // A bare volume flag from before declared semantics.
    const auto legacy = ReplayDataCapabilities::from_dict(Json{{"mode", "bid_ask_tick"}, {"volume", true}});
    EXPECT_TRUE(legacy.volume);
    EXPECT_FALSE(legacy.volume_semantics_declared);
    EXPECT_EQ(legacy.volume_capability(),
              storage::VolumeCapability(VolumeSemantics::DERIVED_ACTIVITY, "volume", VolumeQuality::UNKNOWN,
                                        std::nullopt, "Legacy volume capability retained with unknown provenance."));
    // Declared semantics decide over the flag.
    const auto declared =
        ReplayDataCapabilities::from_dict(Json{{"volume", true}, {"volume_semantics", "unavailable"}});
    EXPECT_FALSE(declared.volume);
    EXPECT_TRUE(declared.volume_semantics_declared);

    EXPECT_TRUE(plain_value_error([] { (void)ReplayDataCapabilities::from_dict(Json{{"mode", "level2"}}); }));
}

TEST(ReplayDataCapabilities, OfUniversalDatasets) {
    using storage::RecordField;
    using storage::RecordSchema;
    using storage::UniversalRecordType;
    const auto schema = [](UniversalRecordType type, std::vector<std::string> names) {
        std::vector<RecordField> fields;
        for (auto& name : names) {
            fields.emplace_back(name, storage::UniversalFieldType::FLOAT);
        }
        return RecordSchema("test.schema", type, std::move(fields));
    };
    const auto dataset = [](RecordSchema s) {
        storage::DatasetMetadata meta(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "x", "UTC",
                                      "Tick", s.record_type);
        return UniversalDataset(std::move(meta), std::move(s));
    };
    struct Case {
        UniversalRecordType type;
        std::vector<std::string> names;
        ReplayDataMode mode;
        bool bid_ask;
    };
    const Case cases[] = {
        {UniversalRecordType::TICK, {"timestamp", "Bid", "ASK", "last"}, ReplayDataMode::BID_ASK_TICK, true},
        {UniversalRecordType::TICK, {"timestamp", "price"}, ReplayDataMode::TRADE_TICK, false},
        {UniversalRecordType::TRADE, {"timestamp", "bid", "ask", "trade_price"}, ReplayDataMode::TRADE_TICK, true},
        {UniversalRecordType::OHLC, {"timestamp", "open", "high", "low", "close"}, ReplayDataMode::OHLCV_BAR, false},
    };
    for (const auto& c : cases) {
        const auto caps = capabilities_for_dataset(dataset(schema(c.type, c.names)));
        EXPECT_EQ(caps.mode, c.mode) << c.names[1];
        EXPECT_EQ(caps.tick_replay, c.mode != ReplayDataMode::OHLCV_BAR);
        EXPECT_TRUE(caps.bar_replay);
        EXPECT_TRUE(caps.last_price);
        EXPECT_EQ(caps.bid_ask, c.bid_ask);
        EXPECT_FALSE(caps.volume);
    }
    EXPECT_EQ(context_error([&] {
                  (void)capabilities_for_dataset(
                      dataset(schema(UniversalRecordType::OHLCV, {"timestamp", "open", "high", "close"})));
              }),
              "Universal dataset schema 'test.schema' is not replayable.");
    EXPECT_EQ(context_error([&] {
                  (void)capabilities_for_dataset(dataset(schema(UniversalRecordType::QUOTE, {"bid", "ask"})));
              }),
              "Universal dataset schema 'test.schema' is not replayable.");
}

TEST(ReplayDataCapabilities, VolumeOfUndeclaredDatasets) {
    const auto ticks = [](std::vector<std::optional<double>> volumes, storage::MetadataMap extension = {}) {
        storage::DatasetMetadata meta(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "x", "UTC",
                                      "Tick", storage::UniversalRecordType::TICK);
        std::vector<TickRecord> records;
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            records.emplace_back(RecordTimestamp::aware(core::from_epoch_us(static_cast<long long>(i))), 1.0, 1.1,
                                 volumes[i]);
        }
        return UniversalDataset(std::move(meta), storage::tick_schema(), {}, {}, {}, std::move(extension))
            .with_records(std::move(records));
    };
    EXPECT_FALSE(capabilities_for_dataset(ticks({0.0, std::nullopt, 0.0})).volume);
    const auto derived = capabilities_for_dataset(ticks({0.0, std::nullopt, 3.0}));
    EXPECT_TRUE(derived.volume);
    EXPECT_EQ(derived.volume_capability(),
              storage::VolumeCapability(VolumeSemantics::DERIVED_ACTIVITY, "volume", VolumeQuality::UNKNOWN,
                                        std::nullopt, "Legacy non-zero volume retained with unknown provenance."));
    EXPECT_FALSE(derived.volume_semantics_declared);
    // Declared "unavailable" is believed over the numbers; the extension map is read too.
    const auto declared = capabilities_for_dataset(ticks({5.0}, {{"volume_semantics", "unavailable"}}));
    EXPECT_FALSE(declared.volume);
    EXPECT_TRUE(declared.volume_semantics_declared);
    const auto real = capabilities_for_dataset(
        ticks({}, {{"volume_semantics", "tick_volume"}, {"volume_quality", "provider_declared"}}));
    EXPECT_TRUE(real.volume);
    EXPECT_EQ(real.volume_quality, VolumeQuality::PROVIDER_DECLARED);
}

// ---------------------------------------------------------------------------
// Dictionary form of the context

TEST_F(ReplayContext, DictionaryFormRoundTripsInEveryVersion) {
    const auto nse = ReplayInstrumentContext::from_dataset(
        nse_candles("2026-01-05", "2026-01-09",
                    {{"tick_size", 0.05}, {"price_precision", 2}, {"currency", "INR"}, {"instrument_type", "equity"}}),
        nullptr, "/data/RELIANCE_M1.csv");
    const std::vector<ReplayInstrumentContext> contexts{
        nse, ReplayInstrumentContext::legacy_forex("EURUSD", "UTC", "/data/EURUSD.csv"),
        ReplayInstrumentContext::from_repository_metadata(
            Json{{"symbol", "btcusd"}, {"dataset_type", "tick"}, {"currency", "USD"}, {"provider", "local"}})};

    const Json form = nse.to_dict();
    std::vector<std::string> keys;
    for (const auto& [key, value] : form.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "version", "instrument_id", "display_symbol", "market_id", "exchange_id", "instrument_type",
                        "quote_currency", "timezone_name", "tick_size", "price_precision", "source_timeframe",
                        "provider_id", "dataset_id", "calendar_id", "calendar_version", "calendar_source",
                        "calendar_coverage_start", "calendar_coverage_end", "calendar", "capabilities", "metadata"}));
    EXPECT_EQ(form["version"], 2);
    EXPECT_EQ(form["tick_size"], 0.05);
    EXPECT_EQ(form["price_precision"], 2);
    EXPECT_EQ(form["calendar_id"], "NSE_EQ");
    EXPECT_EQ(form["calendar_coverage_start"], "2026-01-01");
    EXPECT_EQ(form["calendar"]["holidays"][0], "2026-01-26");
    EXPECT_EQ(form["metadata"]["calendar_coverage_status"], "covered");

    for (const auto& context : contexts) {
        for (const Json& version : {Json(1), Json(2), Json(3), Json()}) {
            Json stored = context.to_dict();
            if (version.is_null()) {
                stored.erase("version");
            } else {
                stored["version"] = version;
            }
            const auto back = ReplayInstrumentContext::from_dict(stored);
            EXPECT_EQ(back, context) << context.display_symbol() << " v" << core::dump_json(version);
            // The calendar reads back alike; the metadata only gains the coverage status.
            Json again = back.to_dict();
            EXPECT_TRUE(again["calendar"] == stored["calendar"]) << context.display_symbol();
            EXPECT_TRUE(ReplayInstrumentContext::from_dict(again).to_dict() == again) << context.display_symbol();
            Json original = context.to_dict();
            again["metadata"].erase("calendar_coverage_status");
            original["metadata"].erase("calendar_coverage_status");
            EXPECT_TRUE(again == original) << context.display_symbol();
        }
    }
    // Source and coverage come from the installed calendar, not from the form.
    Json stale = form;
    stale["calendar_source"] = "old";
    stale["calendar_coverage_end"] = "2020-12-31";
    EXPECT_EQ(ReplayInstrumentContext::from_dict(stale).calendar().coverage_end(), day("2026-12-31"));
    EXPECT_EQ(ReplayInstrumentContext::from_dict(stale).calendar().source(), nse.calendar().source());
}

TEST_F(ReplayContext, ReadingStoredFormsLeniently) {
    const auto read = [](Json form) { return ReplayInstrumentContext::from_dict(form); };
    const auto minimal = read(Json::object());
    EXPECT_EQ(minimal.instrument_id(), "UNKNOWN");
    EXPECT_EQ(minimal.display_symbol(), "UNKNOWN");
    EXPECT_EQ(minimal.timezone_name(), "UTC");
    EXPECT_EQ(minimal.source_timeframe(), "M1");
    EXPECT_EQ(minimal.calendar_id(), "unknown_UTC_replay");  // always open
    EXPECT_EQ(minimal.metadata()["calendar_coverage_status"], "unbounded");
    EXPECT_EQ(minimal.capabilities().mode, ReplayDataMode::OHLCV_BAR);

    const auto named = read(Json{{"display_symbol", "EURUSD"}, {"market_id", "mars"}, {"tick_size", ""},
                                 {"price_precision", "5"}, {"metadata", {{"calendar_coverage_status", "covered"}}}});
    EXPECT_EQ(named.instrument_id(), "EURUSD");
    EXPECT_EQ(named.market_id(), core::MarketId::UNKNOWN);
    EXPECT_EQ(named.tick_size(), std::nullopt);
    EXPECT_EQ(named.price_precision(), 5);
    EXPECT_EQ(named.calendar_coverage_status(), "covered");
    EXPECT_EQ(read(Json{{"tick_size", "0.01"}}).tick_size(), 0.01);

    for (const Json& bad : {Json{{"tick_size", "abc"}}, Json{{"price_precision", "2.5"}},
                            Json{{"calendar", {{"holidays", {"2026-02-30"}}}}},
                            Json{{"calendar", {{"early_closes", {{"2026-03-03", "25:00"}}}}}},
                            Json{{"capabilities", {{"mode", "depth"}}}}}) {
        EXPECT_TRUE(plain_value_error([&] { (void)read(bad); })) << core::dump_json(bad);
    }
}

TEST_F(ReplayContext, StoredCalendarsAreResolvedAgain) {
    Json form = ReplayInstrumentContext::from_dataset(nse_candles("2026-01-05", "2026-01-09")).to_dict();
    const std::string installed = form["calendar_version"];

    // A retired Indian id with any version gives the installed calendar of the exchange.
    for (const char* legacy : {"nse-cash-v1", "india-market-calendar-v1"}) {
        form["calendar_id"] = legacy;
        form["calendar_version"] = "1999.9";
        const auto context = ReplayInstrumentContext::from_dict(form);
        EXPECT_EQ(context.calendar_id(), "NSE_EQ") << legacy;
        EXPECT_EQ(context.calendar_version(), installed) << legacy;
    }
    // A fallback version suffix is dropped when the metadata says a fallback was made.
    form["calendar_id"] = "NSE_EQ";
    form["calendar_version"] = installed + "+explicit-fallback";
    EXPECT_EQ(context_error([&] { (void)ReplayInstrumentContext::from_dict(form); }),
              "Calendar version '" + installed + "+explicit-fallback' is unavailable for NSE_EQ; installed version is '" +
                  installed + "'.");
    form["metadata"]["calendar_coverage_policy"] = "explicit_regular_fallback";
    EXPECT_EQ(ReplayInstrumentContext::from_dict(form).calendar_version(), installed);

    // The stored closures replace the installed ones wholesale.
    form["calendar"] = Json{{"early_closes", {{"2026-03-03", "13:00:00"}}}};
    const auto replaced = ReplayInstrumentContext::from_dict(form);
    EXPECT_TRUE(replaced.calendar().holidays().empty());
    EXPECT_TRUE(replaced.calendar().holiday_reasons().empty());
    EXPECT_EQ(replaced.calendar().early_close(day("2026-03-03")), hours{13});
    EXPECT_EQ(replaced.to_dict()["calendar"]["early_closes"], (Json{{"2026-03-03", "13:00:00"}}));
    EXPECT_FALSE(replaced.calendar().is_market_open(at("2026-03-03T13:30:00+05:30")));
    EXPECT_TRUE(replaced.calendar().is_market_open(at("2026-01-26T10:00:00+05:30")));

    // Forms the resolver refuses.
    EXPECT_EQ(context_error([] {
                  (void)ReplayInstrumentContext::from_dict(Json{{"market_id", "us_stocks"}, {"exchange_id", "unknown"}});
              }),
              "Market 'us_stocks' has no explicit exchange calendar metadata.");
    const auto paris = ReplayInstrumentContext::legacy_forex("EURUSD", "Europe/Paris");
    EXPECT_EQ(paris.timezone_name(), "Europe/Paris");
    EXPECT_EQ(context_error([&] { (void)ReplayInstrumentContext::from_dict(paris.to_dict()); }),
              "Dataset timezone 'Europe/Paris' does not match calendar timezone 'UTC'.");
}

// ---------------------------------------------------------------------------
// From a universal dataset

TEST_F(ReplayContext, FromDataset) {
    const auto context = ReplayInstrumentContext::from_dataset(
        nse_candles("2026-01-05", "2026-01-09", {{"currency", "INR"}, {"record_type", "custom"}, {"lot", 1}}), nullptr,
        "/data/x.csv");
    EXPECT_EQ(context.instrument_id(), "RELIANCE");
    EXPECT_EQ(context.exchange_id(), core::ExchangeId::NSE);
    EXPECT_EQ(context.quote_currency(), "INR");
    EXPECT_EQ(context.provider_id(), "kite");
    EXPECT_EQ(context.dataset_id(), "/data/x.csv");
    EXPECT_EQ(context.calendar_id(), "NSE_EQ");
    // Computed keys first, then the dataset's own metadata, which wins.
    EXPECT_EQ(context.metadata(), (Json{{"record_type", "custom"},
                                        {"schema_id", "universal.ohlcv.v1"},
                                        {"calendar_coverage_status", "covered"},
                                        {"calendar_compatibility_mode", "strict"},
                                        {"out_of_session_policy", "retain_with_marker"},
                                        {"currency", "INR"},
                                        {"lot", 1}}));

    // Coverage: refused under strict, kept under the other policies.
    EXPECT_EQ(context_error([] { (void)ReplayInstrumentContext::from_dataset(nse_candles("2025-06-02", "2025-06-06")); }),
              "Dataset date range is outside calendar coverage 2026-01-01 to 2026-12-31 for NSE_EQ.");
    const auto kept = ReplayInstrumentContext::from_dataset(
        nse_candles("2025-12-29", "2026-01-02", {{"calendar_coverage_policy", "legacy_compatibility"}}));
    EXPECT_EQ(kept.calendar_coverage_status(), "partial");
    EXPECT_EQ(kept.metadata()["calendar_compatibility_mode"], "legacy_compatibility");
    const auto widened = ReplayInstrumentContext::from_dataset(
        nse_candles("2025-12-29", "2026-01-02", {{"calendar_coverage_policy", "explicit_regular_fallback"}}));
    EXPECT_EQ(widened.calendar().coverage_start(), day("2025-12-29"));
    EXPECT_TRUE(plain_value_error([] {
        (void)ReplayInstrumentContext::from_dataset(
            nse_candles("2026-01-05", "2026-01-09", {{"calendar_coverage_policy", "lenient"}}));
    }));

    // A UTC instant late in the evening is the next local date: it falls outside coverage.
    const auto late = candles(core::MarketId::NSE, core::ExchangeId::NSE, "Asia/Kolkata",
                              {OHLCRecord(RecordTimestamp::aware(at("2026-12-31T19:00:00Z")), 1, 2, 0.5, 1.5)});
    EXPECT_EQ(context_error([&] { (void)ReplayInstrumentContext::from_dataset(late); }),
              "Dataset date range is outside calendar coverage 2026-01-01 to 2026-12-31 for NSE_EQ.");
}

TEST_F(ReplayContext, FromDatasetRefusals) {
    const auto in_zone = [](const std::string& zone) {
        return candles(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, zone, {});
    };
    EXPECT_EQ(context_error([&] { (void)ReplayInstrumentContext::from_dataset(in_zone("  ")); }),
              "Dataset timezone metadata is required for replay.");
    EXPECT_EQ(context_error([&] { (void)ReplayInstrumentContext::from_dataset(in_zone("Mars/Olympus")); }),
              "Unknown dataset timezone 'Mars/Olympus'.");
    EXPECT_EQ(ReplayInstrumentContext::from_dataset(in_zone(" UTC ")).timezone_name(), "UTC");

    SymbolMetadata master;
    master.internal_identifier = "NSE:RELIANCE";
    master.market_id = core::MarketId::NSE;
    master.exchange_id = core::ExchangeId::NSE;
    master.currency = "INR";
    master.instrument_type = core::InstrumentType::EQUITY;
    master.tick_size = 0.05;
    master.price_precision = 2;
    master.trading_calendar = "NSE_EQ";
    const auto checked = ReplayInstrumentContext::from_dataset(nse_candles("2026-01-05", "2026-01-09"), &master);
    EXPECT_EQ(checked.instrument_id(), "NSE:RELIANCE");
    EXPECT_EQ(checked.display_symbol(), "RELIANCE");
    EXPECT_EQ(checked.tick_size(), 0.05);
    EXPECT_EQ(checked.instrument_type(), core::InstrumentType::EQUITY);

    struct Case {
        std::function<void(SymbolMetadata&)> change;
        storage::MetadataMap extra;
        std::string message;
    };
    const Case cases[] = {
        {[](SymbolMetadata& m) { m.exchange_id = core::ExchangeId::BSE; }, {},
         "Dataset exchange metadata disagrees with Instrument Master metadata."},
        {[](SymbolMetadata& m) { m.market_id = core::MarketId::BSE; }, {},
         "Dataset market metadata disagrees with Instrument Master metadata."},
        {[](SymbolMetadata&) {}, {{"calendar_id", "BSE_EQ"}},
         "Dataset calendar metadata disagrees with Instrument Master metadata."},
        {[](SymbolMetadata&) {}, {{"trading_calendar", "nse-cash-v1"}}, ""},
    };
    for (const auto& c : cases) {
        SymbolMetadata changed = master;
        c.change(changed);
        EXPECT_EQ(context_error([&] {
                      (void)ReplayInstrumentContext::from_dataset(nse_candles("2026-01-05", "2026-01-09", c.extra),
                                                                  &changed);
                  }),
                  c.message);
    }
}

// ---------------------------------------------------------------------------
// From repository records and bare symbols

TEST_F(ReplayContext, FromRepositoryMetadata) {
    // The stored form wins; a given dataset id fills only an empty one.
    const Json stored = ReplayInstrumentContext::legacy_forex("EURUSD", "UTC", "/data/old.csv").to_dict();
    const Json record{{"symbol", "GBPUSD"}, {"replay_instrument_context", stored}};
    const auto kept = ReplayInstrumentContext::from_repository_metadata(record, "", "/data/new.csv");
    EXPECT_EQ(kept.display_symbol(), "EURUSD");
    EXPECT_EQ(kept.dataset_id(), "/data/old.csv");
    Json unnamed = stored;
    unnamed["dataset_id"] = "";
    EXPECT_EQ(ReplayInstrumentContext::from_repository_metadata(Json{{"replay_instrument_context", unnamed}}, "",
                                                                "/data/new.csv")
                  .dataset_id(),
              "/data/new.csv");

    // The flat-key fallback.
    const auto tick = ReplayInstrumentContext::from_repository_metadata(
        Json{{"symbol", " eurusd "}, {"dataset_type", "TICK"}, {"market_id", "forex"}, {"exchange_id", "forex"},
             {"timezone", "UTC"}, {"currency", "USD"}, {"tick_size", 0.00001}, {"price_precision", 5},
             {"provider_id", "dukascopy"}, {"path", "/data/EURUSD_ticks.vaza"}, {"volume_available", true}});
    EXPECT_EQ(tick.instrument_id(), "EURUSD");
    EXPECT_EQ(tick.source_timeframe(), "Tick");
    EXPECT_EQ(tick.provider_id(), "dukascopy");
    EXPECT_EQ(tick.dataset_id(), "/data/EURUSD_ticks.vaza");
    EXPECT_EQ(tick.calendar_id(), forex_calendar().calendar_id());
    EXPECT_EQ(tick.capabilities(),
              ReplayDataCapabilities(ReplayDataMode::BID_ASK_TICK, true, true, true, true, true,
                                     VolumeSemantics::DERIVED_ACTIVITY, "volume", VolumeQuality::UNKNOWN, std::nullopt,
                                     "Legacy volume capability retained with unknown provenance.", false));
    EXPECT_EQ(tick.metadata(), (Json{{"legacy_metadata_fallback", true}}));

    const auto candle = ReplayInstrumentContext::from_repository_metadata(Json::object(), "xauusd", "/a.csv");
    EXPECT_EQ(candle.display_symbol(), "XAUUSD");
    EXPECT_EQ(candle.dataset_id(), "/a.csv");
    EXPECT_EQ(candle.source_timeframe(), "M1");
    EXPECT_EQ(candle.capabilities(), ReplayDataCapabilities(ReplayDataMode::OHLCV_BAR, false, true, false, true, false));
    EXPECT_EQ(ReplayInstrumentContext::from_repository_metadata(Json::object()).display_symbol(), "UNKNOWN");

    EXPECT_EQ(context_error([] {
                  (void)ReplayInstrumentContext::from_repository_metadata(
                      Json{{"market_id", "nse"}, {"timezone_name", "Asia/Kolkata"}});
              }),
              "Indian equity replay requires explicit NSE or BSE exchange metadata.");
    EXPECT_EQ(calendar_for_market(core::MarketId::BSE, core::ExchangeId::BSE, "Asia/Kolkata").calendar_id(), "BSE_EQ");
}

TEST_F(ReplayContext, LegacyForex) {
    const auto context = ReplayInstrumentContext::legacy_forex("EURUSD", "", "/data/EURUSD.csv");
    EXPECT_EQ(context.timezone_name(), "UTC");
    EXPECT_EQ(context.quote_currency(), "USD");
    EXPECT_EQ(context.market_id(), core::MarketId::FOREX);
    EXPECT_EQ(context.instrument_type(), core::InstrumentType::CURRENCY_PAIR);
    EXPECT_EQ(context.capabilities(), ReplayDataCapabilities(ReplayDataMode::BID_ASK_TICK, true, true, true, true, false));
    EXPECT_EQ(context.metadata(), (Json{{"legacy_session_compatibility", true}}));
    EXPECT_EQ(ReplayInstrumentContext::legacy_forex("EUR").quote_currency(), "");
    const auto unnamed = ReplayInstrumentContext::legacy_forex("");
    EXPECT_EQ(unnamed.display_symbol(), "UNKNOWN");
    EXPECT_EQ(unnamed.quote_currency(), "");  // no currency made up from "UNKNOWN"
}

}  // namespace
}  // namespace tav::instruments
