// Stored history records read straight from the text against the road
// through a tree: `normalize_trade_record`, then `TradeRecord::from_json`.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/JsonReaders.hpp"
#include "storage/TimeValue.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/history/trade_record_reading.hpp"

namespace tav::trading {
namespace {

using core::Json;

// The record, or the error, as a text to compare.
std::string outcome_of(const std::function<TradeRecord()>& make) {
    try {
        return "record " + core::dump_json(make().to_json());
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

std::string tree_outcome(const std::string& element) {
    return outcome_of([&] { return TradeRecord::from_json(normalize_trade_record(core::parse_json(element))); });
}

// The element read straight when it has the plain form, else as a tree.
class RecordSink final : public core::JsonArraySink {
public:
    void begin() override {}
    void discard() override {}
    bool element(core::JsonCursor& cursor) override {
        TradeRecord record;
        reading = read_plain_trade_record(cursor, record, 64);
        if (reading == StoredRecordReading::READ) {
            outcome = outcome_of([&] { return record; });
            return true;
        }
        Json tree;
        if (reading == StoredRecordReading::BAD_TEXT || !cursor.value(tree)) return false;
        outcome = outcome_of([&] { return TradeRecord::from_json(normalize_trade_record(tree)); });
        return true;
    }
    StoredRecordReading reading = StoredRecordReading::BAD_TEXT;
    std::string outcome;
};

RecordSink read_streamed(const std::string& element) {
    RecordSink sink;
    core::JsonStreamedArrays streamed;
    streamed.sink_for = [&](std::string_view key) -> core::JsonArraySink* { return key == "history" ? &sink : nullptr; };
    if (!core::parse_json_direct("{\"history\": [" + element + "]}", {}, nullptr, nullptr, &streamed)) {
        sink.outcome = "declined";
    }
    return sink;
}

// The history writer's form of a record, every member.
Json written_record() {
    TradeRecord record;
    record.trade_id = "h-1";
    record.visible_trade_id = "20001";
    record.symbol = "EURUSD";
    record.timeframe = "M1";
    record.direction = "BUY";
    record.entry_time = "2024-01-02T10:00:00+00:00";
    record.exit_time = "2024-01-02T11:00:00+00:00";
    record.entry_price = 1.1;
    record.exit_price = 1.1012;
    record.stop_loss = 1.095;
    record.lot_size = 0.1;
    record.risk_amount = 50.0;
    record.profit_loss = 12.0;
    record.net_profit = 12.0;
    record.swap_days = 2;
    record.trade_duration = "1:00:00";
    record.close_reason = "TP";
    record.spread_snapshot = Json{{"mode", "Fixed"}, {"points", 1.5}};
    return record.to_json();
}

std::string with(Json record, const std::string& key, const Json& value) {
    record[key] = value;
    return core::dump_json(record, core::JsonStyle::indented(2));
}

Json set(Json record, const std::string& key, const Json& value) {
    record[key] = value;
    return record;
}

std::string without(Json record, const std::string& key) {
    record.erase(key);
    return core::dump_json(record);
}

TEST(TradeRecordReading, ThePlainFormIsReadAsTheTreeRoadReadsIt) {
    const Json written = written_record();
    Json minimal = Json::object();
    for (const char* key : {"trade_id", "symbol", "timeframe", "direction", "entry_price", "exit_price", "stop_loss",
                            "take_profit", "lot_size", "profit_loss", "profit_loss_percent", "rr_planned",
                            "trade_duration", "close_reason"}) {
        minimal[key] = written.contains(key) ? written[key] : Json(nullptr);
    }
    const std::vector<std::string> plain = {
        core::dump_json(written),
        core::dump_json(written, core::JsonStyle::indented(2)),
        core::dump_json(minimal),
        with(written, "uuid", "u-7"),
        with(set(written, "uuid", nullptr), "trade_id", "h-9"),
        with(written, "uuid", ""),
        with(written, "entry_time", "2024-02-29T23:59:59+00:00"),
        with(written, "entry_time", "2024-03-05T14:30:00Z"),
        with(written, "exit_time", "2024-03-05 14:30:00.250000+02:00"),
        with(written, "exit_time", "not a time"),
        with(written, "exit_time", nullptr),
        with(written, "symbol", nullptr),
        with(written, "entry_price", 2),
        with(written, "entry_price", 18446744073709551615ULL),
        with(written, "swap_days", -3),
        with(written, "risk_amount", 0),
        with(written, "risk_amount", -5.0),
        with(written, "rr_achieved", nullptr),
        with(written, "spread_snapshot", nullptr),
        with(written, "spread_snapshot", Json{{"nested", {{"deep", Json::array({1, 2})}}}}),
        with(written, "initial_stop_loss", nullptr),
        with(written, "close_reason", "Stop \u00e9 \"q\"\n"),
        without(written, "net_profit"),
        without(written, "gross_profit"),
        without(written, "total_costs"),
        without(written, "initial_stop_loss"),
        without(written, "rr_achieved"),
        "{\"trade_id\": \"h-1\", \"symbol\": \"EURUSD\", \"timeframe\": \"M1\", \"direction\": \"SELL\", "
        "\"entry_price\": NaN, \"exit_price\": Infinity, \"stop_loss\": null, \"take_profit\": -Infinity, "
        "\"lot_size\": 1e-05, \"profit_loss\": -0.0, \"profit_loss_percent\": 3, \"rr_planned\": 0, \"trade_duration\": \"\", "
        "\"close_reason\": \"\", \"commission\": 1.25, \"swap\": -0.5}",
    };
    for (const std::string& text : plain) {
        SCOPED_TRACE(text);
        const RecordSink read = read_streamed(text);
        EXPECT_EQ(read.reading, StoredRecordReading::READ);
        EXPECT_EQ(read.outcome, tree_outcome(text));
    }
}

TEST(TradeRecordReading, EveryOtherFormGoesTheTreeRoad) {
    const Json written = written_record();
    const std::vector<std::string> others = {
        with(written, "record_id", "r-1"),
        "{\"trade_id\": \"a\", \"trade_id\": \"b\", \"symbol\": \"X\"}",
        with(written, "profit_loss", nullptr),
        with(written, "commission", nullptr),
        with(written, "commission", "1.5"),
        with(written, "entry_price", true),
        with(written, "swap_days", 2.7),
        with(written, "swap_days", nullptr),
        with(written, "symbol", 5),
        with(set(written, "trade_id", 17), "uuid", "u-1"),
        with(written, "entry_time", 1700000000),
        with(written, "spread_snapshot", Json::array()),
        with(written, "close_reason", std::string(65, 'x')),
        without(written, "symbol"),
        without(written, "rr_planned"),
        without(written, "profit_loss_percent"),
        with(set(written, "trade_id", ""), "uuid", nullptr),
        "[]",
        "\"no mapping\"",
    };
    for (const std::string& text : others) {
        SCOPED_TRACE(text);
        const RecordSink read = read_streamed(text);
        EXPECT_EQ(read.reading, StoredRecordReading::OTHER_FORM);
        if (text.find("\"trade_id\": \"\"") == std::string::npos) {
            EXPECT_EQ(read.outcome, tree_outcome(text));
        } else {
            EXPECT_EQ(read.outcome.rfind("record ", 0), 0U);  // a new identity each time
        }
    }
    for (const std::string bad : {"{\"trade_id\": \"a\" \"symbol\": 1}", "{\"trade_id\": nul}", "{\"symbol\": \"\\x\"}",
                                  "{\"entry_price\": 01}"}) {
        EXPECT_EQ(read_streamed(bad).outcome, "declined") << bad;
        EXPECT_EQ(read_streamed(bad).reading, StoredRecordReading::BAD_TEXT) << bad;
    }
}

// The writer's layout is kept as it stands; everything else goes through the
// general reader, which the fixed-place reading must agree with.
TEST(TradeRecordReading, RecordTimesAreCanonicalAsTheGeneralReaderMakesThem) {
    const std::vector<std::string> texts = {
        "2024-01-02T10:00:00+00:00", "1970-01-01T00:00:00+00:00", "2999-12-31T23:59:59+00:00",
        "2024-02-29T12:00:00+00:00", "2023-02-29T12:00:00+00:00", "2000-02-29T00:00:00+00:00",
        "2100-02-29T00:00:00+00:00", "2024-04-31T00:00:00+00:00", "2024-13-01T00:00:00+00:00",
        "2024-00-10T00:00:00+00:00", "2024-01-00T00:00:00+00:00", "2024-01-02T24:00:00+00:00",
        "2024-01-02T23:60:00+00:00", "2024-01-02T23:59:60+00:00", "1969-12-31T23:59:59+00:00",
        "3000-01-01T00:00:00+00:00", "2024-01-02T10:00:00+01:00", "2024-01-02T10:00:00-00:00",
        "2024-01-02T10:00:00Z",      "2024-01-02 10:00:00+00:00", "2024-01-02T10:00:00.5+00:00",
        "2024-01-02T10:00:00",       "2024-1-02T10:00:00+00:00",  "2024-01-02T1a:00:00+00:00",
        "",                          "garbage",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(canonical_record_time(text), storage::canonical_utc_iso(storage::TimeValue(text))) << text;
    }
}

}  // namespace
}  // namespace tav::trading
