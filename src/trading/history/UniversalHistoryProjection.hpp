// trading/history/UniversalHistoryProjection.hpp
//
// The universal history: closed-trade records, the partial closes of every
// position and the finished pending orders turned into rows of one shape,
// which the terminal's history table, the account analytics and the
// universal report read. Rows are rebuilt from scratch on every refresh and
// never stored.
//
// Values that cannot be read (absent, empty text, not a number, not finite,
// an unreadable time) become absent; the details view shows them as
// "Not recorded".
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "trading/PartialCloseEvent.hpp"
#include "trading/Trade.hpp"
#include "trading/history/TradeRecord.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::trading {

inline constexpr std::string_view HISTORY_RECORD_POSITION_CLOSE = "position_close";
inline constexpr std::string_view HISTORY_RECORD_PARTIAL_CLOSE = "partial_close";
inline constexpr std::string_view HISTORY_RECORD_PENDING_ORDER = "pending_order";

struct UniversalHistoryProjection {
    std::string record_id;
    std::string record_type;
    std::optional<std::string> trade_id;
    std::optional<std::string> order_id;
    std::optional<std::string> parent_trade_id;
    std::string symbol;
    std::string market;
    std::string exchange;
    std::string product;
    std::string side;
    std::optional<std::string> order_type;
    std::string event_type;
    std::string close_reason;
    std::optional<core::Decimal> original_quantity;
    std::optional<core::Decimal> event_quantity;
    std::optional<core::Decimal> cumulative_closed_quantity;
    std::optional<core::Decimal> remaining_quantity;
    std::string quantity_label;
    int quantity_precision = 0;
    std::optional<core::Decimal> entry_price;
    std::optional<core::Decimal> exit_price;
    std::optional<core::Decimal> stop_loss;
    std::optional<core::Decimal> take_profit;
    std::optional<core::Decimal> gross_pl;
    std::optional<core::Decimal> commission;
    std::optional<core::Decimal> taxes;
    std::optional<core::Decimal> fees;
    std::optional<core::Decimal> financing;
    std::optional<core::Decimal> swap;
    std::optional<core::Decimal> charges;
    std::optional<core::Decimal> net_pl;
    std::string account_currency;
    std::optional<core::UtcTime> opened_at;
    std::optional<core::UtcTime> event_at;
    std::optional<core::UtcTime> closed_at;
    std::string status;
    std::string source;
    std::string order_number;
    int price_precision = 5;
    std::optional<core::Decimal> r_multiple;

    //! The quantity with exactly `quantity_precision` decimals; empty for none.
    [[nodiscard]] std::string format_quantity(const std::optional<core::Decimal>& value) const;

    //! The row of a closed-trade record; `trade` is its position when known.
    //! The record holds the whole position; with the position the row holds
    //! its final close alone (the quantity it closed, its money less that of
    //! the earlier partial closes, which have rows of their own), so that the
    //! rows of a position add up to its record. Money is to the cent; the
    //! costs are commission, taxes, fees (charges beyond the commission) and
    //! swap, `charges` their sum and the net the gross less it.
    [[nodiscard]] static UniversalHistoryProjection from_closed_record(const TradeRecord& record,
                                                                       const instruments::TradeUiProjection& trade_ui,
                                                                       const Trade* trade = nullptr);
    //! The row of a position's partial close, `sequence` counting from 1: its
    //! gross, its commission (its share of the opening commission and its own
    //! closing commission), its share of the swap, and their net.
    [[nodiscard]] static UniversalHistoryProjection from_partial_event(const Trade& trade,
                                                                       const PartialCloseEvent& event,
                                                                       std::size_t sequence,
                                                                       const instruments::TradeUiProjection& trade_ui);
    [[nodiscard]] static UniversalHistoryProjection from_pending_order(const PendingOrder& order,
                                                                       const instruments::TradeUiProjection& trade_ui);

    bool operator==(const UniversalHistoryProjection&) const = default;
};

//! The net of a partial close as its row shows it, to the cent: its gross
//! less its share of the opening commission, its own closing commission and
//! its share of the swap.
[[nodiscard]] core::Decimal partial_close_net(const PartialCloseEvent& event);

//! The part of an open position's opening commission that no partial-close
//! row holds yet, to the cent: what its remaining quantity still bears. The
//! account books it at the opening; the close row carries it.
[[nodiscard]] core::Decimal opening_commission_not_in_history(const Trade& trade);

//! Rows with unique identities: the first row of each identity is kept, in
//! the order of first appearance.
class UniversalHistoryModel {
public:
    UniversalHistoryModel() = default;
    explicit UniversalHistoryModel(std::vector<UniversalHistoryProjection> rows);

    [[nodiscard]] const std::vector<UniversalHistoryProjection>& records() const noexcept { return records_; }
    [[nodiscard]] std::size_t size() const noexcept { return records_.size(); }
    [[nodiscard]] const UniversalHistoryProjection* find(std::string_view record_id) const;

    struct Filter {
        std::string symbol;
        std::string market;
        std::string record_type;
        std::string close_reason;
        std::optional<core::UtcTime> date_from;
        std::optional<core::UtcTime> date_to;
    };
    //! Each criterion applies when it is a non-empty text or a time: symbol and
    //! market equal without regard to case, record type and close reason
    //! exactly, the dates bound `event_at` (rows without it are dropped).
    [[nodiscard]] std::vector<UniversalHistoryProjection> filter(const Filter& criteria) const;
    //! Sorted by the named field (a member name of the row), absent values
    //! last (first when reversed), equal values in order. An unknown field
    //! keeps the order.
    [[nodiscard]] std::vector<UniversalHistoryProjection> sorted(std::string_view field, bool reverse = false) const;

private:
    std::vector<UniversalHistoryProjection> records_;
    std::unordered_map<std::string, std::size_t> index_;
};

//! Close rows of `closed_records` in their order, then the partial closes of
//! every position by position and event number (the final event of a
//! recorded position is the close row itself), then the finished pending
//! orders in their order.
[[nodiscard]] UniversalHistoryModel build_universal_history(const std::vector<TradeRecord>& closed_records,
                                                            const std::vector<std::shared_ptr<Trade>>& trades,
                                                            const std::vector<std::shared_ptr<PendingOrder>>& pending_orders,
                                                            const instruments::TradeUiProjection& trade_ui);

// ---- the details view (Qt-free part) ----

//! Shown for an absent or empty value.
inline constexpr std::string_view NOT_RECORDED = "Not recorded";

using HistoryValueFormatter = std::function<std::string(const core::Decimal&)>;

struct HistoryDetailRow {
    std::string label;
    std::string value;
    bool operator==(const HistoryDetailRow&) const = default;
};

//! The 30 labelled values of the details dialog, in order. Internal
//! identities (24 or more hexadecimal digits once hyphens are removed) are
//! never shown. Without formatters, prices and money show their text form.
[[nodiscard]] std::vector<HistoryDetailRow> history_detail_rows(const UniversalHistoryProjection& row,
                                                                const HistoryValueFormatter& price_formatter = {},
                                                                const HistoryValueFormatter& money_formatter = {});

//! Date, a blank, time to seconds (six fraction digits when there are
//! microseconds) and "+00:00".
[[nodiscard]] std::string history_time_text(core::UtcTime instant);

//! Whole seconds from start to end as HH:MM:SS with at least two hour digits
//! (hours may pass 24); "Not recorded" without both times or when the end lies
//! before the start.
[[nodiscard]] std::string history_duration_text(const std::optional<core::UtcTime>& start,
                                                const std::optional<core::UtcTime>& end);

}  // namespace tav::trading
