// trading/history/UniversalHistoryRows.hpp
//
// The universal history kept between refreshes: after every update the rows
// and their order are exactly those build_universal_history gives over the
// same records, positions, pending orders and presentation, but only the rows
// whose sources changed since the last update are built again, so that a
// close or an open in a history of 100,000 trades builds one row or none.
//
// What is rebuilt at an update:
//   - a close row for each record recorded since the last update;
//   - the partial-close rows of every open position (its levels may move)
//     and of every position whose close, partial closes or record changed
//     (a closed position never changes again);
//   - the row of every pending order whose state changed.
// Everything is rebuilt (a reset) when the records were replaced or edited
// (their revision moved), the position book or the order list is not the one
// extended since the last update (a restore, a new simulation), or the
// presentation the rows carry (symbol labels, quantity and price precision,
// account currency) changed. A history whose sources give two rows of one
// identity is rebuilt whole on every update, as the first row of an identity
// wins there.
//
// Rows are shared immutable values: a consumer keeps the rows it was given
// and learns from each update which rows left and which came.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "instruments/TradeUiProjection.hpp"
#include "trading/Trade.hpp"
#include "trading/history/TradeRecord.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::trading {

//! A row's place in the history's order: close rows by record, then
//! partial-close rows by position and event number, then pending-order rows
//! by order.
struct HistoryRowOrder {
    std::uint32_t block = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    friend auto operator<=>(const HistoryRowOrder&, const HistoryRowOrder&) = default;
};

struct HistoryRow {
    UniversalHistoryProjection value;
    HistoryRowOrder order;
};
using HistoryRowPtr = std::shared_ptr<const HistoryRow>;

//! What one update changed.
struct HistoryRowChanges {
    //! Counts the updates; the changes lead from the rows of update
    //! `sequence - 1` to those of update `sequence`.
    std::uint64_t sequence = 0;
    //! Every row may have changed: read the rows whole.
    bool reset = false;
    std::vector<HistoryRowPtr> removed;
    //! In history order.
    std::vector<HistoryRowPtr> added;

    [[nodiscard]] bool empty() const noexcept { return !reset && removed.empty() && added.empty(); }
};

class UniversalHistoryRows {
public:
    //! Brings the rows up to the sources (see build_universal_history);
    //! `records_revision` is the history's revision (TradeHistoryManager).
    //! The changes stay valid until the next update.
    const HistoryRowChanges& update(const std::vector<TradeRecord>& records, std::uint64_t records_revision,
                                    std::span<const std::shared_ptr<Trade>> trades,
                                    std::span<const std::shared_ptr<PendingOrder>> orders,
                                    const instruments::TradeUiProjection& trade_ui);

    //! In history order, unique by record id.
    [[nodiscard]] const std::vector<HistoryRowPtr>& rows() const noexcept { return rows_; }
    [[nodiscard]] const HistoryRowChanges& last_changes() const noexcept { return changes_; }
    //! The rows as build_universal_history's model holds them.
    [[nodiscard]] std::vector<UniversalHistoryProjection> projections() const;

private:
    //! What a row of a position depends on besides its levels.
    struct TradeState {
        bool open = false;
        std::uint32_t events = 0;
    };
    //! A position that was open at the last update (or is new since), with
    //! what its rows were built from.
    struct LivePosition {
        std::size_t index = 0;
        TradeState state;
    };
    //! Trade id (the position's own text) to the first position of the book
    //! with it: a table of book positions, a few bytes a position where a
    //! map of ids costs some fifty, for books of a hundred thousand.
    class FirstPositionById {
    public:
        //! The book position of the first position with `id`; nothing without one.
        [[nodiscard]] std::optional<std::size_t> find(const std::vector<const Trade*>& book,
                                                      std::string_view id) const noexcept;
        //! Adds the position at `index` of `book` unless an earlier one has its id.
        void add(const std::vector<const Trade*>& book, std::size_t index);
        void reserve(const std::vector<const Trade*>& book, std::size_t positions);
        void clear() noexcept;

    private:
        void grow(const std::vector<const Trade*>& book, std::size_t slots);

        //! Book position + 1 of each slot, 0 for an empty slot; a power of two long.
        std::vector<std::uint32_t> slots_;
        std::size_t used_ = 0;
    };
    //! The presentation fields the rows carry.
    struct Presentation {
        std::string symbol;
        std::string market;
        std::string exchange;
        std::string product_name;
        std::string quantity_label;
        int quantity_precision = 0;
        std::string account_currency;
        int price_precision = 0;
        bool operator==(const Presentation&) const = default;
    };

    [[nodiscard]] static Presentation presentation_of(const instruments::TradeUiProjection& trade_ui);
    [[nodiscard]] bool same_sources(const std::vector<TradeRecord>& records, std::uint64_t records_revision,
                                    std::span<const std::shared_ptr<Trade>> trades,
                                    std::span<const std::shared_ptr<PendingOrder>> orders,
                                    const Presentation& presentation) const;
    void rebuild(const std::vector<TradeRecord>& records, std::span<const std::shared_ptr<Trade>> trades,
                 std::span<const std::shared_ptr<PendingOrder>> orders, const instruments::TradeUiProjection& trade_ui);
    //! The partial-close rows of the position at `index` of the book.
    [[nodiscard]] std::vector<HistoryRowPtr> partial_rows(const Trade& trade, std::size_t index,
                                                          const instruments::TradeUiProjection& trade_ui) const;
    [[nodiscard]] HistoryRowPtr close_row(const TradeRecord& record, std::size_t index,
                                          const instruments::TradeUiProjection& trade_ui) const;
    [[nodiscard]] static HistoryRowPtr order_row(const PendingOrder& order, std::size_t index,
                                                 const instruments::TradeUiProjection& trade_ui);
    //! Replaces the rows of one source: false when a new row's identity is
    //! already another source's (the caller then rebuilds).
    [[nodiscard]] bool replace_rows(std::vector<HistoryRowPtr>& held, std::vector<HistoryRowPtr> fresh);
    void add_trade(const Trade* trade);

    std::vector<HistoryRowPtr> rows_;
    //! Record id (the row's own text) to its row, for every row of rows_.
    std::unordered_map<std::string_view, const HistoryRow*> by_id_;
    HistoryRowChanges changes_;
    std::uint64_t sequence_ = 0;
    bool duplicates_ = false;

    std::optional<Presentation> presentation_;
    std::uint64_t records_revision_ = 0;
    std::size_t records_count_ = 0;
    std::unordered_set<std::string> recorded_ids_;  // NOLINT: ids of records, which may move
    //! The close row of each record, in record order.
    std::vector<HistoryRowPtr> close_rows_;
    //! Records without a position in the book, by trade id: their rows change
    //! should one appear.
    std::unordered_map<std::string, std::vector<std::size_t>> unmatched_records_;

    //! The position found by id in the book, or null.
    [[nodiscard]] const Trade* trade_with_id(std::string_view id) const noexcept;

    std::vector<const Trade*> book_;
    FirstPositionById trade_by_id_;
    //! The partial-close rows of the positions of the book that have any, by book position.
    std::map<std::size_t, std::vector<HistoryRowPtr>> trade_rows_;
    //! Book positions of the positions open at the last update, the only
    //! ones whose rows can change.
    std::vector<LivePosition> live_;

    std::vector<const PendingOrder*> orders_;
    std::vector<PendingOrderState> order_states_;
    std::vector<HistoryRowPtr> order_rows_;
};

}  // namespace tav::trading
