// journal/ui/TerminalNewsTab.cpp
//
// The terminal panel's News tab: timing, currency, impact and text filters
// over the events of the last news refresh, the news table with its sort
// keys, and the jump of the replay to a double-clicked event.
#include "journal/ui/TerminalNewsTab.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <set>
#include <vector>

#include "core/IsoTime.hpp"
#include "journal/ui/TerminalFormat.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "storage/replay_timezone.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"

namespace tav::journal {
namespace {

constexpr const char* TERMINAL_NEWS_TAB_ALL_CHOICE = "All";
constexpr int NEWS_EVENT_COLUMN = 3;

std::string member_text(const core::Json& mapping, const char* key) {
    const auto found = mapping.find(key);
    return found != mapping.end() && found->is_string() ? found->get<std::string>() : std::string();
}

//! The filter state read once per fill.
struct NewsFilters {
    QString currency;
    QString impact;
    bool upcoming = true;
    bool current = true;
    bool previous = false;
    QString search;  //!< trimmed, lower-cased
    std::optional<core::UtcTime> now;

    [[nodiscard]] bool passes(const TerminalNewsEvent& event) const {
        if (currency != TERMINAL_NEWS_TAB_ALL_CHOICE && QString::fromStdString(event.currency) != currency) {
            return false;
        }
        if (impact != TERMINAL_NEWS_TAB_ALL_CHOICE && QString::fromStdString(event.impact) != impact) {
            return false;
        }
        if (now) {
            if (!event.timestamp_utc) {
                return false;  // an event without a time cannot be placed against the replay time
            }
            if (*event.timestamp_utc > *now ? !upcoming : *event.timestamp_utc < *now ? !previous : !current) {
                return false;
            }
        }
        if (!search.isEmpty()) {
            const std::string joined = event.title + ' ' + event.currency + ' ' + event.impact + ' ' + event.forecast +
                                       ' ' + event.previous + ' ' + event.actual;
            if (!QString::fromStdString(joined).toLower().contains(search)) {
                return false;
            }
        }
        return true;
    }
};

NewsFilters read_filters(const TerminalPanel& panel) {
    NewsFilters filters;
    filters.currency = panel.news_currency_filter()->currentText();
    filters.impact = panel.news_impact_filter()->currentText();
    filters.upcoming = panel.news_upcoming_check()->isChecked();
    filters.current = panel.news_current_check()->isChecked();
    filters.previous = panel.news_previous_check()->isChecked();
    filters.search = panel.news_search_input()->text().trimmed().toLower();
    filters.now = panel.news_current_time_utc();
    return filters;
}

SortableTableItem* news_item(const std::string& text, const QVariant& sort_key, const QString& iso_time,
                             bool left_aligned) {
    auto* item = new SortableTableItem(QString::fromStdString(text));
    item->setData(SortableTableItem::SORT_KEY_ROLE, sort_key);
    item->setData(Qt::UserRole, iso_time);
    item->setTextAlignment(left_aligned ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// ---- the event mapping ----------------------------------------------------------------------

core::Json TerminalNewsEvent::to_json() const {
    return core::Json{
        {"timestamp_utc", timestamp_utc ? core::format_iso_utc(*timestamp_utc) : std::string()},
        {"currency", currency},
        {"impact", impact},
        {"title", title},
        {"actual", actual},
        {"forecast", forecast},
        {"previous", previous},
    };
}

TerminalNewsEvent TerminalNewsEvent::from_json(const core::Json& mapping) noexcept {
    TerminalNewsEvent event;
    if (!mapping.is_object()) {
        return event;
    }
    try {
        const std::string stamp = member_text(mapping, "timestamp_utc");
        if (!stamp.empty()) {
            event.timestamp_utc = terminal_as_utc(storage::TimeValue(stamp));
        }
        event.currency = member_text(mapping, "currency");
        event.impact = member_text(mapping, "impact");
        event.title = member_text(mapping, "title");
        event.actual = member_text(mapping, "actual");
        event.forecast = member_text(mapping, "forecast");
        event.previous = member_text(mapping, "previous");
    } catch (const std::exception&) {
        return {};
    }
    return event;
}

std::string news_time_text(std::string_view display_time) {
    const auto digit = [&](std::size_t at) {
        return at < display_time.size() && std::isdigit(static_cast<unsigned char>(display_time[at])) != 0;
    };
    std::string clock;
    for (std::size_t colon = display_time.find(':'); colon != std::string_view::npos;
         colon = display_time.find(':', colon + 1)) {
        if (colon >= 2 && digit(colon - 2) && digit(colon - 1) && digit(colon + 1) && digit(colon + 2)) {
            clock = std::string(display_time.substr(colon - 2, 5));
            break;
        }
    }
    if (clock.empty()) {
        return std::string(display_time);
    }
    const auto number = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            value = value * 10 + (display_time[i] - '0');
        }
        return value;
    };
    const bool dated = display_time.size() >= 10 && digit(0) && digit(1) && digit(2) && digit(3) &&
                       display_time[4] == '-' && digit(5) && digit(6) && display_time[7] == '-' && digit(8) &&
                       digit(9);
    if (!dated) {
        return clock;
    }
    const std::chrono::year_month_day day{std::chrono::year{number(0, 4)},
                                          std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                          std::chrono::day{static_cast<unsigned>(number(8, 2))}};
    if (!day.ok()) {
        return clock;
    }
    static constexpr std::array<const char*, 7> WEEKDAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{day}}.c_encoding();
    const std::string day_text = display_time.substr(8, 2)[0] == '0' ? std::string(display_time.substr(9, 1))
                                                                       : std::string(display_time.substr(8, 2));
    return std::string(WEEKDAYS[weekday]) + " " + day_text + " " +
           MONTHS[static_cast<unsigned>(day.month()) - 1] + " " + clock;
}

namespace {

std::string_view terminal_news_trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

//! The pieces of a "|"-joined figure, trimmed; one piece for a plain text.
std::vector<std::string_view> terminal_news_value_pieces(std::string_view value) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t bar = value.find('|', start);
        pieces.push_back(terminal_news_trimmed(value.substr(start, bar - start)));
        if (bar == std::string_view::npos) {
            return pieces;
        }
        start = bar + 1;
    }
}

}  // namespace

std::string news_value_text(std::string_view value) {
    const std::vector<std::string_view> pieces = terminal_news_value_pieces(value);
    if (pieces.size() < 2 || std::ranges::any_of(pieces, [](std::string_view piece) { return piece.empty(); })) {
        return std::string(value);
    }
    std::string text;
    for (const std::string_view piece : pieces) {
        if (!text.empty()) {
            text += " | ";
        }
        text += piece;
    }
    return text;
}

std::string news_value_tooltip(std::string_view value) {
    const std::vector<std::string_view> pieces = terminal_news_value_pieces(value);
    if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) {
        return {};
    }
    return "Average yield " + std::string(pieces[0]) + " | Bid-to-cover " + std::string(pieces[1]);
}

// ---- construction ---------------------------------------------------------------------------

void TerminalPanel::build_news_tab() {
    news_page_ = new QWidget(this);
    news_page_->setObjectName("news_tab");
    auto* layout = new QVBoxLayout(news_page_);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);

    auto* filters = new QHBoxLayout();
    news_upcoming_check_ = new QCheckBox("Upcoming", news_page_);
    news_upcoming_check_->setChecked(true);
    news_current_check_ = new QCheckBox("Current", news_page_);
    news_current_check_->setChecked(true);
    news_previous_check_ = new QCheckBox("Previous", news_page_);
    news_previous_check_->setChecked(false);
    for (QCheckBox* check : {news_upcoming_check_, news_current_check_, news_previous_check_}) {
        // A narrow panel squeezes the search field, never these labels.
        check->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        filters->addWidget(check);
    }

    filters->addWidget(new QLabel("Currency", news_page_));
    news_currency_filter_ = new QComboBox(news_page_);
    news_currency_filter_->setObjectName("news_currency_filter");
    news_currency_filter_->addItem(TERMINAL_NEWS_TAB_ALL_CHOICE);
    news_currency_filter_->setAccessibleName("News currency filter");
    filters->addWidget(news_currency_filter_);

    filters->addWidget(new QLabel("Impact", news_page_));
    news_impact_filter_ = new QComboBox(news_page_);
    news_impact_filter_->setObjectName("news_impact_filter");
    news_impact_filter_->addItem(TERMINAL_NEWS_TAB_ALL_CHOICE);
    for (const std::string_view impact : NEWS_IMPACT_VALUES) {
        news_impact_filter_->addItem(QString::fromUtf8(impact.data(), static_cast<qsizetype>(impact.size())));
    }
    news_impact_filter_->setAccessibleName("News impact filter");
    filters->addWidget(news_impact_filter_);

    filters->addWidget(new QLabel("Search", news_page_));
    news_search_input_ = new QLineEdit(news_page_);
    news_search_input_->setObjectName("news_search_input");
    news_search_input_->setPlaceholderText("Search");
    news_search_input_->setAccessibleName("Search economic news");
    filters->addWidget(news_search_input_, 1);
    layout->addLayout(filters);

    news_table_ = build_table({"Time", "Currency", "Impact", "Event", "Forecast", "Previous", "Actual"}, "news");
    news_table_->setParent(news_page_);
    news_table_->setObjectName("news_table");
    // A header starts with a descending indicator; the week reads in time order until the user sorts.
    news_table_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    news_table_->setSortingEnabled(true);
    // Event names are the longest texts: that column takes the room the others leave.
    news_table_->horizontalHeader()->setSectionResizeMode(NEWS_EVENT_COLUMN, QHeaderView::Stretch);
    layout->addWidget(news_table_, 1);

    for (QCheckBox* check : {news_upcoming_check_, news_current_check_, news_previous_check_}) {
        connect(check, &QCheckBox::toggled, this,
                tav::ui::guarded("TerminalPanel.news_filter", [this] { news_filters_edited(); }));
    }
    for (QComboBox* combo : {news_currency_filter_, news_impact_filter_}) {
        connect(combo, &QComboBox::currentIndexChanged, this,
                tav::ui::guarded("TerminalPanel.news_filter", [this] { news_filters_edited(); }));
    }
    connect(news_search_input_, &QLineEdit::textChanged, this,
            tav::ui::guarded("TerminalPanel.news_filter", [this] { news_filters_edited(); }));
    connect(news_table_, &QTableWidget::cellDoubleClicked, this,
            tav::ui::guarded("TerminalPanel.news_cell_double_clicked",
                        [this](int row, int column) { news_cell_double_clicked(row, column); }));
    preference_tables_.emplace_back("news", news_table_);
}

// ---- filters and fill -------------------------------------------------------------------------

void TerminalPanel::sync_news_filters() {
    if (news_currency_filter_ == nullptr) {
        return;
    }
    std::set<std::string> currencies;  // ordered by character code
    for (const core::Json& event : news_events_) {
        if (event.is_object()) {
            if (std::string currency = member_text(event, "currency"); !currency.empty()) {
                currencies.insert(std::move(currency));
            }
        }
    }
    const QString selected = news_currency_filter_->currentText();
    const QSignalBlocker blocker(*news_currency_filter_);
    news_currency_filter_->clear();
    news_currency_filter_->addItem(TERMINAL_NEWS_TAB_ALL_CHOICE);
    for (const std::string& currency : currencies) {
        news_currency_filter_->addItem(QString::fromStdString(currency));
    }
    const int index = news_currency_filter_->findText(selected, Qt::MatchExactly);
    news_currency_filter_->setCurrentIndex(index >= 0 ? index : 0);
}

void TerminalPanel::news_filters_edited() {
    news_filter_changed();
    fill_news_table();
}

std::vector<core::Json> TerminalPanel::filtered_news_events() const {
    std::vector<core::Json> shown;
    if (news_currency_filter_ == nullptr) {
        return shown;
    }
    const NewsFilters filters = read_filters(*this);
    for (const core::Json& event : news_events_) {
        if (filters.passes(TerminalNewsEvent::from_json(event))) {
            shown.push_back(event);
        }
    }
    return shown;
}

std::string TerminalPanel::news_display_time(const core::Json& event, core::UtcTime instant) const {
    if (news_display_time_callback_) {
        std::string text;
        if (tav::ui::run_guarded("TerminalPanel.news_display_time", [&] { text = news_display_time_callback_(event); })) {
            return news_time_text(text);
        }
        return {};
    }
    return news_time_text(storage::replay_display_text(storage::TimeValue(instant),
                                                       storage::ReplayZoneArg(replay_timezone()), "%Y-%m-%d %H:%M"));
}

void TerminalPanel::fill_news_table() {
    if (news_table_ == nullptr) {
        return;
    }
    const NewsFilters filters = read_filters(*this);
    tav::ui::batched_widget_updates({news_table_}, {}, [&] {
        news_table_->setSortingEnabled(false);
        news_table_->clearContents();
        news_table_->setRowCount(0);
        std::vector<std::pair<const core::Json*, TerminalNewsEvent>> shown;
        shown.reserve(news_events_.size());
        for (const core::Json& mapping : news_events_) {
            TerminalNewsEvent event = TerminalNewsEvent::from_json(mapping);
            if (filters.passes(event)) {
                shown.emplace_back(&mapping, std::move(event));
            }
        }
        news_table_->setRowCount(static_cast<int>(shown.size()));
        int row = 0;
        for (const auto& [mapping, event] : shown) {
            QString iso;
            QVariant seconds;
            std::string clock;
            if (event.timestamp_utc) {
                iso = QString::fromStdString(core::format_iso_utc(*event.timestamp_utc));
                seconds = QVariant::fromValue<qlonglong>(
                    std::chrono::floor<std::chrono::seconds>(*event.timestamp_utc).time_since_epoch().count());
                clock = news_display_time(*mapping, *event.timestamp_utc);
            } else {
                seconds = QVariant::fromValue<qlonglong>(0);
            }
            news_table_->setItem(row, 0, news_item(clock, seconds, iso, false));
            news_table_->setItem(row, 1, news_item(event.currency, QString::fromStdString(event.currency), iso, false));
            news_table_->setItem(row, 2, news_item(event.impact, QString::fromStdString(event.impact), iso, false));
            news_table_->setItem(row, NEWS_EVENT_COLUMN,
                                 news_item(event.title, QString::fromStdString(event.title).toLower(), iso, true));
            int column = 4;
            for (const std::string* figure : {&event.forecast, &event.previous, &event.actual}) {
                SortableTableItem* cell =
                    news_item(news_value_text(*figure), QString::fromStdString(*figure), iso, false);
                if (const std::string tip = news_value_tooltip(*figure); !tip.empty()) {
                    cell->setToolTip(QString::fromStdString(tip));
                }
                news_table_->setItem(row, column++, cell);
            }
            ++row;
        }
        news_table_->setSortingEnabled(true);
        // Day and time stay whole; the user's own width holds until the next fill.
        news_table_->resizeColumnToContents(0);
    });
}

void TerminalPanel::news_cell_double_clicked(int row, int column) {
    if (!options_.news_jump_callback || news_table_ == nullptr) {
        return;
    }
    const QTableWidgetItem* item = news_table_->item(row, column);
    if (item == nullptr) {
        return;
    }
    const QString iso = item->data(Qt::UserRole).toString();
    if (iso.isEmpty()) {
        return;
    }
    if (const std::optional<core::UtcTime> instant = terminal_as_utc(storage::TimeValue(iso.toStdString()))) {
        options_.news_jump_callback(*instant);
    }
}

}  // namespace tav::journal
