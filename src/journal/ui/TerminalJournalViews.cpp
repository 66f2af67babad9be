// journal/ui/TerminalJournalViews.cpp
//
// The terminal panel's journal view (legacy journal entries with tag boxes,
// notes and filters), its statistics dashboard and its analytics view (setup
// and mistake tables, equity curve). All are built with the panel and
// refilled on every full refresh.
#include "journal/ui/TerminalJournalViews.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "journal/StatisticsManager.hpp"
#include "journal/ui/TerminalFormat.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "journal/ui/TerminalPanelPort.hpp"
#include "trading/TradeLevelMetrics.hpp"
#include "trading/history/TradeRecord.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"

namespace tav::journal {
namespace {

constexpr const char* ALL_CHOICE = "All";
constexpr const char* NO_ORDER_NUMBER = "Unassigned";
constexpr const char* SCREENSHOT_TAKEN = "[camera]";
constexpr const char* TRADE_ID_PROPERTY = "journal_trade_id";
constexpr const char* FIELD_PROPERTY = "journal_field";

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

//! Rebuilds a filter list with its signals blocked; the selection stays when
//! still offered, else falls back to "All".
void rebuild_choices(QComboBox& combo, const QStringList& choices) {
    const QString selected = combo.currentText();
    const QSignalBlocker blocker(combo);
    combo.clear();
    combo.addItems(choices);
    const int index = combo.findText(selected, Qt::MatchExactly);
    combo.setCurrentIndex(index >= 0 ? index : 0);
}

QComboBox* labelled_filter(QHBoxLayout& row, QWidget* parent, const QString& label, const QStringList& choices,
                           const QString& accessible_name) {
    row.addWidget(new QLabel(label, parent));
    auto* combo = new QComboBox(parent);
    combo->addItems(choices);
    combo->setAccessibleName(accessible_name);
    row.addWidget(combo);
    return combo;
}

std::string two_decimals(double value) {
    return std::isfinite(value) ? fmt::format("{:.2f}", value) : std::string(VALUE_PLACEHOLDER);
}

//! An R multiple (or a mean of them) as every view shows R.
std::string r_digits(double value) {
    std::string text = trading::r_multiple_digits(value);
    return text.empty() ? std::string(VALUE_PLACEHOLDER) : text;
}

std::string percent_text(double value) {
    return std::isfinite(value) ? fmt::format("{:.2f}%", value) : std::string(VALUE_PLACEHOLDER);
}

//! A number of the mapping; missing, null, text or other values read as 0.
double number_of(const core::Json& mapping, std::string_view key) {
    if (!mapping.is_object()) {
        return 0.0;
    }
    const auto found = mapping.find(key);
    if (found == mapping.end() || !found->is_number()) {
        return 0.0;
    }
    return found->get<double>();
}

std::string text_of(const core::Json& mapping, std::string_view key) {
    if (!mapping.is_object()) {
        return {};
    }
    const auto found = mapping.find(key);
    if (found == mapping.end() || found->is_null()) {
        return {};
    }
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string whole_number_text(double value) {
    if (!std::isfinite(value)) {
        return std::string(VALUE_PLACEHOLDER);
    }
    return fmt::format("{}", static_cast<long long>(std::trunc(value)));
}

enum class ValueKind { WHOLE, PERCENT, MONEY, DECIMAL, R_MULTIPLE };

ValueKind dashboard_kind(std::string_view key) {
    if (key == "win_rate" || key == "todays_win_rate") {
        return ValueKind::PERCENT;
    }
    if (key == "net_profit" || key == "average_win" || key == "largest_win" || key == "average_loss" ||
        key == "largest_loss" || key == "todays_net_profit") {
        return ValueKind::MONEY;
    }
    if (key == "average_rr" || key == "todays_average_rr") {
        return ValueKind::R_MULTIPLE;
    }
    if (key == "profit_factor") {
        return ValueKind::DECIMAL;
    }
    return ValueKind::WHOLE;
}

const core::Json& rows_of(const core::Json& mapping, std::string_view key) {
    static const core::Json NO_ROWS = core::Json::array();
    if (!mapping.is_object()) {
        return NO_ROWS;
    }
    const auto found = mapping.find(key);
    return found != mapping.end() && found->is_array() ? *found : NO_ROWS;
}

QTableWidgetItem* centred_item(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

core::Json terminal_statistics_mapping(const std::vector<trading::TradeRecord>* records,
                                      const std::vector<JournalEntry>& journal_entries,
                                      const trading_ui::SessionStatistics& session) {
    static const std::vector<trading::TradeRecord> NO_RECORDS;
    core::Json mapping =
        StatisticsManager().calculate(records != nullptr ? *records : NO_RECORDS, journal_entries).to_json();
    const core::Json session_figures = terminal_statistics_mapping(session);
    for (const auto& [key, value] : session_figures.items()) {
        mapping[key] = value;
    }
    return mapping;
}

// ---- equity curve ---------------------------------------------------------------------

TerminalEquityCurve::TerminalEquityCurve(QWidget* parent) : QWidget(parent) {
    setObjectName("equity_curve");
    setAccessibleName("Account equity curve");
    setAccessibleDescription("Read-only chart of account balance by completed trade.");
    setMinimumHeight(60);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(BACKGROUND_COLOR));
    setPalette(colours);
}

void TerminalEquityCurve::clear() {
    points_.clear();
    update();
}

void TerminalEquityCurve::set_points(std::vector<std::pair<double, double>> points) {
    std::erase_if(points, [](const auto& point) { return !std::isfinite(point.first) || !std::isfinite(point.second); });
    points_ = std::move(points);
    update();
}

void TerminalEquityCurve::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(BACKGROUND_COLOR));
    const QFontMetrics metrics = painter.fontMetrics();
    const int left = metrics.height() + 6;
    const int bottom = metrics.height() + 6;
    const QRectF plot(left, 4, std::max(1, width() - left - 6), std::max(1, height() - bottom - 4));

    // Axis captions.
    painter.setPen(QColor("#C9D1DE"));
    painter.drawText(QRectF(plot.left(), plot.bottom(), plot.width(), bottom), Qt::AlignCenter, "Trade");
    painter.save();
    painter.translate(2, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), left - 2), Qt::AlignCenter, "Balance");
    painter.restore();

    // Grid on both axes.
    QColor grid("#C9D1DE");
    grid.setAlphaF(static_cast<float>(GRID_OPACITY));
    painter.setPen(QPen(grid, 1));
    constexpr int GRID_LINES = 4;
    for (int i = 0; i <= GRID_LINES; ++i) {
        const double y = plot.top() + plot.height() * i / GRID_LINES;
        const double x = plot.left() + plot.width() * i / GRID_LINES;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    if (points_.empty()) {
        return;
    }

    const auto [min_x, max_x] = std::minmax_element(points_.begin(), points_.end(),
                                                    [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto [min_y, max_y] = std::minmax_element(points_.begin(), points_.end(),
                                                    [](const auto& a, const auto& b) { return a.second < b.second; });
    const double x_span = max_x->first - min_x->first;
    const double y_span = max_y->second - min_y->second;
    const auto to_screen = [&](const std::pair<double, double>& point) {
        const double fx = x_span > 0 ? (point.first - min_x->first) / x_span : 0.5;
        const double fy = y_span > 0 ? (point.second - min_y->second) / y_span : 0.5;
        return QPointF(plot.left() + fx * plot.width(), plot.bottom() - fy * plot.height());
    };

    painter.setRenderHint(QPainter::Antialiasing);
    const QColor line(LINE_COLOR);
    QPainterPath path(to_screen(points_.front()));
    for (const auto& point : points_) {
        path.lineTo(to_screen(point));
    }
    painter.setPen(QPen(line, LINE_WIDTH));
    painter.drawPath(path);
    painter.setBrush(line);
    for (const auto& point : points_) {
        painter.drawEllipse(to_screen(point), MARKER_SIZE / 2.0, MARKER_SIZE / 2.0);
    }
}

// ---- construction ---------------------------------------------------------------------

void TerminalPanel::build_hidden_views() {
    build_journal_view();
    build_statistics_view();
    build_analytics_view();
}

void TerminalPanel::build_journal_view() {
    journal_view_ = new QWidget(this);
    journal_view_->setObjectName("journal_tab");
    journal_view_->hide();
    auto* layout = new QVBoxLayout(journal_view_);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);

    auto* filters = new QHBoxLayout();
    QStringList setups{ALL_CHOICE};
    for (std::size_t i = 1; i < SETUP_OPTIONS.size(); ++i) {
        setups << qs(SETUP_OPTIONS[i]);
    }
    QStringList mistakes{ALL_CHOICE};
    for (const std::string_view option : MISTAKE_OPTIONS) {
        mistakes << qs(option);
    }
    setup_filter_ = labelled_filter(*filters, journal_view_, "Setup", setups, "Journal setup tag filter");
    mistake_filter_ =
        labelled_filter(*filters, journal_view_, "Mistake", mistakes, "Journal mistake indicator filter");
    direction_filter_ =
        labelled_filter(*filters, journal_view_, "Direction", {ALL_CHOICE, "BUY", "SELL"}, "Journal direction filter");
    setup_filter_->setObjectName("setup_filter");
    mistake_filter_->setObjectName("mistake_filter");
    direction_filter_->setObjectName("direction_filter");
    filters->addStretch(1);
    layout->addLayout(filters);

    journal_table_ = build_table({"Order Number", "Date", "Direction", "Profit/Loss", "RR", "Setup Tag",
                                  "Mistake Tag", "Notes", "Screenshot"},
                                 "journal");
    journal_table_->setParent(journal_view_);
    journal_table_->setObjectName("journal_table");
    journal_table_->setAccessibleName("Trading journal table");
    journal_table_->setToolTip("Review trade notes, screenshots, comments, tags, mistakes and learning points.");
    journal_table_->setSortingEnabled(false);
    journal_table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                    QAbstractItemView::EditKeyPressed);
    layout->addWidget(journal_table_, 1);

    for (QComboBox* filter : {setup_filter_, mistake_filter_, direction_filter_}) {
        connect(filter, &QComboBox::currentIndexChanged, this,
                tav::ui::guarded("TerminalPanel.journal_filter_changed", [this] { journal_filter_changed(); }));
    }
    connect(journal_table_, &QTableWidget::itemChanged, this,
            tav::ui::guarded("TerminalPanel.journal_item_changed",
                        [this](QTableWidgetItem* item) { journal_item_changed(item); }));
    connect(journal_table_, &QTableWidget::cellDoubleClicked, this,
            tav::ui::guarded("TerminalPanel.journal_cell_double_clicked",
                        [this](int row, int column) { journal_cell_double_clicked(row, column); }));
    // A scroll or a new height brings other rows on screen, and their widgets with them.
    const auto follow_rows = tav::ui::guarded("TerminalPanel.journal_rows_shown",
                                              [this](auto&&...) { sync_journal_row_widgets(false); });
    connect(journal_table_->verticalScrollBar(), &QScrollBar::valueChanged, this, follow_rows);
    connect(journal_table_->verticalScrollBar(), &QScrollBar::rangeChanged, this, follow_rows);
    preference_tables_.emplace_back("journal", journal_table_);
}

void TerminalPanel::build_statistics_view() {
    statistics_view_ = new QWidget(this);
    statistics_view_->setObjectName("statistics_widget");
    statistics_view_->hide();
    auto* grid = new QGridLayout(statistics_view_);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    grid->setContentsMargins(4, 4, 4, 4);
    for (int column = 0; column < 4; ++column) {
        grid->setColumnStretch(column, 1);
    }
    int index = 0;
    for (const auto& [key, label_text] : STATISTICS_DASHBOARD_FIELDS) {
        auto* label = new QLabel(qs(label_text), statistics_view_);
        label->setWordWrap(true);
        auto* value = new QLabel("0", statistics_view_);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setObjectName(qs(key));
        const int row = index / 2;
        const int column = (index % 2) * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(value, row, column + 1);
        stat_labels_.emplace_back(std::string(key), value);
        ++index;
    }
}

void TerminalPanel::build_analytics_view() {
    analytics_view_ = new QWidget(this);
    analytics_view_->setObjectName("analytics_widget");
    analytics_view_->hide();
    auto* layout = new QVBoxLayout(analytics_view_);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);

    layout->addWidget(new QLabel("Setup Analytics", analytics_view_));
    setup_analytics_table_ = build_table({"Setup", "Trades", "Wins", "Losses", "Win Rate", "Net Profit", "Avg RR",
                                          "Largest Win", "Largest Loss"},
                                         "setup_analytics");
    setup_analytics_table_->setParent(analytics_view_);
    setup_analytics_table_->setObjectName("setup_analytics_table");
    setup_analytics_table_->setSortingEnabled(false);
    layout->addWidget(setup_analytics_table_);

    layout->addWidget(new QLabel("Mistake Analytics", analytics_view_));
    mistake_analytics_table_ =
        build_table({"Mistake", "Occurrences", "Net Impact", "Average Loss", "Win Rate"}, "mistake_analytics");
    mistake_analytics_table_->setParent(analytics_view_);
    mistake_analytics_table_->setObjectName("mistake_analytics_table");
    mistake_analytics_table_->setSortingEnabled(false);
    layout->addWidget(mistake_analytics_table_);

    layout->addWidget(new QLabel("Equity Curve", analytics_view_));
    equity_curve_ = new TerminalEquityCurve(analytics_view_);
    layout->addWidget(equity_curve_, 1);

    preference_tables_.emplace_back("setup_analytics", setup_analytics_table_);
    preference_tables_.emplace_back("mistake_analytics", mistake_analytics_table_);
}

QLabel* TerminalPanel::stat_label(const std::string& key) const {
    fill_hidden_views();
    for (const auto& [name, label] : stat_labels_) {
        if (name == key) {
            return label;
        }
    }
    return nullptr;
}

// ---- journal table ----------------------------------------------------------------------

void TerminalPanel::sync_journal_filters() {
    QStringList setups{ALL_CHOICE};
    for (std::size_t i = 1; i < SETUP_OPTIONS.size(); ++i) {
        setups << qs(SETUP_OPTIONS[i]);
    }
    QStringList mistakes{ALL_CHOICE};
    for (const std::string_view option : MISTAKE_OPTIONS) {
        mistakes << qs(option);
    }
    for (const JournalEntry& entry : all_journal_entries_) {
        const QString setup = QString::fromStdString(entry.setup_tag);
        if (!setup.isEmpty() && !setups.contains(setup)) {
            setups << setup;
        }
        const QString mistake = entry.mistake_tag.empty() ? QString("None") : QString::fromStdString(entry.mistake_tag);
        if (!mistakes.contains(mistake)) {
            mistakes << mistake;
        }
    }
    rebuild_choices(*setup_filter_, setups);
    rebuild_choices(*mistake_filter_, mistakes);
}

void TerminalPanel::fill_journal_view(std::vector<JournalEntry> entries) {
    all_journal_entries_ = std::move(entries);
    if (journal_table_ == nullptr) {
        return;
    }
    sync_journal_filters();

    const QString setup_choice = setup_filter_->currentText();
    const QString mistake_choice = mistake_filter_->currentText();
    const QString direction_choice = direction_filter_->currentText();
    std::vector<const JournalEntry*> shown;
    shown.reserve(all_journal_entries_.size());
    for (const JournalEntry& entry : all_journal_entries_) {
        const QString setup = entry.setup_tag.empty() ? QString("Unspecified") : QString::fromStdString(entry.setup_tag);
        const QString mistake = entry.mistake_tag.empty() ? QString("None") : QString::fromStdString(entry.mistake_tag);
        if (setup_choice != ALL_CHOICE && setup != setup_choice) {
            continue;
        }
        if (mistake_choice != ALL_CHOICE && mistake != mistake_choice) {
            continue;
        }
        if (direction_choice != ALL_CHOICE && QString::fromStdString(entry.direction) != direction_choice) {
            continue;
        }
        shown.push_back(&entry);
    }

    journal_rows_ = std::move(shown);
    loading_journal_ = true;
    struct LoadingReset {
        bool& flag;
        ~LoadingReset() { flag = false; }
    } reset{loading_journal_};
    tav::ui::batched_widget_updates({journal_table_}, {}, [&] {
        journal_table_->setRowCount(static_cast<int>(journal_rows_.size()));
        int row = 0;
        for (const JournalEntry* entry : journal_rows_) {
            const QString trade_id = QString::fromStdString(entry->trade_id);
            const QString screenshot = QString::fromStdString(entry->screenshot_path);
            const auto put = [&](int column, const std::string& text, const char* field) {
                auto* item = new QTableWidgetItem(QString::fromStdString(text));
                const bool notes = column == JOURNAL_NOTES_COLUMN;
                item->setTextAlignment(notes ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
                item->setData(ROW_ID_ROLE, trade_id);
                item->setData(JOURNAL_FIELD_ROLE, QString(field));
                item->setData(JOURNAL_SCREENSHOT_ROLE, screenshot);
                if (!notes) {
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                }
                journal_table_->setItem(row, column, item);
            };
            put(0, entry->order_number.empty() ? std::string(NO_ORDER_NUMBER) : entry->order_number, "");
            put(1, date_only(storage::TimeValue(entry->exit_time)), "");
            put(2, entry->direction, "");
            put(3, entry->profit_loss ? format_money(*entry->profit_loss) : std::string(VALUE_PLACEHOLDER), "");
            put(4, r_digits(entry->rr.value_or(0.0)), "");
            put(5, "", "");
            put(6, "", "");
            put(JOURNAL_NOTES_COLUMN, entry->notes, "notes");
            put(JOURNAL_SCREENSHOT_COLUMN, entry->screenshot_path.empty() ? "" : std::string(SCREENSHOT_TAKEN), "");
            ++row;
        }
        sync_journal_row_widgets(true);
    });
}

// The tag boxes and screenshot buttons stand in the rows on screen (and a
// page around them) only: a journal of a hundred thousand trades would
// otherwise carry three widgets per row. Rows keep their widgets while they
// stay in that band, and a fill only changes their contents.
void TerminalPanel::sync_journal_row_widgets(bool refill) {
    if (journal_table_ == nullptr) return;
    const int rows = static_cast<int>(journal_rows_.size());
    int first = std::max(0, journal_table_->rowAt(0));
    int last = journal_table_->rowAt(std::max(0, journal_table_->viewport()->height() - 1));
    if (last < 0) last = rows - 1;
    first = std::max(0, first - JOURNAL_WIDGET_ROW_MARGIN);
    last = std::min(rows - 1, std::max(last + JOURNAL_WIDGET_ROW_MARGIN, first + JOURNAL_WIDGET_MIN_ROWS - 1));
    const bool loading = std::exchange(loading_journal_, true);
    for (int row = journal_widget_rows_.first; row <= journal_widget_rows_.second && row < rows; ++row) {
        if (row >= first && row <= last) continue;
        for (const int column : {5, 6, JOURNAL_SCREENSHOT_COLUMN}) journal_table_->removeCellWidget(row, column);
    }
    for (int row = first; row <= last; ++row) {
        const bool had = row >= journal_widget_rows_.first && row <= journal_widget_rows_.second;
        if (had && !refill) continue;
        const JournalEntry& entry = *journal_rows_[static_cast<std::size_t>(row)];
        build_tag_combo(row, 5, entry.trade_id, "setup_tag", entry.setup_tag);
        build_tag_combo(row, 6, entry.trade_id, "mistake_tag", entry.mistake_tag);
        if (!entry.screenshot_path.empty()) {
            journal_table_->removeCellWidget(row, JOURNAL_SCREENSHOT_COLUMN);
            continue;
        }
        auto* button = qobject_cast<QPushButton*>(journal_table_->cellWidget(row, JOURNAL_SCREENSHOT_COLUMN));
        if (button == nullptr) {
            button = new QPushButton("Capture Screenshot", journal_table_);
            connect(button, &QPushButton::clicked, this,
                    tav::ui::guarded("TerminalPanel.capture_screenshot", [this, button] {
                        const std::string id = button->property(TRADE_ID_PROPERTY).toString().toStdString();
                        if (options_.screenshot_callback && !id.empty()) {
                            options_.screenshot_callback(id);
                        }
                    }));
            journal_table_->setCellWidget(row, JOURNAL_SCREENSHOT_COLUMN, button);
        }
        button->setProperty(TRADE_ID_PROPERTY, QString::fromStdString(entry.trade_id));
        button->setEnabled(static_cast<bool>(options_.screenshot_callback));
    }
    loading_journal_ = loading;
    journal_widget_rows_ = rows > 0 ? std::pair(first, last) : std::pair(0, -1);
}

void TerminalPanel::build_tag_combo(int row, int column, const std::string& trade_id, const std::string& field,
                                    const std::string& value) {
    auto* combo = qobject_cast<JournalTagCombo*>(journal_table_->cellWidget(row, column));
    if (combo == nullptr) {
        combo = new JournalTagCombo(*this, journal_table_);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        const auto report = [this, combo] {
            journal_tag_changed(combo->property(TRADE_ID_PROPERTY).toString().toStdString(),
                                combo->property(FIELD_PROPERTY).toString().toStdString(),
                                combo->currentText().toStdString());
        };
        connect(combo, &QComboBox::textActivated, this, tav::ui::guarded("TerminalPanel.journal_tag_chosen", report));
        connect(combo->lineEdit(), &QLineEdit::returnPressed, this,
                tav::ui::guarded("TerminalPanel.journal_tag_entered", report));
        journal_table_->setCellWidget(row, column, combo);
    }
    combo->setProperty(TRADE_ID_PROPERTY, QString::fromStdString(trade_id));
    combo->setProperty(FIELD_PROPERTY, QString::fromStdString(field));
    const QSignalBlocker blocker(combo);
    combo->clear();
    const bool setup = field == "setup_tag";
    if (setup) {
        for (const std::string_view option : SETUP_OPTIONS) {
            combo->addItem(qs(option));
        }
    } else {
        for (const std::string_view option : MISTAKE_OPTIONS) {
            combo->addItem(qs(option));
        }
    }
    const QString current = !setup && value.empty() ? QString("None") : QString::fromStdString(value);
    if (!current.isEmpty() && combo->findText(current, Qt::MatchExactly) < 0) {
        combo->addItem(current);
    }
    combo->setCurrentIndex(std::max(0, combo->findText(current, Qt::MatchExactly)));
    combo->setEditText(current);
}

void TerminalPanel::journal_tag_changed(const std::string& trade_id, const std::string& field,
                                        const std::string& value) {
    if (loading_journal_ || !options_.journal_edit_callback) {
        return;
    }
    options_.journal_edit_callback(trade_id, field, value);
}

void TerminalPanel::journal_item_changed(QTableWidgetItem* item) {
    if (loading_journal_ || !options_.journal_edit_callback || item == nullptr) {
        return;
    }
    const std::string field = item->data(JOURNAL_FIELD_ROLE).toString().toStdString();
    const std::string trade_id = item->data(ROW_ID_ROLE).toString().toStdString();
    if (field.empty() || trade_id.empty()) {
        return;
    }
    options_.journal_edit_callback(trade_id, field, item->text().toStdString());
}

void TerminalPanel::journal_cell_double_clicked(int row, int column) {
    if (column != JOURNAL_NOTES_COLUMN || !options_.review_callback) {
        return;
    }
    const QTableWidgetItem* item = journal_table_->item(row, column);
    if (item == nullptr) {
        return;
    }
    const std::string trade_id = item->data(ROW_ID_ROLE).toString().toStdString();
    if (!trade_id.empty()) {
        options_.review_callback(trade_id);
    }
}

void TerminalPanel::journal_filter_changed() {
    if (loading_journal_) {
        return;
    }
    std::vector<JournalEntry> entries = all_journal_entries_;
    fill_journal_view(std::move(entries));
}

// ---- statistics and analytics -------------------------------------------------------------

void TerminalPanel::fill_statistics_view(const core::Json& statistics) {
    statistics_ = statistics.is_object() ? statistics : core::Json::object();
    for (const auto& [key, label] : stat_labels_) {
        const auto found = statistics_.find(key);
        std::string text;
        if (found != statistics_.end() && found->is_string()) {
            text = found->get<std::string>();
        } else {
            const double value = number_of(statistics_, key);
            switch (dashboard_kind(key)) {
                case ValueKind::PERCENT: text = percent_text(value); break;
                case ValueKind::MONEY: text = format_money(value); break;
                case ValueKind::DECIMAL: text = two_decimals(value); break;
                case ValueKind::R_MULTIPLE: text = r_digits(value); break;
                case ValueKind::WHOLE: text = whole_number_text(value); break;
            }
        }
        label->setText(QString::fromStdString(text));
    }
    fill_analytics_tables();
}

void TerminalPanel::fill_analytics_tables() {
    const core::Json& setups = rows_of(statistics_, "setup_analytics");
    setup_analytics_table_->clearContents();
    setup_analytics_table_->setRowCount(static_cast<int>(setups.size()));
    int row = 0;
    for (const core::Json& entry : setups) {
        const std::vector<std::string> cells{
            text_of(entry, "setup"),
            whole_number_text(number_of(entry, "trades")),
            whole_number_text(number_of(entry, "wins")),
            whole_number_text(number_of(entry, "losses")),
            percent_text(number_of(entry, "win_rate")),
            format_money(number_of(entry, "net_profit")),
            r_digits(number_of(entry, "average_rr")),
            format_money(number_of(entry, "largest_win")),
            format_money(number_of(entry, "largest_loss")),
        };
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            setup_analytics_table_->setItem(row, column, centred_item(cells[static_cast<std::size_t>(column)]));
        }
        ++row;
    }

    const core::Json& mistakes = rows_of(statistics_, "mistake_analytics");
    mistake_analytics_table_->clearContents();
    mistake_analytics_table_->setRowCount(static_cast<int>(mistakes.size()));
    row = 0;
    for (const core::Json& entry : mistakes) {
        const std::vector<std::string> cells{
            text_of(entry, "mistake"),
            whole_number_text(number_of(entry, "occurrences")),
            format_money(number_of(entry, "net_profit_impact")),
            format_money(number_of(entry, "average_loss")),
            percent_text(number_of(entry, "win_rate")),
        };
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            mistake_analytics_table_->setItem(row, column, centred_item(cells[static_cast<std::size_t>(column)]));
        }
        ++row;
    }

    equity_curve_->clear();
    std::vector<std::pair<double, double>> points;
    for (const core::Json& point : rows_of(statistics_, "equity_curve")) {
        if (point.is_array() && point.size() >= 2 && point[0].is_number() && point[1].is_number()) {
            points.emplace_back(point[0].get<double>(), point[1].get<double>());
        }
    }
    if (!points.empty()) {
        equity_curve_->set_points(std::move(points));
    }
}

}  // namespace tav::journal
