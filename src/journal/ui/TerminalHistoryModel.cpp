// journal/ui/TerminalHistoryModel.cpp
#include "journal/ui/TerminalHistoryModel.hpp"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "instruments/price_text.hpp"
#include "journal/AccountAnalytics.hpp"
#include "journal/ui/TerminalHistoryFilter.hpp"
#include "journal/ui/TerminalHistoryTab.hpp"
#include "trading/TradeLevelMetrics.hpp"

namespace tav::journal {

namespace {

using trading::HistoryRow;
using trading::UniversalHistoryProjection;

constexpr const char* HISTORY_CELL_UNAVAILABLE = "Unavailable";
// Cell texts are kept for the rows the view asked about, up to this many.
constexpr std::size_t HISTORY_KEPT_ROW_TEXTS = 4096;

QString history_title_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double history_decimal_key(const std::optional<core::Decimal>& value) {
    if (!value) return -std::numeric_limits<double>::infinity();
    const double number = value->to_double();
    return std::isfinite(number) ? number : -std::numeric_limits<double>::infinity();
}

long long history_instant_key(const std::optional<core::UtcTime>& instant) {
    return instant ? static_cast<long long>(instant->time_since_epoch().count()) : std::numeric_limits<long long>::min();
}

bool history_shows_tooltip(int column) {
    return column == 0 || column == 1 || column == 2 || column == 10 || column == 13 || column == 15;
}

bool history_right_aligned(int column) { return (column >= 5 && column <= 12) || (column >= 19 && column <= 22); }

std::string history_upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

QColor history_sign_colour(const core::Decimal& value) {
    const int sign = value.sign();
    return QColor(sign > 0 ? HISTORY_POSITIVE : (sign < 0 ? HISTORY_NEGATIVE : HISTORY_NEUTRAL));
}

}  // namespace

std::optional<core::Decimal> history_charges_value(const UniversalHistoryProjection& row) {
    if (row.charges) return row.charges;
    std::optional<core::Decimal> sum;
    for (const auto& part : {row.taxes, row.fees, row.financing, row.swap}) {
        if (part) sum = sum.value_or(core::Decimal{}) + *part;
    }
    return sum;
}

TerminalHistoryModel::TerminalHistoryModel(TimeText time_text, QObject* parent)
    : QAbstractTableModel(parent), time_text_(std::move(time_text)) {}

int TerminalHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TerminalHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : HISTORY_COLUMN_COUNT;
}

Qt::ItemFlags TerminalHistoryModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant TerminalHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= HISTORY_COLUMN_COUNT) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return history_title_text(HISTORY_COLUMNS[static_cast<std::size_t>(section)].title);
    }
    return {};
}

std::string TerminalHistoryModel::time_text(const std::optional<core::UtcTime>& instant) const {
    if (!instant) return HISTORY_CELL_UNAVAILABLE;
    std::string text = time_text_ ? time_text_(instant) : std::string();
    return text.empty() ? std::string(HISTORY_CELL_UNAVAILABLE) : text;
}

std::string TerminalHistoryModel::price_text(const UniversalHistoryProjection& row,
                                             const std::optional<core::Decimal>& value) {
    if (!value) return HISTORY_CELL_UNAVAILABLE;
    try {
        return value->quantize(-std::clamp(row.price_precision, 0, 12)).to_string();
    } catch (const std::exception&) {
        return HISTORY_CELL_UNAVAILABLE;
    }
}

std::string TerminalHistoryModel::money_text(const UniversalHistoryProjection& row,
                                             const std::optional<core::Decimal>& value) {
    if (!value) return HISTORY_CELL_UNAVAILABLE;
    try {
        return instruments::format_account_money(*value, row.account_currency);
    } catch (const std::exception&) {
        return HISTORY_CELL_UNAVAILABLE;
    }
}

std::string TerminalHistoryModel::cell_text(const UniversalHistoryProjection& row, int column) const {
    switch (column) {
        case 0: return time_text(row.opened_at);
        case 1: return time_text(history_close_instant(row));
        case 2: return row.symbol;
        case 3: return row.market;
        case 4: {
            const std::string side = history_upper(row.side);
            return side.empty() ? std::string(HISTORY_CELL_UNAVAILABLE) : side;
        }
        case 5: return row.format_quantity(row.event_quantity ? row.event_quantity : row.original_quantity);
        case 6: return price_text(row, row.entry_price);
        case 7: return price_text(row, row.exit_price);
        case 8: return price_text(row, row.stop_loss);
        case 9: return price_text(row, row.take_profit);
        case 10: {
            std::string text = money_text(row, row.net_pl);
            return row.net_pl && row.net_pl->sign() > 0 ? "+" + text : text;
        }
        case 11: return row.r_multiple ? trading::r_multiple_text(*row.r_multiple) : std::string(HISTORY_CELL_UNAVAILABLE);
        case 12: return history_duration_cell_text(row.opened_at, history_close_instant(row));
        case 13: return history_close_reason_text(row.close_reason);
        case 14: return row.status;
        case 15: return row.order_number.empty() ? std::string("Unassigned") : row.order_number;
        case 16: {
            const std::string id = history_visible_position_id(row);
            return id.empty() ? std::string(HISTORY_CELL_UNAVAILABLE) : id;
        }
        case 17: return row.product.empty() ? std::string(HISTORY_CELL_UNAVAILABLE) : row.product;
        case 18: return row.exchange.empty() ? std::string(HISTORY_CELL_UNAVAILABLE) : row.exchange;
        case 19: return money_text(row, row.gross_pl);
        case 20: return money_text(row, row.commission);
        case 21: {
            const std::optional<core::Decimal> charges = history_charges_value(row);
            return charges ? money_text(row, charges) : std::string("—");
        }
        case 22: return money_text(row, row.swap);
        case 23: return history_record_type_text(row.record_type);
        default: return {};
    }
}

TerminalHistoryModel::SortKey TerminalHistoryModel::sort_key(const UniversalHistoryProjection& row, int column) const {
    switch (column) {
        case 0: return history_instant_key(row.opened_at);
        case 1: return history_instant_key(history_close_instant(row));
        case 5: return history_decimal_key(row.event_quantity);
        case 6: return history_decimal_key(row.entry_price);
        case 7: return history_decimal_key(row.exit_price);
        case 8: return history_decimal_key(row.stop_loss);
        case 9: return history_decimal_key(row.take_profit);
        case 10: return history_decimal_key(row.net_pl);
        case 11: return history_decimal_key(row.r_multiple);
        case 19: return history_decimal_key(row.gross_pl);
        case 20: return history_decimal_key(row.commission);
        case 21: return history_decimal_key(row.charges);
        case 22: return history_decimal_key(row.swap);
        default: return case_fold(cell_text(row, column));
    }
}

const TerminalHistoryModel::RowTexts& TerminalHistoryModel::texts_of(const HistoryRow* row) const {
    const auto found = texts_.find(row);
    if (found != texts_.end()) return found->second;
    if (texts_.size() >= HISTORY_KEPT_ROW_TEXTS) texts_.clear();
    RowTexts texts;
    const UniversalHistoryProjection& value = row->value;
    for (int column = 0; column < HISTORY_COLUMN_COUNT; ++column) {
        texts.cells[static_cast<std::size_t>(column)] = QString::fromStdString(cell_text(value, column));
    }
    texts.tooltip = QString("Order: %1\nOpen: %2\nClose: %3\nClose reason: %4\nNet P/L: %5")
                        .arg(texts.cells[15], texts.cells[0], texts.cells[1], texts.cells[13],
                             QString::fromStdString(money_text(value, value.net_pl)));
    return texts_.emplace(row, std::move(texts)).first->second;
}

QVariant TerminalHistoryModel::data(const QModelIndex& index, int role) const {
    const HistoryRow* row = index.isValid() ? row_at(index.row()) : nullptr;
    const int column = index.column();
    if (row == nullptr || column < 0 || column >= HISTORY_COLUMN_COUNT) return {};
    const UniversalHistoryProjection& value = row->value;
    switch (role) {
        case Qt::DisplayRole:
            return texts_of(row).cells[static_cast<std::size_t>(column)];
        case Qt::ToolTipRole:
            return history_shows_tooltip(column) ? QVariant(texts_of(row).tooltip) : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(history_right_aligned(column) ? (Qt::AlignRight | Qt::AlignVCenter)
                                                             : (Qt::AlignLeft | Qt::AlignVCenter));
        case Qt::ForegroundRole:
            if (column == 4) return QColor(history_upper(value.side) == "BUY" ? HISTORY_BUY : HISTORY_SELL);
            if (column == 10 && value.net_pl) return history_sign_colour(*value.net_pl);
            if (column == 19 && value.gross_pl) return history_sign_colour(*value.gross_pl);
            return {};
        case Qt::FontRole:
            if (column == 4 || (column == 10 && value.net_pl)) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        case RECORD_ID_ROLE:
            return QString::fromStdString(value.record_id);
        case SORT_KEY_ROLE:
            return std::visit(
                [](const auto& key) -> QVariant {
                    using Key = std::decay_t<decltype(key)>;
                    if constexpr (std::is_same_v<Key, std::string>) {
                        return QString::fromStdString(key);
                    } else if constexpr (std::is_same_v<Key, long long>) {
                        return static_cast<qlonglong>(key);
                    } else {
                        return key;
                    }
                },
                sort_key(value, column));
        default:
            return {};
    }
}

bool TerminalHistoryModel::before(const HistoryRow* a, const HistoryRow* b) const {
    if (sort_column_ >= 0) {
        const SortKey left = sort_key(a->value, sort_column_);
        const SortKey right = sort_key(b->value, sort_column_);
        if (sort_order_ == Qt::AscendingOrder) {
            if (left < right) return true;
            if (right < left) return false;
        } else {
            if (right < left) return true;
            if (left < right) return false;
        }
    }
    // Equal keys keep the history's order.
    return a->order < b->order;
}

std::vector<const HistoryRow*> TerminalHistoryModel::ordered(std::vector<const HistoryRow*> rows) const {
    // The keys once per row, then the rows by key and history order.
    std::vector<SortKey> keys;
    if (sort_column_ >= 0) {
        keys.reserve(rows.size());
        for (const HistoryRow* row : rows) keys.push_back(sort_key(row->value, sort_column_));
    }
    const bool ascending = sort_order_ == Qt::AscendingOrder;
    std::vector<std::size_t> places(rows.size());
    std::iota(places.begin(), places.end(), std::size_t{0});
    std::sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) {
        if (sort_column_ >= 0) {
            if (ascending ? keys[a] < keys[b] : keys[b] < keys[a]) return true;
            if (ascending ? keys[b] < keys[a] : keys[a] < keys[b]) return false;
        }
        return rows[a]->order < rows[b]->order;
    });
    std::vector<const HistoryRow*> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t place : places) sorted.push_back(rows[place]);
    return sorted;
}

void TerminalHistoryModel::sort(int column, Qt::SortOrder order) {
    if (column < -1 || column >= HISTORY_COLUMN_COUNT) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    sort_column_ = column;
    sort_order_ = order;
    const QModelIndexList persistent = persistentIndexList();
    std::vector<const HistoryRow*> held;
    held.reserve(static_cast<std::size_t>(persistent.size()));
    for (const QModelIndex& index : persistent) held.push_back(row_at(index.row()));
    shown_ = ordered(std::move(shown_));
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i) {
        const int row = held[static_cast<std::size_t>(i)] != nullptr ? row_of(held[static_cast<std::size_t>(i)]) : -1;
        moved.push_back(row < 0 ? QModelIndex() : index(row, persistent[i].column()));
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TerminalHistoryModel::set_rows(std::vector<const HistoryRow*> rows) {
    beginResetModel();
    texts_.clear();
    shown_ = ordered(std::move(rows));
    endResetModel();
}

int TerminalHistoryModel::insert(const HistoryRow* row) {
    const auto at = std::upper_bound(shown_.begin(), shown_.end(), row,
                                     [this](const HistoryRow* a, const HistoryRow* b) { return before(a, b); });
    const int place = static_cast<int>(at - shown_.begin());
    beginInsertRows({}, place, place);
    shown_.insert(at, row);
    endInsertRows();
    return place;
}

bool TerminalHistoryModel::remove(const HistoryRow* row) {
    const int place = row_of(row);
    if (place < 0) return false;
    beginRemoveRows({}, place, place);
    shown_.erase(shown_.begin() + place);
    texts_.erase(row);
    endRemoveRows();
    return true;
}

void TerminalHistoryModel::texts_changed() {
    texts_.clear();
    if (!shown_.empty()) {
        emit dataChanged(index(0, 0), index(static_cast<int>(shown_.size()) - 1, HISTORY_COLUMN_COUNT - 1));
    }
}

const HistoryRow* TerminalHistoryModel::row_at(int row) const {
    if (row < 0 || row >= static_cast<int>(shown_.size())) return nullptr;
    return shown_[static_cast<std::size_t>(row)];
}

int TerminalHistoryModel::row_of(const HistoryRow* row) const {
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), row,
                                     [this](const HistoryRow* a, const HistoryRow* b) { return before(a, b); });
    if (at == shown_.end() || *at != row) return -1;
    return static_cast<int>(at - shown_.begin());
}

}  // namespace tav::journal
