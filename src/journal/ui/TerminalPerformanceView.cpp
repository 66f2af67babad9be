// journal/ui/TerminalPerformanceView.cpp
#include "journal/ui/TerminalPerformanceView.hpp"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "journal/ui/AccountMetricDetailsDialog.hpp"
#include "journal/ui/TerminalHistoryTab.hpp"
#include "ui/DateTimePartSelection.hpp"
#include "ui/TableEmptyState.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"

namespace tav::journal {
namespace {

using trading::UniversalHistoryProjection;

constexpr const char* SCOPE_ALL = "All History";
constexpr const char* SCOPE_TODAY = "Today";
constexpr const char* SCOPE_CUSTOM = "Custom Range";
constexpr const char* SCOPE_SESSION = "Current Session";

QDateTime to_qt(core::UtcTime instant) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count(), QTimeZone::utc());
}

core::UtcTime from_qt(const QDateTime& value) {
    return core::UtcTime(std::chrono::milliseconds(value.toUTC().toMSecsSinceEpoch()));
}

QVariant sort_key(const std::optional<core::Decimal>& value) {
    if (!value) {
        return -std::numeric_limits<double>::infinity();
    }
    const double number = value->to_double();
    return std::isfinite(number) ? number : -std::numeric_limits<double>::infinity();
}

bool performance_view_in_session(const UniversalHistoryProjection& row, const std::unordered_set<std::string>& ids) {
    return (row.trade_id && ids.contains(*row.trade_id)) ||
           (row.parent_trade_id && ids.contains(*row.parent_trade_id));
}

std::optional<core::UtcTime> latest_event(const std::vector<const UniversalHistoryProjection*>& rows) {
    std::optional<core::UtcTime> latest;
    for (const auto* row : rows) {
        if (row->event_at && (!latest || *row->event_at > *latest)) {
            latest = row->event_at;
        }
    }
    return latest;
}

std::string_view performance_group_text(const UniversalHistoryProjection& row, std::string_view dimension) {
    for (const auto& [label, field] : SEGMENT_FIELDS) {
        if (dimension != label && dimension != field) continue;
        const std::string* text = field == "symbol"         ? &row.symbol
                                  : field == "market"       ? &row.market
                                  : field == "exchange"     ? &row.exchange
                                  : field == "product"      ? &row.product
                                  : field == "side"         ? &row.side
                                  : field == "close_reason" ? &row.close_reason
                                                            : &row.record_type;
        return text->empty() ? SEGMENT_NOT_RECORDED : std::string_view(*text);
    }
    return SEGMENT_NOT_RECORDED;
}

std::string_view performance_group_field(std::string_view dimension) {
    for (const auto& [label, field] : SEGMENT_FIELDS) {
        if (dimension == label || dimension == field) return field;
    }
    return {};
}

}  // namespace

std::string performance_ratio_text(const std::optional<core::Decimal>& value, std::string_view suffix) {
    if (!value) {
        return "—";
    }
    try {
        return value->quantize(-2).to_string() + std::string(suffix);
    } catch (const std::exception&) {
        return "—";
    }
}

TerminalPerformanceView::TerminalPerformanceView(TerminalPanel& panel) : panel_(panel) {
    QWidget* view = panel_.performance_view_;
    auto* layout = new QVBoxLayout(view);
    auto* controls = new QHBoxLayout();
    scope_ = new QComboBox(view);
    scope_->setObjectName("performance_scope_combo");
    scope_->setAccessibleName("Performance date filter and session filter");
    scope_->addItems({SCOPE_ALL, SCOPE_TODAY, SCOPE_CUSTOM});
    for (QDateTimeEdit** editor : {&from_, &to_}) {
        *editor = new QDateTimeEdit(view);
        (*editor)->setDisplayFormat("yyyy-MM-dd HH:mm");
        (*editor)->setTimeSpec(Qt::UTC);
        tav::ui::take_typed_parts(**editor);
        (*editor)->hide();
    }
    from_->setObjectName("performance_from_input");
    to_->setObjectName("performance_to_input");
    dimension_ = new QComboBox(view);
    dimension_->setObjectName("performance_dimension_combo");
    dimension_->setAccessibleName("Performance grouping selector");
    for (const auto& [label, field] : SEGMENT_FIELDS) {
        dimension_->addItem(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
    }
    metric_ = new QComboBox(view);
    metric_->setObjectName("performance_metric_combo");
    metric_->setAccessibleName("Performance metric selector");
    metric_->addItem("Net Realized P/L", "net_realized_pl");
    metric_->addItem("Win Rate", "win_rate");
    metric_->addItem("Profit Factor", "profit_factor");
    details_ = new QPushButton("Metric Details", view);
    details_->setObjectName("performance_details_button");
    details_->setAccessibleName("Performance metric details");
    for (QWidget* widget : std::initializer_list<QWidget*>{scope_, from_, to_, dimension_, metric_, details_}) {
        controls->addWidget(widget);
    }
    layout->addLayout(controls);
    QTableWidget* table = panel_.build_table({"Segment", "Trades", "Wins", "Losses", "Break-even", "Gross Profit",
                                              "Gross Loss", "Costs", "Net P/L", "Win Rate", "Profit Factor"},
                                             "performance");
    table->setObjectName("performance_table");
    table->setSortingEnabled(true);
    table->setMaximumHeight(150);
    table->hide();
    layout->addWidget(table);
    panel_.performance_table_ = table;
    panel_.preference_tables_.emplace_back("performance", table);

    QObject::connect(scope_, &QComboBox::currentIndexChanged, &guard_,
                     tav::ui::guarded("TerminalPerformanceView.scope", [this] { scope_changed(); }));
    for (QDateTimeEdit* editor : {from_, to_}) {
        QObject::connect(editor, &QDateTimeEdit::dateTimeChanged, &guard_,
                         tav::ui::guarded("TerminalPerformanceView.date", [this] {
                             if (scope_->currentText() == SCOPE_CUSTOM) {
                                 fill();
                             }
                         }));
    }
    QObject::connect(dimension_, &QComboBox::currentIndexChanged, &guard_,
                     tav::ui::guarded("TerminalPerformanceView.dimension", [this] { fill(); }));
    QObject::connect(details_, &QPushButton::clicked, &guard_,
                     tav::ui::guarded("TerminalPerformanceView.details", [this] { details_requested(); }));
}

TerminalPerformanceView::~TerminalPerformanceView() = default;

std::string TerminalPerformanceView::scope_text() const {
    return scope_->currentText().toStdString();
}

void TerminalPerformanceView::sync_scopes() {
    const QSignalBlocker blocker(scope_);
    const QString previous = scope_->currentText();
    scope_->clear();
    scope_->addItems({SCOPE_ALL, SCOPE_TODAY, SCOPE_CUSTOM});
    if (!panel_.session_trade_ids_.empty()) {
        scope_->addItem(SCOPE_SESSION);
    }
    const int index = scope_->findText(previous);
    scope_->setCurrentIndex(index >= 0 ? index : 0);
    const bool custom = scope_->currentText() == SCOPE_CUSTOM;
    from_->setVisible(custom);
    to_->setVisible(custom);
}

std::pair<core::UtcTime, core::UtcTime> TerminalPerformanceView::custom_range() const {
    return {from_qt(from_->dateTime()), from_qt(to_->dateTime())};
}

std::vector<const UniversalHistoryProjection*> TerminalPerformanceView::all_rows() const {
    std::vector<const UniversalHistoryProjection*> rows;
    rows.reserve(panel_.history_rows_.size());
    for (const trading::HistoryRowPtr& row : panel_.history_rows_) rows.push_back(&row->value);
    return rows;
}

PerformanceSummary TerminalPerformanceView::scoped_summary() const {
    const std::vector<const UniversalHistoryProjection*> rows = all_rows();
    const QString scope = scope_->currentText();
    if (scope == SCOPE_SESSION) {
        return summarize_performance_refs(rows, HistoryFilter{.date_from = std::nullopt, .date_to = std::nullopt, .session_trade_ids = panel_.session_trade_ids_});
    }
    if (scope == SCOPE_TODAY) {
        const std::optional<core::UtcTime> latest = latest_event(rows);
        if (!latest) {
            return summarize_performance_refs({});
        }
        const core::UtcTime start = std::chrono::floor<std::chrono::days>(*latest);
        const core::UtcTime end = start + std::chrono::days(1) - core::Microseconds(1);
        return summarize_performance_refs(rows, HistoryFilter{.date_from = start, .date_to = end, .session_trade_ids = std::nullopt});
    }
    if (scope == SCOPE_CUSTOM) {
        const auto [from, to] = custom_range();
        return summarize_performance_refs(rows, HistoryFilter{.date_from = from, .date_to = to, .session_trade_ids = std::nullopt});
    }
    return summarize_performance_refs(rows);
}

std::vector<const UniversalHistoryProjection*> TerminalPerformanceView::scoped_rows() const {
    std::vector<const UniversalHistoryProjection*> rows = all_rows();
    const QString scope = scope_->currentText();
    std::vector<const UniversalHistoryProjection*> out;
    if (scope == SCOPE_SESSION) {
        const std::unordered_set<std::string> ids(panel_.session_trade_ids_.begin(), panel_.session_trade_ids_.end());
        for (const auto* row : rows) {
            if (performance_view_in_session(*row, ids)) {
                out.push_back(row);
            }
        }
        return out;
    }
    if (scope == SCOPE_TODAY || scope == SCOPE_CUSTOM) {
        const PerformanceSummary summary = scoped_summary();
        if (summary.record_count == 0 || !summary.first_event_time || !summary.last_event_time) {
            return out;
        }
        for (const auto* row : rows) {
            if (row->event_at && *row->event_at >= *summary.first_event_time &&
                *row->event_at <= *summary.last_event_time) {
                out.push_back(row);
            }
        }
        return out;
    }
    return rows;
}

void TerminalPerformanceView::row_stored(const trading::HistoryRow& row) {
    if (!groups_dimension_) return;
    const std::string_view text = performance_group_text(row.value, *groups_dimension_);
    auto [found, inserted] = groups_.try_emplace(std::string(text));
    Group& group = found->second;
    if (inserted) {
        group.text = std::string(text);
        group.folded = case_fold(text);
        group.first = row.order;
    } else if (row.order < group.first) {
        group.first = row.order;
    }
    group.summary.add(row.value);
}

void TerminalPerformanceView::rows_taken_out() noexcept {
    groups_dimension_.reset();
    groups_.clear();
}

std::vector<PerformanceSegment> TerminalPerformanceView::whole_history_segments() {
    const std::string dimension = dimension_->currentText().toStdString();
    if (groups_dimension_ != dimension) {
        // Worked out again; the rows stored from now on join them.
        groups_.clear();
        groups_dimension_ = dimension;
        for (const trading::HistoryRowPtr& row : panel_.history_rows_) row_stored(*row);
    }
    std::vector<const Group*> ordered;
    ordered.reserve(groups_.size());
    for (const auto& [text, group] : groups_) ordered.push_back(&group);
    // By case-folded text; texts folding alike in the order their first rows come.
    std::sort(ordered.begin(), ordered.end(), [](const Group* a, const Group* b) {
        if (a->folded != b->folded) return a->folded < b->folded;
        return a->first < b->first;
    });
    const std::string field(performance_group_field(dimension));
    std::vector<PerformanceSegment> segments;
    segments.reserve(ordered.size());
    for (const Group* group : ordered) {
        segments.push_back(PerformanceSegment{field + ":" + group->text, dimension, group->text, group->summary.summary()});
    }
    return segments;
}

std::vector<std::string> TerminalPerformanceView::scope_record_ids() const {
    const std::vector<const UniversalHistoryProjection*> rows = all_rows();
    const QString scope = scope_->currentText();
    std::vector<std::string> ids;
    std::optional<std::pair<core::UtcTime, core::UtcTime>> window;
    std::optional<std::unordered_set<std::string>> session;
    if (scope == SCOPE_SESSION) {
        session.emplace(panel_.session_trade_ids_.begin(), panel_.session_trade_ids_.end());
    } else if (scope == SCOPE_TODAY) {
        const PerformanceSummary summary = scoped_summary();
        if (!summary.first_event_time || !summary.last_event_time) {
            return ids;
        }
        window.emplace(*summary.first_event_time, *summary.last_event_time);
    } else if (scope == SCOPE_CUSTOM) {
        window = custom_range();
    }
    for (const auto* row : rows) {
        if (session && !performance_view_in_session(*row, *session)) {
            continue;
        }
        if (window && !(row->event_at && *row->event_at >= window->first && *row->event_at <= window->second)) {
            continue;
        }
        ids.push_back(row->record_id);
    }
    return ids;
}

void TerminalPerformanceView::scope_changed() {
    const bool custom = scope_->currentText() == SCOPE_CUSTOM;
    from_->setVisible(custom);
    to_->setVisible(custom);
    if (custom) {
        std::optional<core::UtcTime> earliest;
        std::optional<core::UtcTime> latest;
        for (const trading::HistoryRowPtr& held : panel_.history_rows_) {
            const UniversalHistoryProjection& row = held->value;
            if (row.event_at) {
                earliest = earliest ? std::min(*earliest, *row.event_at) : *row.event_at;
                latest = latest ? std::max(*latest, *row.event_at) : *row.event_at;
            }
        }
        if (earliest && latest) {
            const QSignalBlocker from_blocker(from_);
            const QSignalBlocker to_blocker(to_);
            from_->setDateTime(to_qt(*earliest));
            to_->setDateTime(to_qt(*latest));
        }
    }
    fill();
}

void TerminalPerformanceView::fill() {
    // 1. The summary of the rows passing the History filters.
    panel_.history_tab_->fill_metric_bar();
    // 2, 3. The segments of the scoped rows.
    const std::vector<PerformanceSegment> segments =
        scope_->currentText() == SCOPE_ALL ? whole_history_segments()
                                           : segment_performance_refs(scoped_rows(), dimension_->currentText().toStdString());
    // 4. The table.
    QTableWidget& table = *panel_.performance_table_;
    QString remembered;
    if (const QTableWidgetItem* current = table.currentItem()) {
        remembered = current->data(Qt::UserRole).toString();
    }
    int current_row = -1;
    {
        const tav::ui::WidgetUpdateBatch batch(table);
        table.setRowCount(static_cast<int>(segments.size()));
        for (int row = 0; row < static_cast<int>(segments.size()); ++row) {
            const PerformanceSegment& segment = segments[static_cast<std::size_t>(row)];
            const PerformanceSummary& summary = segment.summary;
            const auto money = [this](const std::optional<core::Decimal>& value) {
                return value ? panel_.format_money(*value) : std::string("—");
            };
            const auto count = [](std::size_t value) { return std::optional<core::Decimal>(core::Decimal(value)); };
            const std::array<std::pair<std::string, QVariant>, 11> cells = {{
                {segment.value, QString::fromStdString(case_fold(segment.value))},
                {std::to_string(summary.closed_trade_count), sort_key(count(summary.closed_trade_count))},
                {std::to_string(summary.winning_trade_count), sort_key(count(summary.winning_trade_count))},
                {std::to_string(summary.losing_trade_count), sort_key(count(summary.losing_trade_count))},
                {std::to_string(summary.breakeven_trade_count), sort_key(count(summary.breakeven_trade_count))},
                {money(summary.gross_profit), sort_key(summary.gross_profit)},
                {money(summary.gross_loss), sort_key(summary.gross_loss)},
                {money(summary.total_costs), sort_key(summary.total_costs)},
                {money(summary.net_realized_pl), sort_key(summary.net_realized_pl)},
                {performance_ratio_text(summary.win_rate, "%"), sort_key(summary.win_rate)},
                {performance_ratio_text(summary.profit_factor), sort_key(summary.profit_factor)},
            }};
            const QString segment_id = QString::fromStdString(segment.segment_id);
            for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
                auto* item = new SortableTableItem(QString::fromStdString(cells[static_cast<std::size_t>(column)].first));
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                item->setData(Qt::UserRole, segment_id);
                item->setData(SortableTableItem::SORT_KEY_ROLE, cells[static_cast<std::size_t>(column)].second);
                item->setTextAlignment(Qt::AlignCenter);
                table.setItem(row, column, item);
            }
        }
    }
    if (!remembered.isEmpty()) {
        for (int row = 0; row < table.rowCount(); ++row) {
            const QTableWidgetItem* item = table.item(row, 0);
            if (item != nullptr && item->data(Qt::UserRole).toString() == remembered) {
                current_row = row;
                break;
            }
        }
        if (current_row >= 0) {
            table.setCurrentCell(current_row, 0);
        }
    }
    // 5. The empty state.
    if (tav::ui::TableEmptyState* empty = panel_.empty_state("performance")) {
        if (segments.empty()) {
            empty->show("No performance data yet.");
        } else {
            empty->hide();
        }
    }
}

void TerminalPerformanceView::details_requested() {
    if (!panel_.performance_summary_) {
        return;
    }
    const PerformanceSummary& summary = *panel_.performance_summary_;
    const std::string key = metric_->currentData().toString().toStdString();
    std::string text;
    if (key == "win_rate") {
        text = performance_ratio_text(summary.win_rate, "%");
    } else if (key == "profit_factor") {
        text = performance_ratio_text(summary.profit_factor);
    } else {
        text = summary.net_realized_pl ? panel_.format_money(*summary.net_realized_pl) : std::string("—");
    }
    ui::AccountMetricDetailsDialog dialog(key, text, summary.first_event_time, summary.last_event_time,
                                          summary.account_currency, summary.data_quality, panel_.scope());
    if (panel_.dialog_runner_) {
        panel_.dialog_runner_(dialog);
    } else {
        dialog.exec();
    }
}

}  // namespace tav::journal
