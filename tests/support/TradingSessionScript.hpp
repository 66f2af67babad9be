// tests/support/TradingSessionScript.hpp
//
// A trading session written as letters, one step each, over a real position
// book, trade history and pending-order list, for tests that follow what a
// session shows step by step: o open, p a quarter-lot partial close of the
// newest open position, f a partial close of its whole remainder, c its
// close (both recorded into history), s a move of its stop loss, q a new
// pending order, x the first pending one cancelled, t the first pending one
// triggered, r a restore (other position objects, the records replaced), u a
// new presentation (quantity precision 3). `session_ids` follows the
// workspace's session: recorded positions and open ones with partial closes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "instruments/TradeUiProjection.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::trading::test {

using namespace std::chrono_literals;

inline const core::UtcTime SESSION_SCRIPT_T0 = std::chrono::sys_days{std::chrono::year{2024} / 3 / 4} + 9h;

//! EURUSD on the forex market in lots of two decimals, in USD.
inline instruments::TradeUiProjection session_script_presentation() {
    instruments::TradeUiProjection ui;
    ui.symbol = "EURUSD";
    ui.market = "Forex";
    ui.exchange = "Forex";
    ui.product_name = "Forex Standard";
    ui.quantity_label = "Lots";
    ui.quantity_precision = 2;
    ui.account_currency = "USD";
    return ui;
}

struct TradingSessionScript {
    AccountManager account;
    std::unique_ptr<PositionManager> book = std::make_unique<PositionManager>(account);
    TradeHistoryManager history{"", false};
    std::vector<std::shared_ptr<PendingOrder>> orders;
    instruments::TradeUiProjection ui = session_script_presentation();
    int minute = 0;
    int next_id = 1;
    //! The session's trade ids in the order they joined, and the generation
    //! of that list (a restore starts a new one).
    std::vector<std::string> session_ids;
    std::uint64_t session_generation = 1;

    core::UtcTime now() { return SESSION_SCRIPT_T0 + std::chrono::minutes(++minute); }
    std::shared_ptr<Trade> latest_open() const {
        const auto open = book->open_positions_view();
        return open.empty() ? nullptr : open.back();
    }
    void record(Trade& trade) {
        ASSERT_TRUE(history.record_closed_trade(trade, "EURUSD", "M1", "MANUAL", 10000.0));
        join_session(trade.trade_id);
    }
    void join_session(const std::string& id) {
        if (std::find(session_ids.begin(), session_ids.end(), id) == session_ids.end()) session_ids.push_back(id);
    }
    [[nodiscard]] std::vector<std::shared_ptr<Trade>> trades() const {
        return {book->trades_view().begin(), book->trades_view().end()};
    }

    void step(char kind) {
        take_step(kind);
        for (const auto& trade : book->open_positions_view()) {
            if (!trade->partial_close_events.empty()) join_session(trade->trade_id);
        }
    }

    void take_step(char kind) {
        switch (kind) {
            case 'o': {
                OpenPositionOptions o;
                o.lot_size = 1.0;
                o.trade_id = "p" + std::to_string(next_id);
                o.visible_trade_id = std::to_string(10000 + next_id++);
                o.instrument_id = "EURUSD";
                o.stop_loss = 1.09;
                ASSERT_TRUE(book->open_position(minute % 2 ? "SELL" : "BUY", now(), 1.1, o));
                break;
            }
            case 'p':
                ASSERT_TRUE(book->partial_close_position(latest_open(), now(), 1.1005, 0.25));
                break;
            case 'f': {  // the whole remainder by a partial close
                const auto trade = latest_open();
                ASSERT_TRUE(book->partial_close_position(trade, now(), 1.101, trade->lot_size));
                record(*trade);
                break;
            }
            case 'c': {
                const auto trade = latest_open();
                ASSERT_TRUE(book->close_position(now(), 1.099, trade));
                record(*trade);
                break;
            }
            case 's':  // the stop of the open position moves: its partial rows follow
                ASSERT_TRUE(book->update_stop_loss(1.0925 + 0.0001 * minute, latest_open()->trade_id));
                break;
            case 'q': {
                const std::string id = "o" + std::to_string(next_id++);
                orders.push_back(std::make_shared<PendingOrder>(PendingOrder::create(
                    PendingOrderType::BUY_LIMIT, 1.05, 0.2, now(), 1.04, 1.2, std::nullopt, id, {}, "2" + id)));
                break;
            }
            case 'x':
                for (const auto& order : orders) {
                    if (order->state == PendingOrderState::PENDING) {
                        order->state = PendingOrderState::CANCELLED;
                        break;
                    }
                }
                break;
            case 't':
                for (const auto& order : orders) {
                    if (order->state == PendingOrderState::PENDING) {
                        order->state = PendingOrderState::TRIGGERED;
                        order->triggered_at = now();
                        order->linked_trade_id = "p1";
                        break;
                    }
                }
                break;
            case 'r': {  // a restore: other objects, the records replaced
                std::vector<std::shared_ptr<Trade>> closed;
                std::vector<std::shared_ptr<Trade>> open;
                for (const auto& trade : book->trades_view()) {
                    (trade->is_open() ? open : closed).push_back(std::make_shared<Trade>(*trade));
                }
                book = std::make_unique<PositionManager>(account);
                book->restore_trades(closed, open);
                std::vector<TradeRecord> records = history.records();
                history.edit_records() = std::move(records);
                std::vector<std::string> ids;
                for (const TradeRecord& record : history.records()) ids.push_back(record.trade_id);
                session_ids = std::move(ids);
                ++session_generation;
                break;
            }
            case 'u':  // another presentation: a quantity precision of 3
                ui.quantity_precision = 3;
                break;
            default:
                FAIL() << kind;
        }
    }
};

}  // namespace tav::trading::test
