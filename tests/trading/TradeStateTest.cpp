// Persisted form of positions and market snapshots: round trips through the
// JSON writer, older saves, the entry-time risk and refused forms.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/NumberText.hpp"
#include "storage/replay_timezone.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/TradeCostAllocation.hpp"
#include "trading/TradeLevelMetrics.hpp"
#include "trading/trade_state.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using core::Json;

const core::UtcTime TRADE_STATE_T0 = sys_days{2024y / 3 / 4} + 10h + 15min + 30s + 750ms;

MarginRequirement requirement(const char* amount) {
    MarginRequirementFields fields;
    fields.initial_margin = core::Decimal(amount);
    fields.maintenance_margin = core::Decimal(amount);
    fields.margin_currency = "USD";
    fields.margin_model_type = MarginModelType::LEVERAGE_BASED;
    fields.margin_profile_id = "FX_RETAIL";
    fields.margin_profile_version = "1.0";
    return MarginRequirement(fields);
}

// Writer -> text -> reader -> writer must give the same form.
Json through_text(const Json& form) { return core::parse_json(core::dump_json(form, core::JsonStyle::indented(2))); }

struct PositionForms : ::testing::Test {
    AccountManager account;
    PositionManager book{account};

    std::shared_ptr<Trade> open(double lots, std::optional<double> stop = 1.095, std::optional<double> target = 1.11) {
        OpenPositionOptions o;
        o.lot_size = lots;
        o.stop_loss = stop;
        o.take_profit = target;
        o.instrument_id = "EURUSD";
        o.visible_trade_id = "10001";
        auto trade = book.open_position("BUY", TRADE_STATE_T0, 1.1, o);
        trade->exposure_metadata = {{"account_conversion_rate", "1.25"}, {"note", "caf\u00e9"}};
        trade->margin_allocation = core::SharedValue<TradeMarginAllocation>::make(
            TradeMarginAllocation::allocate(trade->trade_id, trade->quantity, requirement("1100.00")));
        TradeCostAllocation ledger;
        ledger.trade_id = trade->trade_id;
        ledger.currency = "USD";
        trade->cost_allocation = core::SharedValue<TradeCostAllocation>::make(ledger.add("open:1"));
        trade->applied_lifecycle_event_ids = {"open:1"};
        trade->swap_rollovers = {"2024-03-05"};
        trade->equity_at_entry = 10000.0;
        return trade;
    }
};

TEST_F(PositionForms, OpenPartialAndClosedRecordsRoundTripThroughTheWriter) {
    auto open_trade = open(1.0);
    auto partial = open(1.0);
    ASSERT_TRUE(book.partial_close_position(partial, TRADE_STATE_T0 + 1h, 1.102, 0.4, {2.0, true, 0.01, 1.25}));
    auto closed = open(0.5);
    ASSERT_TRUE(book.partial_close_position(closed, TRADE_STATE_T0 + 1h, 1.102, 0.2, {}));
    ASSERT_TRUE(book.partial_close_position(closed, TRADE_STATE_T0 + 2h, 1.103, 0.3, {}));
    ASSERT_EQ(closed->status, "CLOSED");

    for (const auto& trade : {open_trade, partial, closed}) {
        const Json form = serialize_trade(*trade);
        ASSERT_EQ(form.size(), 95U);  // the 92 keys and the three of the entry-time risk
        EXPECT_EQ(form.begin().key(), "direction");
        EXPECT_EQ(std::next(form.begin(), 91).key(), "trading_product_capabilities");
        EXPECT_EQ(form["entry_time"], "2024-03-04T10:15:30+00:00");
        EXPECT_EQ(form["uuid"], trade->trade_id);
        EXPECT_EQ(form["initial_margin"], core::shortest_repr(trade->initial_margin));
        EXPECT_EQ(form["floating_pnl"], trade->status == "OPEN" ? trade->profit : 0.0);

        const std::optional<Trade> restored = trade_from_state(through_text(form));
        ASSERT_TRUE(restored);
        EXPECT_EQ(serialize_trade(*restored), form) << trade->position_state;
        EXPECT_EQ(restored->entry_time, floor<seconds>(TRADE_STATE_T0));
        EXPECT_EQ(restored->partial_close_events.size(), trade->partial_close_events.size());
        ASSERT_TRUE(restored->margin_allocation);
        EXPECT_EQ(*restored->margin_allocation, *trade->margin_allocation);
        ASSERT_TRUE(restored->cost_allocation);
        EXPECT_EQ(*restored->cost_allocation, *trade->cost_allocation);
    }
    EXPECT_EQ(trade_from_state(serialize_trade(*partial))->position_state, "partially_closed");
    EXPECT_EQ(serialize_trade(std::shared_ptr<const Trade>()), Json(nullptr));
    EXPECT_FALSE(trade_from_state(Json(nullptr)));
    EXPECT_FALSE(trade_from_state(Json::object()));
}

// Every key is found from its text, with the next key expected or not, and
// no text one byte away from a key is taken for it.
TEST(TradeState, FormKeysAreFoundOnlyFromTheirOwnText) {
    for (std::size_t i = 0; i < TRADE_FORM_KEY_COUNT; ++i) {
        const auto key = static_cast<TradeFormKey>(i);
        const std::string text(trade_form_key_text(key));
        SCOPED_TRACE(text);
        EXPECT_EQ(trade_form_key(text), key);
        EXPECT_EQ(trade_form_key(text, i), key);
        EXPECT_EQ(trade_form_key(text, (i + 1) % TRADE_FORM_KEY_COUNT), key);
        for (std::size_t at = 0; at < text.size(); ++at) {
            std::string near = text;
            near[at] = near[at] == 'x' ? 'y' : 'x';
            const std::optional<TradeFormKey> found = trade_form_key(near, i);
            if (found) {
                EXPECT_EQ(trade_form_key_text(*found), near);
            }
        }
        EXPECT_FALSE(trade_form_key(text + "_", i));
        EXPECT_FALSE(trade_form_key(text.substr(1), i));
    }
    EXPECT_FALSE(trade_form_key(""));
    EXPECT_FALSE(trade_form_key(std::string(40, 'a')));
}

// A form kept member by member, as the saved-simulation load keeps it.
StoredTradeForms kept_form_of(const Json& form) {
    StoredTradeForms kept;
    kept.begin_form();
    for (const auto& [key, value] : form.items()) {
        const std::optional<TradeFormKey> known = trade_form_key(key);
        if (!known) continue;  // neither the reader nor the checks read it
        if (value.is_string()) {
            kept.add_text(*known, value.get_ref<const std::string&>());
        } else if (value.is_number_unsigned()) {
            kept.add_number(*known, {core::JsonNumber::Kind::UNSIGNED, value.get<std::uint64_t>(), 0, 0.0});
        } else if (value.is_number_integer()) {
            kept.add_number(*known, {core::JsonNumber::Kind::INTEGER, 0, value.get<std::int64_t>(), 0.0});
        } else if (value.is_number_float()) {
            kept.add_number(*known, {core::JsonNumber::Kind::FLOAT, 0, 0, value.get<double>()});
        } else {
            kept.add_value(*known, value);
        }
    }
    kept.end_form();
    return kept;
}

// The record as text, with the members the writer leaves out; or the error.
std::string restored_or_error(const std::function<std::optional<Trade>()>& read) {
    try {
        const std::optional<Trade> trade = read();
        if (!trade) return "none";
        return core::dump_json(serialize_trade(*trade)) + "|" + trade->history_trade_id + "|" +
               std::to_string(trade->partial_close_events.size()) + "|" +
               (trade->margin_allocation ? trade->margin_allocation->to_dict().dump() : "no margin") + "|" +
               (trade->cost_allocation ? trade->cost_allocation->to_dict().dump() : "no costs");
    } catch (const std::exception& error) {
        return std::string(typeid(error).name()) + ": " + error.what();
    }
}

// Kept forms restore field for field as their mappings do, and fail alike:
// the writer's own forms with every field set, and odd values of every kind.
TEST_F(PositionForms, KeptFormsRestoreAsTheirMappings) {
    auto open_trade = open(1.0);
    auto partial = open(1.0);
    ASSERT_TRUE(book.partial_close_position(partial, TRADE_STATE_T0 + 1h, 1.102, 0.4, {2.0, true, 0.01, 1.25}));
    auto closed = open(0.5);
    ASSERT_TRUE(book.partial_close_position(closed, TRADE_STATE_T0 + 1h, 1.102, 0.2, {}));
    ASSERT_TRUE(book.partial_close_position(closed, TRADE_STATE_T0 + 2h, 1.103, 0.3, {}));
    const Json written = serialize_trade(*closed);

    const std::vector<std::pair<const char*, Json>> odd = {
        {"comment", ""},
        {"comment", "caf\u00e9 \u2713 \u65e5\u672c \"quoted\"\n"},
        {"close_reason", ""},
        {"close_reason", "Stop \u00e9t\u00e9"},
        {"stop_loss", nullptr},
        {"take_profit", nullptr},
        {"initial_stop_loss", nullptr},
        {"close_time", nullptr},
        {"close_time", ""},
        {"close_price", nullptr},
        {"scheduled_square_off_at", nullptr},
        {"scheduled_square_off_at", "2024-03-04T15:00:00Z"},
        {"entry_time", "2024-03-04T10:00:00"},
        {"entry_time", "2024-03-04T11:00:00.250+01:00"},
        {"entry_time", 1709546400},
        {"entry_time", 1709546400.5},
        {"entry_time", "yesterday"},
        {"entry_time", nullptr},
        {"position_state", nullptr},
        {"position_state", ""},
        {"status", "OPEN"},
        {"status", true},
        {"direction", 7},
        {"quantity_precision", nullptr},
        {"quantity_precision", " 3 "},
        {"quantity_precision", 2.9},
        {"quantity_precision", "x"},
        {"contract_multiplier", 0},
        {"contract_multiplier", "many"},
        {"contract_multiplier", nullptr},
        {"entry_price", "1.25"},
        {"entry_price", nullptr},
        {"entry_price", -3},
        {"lot_size", 1},
        {"quantity", 2},
        {"quantity", "0.70"},
        {"quantity_unit", "barrel"},
        {"initial_margin", ""},
        {"required_margin", nullptr},
        {"leverage_snapshot", nullptr},
        {"swap_days", false},
        {"swap_days", 1.5},
        {"execution_policy_id", nullptr},
        {"trading_product_id", ""},
        {"visible_trade_id", 10007},
        {"uuid", ""},
        {"uuid", nullptr},
        {"swap_rollovers", nullptr},
        {"swap_rollovers", Json::array({"2024-03-05", 1, nullptr})},
        {"applied_lifecycle_event_ids", Json::array({"a", "a", "b"})},
        {"trading_policy_capabilities", nullptr},
        {"trading_product_capabilities", "one"},
        {"partial_close_events", Json::array()},
        {"partial_close_events", nullptr},
        {"partial_close_events", Json::array({Json{{"close_price", 1.2}}})},
        {"margin_allocation", nullptr},
        {"margin_allocation", Json::array()},
        {"trade_cost_allocation", Json::object()},
        {"exposure_metadata", Json{{"note", "\u00e9"}, {"nested", Json::array({1, Json::object()})}}},
        {"spread_snapshot", Json::array()},
        {"spread_snapshot", "text"},
        {"margin_calculation_metadata", nullptr},
        {"total_cost_exact", ""},
        {"total_costs", 0},
        {"symbol", "GBPUSD"},
    };
    std::vector<std::pair<std::string, Json>> forms = {
        {"open", serialize_trade(*open_trade)}, {"partly closed", serialize_trade(*partial)}, {"closed", written}};
    for (const auto& [key, value] : odd) {
        Json form = written;
        form[key] = value;
        forms.emplace_back(std::string(key) + " = " + value.dump(), std::move(form));
    }
    Json without_instrument = written;
    without_instrument.erase("instrument_id");
    without_instrument["symbol"] = "USDJPY";
    forms.emplace_back("symbol for instrument", without_instrument);
    forms.emplace_back("older and smaller", Json{{"uuid", "t-1"}, {"entry_time", "2024-03-04T10:00:00+00:00"},
                                                 {"entry_price", 1.1}, {"status", "CLOSED"}, {"lot_size", 0.3}});
    forms.emplace_back("only a comment", Json{{"comment", "c"}, {"uuid", "t-2"}});

    std::size_t readable = 0;
    for (const auto& [name, form] : forms) {
        SCOPED_TRACE(name);
        const StoredTradeForms kept = kept_form_of(form);
        ASSERT_EQ(kept.size(), 1U);
        const std::string from_mapping = restored_or_error([&] { return trade_from_state(form); });
        EXPECT_EQ(restored_or_error([&] { return kept.trade(0); }), from_mapping);
        readable += from_mapping.starts_with("{") ? 1 : 0;
    }
    EXPECT_GT(readable, 50U);
    EXPECT_LT(readable, forms.size());
}

TEST(TradeState, WriterLayoutTimesReadAsTheGeneralReaderReadsThem) {
    for (const char* text : {"2024-03-04T10:15:30+00:00", "2024-02-29T23:59:59+00:00", "1970-01-01T00:00:00+00:00",
                             "2999-12-31T23:59:59+00:00", "2000-02-29T12:00:00+00:00", "2100-03-01T00:00:01+00:00"}) {
        SCOPED_TRACE(text);
        const std::optional<core::UtcTime> fast = writer_layout_instant(text);
        ASSERT_TRUE(fast);
        EXPECT_EQ(fast, storage::canonical_utc_datetime(storage::TimeValue(std::string(text))));
    }
    // Other layouts, and dates or times that do not exist, go to the general reader.
    for (const char* text : {"2023-02-29T00:00:00+00:00", "2100-02-29T00:00:00+00:00", "2024-04-31T00:00:00+00:00",
                             "2024-03-04T24:00:00+00:00", "2024-03-04T10:60:00+00:00", "2024-03-04T10:15:30+01:00",
                             "2024-03-04T10:15:30Z", "2024-03-04 10:15:30+00:00", "1969-12-31T23:59:59+00:00",
                             "2024-03-04T10:15:30.5+00:00", "", "2024-3-04T10:15:30+00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(writer_layout_instant(text));
    }
    // Every byte at every place: a digit place takes only digits, a separator only itself.
    const std::string good = "2024-03-04T10:15:30+00:00";
    constexpr std::string_view SHAPE = "dddd-dd-ddTdd:dd:dd+00:00";
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string text = good;
            text[at] = static_cast<char>(byte);
            if (text == good) continue;
            const std::optional<core::UtcTime> fast = writer_layout_instant(text);
            if (SHAPE[at] == 'd' && byte >= '0' && byte <= '9') {
                if (fast) {
                    EXPECT_EQ(fast, storage::canonical_utc_datetime(storage::TimeValue(text))) << text;
                }
            } else {
                EXPECT_FALSE(fast) << "place " << at << " byte " << byte;
            }
        }
    }
}

// The stop moved to break-even after opening must not erase the trade's risk.
TEST_F(PositionForms, EntryTimeRiskSurvivesAMovedStop) {
    auto trade = open(1.0);
    trade->initial_risk_amount = 625.0;  // converted at 1.25 when opened
    book.update_stop_loss(1.1, trade->trade_id);
    const Json form = serialize_trade(*trade);
    const Trade restored = *trade_from_state(form);
    EXPECT_EQ(restored.stop_loss, 1.1);
    EXPECT_EQ(restored.initial_stop_loss, 1.095);
    EXPECT_DOUBLE_EQ(restored.initial_risk_amount, 625.0);
    EXPECT_DOUBLE_EQ(restored.equity_at_entry, 10000.0);

    // A save of an older build derives both from the current stop.
    Json older = form;
    older.erase("initial_stop_loss");
    older.erase("initial_risk_amount");
    older.erase("equity_at_entry");
    const Trade old = *trade_from_state(older);
    EXPECT_EQ(old.initial_stop_loss, 1.1);
    EXPECT_DOUBLE_EQ(old.initial_risk_amount, 0.0);
    EXPECT_DOUBLE_EQ(old.equity_at_entry, 0.0);

    // A trade opened without a stop keeps having no initial risk.
    auto no_stop = open(1.0, std::nullopt);
    book.update_stop_loss(1.09, no_stop->trade_id);
    const Trade restored_no_stop = *trade_from_state(serialize_trade(*no_stop));
    EXPECT_FALSE(restored_no_stop.initial_stop_loss);
    EXPECT_DOUBLE_EQ(restored_no_stop.initial_risk_amount, 0.0);
}

Json minimal_form() { return Json{{"entry_time", "2024-03-04T10:00:00+00:00"}, {"entry_price", 1.1}}; }

TEST(TradeState, OlderFormsRestoreByTheFallbackRules) {
    struct Case {
        const char* name;
        Json extra;
        std::function<void(const Trade&)> check;
    };
    const std::vector<Case> cases{
        {"symbol stands in for instrument_id", {{"symbol", "GBPUSD"}},
         [](const Trade& t) { EXPECT_EQ(t.instrument_id, "GBPUSD"); }},
        {"precision null gives 0", {{"quantity_precision", nullptr}},
         [](const Trade& t) { EXPECT_EQ(t.quantity_precision, 0); }},
        {"precision missing gives 2", Json::object(), [](const Trade& t) { EXPECT_EQ(t.quantity_precision, 2); }},
        {"multiplier 0 gives a standard lot", {{"contract_multiplier", 0}},
         [](const Trade& t) { EXPECT_DOUBLE_EQ(t.contract_multiplier, 100000.0); }},
        {"lot size alone gives every volume", {{"lot_size", 0.3}},
         [](const Trade& t) {
             EXPECT_EQ(t.quantity.to_persistence_value(), "0.3");
             EXPECT_DOUBLE_EQ(t.initial_volume, 0.3);
             EXPECT_DOUBLE_EQ(t.current_volume, 0.3);
         }},
        {"quantity alone gives a closed record's lot size", {{"quantity", "0.7"}, {"status", "CLOSED"}},
         [](const Trade& t) { EXPECT_DOUBLE_EQ(t.lot_size, 0.7); }},
        {"closed without position state", {{"status", "CLOSED"}, {"lot_size", 0.2}},
         [](const Trade& t) { EXPECT_EQ(t.position_state, "closed"); }},
        {"total costs rebuilt", {{"total_costs", 0}, {"total_commission", 1.5}, {"total_swap", 0.5}},
         [](const Trade& t) { EXPECT_DOUBLE_EQ(t.total_costs, 2.0); }},
        {"margin as text", {{"initial_margin", "333.33"}},
         [](const Trade& t) { EXPECT_DOUBLE_EQ(t.initial_margin, 333.33); }},
        {"only required margin", {{"required_margin", "120.5"}},
         [](const Trade& t) {
             EXPECT_DOUBLE_EQ(t.initial_margin, 120.5);
             EXPECT_DOUBLE_EQ(t.maintenance_margin, 120.5);
         }},
        {"trade_id without uuid", {{"trade_id", "abc"}}, [](const Trade& t) { EXPECT_EQ(t.trade_id, "abc"); }},
        {"no identity at all", Json::object(),
         [](const Trade& t) {
             EXPECT_EQ(t.trade_id.size(), 32U);
             EXPECT_EQ(t.trade_id.find_first_not_of("0123456789abcdef"), std::string::npos);
         }},
        {"no offset means UTC, Z is accepted", {{"entry_time", "2024-03-04T10:00:00"}, {"close_time", "2024-03-04T11:00:00Z"}},
         [](const Trade& t) {
             EXPECT_EQ(t.entry_time, sys_days{2024y / 3 / 4} + 10h);
             EXPECT_EQ(t.close_time, sys_days{2024y / 3 / 4} + 11h);
         }},
        {"defaults of products and policies", {{"trading_product_id", ""}, {"execution_policy_id", nullptr}},
         [](const Trade& t) {
             EXPECT_EQ(t.trading_product_id, "FOREX_STANDARD");
             EXPECT_EQ(t.execution_policy_id, "FOREX_STANDARD_EXECUTION");
             EXPECT_EQ(t.direction, "BUY");
             EXPECT_EQ(t.status, "OPEN");
         }},
    };
    for (const Case& c : cases) {
        Json form = minimal_form();
        for (const auto& [key, value] : c.extra.items()) form[key] = value;
        const std::optional<Trade> trade = trade_from_state(form);
        ASSERT_TRUE(trade) << c.name;
        SCOPED_TRACE(c.name);
        c.check(*trade);
    }
}

TEST(TradeState, UnreadableFormsAreRefused) {
    Json no_entry = minimal_form();
    no_entry.erase("entry_time");
    EXPECT_THROW((void)trade_from_state(no_entry), storage::CanonicalTimestampError);

    Json bad_time = minimal_form();
    bad_time["entry_time"] = "yesterday";
    EXPECT_EQ(test_support::message_of<storage::CanonicalTimestampError>([&] { (void)trade_from_state(bad_time); }),
              "Invalid runtime timestamp from WorkspaceLoader.datetime: 'yesterday'. Expected ISO UTC datetime.");

    Json bad_unit = minimal_form();
    bad_unit["quantity_unit"] = "barrel";
    EXPECT_THROW((void)trade_from_state(bad_unit), core::ValueError);

    Json null_price = minimal_form();
    null_price["entry_price"] = nullptr;
    EXPECT_THROW((void)trade_from_state(null_price), core::Error);

    Json partial_without_time = minimal_form();
    partial_without_time["partial_close_events"] = Json::array({Json{{"close_price", 1.2}}});
    EXPECT_THROW((void)trade_from_state(partial_without_time), storage::CanonicalTimestampError);

    Json null_rollovers = minimal_form();
    null_rollovers["swap_rollovers"] = nullptr;
    EXPECT_THROW((void)trade_from_state(null_rollovers), core::Error);
}

TEST_F(PositionForms, SaveKeysRestoreTheOpenListAndItsSingleFallback) {
    auto first = open(1.0);
    auto second = open(0.5);
    ASSERT_TRUE(book.close_position(TRADE_STATE_T0 + 1h, 1.101, first));
    Json state = Json::object();
    write_position_forms(book, state);
    EXPECT_EQ(state["open_trades"].size(), 1U);
    EXPECT_EQ(state["closed_trades"].size(), 1U);
    EXPECT_EQ(state["open_trade"]["trade_id"], second->trade_id);
    EXPECT_EQ(state["applied_lifecycle_event_ids"], Json::array({"open:1"}));

    AccountManager other_account;
    PositionManager restored{other_account};
    restore_position_forms(state, restored);
    ASSERT_EQ(restored.get_trades().size(), 2U);
    EXPECT_EQ(restored.get_trades()[0]->trade_id, first->trade_id);
    ASSERT_EQ(restored.get_open_positions().size(), 1U);
    EXPECT_EQ(restored.get_open_positions()[0]->trade_id, second->trade_id);

    // A save holding only the single open position.
    Json single = state;
    single["open_trades"] = Json::array();
    EXPECT_EQ(read_position_forms(single).open_trades.size(), 1U);
    // A non-empty list wins, even when nothing in it can be rebuilt.
    Json empties = state;
    empties["open_trades"] = Json::array({Json::object(), Json::object()});
    EXPECT_TRUE(read_position_forms(empties).open_trades.empty());
    // A closed record in the open list joins the records, not the open positions.
    Json closed_in_open = state;
    closed_in_open["open_trades"].push_back(state["closed_trades"][0]);
    PositionManager third{other_account};
    restore_position_forms(closed_in_open, third);
    EXPECT_EQ(third.get_trades().size(), 3U);
    EXPECT_EQ(third.get_open_positions().size(), 1U);
}

TEST(MarketSnapshotState, CandleAndTickFormsRoundTrip) {
    const auto candle = MarketSnapshot::candle(TRADE_STATE_T0, 1.1, 1.2, 1.0, 1.15, 42.0);
    const Json form = serialize_market_snapshot(candle);
    EXPECT_EQ(form.begin().key(), "mode");
    EXPECT_EQ(form["timestamp"], "2024-03-04T10:15:30+00:00");
    EXPECT_TRUE(form["bid"].is_null());
    const auto restored = market_snapshot_from_state(through_text(form));
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->is_tick());
    EXPECT_FALSE(restored->bid());
    EXPECT_EQ(restored->close(), 1.15);
    EXPECT_EQ(restored->timestamp(), floor<seconds>(TRADE_STATE_T0));

    const auto tick = MarketSnapshot::tick(TRADE_STATE_T0, 1.1, 1.1002);
    EXPECT_EQ(serialize_market_snapshot(*market_snapshot_from_state(serialize_market_snapshot(tick))),
              serialize_market_snapshot(tick));

    Json no_mode = form;
    no_mode.erase("mode");
    EXPECT_TRUE(market_snapshot_from_state(no_mode)->is_tick());
    EXPECT_FALSE(market_snapshot_from_state(Json::array()));
    EXPECT_EQ(serialize_market_snapshot(std::optional<MarketSnapshot>()), Json(nullptr));
    Json no_time = form;
    no_time.erase("timestamp");
    EXPECT_THROW((void)market_snapshot_from_state(no_time), storage::CanonicalTimestampError);
}

}  // namespace
}  // namespace tav::trading
