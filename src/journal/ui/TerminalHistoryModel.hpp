// journal/ui/TerminalHistoryModel.hpp
//
// The rows the History tab's table shows: the history rows that pass its
// filters, in the order of its sort column (equal keys in history order),
// read straight from the rows. A cell's text is made when the view asks for
// it, so the table costs what is on screen, and a row that comes or goes is
// put in or taken out where the order places it, without touching the rest.
//
// Each column sorts by its key: the instant for the two times, the decimal
// (absent below every number) for the quantity, prices and money, the R
// multiple, and otherwise the case-folded text.
//
// GUI thread only. The rows belong to the tab, which keeps every row shown
// here alive until it has taken it out.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "trading/history/UniversalHistoryRows.hpp"

namespace tav::journal {

inline constexpr int HISTORY_COLUMN_COUNT = 24;

class TerminalHistoryModel : public QAbstractTableModel {
public:
    //! A row's record id.
    static constexpr int RECORD_ID_ROLE = Qt::UserRole;
    //! A cell's sort key (a number or the case-folded text).
    static constexpr int SORT_KEY_ROLE = Qt::UserRole + 10;

    //! The time text of an instant ("Unavailable" for none).
    using TimeText = std::function<std::string(const std::optional<core::UtcTime>& instant)>;
    using SortKey = std::variant<double, long long, std::string>;

    explicit TerminalHistoryModel(TimeText time_text, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    //! Orders the rows by `column`; the view calls it when its sort column changes.
    void sort(int column, Qt::SortOrder order) override;

    //! The shown rows become `rows`, ordered by the current sort.
    void set_rows(std::vector<const trading::HistoryRow*> rows);
    //! Shows `row` where the current order puts it; its table row.
    int insert(const trading::HistoryRow* row);
    //! Takes a shown row out; false when it was not shown.
    bool remove(const trading::HistoryRow* row);
    //! The cell texts may read differently now (the time zone, the formats).
    void texts_changed();

    [[nodiscard]] const std::vector<const trading::HistoryRow*>& shown() const noexcept { return shown_; }
    [[nodiscard]] const trading::HistoryRow* row_at(int row) const;
    //! The table row of a shown row, or -1.
    [[nodiscard]] int row_of(const trading::HistoryRow* row) const;
    [[nodiscard]] int sort_column() const noexcept { return sort_column_; }
    [[nodiscard]] Qt::SortOrder sort_order() const noexcept { return sort_order_; }

    //! The text of one cell of a row, as the table shows it.
    [[nodiscard]] std::string cell_text(const trading::UniversalHistoryProjection& row, int column) const;
    [[nodiscard]] SortKey sort_key(const trading::UniversalHistoryProjection& row, int column) const;
    //! The money text of a row ("Unavailable" when absent or not formattable).
    [[nodiscard]] static std::string money_text(const trading::UniversalHistoryProjection& row,
                                                const std::optional<core::Decimal>& value);
    [[nodiscard]] static std::string price_text(const trading::UniversalHistoryProjection& row,
                                                const std::optional<core::Decimal>& value);

private:
    struct RowTexts {
        std::array<QString, HISTORY_COLUMN_COUNT> cells;
        QString tooltip;
    };

    //! `rows` in the current order.
    [[nodiscard]] std::vector<const trading::HistoryRow*> ordered(std::vector<const trading::HistoryRow*> rows) const;
    //! True when `a` comes before `b` in the current order.
    [[nodiscard]] bool before(const trading::HistoryRow* a, const trading::HistoryRow* b) const;
    [[nodiscard]] const RowTexts& texts_of(const trading::HistoryRow* row) const;
    [[nodiscard]] std::string time_text(const std::optional<core::UtcTime>& instant) const;

    TimeText time_text_;
    std::vector<const trading::HistoryRow*> shown_;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    mutable std::unordered_map<const trading::HistoryRow*, RowTexts> texts_;
};

//! The charges a History row shows: its charges, else the sum of the taxes,
//! fees, financing and swap it has, else nothing.
[[nodiscard]] std::optional<core::Decimal> history_charges_value(const trading::UniversalHistoryProjection& row);

}  // namespace tav::journal
