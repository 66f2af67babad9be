#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CalendarTestSupport.hpp"
#include "core/Errors.hpp"
#include "instruments/UniversalReplaySession.hpp"
#include "instruments/replay_price_snapshots.hpp"
#include "storage/universal_data_schema.hpp"

namespace tav::instruments {
namespace {

using core::Json;
using storage::OHLCRecord;
using storage::RecordTimestamp;
using storage::TickRecord;
using storage::UniversalDataset;
using storage::UniversalRecord;
using testing::at;
using testing::day;
using Type = ReplaySessionEventType;
using namespace std::chrono;

std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

ReplayInstrumentContext make_context(MarketCalendar calendar, ReplayDataMode mode, Json metadata = Json::object(),
                                     const std::string& dataset_id = "", const std::string& zone = "") {
    ReplayInstrumentContextFields f;
    f.instrument_id = "TEST";
    f.display_symbol = "TEST";
    f.timezone_name = zone.empty() ? calendar.timezone_name() : zone;
    const bool tick = mode != ReplayDataMode::OHLCV_BAR;
    f.capabilities = ReplayDataCapabilities(mode, tick, !tick, mode == ReplayDataMode::BID_ASK_TICK, true, false);
    f.source_timeframe = tick ? "Tick" : "M1";
    f.calendar = std::move(calendar);
    f.dataset_id = dataset_id;
    f.metadata = std::move(metadata);
    return ReplayInstrumentContext(std::move(f));
}

ReplayInstrumentContext forex_quotes(const std::string& dataset_id = "") {
    return make_context(forex_calendar(), ReplayDataMode::BID_ASK_TICK, Json::object(), dataset_id);
}

//! Monday to Friday 09:15-15:30 Asia/Kolkata; 26 January 2026, a Monday, is a holiday.
ReplayInstrumentContext indian_bars() {
    return make_context(indian_equity_calendar("india-test", {day("2026-01-26")}), ReplayDataMode::OHLCV_BAR);
}

UniversalDataset universal_replay_session_dataset(std::vector<TickRecord> records) {
    storage::DatasetMetadata meta(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "dukascopy", "UTC",
                                  "Tick", storage::UniversalRecordType::TICK);
    return UniversalDataset(std::move(meta), storage::tick_schema()).with_records(std::move(records));
}

UniversalDataset universal_replay_session_dataset(std::vector<UniversalRecord> records) {
    storage::DatasetMetadata meta(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "dukascopy", "UTC",
                                  "Tick", storage::UniversalRecordType::TRADE);
    return UniversalDataset(std::move(meta), storage::tick_schema()).with_records(std::move(records));
}

UniversalDataset universal_replay_session_dataset(std::vector<OHLCRecord> records) {
    storage::DatasetMetadata meta(core::MarketId::NSE, core::ExchangeId::NSE, "RELIANCE", "kite", "Asia/Kolkata", "M1",
                                  storage::UniversalRecordType::OHLCV);
    return UniversalDataset(std::move(meta), storage::ohlcv_schema()).with_records(std::move(records));
}

TickRecord quote(const std::string& iso, double bid, double ask, std::optional<double> volume = std::nullopt) {
    return TickRecord(RecordTimestamp::aware(at(iso)), bid, ask, volume);
}

UniversalRecord trade(const std::string& iso, storage::MetadataMap values) {
    return UniversalRecord(RecordTimestamp::aware(at(iso)), storage::UniversalRecordType::TRADE, std::move(values));
}

RecordTimestamp naive_stamp(const std::string& iso) {
    return RecordTimestamp::naive(core::LocalTime{at(iso).time_since_epoch()});
}

std::vector<Type> types(const std::vector<ReplaySessionEvent>& events) {
    std::vector<Type> out;
    for (const auto& e : events) {
        out.push_back(e.event_type);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Snapshots

TEST(ReplaySnapshots, PricesFollowTheContextMode) {
    const auto quotes = snapshots_from_dataset(
        universal_replay_session_dataset({quote("2026-01-07T10:00:00Z", 1.1000, 1.1002), quote("2026-01-07T10:00:00Z", 1.2, 1.3, 5.0)}),
        forex_quotes());
    ASSERT_EQ(quotes.size(), 2U);
    EXPECT_EQ(quotes[0].mode, ReplayDataMode::BID_ASK_TICK);
    EXPECT_EQ(quotes[0].timestamp, at("2026-01-07T10:00:00Z"));
    EXPECT_EQ(quotes[0].bid, 1.1000);
    EXPECT_EQ(quotes[0].ask, 1.1002);
    EXPECT_NEAR(*quotes[0].last, 1.1001, 1e-12);
    EXPECT_EQ(quotes[0].volume, std::nullopt);
    EXPECT_EQ(quotes[0].open, std::nullopt);
    EXPECT_EQ(quotes[0].source_timeframe, "Tick");
    EXPECT_FALSE(quotes[0].out_of_session);
    EXPECT_EQ(quotes[0].session_label, "regular");
    EXPECT_EQ(quotes[1].volume, 5.0);  // equal times are in order

    const auto trades = snapshots_from_dataset(
        universal_replay_session_dataset({trade("2026-01-07T10:00:00Z", {{"trade_price", 3.0}, {"price", 2.0}}),
                 trade("2026-01-07T10:01:00Z", {{"trade_price", 3.0}, {"last", "4.5"}, {"volume", nullptr}}),
                 trade("2026-01-07T10:02:00Z", {{"trade_price", 3.0}, {"price", nullptr}, {"volume", 7}})}),
        make_context(forex_calendar(), ReplayDataMode::TRADE_TICK));
    ASSERT_EQ(trades.size(), 3U);
    EXPECT_EQ(trades[0].last, 2.0);
    EXPECT_EQ(trades[1].last, 4.5);
    EXPECT_EQ(trades[1].volume, std::nullopt);
    EXPECT_EQ(trades[2].last, 3.0);
    EXPECT_EQ(trades[2].volume, 7.0);
    EXPECT_EQ(trades[2].bid, std::nullopt);

    // Naive bar times are wall clock of the context's zone.
    const auto bars =
        snapshots_from_dataset(universal_replay_session_dataset({OHLCRecord(naive_stamp("2026-01-27T09:15:00"), 10, 12, 9, 11, 100.0)}),
                               indian_bars());
    ASSERT_EQ(bars.size(), 1U);
    EXPECT_EQ(bars[0].timestamp, at("2026-01-27T03:45:00Z"));
    EXPECT_EQ(bars[0].open, 10.0);
    EXPECT_EQ(bars[0].low, 9.0);
    EXPECT_EQ(bars[0].last, 11.0);
    EXPECT_EQ(bars[0].volume, 100.0);
}

TEST(ReplaySnapshots, RefusesRecordsItCannotPrice) {
    const auto forex_trades = make_context(forex_calendar(), ReplayDataMode::TRADE_TICK);
    const auto forex_bars = make_context(forex_calendar(), ReplayDataMode::OHLCV_BAR);
    struct Case {
        std::function<void()> run;
        const char* message;
    };
    const Case cases[] = {
        {[&] { (void)snapshots_from_dataset(universal_replay_session_dataset({trade("2026-01-07T10:00:00Z", {{"bid", 1.0}})}), forex_quotes()); },
         "Replay record is missing required ask data."},
        {[&] { (void)snapshots_from_dataset(universal_replay_session_dataset({trade("2026-01-07T10:00:00Z", {{"ask", 1.0}})}), forex_quotes()); },
         "Replay record is missing required bid data."},
        {[&] { (void)snapshots_from_dataset(universal_replay_session_dataset({trade("2026-01-07T10:00:00Z", {{"volume", 1.0}})}), forex_trades); },
         "Replay record is missing required last price data."},
        {[&] {
             (void)snapshots_from_dataset(
                 universal_replay_session_dataset({trade("2026-01-07T10:00:00Z", {{"open", 1.0}, {"high", 1.0}, {"close", 1.0}})}), forex_bars);
         },
         "Replay record is missing required low data."},
        {[&] { (void)snapshots_from_dataset(universal_replay_session_dataset({quote("2026-01-07T10:00:00Z", 1, 1)}), forex_bars); },
         "Replay record is missing required open data."},
        {[&] {
             (void)snapshots_from_dataset(
                 universal_replay_session_dataset({quote("2026-01-07T10:00:01Z", 1, 1), quote("2026-01-07T10:00:00Z", 1, 1)}), forex_quotes());
         },
         "Dataset records are not chronologically ordered."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.run), c.message);
    }
    EXPECT_THROW((void)snapshots_from_dataset(universal_replay_session_dataset({trade("2026-01-07T10:00:00Z", {{"last", "n/a"}})}), forex_trades),
                 core::ValueError);
}

TEST(ReplaySnapshots, MarksOrRejectsRecordsOutsideTheirOwnDatesSessions) {
    // Saturday noon is outside the forex week; Friday 23:00 is the end, excluded.
    const auto data = universal_replay_session_dataset({quote("2026-01-09T22:59:59Z", 1, 1), quote("2026-01-09T23:00:00Z", 1, 1),
                               quote("2026-01-10T12:00:00Z", 1, 1)});
    const auto marked = snapshots_from_dataset(data, forex_quotes());
    EXPECT_FALSE(marked[0].out_of_session);
    EXPECT_TRUE(marked[1].out_of_session);
    EXPECT_EQ(marked[1].session_label, "out_of_session");
    EXPECT_TRUE(marked[2].out_of_session);

    const auto rejecting =
        make_context(forex_calendar(), ReplayDataMode::BID_ASK_TICK, Json{{"out_of_session_policy", "reject"}});
    EXPECT_EQ(failure([&] { (void)snapshots_from_dataset(data, rejecting); }),
              "Replay record 2026-01-09T23:00:00+00:00 is outside the declared forex_utc_sun21_fri23 session.");

    // Only the record's own local date is consulted: Sunday 23:00 belongs to Sunday's 21:00 session.
    EXPECT_FALSE(snapshots_from_dataset(universal_replay_session_dataset({quote("2026-01-11T23:00:00Z", 1, 1)}), rejecting)[0].out_of_session);
}

TEST(ReplaySnapshots, CanonicalizesValuesOfOneKind) {
    const auto context = indian_bars();
    const std::vector<storage::TimeValue> naive{core::LocalTime{at("2026-01-27T09:15:00").time_since_epoch()},
                                                core::LocalTime{at("2026-01-27T09:16:00").time_since_epoch()}};
    EXPECT_EQ(canonicalize_datetime_values(naive, context),
              (std::vector<core::UtcTime>{at("2026-01-27T03:45:00Z"), at("2026-01-27T03:46:00Z")}));
    const std::vector<storage::TimeValue> mixed{at("2026-01-27T03:45:00Z"),
                                                core::LocalTime{at("2026-01-27T09:16:00").time_since_epoch()}};
    EXPECT_EQ(failure([&] { (void)canonicalize_datetime_values(mixed, context); }),
              "Timestamp sequence mixes offset-aware and offset-naive values.");
    const std::vector<storage::TimeValue> text{"2026-01-27"};
    EXPECT_THROW((void)canonicalize_datetime_values(text, context), ReplayContextError);
}

// ---------------------------------------------------------------------------
// Session tracker

TEST(ReplaySessionTracker, FridayToMondayClosesAtFridaysEndThenChangesTheDate) {
    ReplaySessionTracker tracker(forex_quotes());
    EXPECT_EQ(tracker.trading_date(), std::nullopt);
    const auto friday = tracker.advance(at("2026-01-09T22:00:00Z"));
    EXPECT_EQ(types(friday), (std::vector<Type>{Type::SESSION_OPENED, Type::PRICE_ADVANCED}));
    EXPECT_EQ(tracker.trading_date(), day("2026-01-09"));

    const auto monday = tracker.advance(storage::TimeValue(at("2026-01-12T10:00:00Z")));
    ASSERT_EQ(types(monday), (std::vector<Type>{Type::SESSION_CLOSING, Type::SESSION_CLOSED, Type::TRADING_DATE_CHANGED,
                                                Type::SESSION_OPENED, Type::PRICE_ADVANCED}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(monday[i].timestamp, at("2026-01-09T23:00:00Z"));
        EXPECT_EQ(monday[i].trading_date, day("2026-01-09"));
    }
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(monday[i].timestamp, at("2026-01-12T10:00:00Z"));
        EXPECT_EQ(monday[i].trading_date, day("2026-01-12"));
    }
    for (const auto& e : monday) {
        EXPECT_EQ(e.calendar_id, "forex_utc_sun21_fri23");
        EXPECT_EQ(e.session_type, "regular");
    }
    EXPECT_EQ(core::enum_text(monday[2].event_type), "trading_date_changed");
}

TEST(ReplaySessionTracker, ClosesWithinADateAndReportsHolidays) {
    ReplaySessionTracker tracker(indian_bars());
    (void)tracker.advance(at("2026-01-23T04:00:00Z"));  // Friday 09:30 IST
    const auto after_close = tracker.advance(at("2026-01-23T10:30:00Z"));  // 16:00 IST
    EXPECT_EQ(types(after_close), (std::vector<Type>{Type::SESSION_CLOSING, Type::SESSION_CLOSED, Type::PRICE_ADVANCED}));
    EXPECT_EQ(after_close[0].timestamp, at("2026-01-23T10:30:00Z"));
    EXPECT_EQ(after_close[0].trading_date, day("2026-01-23"));

    // Closed before the date changed: no closing events, and the holiday shows as the session type.
    const auto holiday = tracker.advance(at("2026-01-26T05:00:00Z"));
    ASSERT_EQ(types(holiday), (std::vector<Type>{Type::TRADING_DATE_CHANGED, Type::PRICE_ADVANCED}));
    EXPECT_EQ(holiday[0].session_type, "holiday");
    EXPECT_EQ(tracker.session_type(), "holiday");
    EXPECT_FALSE(tracker.market_open());
}

TEST(ReplaySessionTracker, StateRoundTripsAndRefusesAnotherCalendar) {
    ReplaySessionTracker tracker(indian_bars());
    (void)tracker.advance(at("2026-01-27T04:00:00Z"));
    const Json state = tracker.state();
    EXPECT_EQ(state, (Json{{"trading_date", "2026-01-27"},
                           {"market_open", true},
                           {"session_type", "regular"},
                           {"calendar_id", "india-test"},
                           {"calendar_version", "legacy"}}));

    ReplaySessionTracker restored(indian_bars());
    restored.restore(state);
    EXPECT_EQ(restored.state(), state);
    // Stepping on from a restored state closes the held date at its last session end.
    const auto next = restored.advance(at("2026-01-28T04:00:00Z"));
    EXPECT_EQ(next[0].event_type, Type::SESSION_CLOSING);
    EXPECT_EQ(next[0].timestamp, at("2026-01-27T10:00:00Z"));

    ReplaySessionTracker fresh(indian_bars());
    fresh.restore(Json{{"calendar_id", ""}});
    EXPECT_EQ(fresh.trading_date(), std::nullopt);
    EXPECT_FALSE(fresh.market_open());

    Json other_calendar = state;
    other_calendar["calendar_id"] = "nse-eq";
    Json other_version = state;
    other_version["calendar_version"] = "2027.1";
    Json bad_date = state;
    bad_date["trading_date"] = "27/01/2026";
    ReplaySessionTracker target(indian_bars());
    EXPECT_EQ(failure([&] { target.restore(other_calendar); }), "Saved session references a different exchange calendar.");
    EXPECT_EQ(failure([&] { target.restore(other_version); }),
              "Saved session references an unavailable calendar version.");
    EXPECT_EQ(failure([&] { target.restore(bad_date); }), "Invalid isoformat string: '27/01/2026'");
    EXPECT_THROW(target.restore(Json::array()), core::TypeError);
    // A refused state leaves nothing behind.
    EXPECT_EQ(target.trading_date(), std::nullopt);
    EXPECT_FALSE(target.market_open());
}

// ---------------------------------------------------------------------------
// Walking a dataset

TEST(UniversalReplaySession, OneRecordOpensAdvancesAndEnds) {
    UniversalReplaySession session(universal_replay_session_dataset({quote("2026-01-07T10:00:00Z", 1.1, 1.2)}), forex_quotes());
    EXPECT_EQ(session.cursor(), -1);
    ASSERT_TRUE(session.has_next());
    const ReplayStep step = session.next_event();
    EXPECT_EQ(types(step.events), (std::vector<Type>{Type::SESSION_OPENED, Type::PRICE_ADVANCED, Type::REPLAY_END_REACHED}));
    EXPECT_EQ(step.events.back().timestamp, at("2026-01-07T10:00:00Z"));
    EXPECT_EQ(step.events.back().trading_date, day("2026-01-07"));
    EXPECT_EQ(step.events.back().session_type, "regular");
    EXPECT_EQ(step.snapshot.bid, 1.1);
    EXPECT_EQ(session.cursor(), 0);
    EXPECT_FALSE(session.has_next());
    try {
        (void)session.next_event();
        FAIL() << "stepping past the end must fail";
    } catch (const ReplayEndOfDataError& e) {
        EXPECT_STREQ(e.what(), "Replay is already at the end of the dataset.");
    }

    // Out of session at the only record: no opening.
    UniversalReplaySession saturday(universal_replay_session_dataset({quote("2026-01-10T12:00:00Z", 1, 1)}), forex_quotes());
    EXPECT_EQ(types(saturday.next_event().events), (std::vector<Type>{Type::PRICE_ADVANCED, Type::REPLAY_END_REACHED}));
}

class WalkedSession : public ::testing::Test {
protected:
    static UniversalDataset week() {
        return universal_replay_session_dataset({quote("2026-01-08T10:00:00Z", 1, 2), quote("2026-01-09T22:00:00Z", 2, 3),
                        quote("2026-01-12T10:00:00Z", 3, 4), quote("2026-01-12T10:05:00.25Z", 4, 5)});
    }
    UniversalReplaySession session{week(), forex_quotes("Data/Tick/EURUSD.vaza")};
};

TEST_F(WalkedSession, SeekLeavesTheTrackerAsAWalkWould) {
    UniversalReplaySession walked(week(), forex_quotes("Data/Tick/EURUSD.vaza"));
    (void)walked.next_event();
    (void)walked.next_event();
    EXPECT_EQ(session.seek(1).timestamp, at("2026-01-09T22:00:00Z"));
    EXPECT_EQ(session.cursor(), 1);
    EXPECT_EQ(session.tracker().state(), walked.tracker().state());
    EXPECT_EQ(types(session.next_event().events), types(walked.next_event().events));

    for (const std::int64_t outside : {-1L, 4L}) {
        try {
            (void)session.seek(outside);
            ADD_FAILURE() << outside;
        } catch (const core::IndexError& e) {
            EXPECT_STREQ(e.what(), "Replay cursor is outside the dataset.");
        }
    }
    EXPECT_EQ(session.cursor(), 2);
}

TEST_F(WalkedSession, StateRestoresOntoTheSameDatasetOnly) {
    (void)session.next_event();
    (void)session.next_event();
    (void)session.next_event();
    (void)session.next_event();
    const Json state = session.state();
    EXPECT_EQ(state["version"], 1);
    EXPECT_EQ(state["dataset_id"], "Data/Tick/EURUSD.vaza");
    EXPECT_EQ(state["cursor"], 3);
    EXPECT_EQ(state["timestamp"], "2026-01-12T10:05:00.250000+00:00");
    EXPECT_EQ(state["instrument_context"], session.context().to_dict());
    EXPECT_EQ(state["session"], session.tracker().state());

    UniversalReplaySession restored(week(), forex_quotes("Data/Tick/EURUSD.vaza"));
    const auto snapshot = restored.restore(state);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->timestamp, at("2026-01-12T10:05:00.25Z"));
    EXPECT_EQ(restored.cursor(), 3);
    EXPECT_EQ(restored.state(), state);

    // Before the first snapshot only the tracker is taken.
    Json start = state;
    start["cursor"] = -1;
    start["timestamp"] = nullptr;
    EXPECT_EQ(restored.restore(start), std::nullopt);
    EXPECT_EQ(restored.cursor(), -1);
    EXPECT_EQ(restored.tracker().trading_date(), day("2026-01-12"));

    Json other_dataset = state;
    other_dataset["dataset_id"] = "Data/Tick/GBPUSD.vaza";
    Json moved = state;
    moved["timestamp"] = "2026-01-12T10:05:00+00:00";
    Json other_calendar = state;
    other_calendar["session"]["calendar_id"] = "always_open";
    Json past_end = state;
    past_end["cursor"] = 9;
    UniversalReplaySession target(week(), forex_quotes("Data/Tick/EURUSD.vaza"));
    (void)target.next_event();
    EXPECT_EQ(failure([&] { target.restore(other_dataset); }), "Saved replay state references a different dataset.");
    EXPECT_EQ(failure([&] { target.restore(moved); }), "Saved replay timestamp does not match the dataset cursor.");
    EXPECT_EQ(failure([&] { target.restore(other_calendar); }),
              "Saved session references a different exchange calendar.");
    EXPECT_THROW(target.restore(past_end), core::IndexError);
    EXPECT_EQ(target.cursor(), 0);  // nothing refused moved the walk

    // A session without a dataset id takes a state of any dataset.
    UniversalReplaySession anonymous(week(), forex_quotes());
    EXPECT_TRUE(anonymous.restore(other_dataset).has_value());
}

TEST(UniversalReplaySession, BuildsTheContextFromTheDatasetWhenNoneIsGiven) {
    UniversalReplaySession session(universal_replay_session_dataset({quote("2026-01-07T10:00:00Z", 1.1, 1.2)}));
    EXPECT_EQ(session.context().calendar_id(), "forex_utc_sun21_fri23");
    EXPECT_EQ(session.context().dataset_id(), "");
    EXPECT_EQ(session.snapshots().front().mode, ReplayDataMode::BID_ASK_TICK);
}

// ---------------------------------------------------------------------------
// Bar starts and aggregation

TEST(ReplayBuckets, StartsFollowTheLocalWallClockAndTheCalendar) {
    const auto india = indian_bars();
    struct Case {
        const char* timeframe;
        const char* instant;
        const char* start;
    };
    const Case cases[] = {
        {"W1", "2026-01-28T06:00:00Z", "2026-01-26T18:30:00Z"},   // Monday 26th is a holiday: Tuesday midnight IST
        {"W1", "2026-01-26T05:00:00Z", "2026-01-26T18:30:00Z"},   // even for a time on the holiday itself
        {"W1", "2026-01-21T06:00:00Z", "2026-01-18T18:30:00Z"},   // an ordinary week: Monday
        {"MN1", "2026-02-15T06:00:00Z", "2026-02-01T18:30:00Z"},  // 1 February is a Sunday
        {"mn1", "2026-01-10T06:00:00Z", "2025-12-31T18:30:00Z"},  // 1 January is a Thursday
        {"D1", "2026-01-27T20:00:00Z", "2026-01-27T18:30:00Z"},   // already the 28th in Kolkata
        {"H4", "2026-01-27T05:17:00Z", "2026-01-27T02:30:00Z"},   // 10:47 IST -> 08:00 IST
        {"H1", "2026-01-27T05:17:00Z", "2026-01-27T04:30:00Z"},
        {"M30", "2026-01-27T05:17:00Z", "2026-01-27T05:00:00Z"},  // 10:47 -> 10:30
        {"M15", "2026-01-27T05:17:00Z", "2026-01-27T05:15:00Z"},  // 10:47 -> 10:45
        {"m5", "2026-01-27T05:17:59Z", "2026-01-27T05:15:00Z"},
        {"", "2026-01-27T05:17:59.5Z", "2026-01-27T05:17:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeframe_bucket_start(at(c.instant), c.timeframe, india), at(c.start)) << c.timeframe << " " << c.instant;
    }
    EXPECT_EQ(timeframe_bucket_start(storage::TimeValue(core::LocalTime{at("2026-01-27T10:47:00").time_since_epoch()}),
                                     "H1", india),
              at("2026-01-27T04:30:00Z"));

    // A week without any trading date starts on its Monday.
    const auto closed_week = make_context(
        indian_equity_calendar("closed-week", {day("2026-01-05"), day("2026-01-06"), day("2026-01-07"),
                                               day("2026-01-08"), day("2026-01-09")}),
        ReplayDataMode::OHLCV_BAR);
    EXPECT_EQ(timeframe_bucket_start(at("2026-01-07T06:00:00Z"), "W1", closed_week), at("2026-01-04T18:30:00Z"));

    // Minutes count on the wall clock: after the spring change New York's 04:00 is at 08:00 UTC.
    const auto new_york = make_context(always_open_calendar(), ReplayDataMode::OHLCV_BAR, Json::object(), "",
                                       "America/New_York");
    EXPECT_EQ(timeframe_bucket_start(at("2024-03-10T09:30:00Z"), "H4", new_york), at("2024-03-10T08:00:00Z"));
    EXPECT_EQ(timeframe_bucket_start(at("2024-03-10T09:30:00Z"), "D1", new_york), at("2024-03-10T05:00:00Z"));

    EXPECT_EQ(failure([&] { (void)timeframe_bucket_start(at("2026-01-27T05:17:00Z"), "m2", india); }),
              "Unsupported replay timeframe: m2");
    EXPECT_EQ(ReplayTimeframeBuckets(india, "").timeframe(), "M1");
}

ReplayPriceSnapshot tick(const std::string& iso, double last, std::optional<double> volume,
                         const std::string& label = "regular", bool out_of_session = false) {
    ReplayPriceSnapshot s;
    s.mode = ReplayDataMode::TRADE_TICK;
    s.timestamp = at(iso);
    s.last = last;
    s.volume = volume;
    s.session_label = label;
    s.out_of_session = out_of_session;
    return s;
}

TEST(ReplayBuckets, AggregatesSnapshotsIntoBars) {
    const auto context = make_context(forex_calendar(), ReplayDataMode::TRADE_TICK);
    ReplayPriceSnapshot quoted_bar = tick("2026-01-07T10:09:00Z", 0, 1.0);
    quoted_bar.open = 5.0;
    quoted_bar.high = 9.0;
    quoted_bar.low = 0.5;
    quoted_bar.close = 6.0;
    quoted_bar.last = std::nullopt;
    const std::vector<ReplayPriceSnapshot> snapshots{
        tick("2026-01-07T10:00:30Z", 2.0, 1.0),
        tick("2026-01-07T10:01:00Z", 3.0, 2.0, "pre_open"),
        tick("2026-01-07T10:02:00Z", 1.0, std::nullopt),
        tick("2026-01-07T10:04:59Z", 2.5, 4.0, "regular", true),
        tick("2026-01-07T10:05:00Z", 4.0, 3.0),
        quoted_bar,
    };
    const auto bars = aggregate_snapshots(snapshots, "m5", context);
    ASSERT_EQ(bars.size(), 2U);
    const ReplayPriceSnapshot& first = bars[0];
    EXPECT_EQ(first.mode, ReplayDataMode::OHLCV_BAR);
    EXPECT_EQ(first.timestamp, at("2026-01-07T10:00:00Z"));
    EXPECT_EQ(first.open, 2.0);
    EXPECT_EQ(first.high, 3.0);
    EXPECT_EQ(first.low, 1.0);
    EXPECT_EQ(first.close, 2.5);
    EXPECT_EQ(first.last, 2.5);
    EXPECT_EQ(first.volume, std::nullopt);  // one snapshot without volume empties the bar's for good
    EXPECT_TRUE(first.out_of_session);
    EXPECT_EQ(first.session_label, "mixed");
    EXPECT_EQ(first.source_timeframe, "m5");

    const ReplayPriceSnapshot& second = bars[1];
    EXPECT_EQ(second.timestamp, at("2026-01-07T10:05:00Z"));
    EXPECT_EQ(second.open, 4.0);
    EXPECT_EQ(second.high, 9.0);
    EXPECT_EQ(second.low, 0.5);
    EXPECT_EQ(second.close, 6.0);
    EXPECT_EQ(second.volume, 4.0);  // the next bar starts from its first snapshot's volume
    EXPECT_FALSE(second.out_of_session);
    EXPECT_EQ(second.session_label, "regular");

    ReplayPriceSnapshot priceless = tick("2026-01-07T10:00:00Z", 0, 1.0);
    priceless.last = std::nullopt;
    priceless.open = 1.0;
    const std::vector<ReplayPriceSnapshot> bad{priceless};
    EXPECT_EQ(failure([&] { (void)aggregate_snapshots(bad, "M1", context); }),
              "Replay snapshot has no price that can be bar-aggregated.");
    EXPECT_TRUE(aggregate_snapshots({}, "D1", context).empty());
}

}  // namespace
}  // namespace tav::instruments
