// app/WorkspaceNews.cpp
#include "app/WorkspaceNews.hpp"

#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "core/EnumText.hpp"
#include "core/Log.hpp"
#include "journal/ui/TerminalNewsTab.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "news/NewsText.hpp"
#include "news/news_chart_marker_range.hpp"
#include "replay/CandleReplayStep.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/TickReplayShell.hpp"
#include "replay/TimeframeSwitcher.hpp"
#include "replay/candle_timeframes.hpp"
#include "storage/replay_timezone.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {

namespace {

auto workspace_news_logger() { return core::get_logger("tavrello.news"); }

constexpr const char* NEWS_DATABASE_FILE_NAME = "news.doza";
constexpr const char* TOAST_SERIAL_PROPERTY = "newsNotificationSerial";
constexpr const char* JUMP_FAILED_PREFIX = "Unable to jump to news event: ";

using tav::ui::qs;

core::Json terminal_news_mapping(const news::NewsEvent& event) {
    journal::TerminalNewsEvent mapped;
    mapped.timestamp_utc = event.timestamp_utc();
    mapped.currency = event.currency();
    mapped.impact = std::string(core::enum_text(event.impact()));
    mapped.title = event.title();
    mapped.actual = event.actual();
    mapped.forecast = event.forecast();
    mapped.previous = event.previous();
    return mapped.to_json();
}

// One line per alert the toast shows (news_toast_notifications), the weightiest impact
// first (NewsImpact lists it first), in the given order among equals.
std::string workspace_news_toast_text(std::span<const news::NewsNotification> notifications, const std::string& zone,
                                      core::Microseconds bar) {
    std::vector<const news::NewsNotification*> ordered = news::news_toast_notifications(notifications, bar);
    std::stable_sort(ordered.begin(), ordered.end(), [](const news::NewsNotification* a, const news::NewsNotification* b) {
        return static_cast<int>(a->event.impact()) < static_cast<int>(b->event.impact());
    });
    std::string text;
    for (const news::NewsNotification* notification : ordered) {
        if (!text.empty()) text += '\n';
        text += news::news_notification_display_message(*notification, zone);
    }
    return text;
}

// "now", "in 45m", "in 3h 05m", "in 2d 4h": how long until an event, to the minute (rounded up).
std::string workspace_news_countdown_text(core::Microseconds left) {
    const long long minutes = (std::max<long long>(left.count(), 0) + 59'999'999) / 60'000'000;
    if (minutes <= 0) return "now";
    if (minutes < 60) return "in " + std::to_string(minutes) + "m";
    const long long hours = minutes / 60;
    if (hours < 24) {
        const long long rest = minutes % 60;
        return "in " + std::to_string(hours) + "h " + (rest < 10 ? "0" : "") + std::to_string(rest) + "m";
    }
    return "in " + std::to_string(hours / 24) + "d " + std::to_string(hours % 24) + "h";
}

}  // namespace

std::optional<std::string> jump_tick_replay_to(
    replay::TickReplayShell& shell, core::UtcTime target,
    const std::function<std::optional<std::string>(std::int64_t index)>& rebuild_at) {
    const std::int64_t saved = shell.tick_replay_current_index();
    // The next step must yield the saved tick's successor again, as before the jump.
    const auto restore_cursor = [&] {
        try {
            shell.position_cursor_before_tick(saved + 1);
        } catch (const std::exception& error) {
            workspace_news_logger()->error("Restoring the tick cursor after a news jump failed: {}", error.what());
        }
    };
    try {
        replay::TickReplayEngine* engine = shell.tick_replay_engine();
        if (engine == nullptr) return std::string("Tick replay is not running.");
        const std::int64_t index = shell.tick_index_at_or_after(target);
        if (saved >= 0 && index < saved) {
            restore_cursor();
            if (!rebuild_at) return std::string("The replay cannot move back to an earlier tick.");
            return rebuild_at(index);
        }
        if (index == saved) {
            restore_cursor();
            return std::nullopt;
        }
        shell.position_cursor_before_tick(index);
        (void)engine->step();
        shell.sync_tick_active_candles();
        return std::nullopt;
    } catch (const std::exception& error) {
        restore_cursor();
        return std::string(error.what());
    }
}

struct WorkspaceNews::MarkerInputs {
    const setup::SimulationConfig* config = nullptr;
    std::shared_ptr<const core::CandleSeries> candles;
    std::optional<std::pair<core::UtcTime, core::UtcTime>> range;
    std::string symbol;
    std::optional<core::UtcTime> t;
};

WorkspaceNews::WorkspaceNews(ShellReplayRuntime& runtime, std::function<std::filesystem::path()> news_directory)
    : runtime_(&runtime), news_directory_(std::move(news_directory)) {}

WorkspaceNews::~WorkspaceNews() = default;

void WorkspaceNews::set_window(ReplayWorkspaceWindow* window) {
    window_ = window;
    terminal_signature_.reset();
}

const setup::SimulationConfig* WorkspaceNews::workspace_config() const {
    return window_ ? &window_->config() : nullptr;
}

std::string WorkspaceNews::replay_timezone() const {
    const setup::SimulationConfig* config = workspace_config();
    return config == nullptr || config->replay_timezone.empty() ? std::string("UTC") : config->replay_timezone;
}

std::string WorkspaceNews::replayed_symbol() const {
    const std::string& symbol = runtime_->session_dataset().symbol;
    if (!symbol.empty()) return symbol;
    const setup::SimulationConfig* config = workspace_config();
    return config != nullptr ? config->symbol : std::string();
}

const news::CurrencyFilter& WorkspaceNews::symbol_currencies(const std::string& symbol) const {
    if (symbol != currencies_symbol_) {
        currencies_ = news::currencies_for_news_symbol(symbol);
        currencies_symbol_ = symbol;
    }
    return currencies_;
}

void WorkspaceNews::show_status_message(const std::string& text) const {
    if (window_) window_->show_status_message(text);
}

// --- settings and loading ----------------------------------------------------------------------

void WorkspaceNews::configure_news_engine(const setup::SimulationConfig& config) {
    configure_news_notifications(config);
    load_configured_news_events(config.news_enabled);
}

void WorkspaceNews::configure_news_notifications(const setup::SimulationConfig& config) {
    manager_.configure(news::news_notification_preferences_from_config(config));
}

void WorkspaceNews::clear_news_notification_history() {
    manager_.clear_history();
    show_status_message("News notification history cleared.");
}

void WorkspaceNews::invalidate_news_runtime_caches() {
    engine_.invalidate_runtime_caches();
    terminal_signature_.reset();
    marker_signature_.reset();
    marker_cache_.clear();
}

void WorkspaceNews::clear_news_events() {
    engine_.replace({});
    invalidate_news_runtime_caches();
    manager_.reset_replay_session();
}

void WorkspaceNews::load_configured_news_events(bool enabled) {
    if (!enabled) {
        clear_news_events();
        return;
    }
    try {
        const std::filesystem::path folder = news_directory_();
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / NEWS_DATABASE_FILE_NAME;
        // Only a missing file is "not installed"; a folder or special file by that name is a
        // damaged installation, which the load below reports.
        std::error_code status_error;
        if (std::filesystem::symlink_status(file, status_error).type() == std::filesystem::file_type::not_found) {
            clear_news_events();
            show_status_message("News database not installed.");
            return;
        }
        const std::size_t loaded = engine_.load_doza(file).size();
        invalidate_news_runtime_caches();
        manager_.reset_replay_session();
        show_status_message("Loaded " + std::to_string(loaded) + " news events from DOZA.");
    } catch (const std::exception& error) {
        // An unreadable folder or file, a damaged database: the replay goes on without news.
        workspace_news_logger()->error("DOZA news load failed: {}", error.what());
        clear_news_events();
        show_status_message(std::string("DOZA news load failed: ") + error.what());
    }
}

// --- News tab, alerts and the trading panel -------------------------------------------------------

std::optional<core::UtcTime> WorkspaceNews::current_news_replay_time_utc() const {
    if (runtime_->tick_replay_running()) return runtime_->tick_replay->tick_replay_current_time();
    const auto& projection = runtime_->candle_context->active_df;
    if (!projection) return std::nullopt;
    return runtime_->replay_manager->current_timestamp(projection->candles());
}

void WorkspaceNews::refresh_news_terminal_panel(bool force) {
    const setup::SimulationConfig* config = workspace_config();
    auto* terminal = window_ ? dynamic_cast<TerminalPanelWorkspaceTerminal*>(window_->terminal_panel()) : nullptr;
    if (config == nullptr || terminal == nullptr) return;
    journal::TerminalPanel& panel = terminal->panel();
    const std::string zone = replay_timezone();
    const auto display_time = [zone](const core::Json& event) {
        const journal::TerminalNewsEvent read = journal::TerminalNewsEvent::from_json(event);
        return read.timestamp_utc ? storage::replay_display_text(storage::TimeValue(*read.timestamp_utc), zone)
                                  : std::string();
    };
    news::NewsTerminalSignature signature;
    signature.version = engine_.version();
    if (!config->news_enabled) {
        signature.disabled = true;
        if (force || terminal_signature_ != signature) {
            panel.refresh_news({}, storage::TimeValue(), display_time, signature.key(), true);
            terminal_signature_ = std::move(signature);
        }
        (void)process_news_notifications({}, std::nullopt);
        refresh_news_chart_markers();
        return;
    }
    const std::optional<core::UtcTime> t = current_news_replay_time_utc();
    const std::string symbol = replayed_symbol();
    signature.symbol = news::upper_ascii(symbol);
    signature.cursor_index = engine_.cursor_state_for_symbol(symbol, t).index;
    if (force || terminal_signature_ != signature) {
        const news::NewsEventSnapshot events = engine_.events_for_symbol_snapshot(symbol);
        std::vector<core::Json> mappings;
        mappings.reserve(events->size());
        for (const news::NewsEvent& event : *events) mappings.push_back(terminal_news_mapping(event));
        panel.refresh_news(std::move(mappings), t ? storage::TimeValue(*t) : storage::TimeValue(), display_time,
                           signature.key(), force);
        terminal_signature_ = std::move(signature);
    }
    std::vector<news::NewsEvent> candidates;
    if (t) {
        if (const auto window = manager_.candidate_window(t)) {
            candidates = engine_.events_in_visible_range(window->first, window->second, symbol_currencies(symbol),
                                                         manager_.preferences().enabled_impacts());
        }
    }
    (void)process_news_notifications(candidates, t);
    refresh_news_chart_markers();
}

std::vector<news::NewsNotification> WorkspaceNews::process_news_notifications(std::span<const news::NewsEvent> events,
                                                                              std::optional<core::UtcTime> t) {
    std::vector<news::NewsNotification> fired = manager_.process_replay_time(t, events);
    if (!fired.empty()) display_news_notifications(fired);
    if (!fired.empty()) set_trading_panel_news_alert_highlight(true);
    return fired;
}

QLabel* WorkspaceNews::ensure_news_notification_label() {
    if (!window_) return nullptr;
    if (toast_ && toast_->parentWidget() == window_.data()) return toast_.data();
    auto* label = new QLabel(window_.data());
    label->setObjectName(NEWS_NOTIFICATION_TOAST_NAME);
    // Titles and figures come from outside files: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(NEWS_NOTIFICATION_TOAST_STYLE);
    label->hide();
    toast_ = label;
    return label;
}

QLabel* WorkspaceNews::news_notification_label() const { return toast_.data(); }

core::Microseconds WorkspaceNews::toast_bar() const {
    // The span one step of the replay moves over: a bar of the chart's timeframe.
    const std::optional<std::size_t> found = replay::find_timeframe(runtime_->timeframe_manager.current_timeframe());
    const std::int64_t minutes = found ? replay::timeframe_minutes(replay::TIMEFRAME_RULES[*found]) : 1;
    return std::chrono::minutes{std::max<std::int64_t>(minutes, 1)};
}

void WorkspaceNews::show_toast_text(QLabel& label, const std::string& text) const {
    label.setText(qs(text));
    label.ensurePolished();
    // As wide as its longest line, up to the most the window gives it; only a line longer
    // than that wraps (a word-wrapped label's own size hint breaks short lines too).
    const int max_width = news::news_toast_max_width(window_->width());
    label.setMaximumWidth(max_width);
    label.setWordWrap(false);
    const int width = std::min(label.sizeHint().width(), max_width);
    label.setWordWrap(true);
    const int height = label.heightForWidth(width);
    label.resize(width, height > 0 ? height : label.sizeHint().height());
    const news::NewsToastPlace place = news::news_toast_place(manager_.preferences().position, window_->width(),
                                                              window_->height(), label.width(), label.height());
    label.move(place.x, place.y);
}

void WorkspaceNews::display_news_notification(const news::NewsNotification& notification) {
    display_news_notifications(std::span<const news::NewsNotification>(&notification, 1));
}

void WorkspaceNews::display_news_notifications(std::span<const news::NewsNotification> notifications) {
    QLabel* label = ensure_news_notification_label();
    if (label == nullptr || notifications.empty()) return;
    const int duration = news::news_notification_duration_ms(manager_.preferences().duration_seconds);
    std::uint64_t newest = 0;
    for (const news::NewsNotification& notification : notifications) newest = std::max(newest, notification.serial);
    const std::string text = workspace_news_toast_text(notifications, replay_timezone(), toast_bar());
    // Everything that fell due was passed on the way (the history keeps it): the toast stays as it is.
    if (text.empty()) return;
    const auto serial = static_cast<qulonglong>(newest);
    label->setProperty(TOAST_SERIAL_PROPERTY, serial);
    show_toast_text(*label, text);
    label->show();
    label->raise();
    QString status = qs(text);
    status.replace(QLatin1Char('\n'), QStringLiteral("  \u2022  "));
    window_->statusBar()->showMessage(status, duration);
    // The label is the timer's context: a window closed meanwhile takes the timer with it.
    QTimer::singleShot(duration, label, [label, serial] {
        if (label->property(TOAST_SERIAL_PROPERTY).toULongLong() == serial) label->hide();
    });
}

void WorkspaceNews::refresh_active_news_notification_display() {
    if (!window_ || manager_.history().empty() || !toast_ || !toast_->isVisible()) return;
    const std::vector<news::NewsNotification>& history = manager_.history();
    const news::NewsNotification& newest = history.front();
    if (toast_->property(TOAST_SERIAL_PROPERTY).toULongLong() != newest.serial) return;
    // The toast holds the alerts that fell due with the newest one (the same replay time),
    // which the history keeps newest first: back in the order they were produced.
    std::size_t together = 1;
    while (together < history.size() && history[together].replay_time_utc == newest.replay_time_utc) ++together;
    const std::vector<news::NewsNotification> batch(history.rend() - static_cast<std::ptrdiff_t>(together),
                                                    history.rend());
    const std::string text = workspace_news_toast_text(batch, replay_timezone(), toast_bar());
    if (!text.empty()) show_toast_text(*toast_, text);
}

bool WorkspaceNews::has_active_news_alert(std::optional<core::UtcTime> t) const {
    return news::has_active_news_alert(manager_.history(), manager_.preferences().duration_seconds, t);
}

void WorkspaceNews::set_trading_panel_news_alert_highlight(bool active) {
    if (!window_) return;
    if (auto* panel = dynamic_cast<WorkspaceTradingPanel*>(window_->control_panel_widget())) {
        panel->panel().set_news_alert_highlight(active);
    }
}

std::optional<news::NewsEvent> WorkspaceNews::next_high_impact_news() const {
    const setup::SimulationConfig* config = workspace_config();
    if (config == nullptr || !config->news_enabled) return std::nullopt;
    const std::optional<core::UtcTime> t = current_news_replay_time_utc();
    if (!t) return std::nullopt;
    return engine_.next_high_impact(*t, symbol_currencies(replayed_symbol()));
}

std::optional<trading_ui::NewsNotice> WorkspaceNews::next_high_impact_news(const std::string& /*symbol*/) const {
    // The trade symbol and the replayed symbol are one; the news side asks by its own.
    const std::optional<news::NewsEvent> event = next_high_impact_news();
    if (!event) return std::nullopt;
    std::string when = storage::replay_display_text(storage::TimeValue(event->timestamp_utc()), replay_timezone(), "%H:%M");
    if (const std::optional<core::UtcTime> t = current_news_replay_time_utc()) {
        when += ", " + workspace_news_countdown_text(event->timestamp_utc() - *t);
    }
    return trading_ui::NewsNotice{event->currency(), event->title(), std::string(core::enum_text(event->impact())),
                                  std::move(when)};
}

bool WorkspaceNews::has_active_news_alert() const { return has_active_news_alert(current_news_replay_time_utc()); }

// --- chart markers and jumps ---------------------------------------------------------------------------

std::optional<std::pair<core::UtcTime, core::UtcTime>> WorkspaceNews::current_chart_visible_time_range_utc() {
    return visible_time_range(runtime_->shown_candles().get());
}

std::optional<std::pair<core::UtcTime, core::UtcTime>> WorkspaceNews::visible_time_range(
    const core::CandleSeries* candles) const {
    ovt_engine::OVTChartWidget* chart = runtime_->chart();
    if (chart == nullptr || runtime_->replay_manager->current_bar() <= 0) return std::nullopt;
    const auto bounds = news::visible_dataframe_index_bounds(candles, &chart->camera);
    if (!bounds) return std::nullopt;
    const auto times = candles->times();
    return std::make_pair(times[bounds->first], times[bounds->last]);
}

news::NewsMarkerSignature WorkspaceNews::marker_signature(MarkerInputs& inputs) {
    news::NewsMarkerSignature signature;
    signature.version = engine_.version();
    inputs.config = workspace_config();
    if (inputs.config == nullptr || !inputs.config->news_enabled) return signature;
    signature.kind = news::NewsMarkerSignatureKind::HIDDEN;
    if (!inputs.config->show_news_markers) return signature;
    inputs.candles = runtime_->shown_candles();
    inputs.range = visible_time_range(inputs.candles.get());
    signature.kind = news::NewsMarkerSignatureKind::DEFERRED;
    if (!inputs.range) return signature;
    signature.kind = news::NewsMarkerSignatureKind::VISIBLE;
    inputs.symbol = replayed_symbol();
    inputs.t = current_news_replay_time_utc();
    signature.symbol = news::upper_ascii(inputs.symbol);
    signature.range_start = inputs.range->first;
    signature.range_end = inputs.range->second;
    news::ImpactFilter impacts = news::enabled_news_marker_impacts(*inputs.config);
    if (inputs.t && !impacts->empty()) {
        for (const news::NewsEvent& event : engine_.events_in_visible_range(
                 *inputs.t - news::NEWS_MARKER_ACTIVE_WINDOW, *inputs.t + news::NEWS_MARKER_ACTIVE_WINDOW,
                 symbol_currencies(inputs.symbol), impacts)) {
            signature.active_times.push_back(event.timestamp_utc());
        }
    }
    signature.impacts = std::move(*impacts);
    return signature;
}

ovt_engine::NewsMarkerList WorkspaceNews::build_markers(const MarkerInputs& inputs) {
    ovt_engine::NewsMarkerList markers;
    if (inputs.config == nullptr || !inputs.range || !inputs.candles || inputs.candles->empty()) return markers;
    const news::ImpactFilter impacts = news::enabled_news_marker_impacts(*inputs.config);
    if (impacts->empty()) return markers;
    const auto times = inputs.candles->times();
    for (const news::NewsEvent& event : engine_.events_in_visible_range(
             inputs.range->first, inputs.range->second, symbol_currencies(inputs.symbol), impacts)) {
        const std::optional<double> index = news::logical_index_for_news_timestamp(times, event.timestamp_utc());
        if (!index) continue;
        ovt_engine::NewsMarker& marker = markers.emplace_back();
        marker.logical_index = *index;
        marker.timestamp_utc = event.timestamp_utc();
        marker.currency = event.currency();
        marker.title = event.title();
        marker.impact = std::string(core::enum_text(event.impact()));
        marker.forecast = event.forecast();
        marker.previous = event.previous();
        marker.actual = event.actual();
        marker.source = "DOZA";
        marker.active = news::news_marker_active(event.timestamp_utc(), inputs.t);
    }
    return markers;
}

ovt_engine::NewsMarkerList WorkspaceNews::build_visible_news_markers() {
    MarkerInputs inputs;
    (void)marker_signature(inputs);
    return build_markers(inputs);
}

void WorkspaceNews::refresh_news_chart_markers() {
    ovt_engine::OVTChartWidget* chart = runtime_->chart();
    if (chart == nullptr) return;
    MarkerInputs inputs;
    news::NewsMarkerSignature signature = marker_signature(inputs);
    if (marker_signature_ != signature) {
        marker_cache_ = build_markers(inputs);
        marker_signature_ = std::move(signature);
    }
    // The chart ignores a list equal to the one it shows.
    chart->set_news_markers(marker_cache_);
}

void WorkspaceNews::jump_replay_to_news_timestamp(core::UtcTime t) {
    runtime_->replay_application_controller().pause();
    const qulonglong shown_before = toast_ ? toast_->property(TOAST_SERIAL_PROPERTY).toULongLong() : 0;
    // Going back means events the account has already seen would be seen again: only a flat
    // account (no position, no pending order) can go back.
    const auto account_is_flat = [this] { return runtime_->candle_step->home_end_allowed(); };
    constexpr const char* BACK_REFUSED = "An earlier event can only be reached with no open position or pending order.";
    if (runtime_->tick_replay_running()) {
        const auto rebuild_at = [&](std::int64_t index) -> std::optional<std::string> {
            const setup::SimulationConfig* config = workspace_config();
            if (config == nullptr) return std::string("Tick replay is not running.");
            if (!account_is_flat()) return std::string(BACK_REFUSED);
            // The tick replay is set up afresh at the event's tick, with the forming candle
            // rebuilt from its period's first tick, as a restart at that time would be.
            const std::string timeframe = runtime_->timeframe_manager.current_timeframe();
            setup::SimulationConfig at_event = *config;
            at_event.timeframe = timeframe;
            runtime_->position_tick_replay(at_event, index, std::nullopt, true);
            runtime_->timeframe_switcher->apply_tick_replay_timeframe_context(timeframe, false, false);
            return std::nullopt;
        };
        if (const std::optional<std::string> failure = jump_tick_replay_to(*runtime_->tick_replay, t, rebuild_at)) {
            show_status_message(JUMP_FAILED_PREFIX + *failure);
            return;
        }
    } else {
        // The candle replay moves its one-minute cursor to the event's row: forward through
        // every event on the way (trades are judged as in playback), back as Home does.
        const std::shared_ptr<const core::CandleSeries>& source = runtime_->candle_context->source;
        if (!source || source->empty()) {
            show_status_message(std::string(JUMP_FAILED_PREFIX) + "No candle data is loaded.");
            return;
        }
        const std::size_t cursor = replay::ReplayManager::find_index_for_datetime(*source, t) + 1;
        if (!runtime_->candle_step->move_cursor_for_jump(cursor)) {
            show_status_message(std::string(JUMP_FAILED_PREFIX) + BACK_REFUSED);
            return;
        }
    }
    // A toast the move itself did not replace tells of the time left behind.
    if (toast_ && toast_->property(TOAST_SERIAL_PROPERTY).toULongLong() == shown_before) toast_->hide();
    runtime_->replay_controls->update_view(true);
    if (ShellTradingWorkspace* trading = runtime_->trading()) trading->workspace().refresh_trade_engine(true);
    show_status_message("Replay moved to news event");
}

}  // namespace tav::app
