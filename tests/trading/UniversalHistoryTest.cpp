// Universal history: rows of closed records, partial closes and finished
// pending orders, the model's filter and sort, and the details values.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "support/TradingSessionScript.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using core::Decimal;

const core::UtcTime UNIVERSAL_HISTORY_TEST_T0 = sys_days{2024y / 3 / 1} + 9h;

instruments::TradeUiProjection presentation() { return test::session_script_presentation(); }

struct HistoryRows : ::testing::Test {
    AccountManager account;
    PositionManager book{account};
    TradeHistoryManager history{"", false};
    instruments::TradeUiProjection ui = presentation();

    std::shared_ptr<Trade> open(std::string id, std::string number) {
        OpenPositionOptions o;
        o.lot_size = 1.0;
        o.trade_id = std::move(id);
        o.visible_trade_id = std::move(number);
        o.instrument_id = "EURUSD";
        o.stop_loss = 1.09;
        return book.open_position("BUY", UNIVERSAL_HISTORY_TEST_T0, 1.1, o);
    }
};

TEST_F(HistoryRows, RowsComeInThreeBlocksAndTheFinalPartialIsTheCloseRow) {
    auto closed = open("p1", "10001");
    ASSERT_TRUE(book.partial_close_position(closed, UNIVERSAL_HISTORY_TEST_T0 + 1h, 1.101, 0.25));
    ASSERT_TRUE(book.partial_close_position(closed, UNIVERSAL_HISTORY_TEST_T0 + 2h, 1.102, 0.25));
    ASSERT_TRUE(book.partial_close_position(closed, UNIVERSAL_HISTORY_TEST_T0 + 3h, 1.103, 0.5));
    ASSERT_EQ(closed->status, "CLOSED");
    ASSERT_TRUE(history.record_closed_trade(*closed, "EURUSD", "M15", "MANUAL", 10000.0));
    auto still_open = open("p2", "10002");
    ASSERT_TRUE(book.partial_close_position(still_open, UNIVERSAL_HISTORY_TEST_T0 + 1h, 1.101, 0.5));

    auto order = [](PendingOrderState state, std::string id) {
        auto o = std::make_shared<PendingOrder>(
            PendingOrder::create(PendingOrderType::BUY_LIMIT, 1.05, 0.2, UNIVERSAL_HISTORY_TEST_T0, 1.04, 1.2, std::nullopt, id, {}, "10005"));
        o->state = state;
        return o;
    };
    const std::vector<std::shared_ptr<PendingOrder>> orders{order(PendingOrderState::CANCELLED, "o1"),
                                                            order(PendingOrderState::PENDING, "o2")};

    const UniversalHistoryModel model = build_universal_history(history.all_records(), book.get_trades(), orders, ui);
    std::vector<std::string> ids;
    for (const auto& row : model.records()) ids.push_back(row.record_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"trade:p1:close", "trade:p1:partial:1", "trade:p1:partial:2",
                                             "trade:p2:partial:1", "order:o1:cancelled"}));

    const auto* close = model.find("trade:p1:close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->event_quantity, Decimal("0.5"));
    EXPECT_EQ(close->original_quantity, Decimal("1"));
    EXPECT_EQ(close->remaining_quantity, Decimal(0));
    EXPECT_EQ(close->status, "Closed");
    EXPECT_EQ(close->source, "TradeHistoryManager");
    EXPECT_EQ(close->order_number, "10001");
    EXPECT_EQ(close->market, "Forex");
    EXPECT_EQ(close->taxes, Decimal("0"));
    EXPECT_TRUE(close->r_multiple);  // risk at the 1.09 stop

    const auto* second = model.find("trade:p1:partial:2");
    EXPECT_EQ(second->cumulative_closed_quantity, Decimal("0.5"));
    EXPECT_EQ(second->status, "Partially Closed");
    EXPECT_EQ(second->event_at, UNIVERSAL_HISTORY_TEST_T0 + 2h);
    EXPECT_FALSE(second->closed_at);
    EXPECT_EQ(model.find("trade:p2:partial:1")->remaining_quantity, Decimal("0.5"));

    const auto* cancelled = model.find("order:o1:cancelled");
    EXPECT_EQ(cancelled->status, "Cancelled");
    EXPECT_EQ(cancelled->event_at, UNIVERSAL_HISTORY_TEST_T0);
    EXPECT_EQ(cancelled->order_type, "Buy Limit");
    EXPECT_FALSE(cancelled->trade_id);
    EXPECT_EQ(cancelled->order_number, "10005");

    // Without a record every partial is a row, the last one closing.
    const UniversalHistoryModel unrecorded = build_universal_history({}, book.get_trades(), {}, ui);
    EXPECT_EQ(unrecorded.size(), 4U);
    EXPECT_EQ(unrecorded.find("trade:p1:partial:3")->status, "Closed");
}

// 0.50 lots with 3.50 of opening commission: 0.20 closed at +7.4 pips (1.40
// of closing commission), the 0.30 left at +20 pips (2.10), by a close of the
// position or by a partial close of the whole remainder. Either road gives the
// record the whole trade and each row its own close: its share of the opening
// commission, its own closing commission, and a net that is its gross less
// the costs it shows; the rows add up to the trade.
TEST_F(HistoryRows, EachCloseRowBearsItsOwnCostsAndTheRowsAddUpToTheTrade) {
    for (const bool by_partial_close : {false, true}) {
        SCOPED_TRACE(by_partial_close ? "the remainder by a partial close" : "the remainder by a close");
        const std::string id = by_partial_close ? "q2" : "q1";
        OpenPositionOptions o;
        o.lot_size = 0.5;
        o.trade_id = id;
        o.visible_trade_id = "10003";
        o.instrument_id = "EURUSD";
        const auto trade = book.open_position("BUY", UNIVERSAL_HISTORY_TEST_T0, 1.1, o);
        trade->entry_commission = 3.5;
        refresh_trade_costs(*trade);
        PartialCloseOptions part;
        part.exit_commission = 1.4;
        ASSERT_TRUE(book.partial_close_position(trade, UNIVERSAL_HISTORY_TEST_T0 + 1h, 1.10074, 0.2, part));
        if (by_partial_close) {
            part.exit_commission = 2.1;
            ASSERT_TRUE(book.partial_close_position(trade, UNIVERSAL_HISTORY_TEST_T0 + 2h, 1.102, 0.3, part));
        } else {
            ASSERT_TRUE(book.close_position(UNIVERSAL_HISTORY_TEST_T0 + 2h, 1.102, trade));
            trade->exit_commission = 2.1;  // as the exit commission books it
            refresh_trade_costs(*trade);
            include_partial_closes_in_result(*trade);
        }
        const auto record = history.record_closed_trade(*trade, "EURUSD", "M1", "TAKE_PROFIT", 10000.0);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->net_profit, 67.8) << "the whole trade, to the cent";
        EXPECT_EQ(record->gross_profit, 74.8);
        EXPECT_EQ(record->commission, 7.0);

        const UniversalHistoryModel model = build_universal_history({*record}, {trade}, {}, ui);
        ASSERT_EQ(model.size(), 2U);
        const auto* partial = model.find("trade:" + id + ":partial:1");
        const auto* close = model.find("trade:" + id + ":close");
        ASSERT_TRUE(partial && close);
        struct Expected {
            const UniversalHistoryProjection* row;
            const char *quantity, *gross, *commission, *net;
        };
        for (const Expected& e : {Expected{partial, "0.2", "14.80", "2.80", "12.00"},
                                  Expected{close, "0.3", "60.00", "4.20", "55.80"}}) {
            SCOPED_TRACE(e.row->record_id);
            EXPECT_EQ(e.row->event_quantity, Decimal(e.quantity));
            EXPECT_EQ(e.row->gross_pl->to_string(), e.gross);
            EXPECT_EQ(e.row->commission->to_string(), e.commission);
            EXPECT_EQ(e.row->fees->to_string(), "0.00") << "no commission again";
            EXPECT_EQ(e.row->charges->to_string(), e.commission);
            EXPECT_EQ(e.row->net_pl->to_string(), e.net);
        }
    }
}

TEST(UniversalHistoryRows, ProductLabelsOfAnotherSymbolAndTheRMultiple) {
    const auto ui = presentation();
    TradeRecord record;
    record.trade_id = "r1";
    record.symbol = "RELIANCE";
    record.lot_size = 5;
    record.exit_time = "2024-03-02T10:00:00+00:00";
    record.rr_achieved = 1.5;
    const auto unknown = UniversalHistoryProjection::from_closed_record(record, ui);
    EXPECT_EQ(unknown.market, "Unknown");
    EXPECT_EQ(unknown.product, "Unknown Product");
    EXPECT_EQ(unknown.original_quantity, Decimal(5));
    EXPECT_FALSE(unknown.r_multiple);  // no risk, no R
    EXPECT_EQ(unknown.close_reason, "UNKNOWN");
    EXPECT_FALSE(unknown.opened_at);  // empty text is no time

    record.risk_amount = 10.0;
    record.symbol = "";
    const auto own = UniversalHistoryProjection::from_closed_record(record, ui);
    EXPECT_EQ(own.symbol, "EURUSD");
    EXPECT_EQ(own.product, "Forex Standard");
    EXPECT_EQ(own.r_multiple, Decimal("1.5"));
}

TEST(UniversalHistoryModelTest, DuplicatesFilterAndSort) {
    auto row = [](std::string id, std::string symbol, std::optional<core::UtcTime> at, std::optional<Decimal> net) {
        UniversalHistoryProjection r;
        r.record_id = std::move(id);
        r.symbol = std::move(symbol);
        r.record_type = "position_close";
        r.event_at = at;
        r.net_pl = net;
        return r;
    };
    const UniversalHistoryModel model({row("a", "EURUSD", UNIVERSAL_HISTORY_TEST_T0, Decimal(5)), row("b", "GBPUSD", std::nullopt, std::nullopt),
                                       row("a", "XAUUSD", UNIVERSAL_HISTORY_TEST_T0, Decimal(1)), row("c", "eurusd", UNIVERSAL_HISTORY_TEST_T0 + 1h, Decimal(-2))});
    ASSERT_EQ(model.size(), 3U);
    EXPECT_EQ(model.find("a")->symbol, "EURUSD");

    UniversalHistoryModel::Filter by_symbol;
    by_symbol.symbol = "eurusd";
    EXPECT_EQ(model.filter(by_symbol).size(), 2U);
    UniversalHistoryModel::Filter from;
    from.date_from = UNIVERSAL_HISTORY_TEST_T0 + 30min;
    ASSERT_EQ(model.filter(from).size(), 1U);
    EXPECT_EQ(model.filter(from)[0].record_id, "c");
    UniversalHistoryModel::Filter until;
    until.date_to = UNIVERSAL_HISTORY_TEST_T0;
    EXPECT_EQ(model.filter(until).size(), 1U);
    UniversalHistoryModel::Filter reason;
    reason.close_reason = "MANUAL";
    EXPECT_TRUE(model.filter(reason).empty());

    const auto ascending = model.sorted("net_pl");
    EXPECT_EQ(ascending[0].record_id, "c");
    EXPECT_EQ(ascending[1].record_id, "a");
    EXPECT_EQ(ascending[2].record_id, "b");  // absent last
    const auto descending = model.sorted("net_pl", true);
    EXPECT_EQ(descending[0].record_id, "b");  // absent first when reversed
    EXPECT_EQ(descending[1].record_id, "a");
    EXPECT_EQ(model.sorted("no_such_field")[1].record_id, "b");
}

TEST(HistoryDetails, ValuesShownInTheDialog) {
    UniversalHistoryProjection row;
    row.parent_trade_id = "0123456789abcdef0123456789abcdef";
    row.symbol = "EURUSD";
    row.quantity_precision = 2;
    row.original_quantity = Decimal("1.5");
    row.entry_price = Decimal("1.1");
    row.net_pl = Decimal("-3.5");
    row.opened_at = UNIVERSAL_HISTORY_TEST_T0;
    row.closed_at = UNIVERSAL_HISTORY_TEST_T0 + 25h;
    row.event_at = UNIVERSAL_HISTORY_TEST_T0 + 25h + 500ms;
    const auto rows = history_detail_rows(row, {}, [](const Decimal& d) { return "$" + d.to_string(); });
    ASSERT_EQ(rows.size(), 30U);
    auto value = [&rows](std::string_view label) {
        for (const auto& r : rows) {
            if (r.label == label) return r.value;
        }
        return std::string("<missing>");
    };
    EXPECT_EQ(value("Order Number"), "Unassigned");
    EXPECT_EQ(value("Position ID"), "Not recorded");
    EXPECT_EQ(value("Original Quantity"), "1.50");
    EXPECT_EQ(value("Event Quantity"), "Not recorded");
    EXPECT_EQ(value("Entry Price"), "1.1");
    EXPECT_EQ(value("Net P/L"), "$-3.5");
    EXPECT_EQ(value("Taxes"), "Not recorded");
    EXPECT_EQ(value("Open Time"), "2024-03-01 09:00:00+00:00");
    EXPECT_EQ(value("Event Time"), "2024-03-02 10:00:00.500000+00:00");
    EXPECT_EQ(value("Duration"), "25:00:00");
    EXPECT_EQ(rows.back().label, "Duration");

    row.parent_trade_id = " 10001-A ";
    row.closed_at = UNIVERSAL_HISTORY_TEST_T0 - 1s;
    const auto readable = history_detail_rows(row);
    EXPECT_EQ(readable[1].value, "10001-A");
    EXPECT_EQ(readable.back().value, "Not recorded");  // end before start
    EXPECT_EQ(history_duration_text(UNIVERSAL_HISTORY_TEST_T0, UNIVERSAL_HISTORY_TEST_T0 + days{2} + 1h + 30s), "49:00:30");
}

}  // namespace
}  // namespace tav::trading
