// Fakes for the trading workspace's ports and a scripted replay driver that
// reveals one-minute candles and runs the per-unit trade work on each.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <any>
#include <filesystem>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/IsoTime.hpp"
#include "storage/Tick.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui::testing {

inline core::UtcTime minute(int n) {
    return core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}} + std::chrono::minutes{n};
}

struct FakeReplayView final : ReplayView {
    std::optional<core::CandleRow> candle;
    std::optional<ReplayTickQuote> tick;
    bool tick_mode = false;
    bool engine = true;
    [[nodiscard]] bool tick_replay_active() const override { return tick_mode; }
    [[nodiscard]] bool replay_engine_available() const override { return engine; }
    [[nodiscard]] std::optional<ReplayTickQuote> current_tick() const override { return tick; }
    [[nodiscard]] std::optional<core::CandleRow> cursor_candle() const override { return candle; }
    [[nodiscard]] std::string current_timeframe() const override { return "M1"; }
    [[nodiscard]] std::string dataset_symbol() const override { return "EURUSD"; }
    [[nodiscard]] std::optional<core::UtcTime> session_reference_time() const override {
        if (candle) return candle->time;
        return std::nullopt;
    }
};

struct FakePanel final : ControlPanelPort {
    std::optional<AccountPanelFigures> figures;
    std::optional<instruments::TradeUiProjection> projection;
    int projection_sets = 0;
    int draft_renders = 0;
    void show_account_figures(const AccountPanelFigures& f) override { figures = f; }
    [[nodiscard]] std::optional<instruments::TradeUiProjection> trade_ui_projection() const override {
        return projection;
    }
    void set_trade_ui_projection(const instruments::TradeUiProjection& p) override {
        projection = p;
        ++projection_sets;
    }
    void set_risk_sizing_checked(bool) override { ++draft_renders; }
};

struct FakeServices final : WorkspaceServices {
    ControlPanelPort* panel = nullptr;
    DraftOrderCardPort* card = nullptr;
    std::vector<std::pair<std::string, int>> messages;
    std::filesystem::path folder;
    bool window = true;
    [[nodiscard]] bool has_window() const override { return window; }
    void show_status_message(const std::string& message, int timeout_ms) override {
        messages.emplace_back(message, timeout_ms);
    }
    [[nodiscard]] WorkspaceConfig config() const override { return {"EURUSD", "M1", "UTC", false}; }
    [[nodiscard]] ControlPanelPort* control_panel() override { return panel; }
    [[nodiscard]] DraftOrderCardPort* draft_order_card() override { return card; }
    [[nodiscard]] std::filesystem::path workspace_directory() const override { return folder; }
    [[nodiscard]] std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& [m, ms] : messages) n += m == text ? 1 : 0;
        return n;
    }
    [[nodiscard]] std::size_t count_prefix(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& [m, ms] : messages) n += m.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

struct FakeTerminal final : TerminalPort {
    int full_refreshes = 0;
    int light_refreshes = 0;
    int summary_refreshes = 0;
    std::optional<std::string> active;
    std::vector<std::string> journal_lines;
    std::optional<instruments::TradeUiProjection> projection;
    std::size_t last_history_size = 0;
    std::size_t last_projection_size = 0;
    void refresh(const TerminalRefresh& refresh) override {
        ++full_refreshes;
        last_history_size = refresh.history ? refresh.history->size() : 0;
        last_projection_size = refresh.history_rows ? refresh.history_rows->size() : 0;
    }
    void refresh_open_trades_only(const std::vector<TradePtr>&, const std::vector<PendingOrderPtr>&,
                                  const TerminalAccountSummary&) override {
        ++light_refreshes;
    }
    void refresh_account_summary_only(const TerminalAccountSummary&) override { ++summary_refreshes; }
    void set_active_trade_id(const std::optional<std::string>& id) override { active = id; }
    void add_journal_message(const std::string& line) override { journal_lines.push_back(line); }
    [[nodiscard]] std::optional<instruments::TradeUiProjection> trade_ui_projection() const override {
        return projection;
    }
    void set_trade_ui_projection(const instruments::TradeUiProjection& p) override { projection = p; }
    std::vector<std::pair<std::string, std::string>> filters{{"history_type", "Closed Trades"}, {"symbol", "EURUSD"}};
    std::string performance_scope = "Current Session";
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> history_filters() const override { return filters; }
    [[nodiscard]] std::string performance_scope_text() const override { return performance_scope; }
};

struct FakeJournal final : JournalPort {
    std::map<std::string, JournalEntryView> entries;
    void create_for_trade(const trading::TradeRecord& record) override {
        if (entries.contains(record.trade_id)) return;
        JournalEntryView entry;
        entry.trade_id = record.trade_id;
        entry.direction = record.direction;
        entry.profit_loss = record.profit_loss;
        entry.rr = record.rr_achieved;
        entries[record.trade_id] = entry;
    }
    void update_entry(const std::string& id, const std::string& field, const std::string& value) override {
        if (field == "notes") entries[id].notes = value;
    }
    void update_screenshot(const std::string& id, const std::string& path) override {
        entries[id].screenshot_path = path;
    }
    [[nodiscard]] std::optional<JournalEntryView> find(const std::string& id) const override {
        const auto it = entries.find(id);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    [[nodiscard]] std::vector<JournalEntryView> all_entries() const override {
        std::vector<JournalEntryView> out;
        for (const auto& [id, e] : entries) out.push_back(e);
        return out;
    }
};

struct FakeChart final : TradingChartPort {
    int precision = 5;
    std::size_t overlay_count = 0;
    int overlay_updates = 0;
    std::vector<trading::PendingOrderChartProjection> pending;
    bool grab_fails = false;
    // The chart mouse interaction's view: range, plot height, engine mark and pointer.
    std::optional<ChartPriceRange> view_range = ChartPriceRange{1.0, 1.2};
    double view_height = 600.0;
    bool own_engine = true;
    bool resize_cursor = false;
    std::string policy = "replay_follow";
    [[nodiscard]] bool is_ovt_engine() const override { return own_engine; }
    void set_level_resize_cursor(bool resize) override { resize_cursor = resize; }
    std::optional<double> draft_entry_line;
    void set_draft_entry(std::optional<double> price) override { draft_entry_line = price; }
    [[nodiscard]] std::optional<double> draft_entry() const override { return draft_entry_line; }
    void set_price_precision(int p) override { precision = p; }
    [[nodiscard]] int price_precision() const override { return precision; }
    void set_trade_overlays(const std::vector<ovt_engine::TradeOverlay>& overlays) override {
        overlay_count = overlays.size();
        ++overlay_updates;
        trade_overlays = overlays;
    }
    void set_pending_order_overlays(const std::vector<trading::PendingOrderChartProjection>& p) override { pending = p; }
    void set_draft_stop_loss(std::optional<double> price) override { draft_sl = price; }
    void set_draft_take_profit(std::optional<double> price) override { draft_tp = price; }
    [[nodiscard]] std::optional<ChartPriceRange> view_price_range() const override { return view_range; }
    [[nodiscard]] double plot_height() const override { return view_height; }
    [[nodiscard]] std::string viewport_policy() const override { return policy; }
    [[nodiscard]] QImage grab() override {
        if (grab_fails) return {};
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }
    void update() override {}

    // Placement mode and the draft levels.
    std::vector<ovt_engine::TradeOverlay> trade_overlays;
    std::optional<double> draft_sl;
    std::optional<double> draft_tp;
    bool cross_cursor = false;
    int focus_requests = 0;
    std::optional<double> mouse_price;
    void set_placement_cursor(bool cross) override { cross_cursor = cross; }
    void take_keyboard_focus() override { ++focus_requests; }
    [[nodiscard]] std::optional<double> price_under_mouse() const override { return mouse_price; }
};

struct FakeReports final : ReportExporter {
    std::vector<std::pair<std::filesystem::path, ReportScopeRequest>> writes;
    bool fail = false;
    [[nodiscard]] std::string default_export_name(std::string_view kind, std::string_view suffix) override {
        return "Report_" + std::string(kind) + std::string(suffix);
    }
    std::filesystem::path write(std::string_view, const ReportScopeRequest& scope, const std::filesystem::path& target,
                                bool overwrite) override {
        if (fail || (!overwrite && std::filesystem::exists(target))) throw std::runtime_error("disk full");
        writes.emplace_back(target, scope);
        return target;
    }
};

struct ScriptedPrompts final : UserPrompts {
    std::vector<std::pair<std::string, std::string>> warnings;
    std::vector<TradeReviewContent> reviews;
    std::optional<std::filesystem::path> save_answer;
    std::optional<std::filesystem::path> folder_answer;
    std::filesystem::path proposed;
    bool question_answer = false;
    std::vector<std::string> questions;
    void warning(const std::string& title, const std::string& text) override {
        warnings.emplace_back(title, text);
        if (during_warning) during_warning();
    }
    void critical(const std::string& title, const std::string& text) override { warnings.emplace_back(title, text); }
    bool question_yes_cancel(const std::string& title, const std::string& text) override {
        question_titles.push_back(title);
        questions.push_back(text);
        if (during_question) during_question();
        return question_answer;
    }
    std::optional<std::filesystem::path> save_file(const std::string&, const std::filesystem::path& path,
                                                   const std::string&) override {
        proposed = path;
        return save_answer;
    }
    std::optional<std::filesystem::path> choose_folder(const std::string&, const std::filesystem::path&) override {
        return folder_answer;
    }
    void show_trade_review(const TradeReviewContent& content) override { reviews.push_back(content); }

    std::vector<std::pair<std::string, std::string>> informations;
    std::vector<std::string> question_titles;
    //! Runs while a question is open (the replay moving on meanwhile).
    std::function<void()> during_question;
    //! The partial-close dialog's answer; none cancels it.
    std::optional<std::string> partial_close_answer;
    std::vector<std::optional<double>> offered_last_volumes;
    std::vector<trading::PositionActionProjection> partial_close_positions;
    std::function<void()> during_partial_close;
    int position_details_shown = 0;
    int pending_details_shown = 0;
    void information(const std::string& title, const std::string& text) override {
        informations.emplace_back(title, text);
    }
    std::optional<std::string> partial_close_quantity(const trading::PositionActionProjection& position,
                                                      std::optional<double> last_close_volume) override {
        partial_close_positions.push_back(position);
        offered_last_volumes.push_back(last_close_volume);
        if (during_partial_close) during_partial_close();
        return partial_close_answer;
    }
    void show_position_details(const trading::PositionActionProjection&,
                               const std::function<std::string(std::optional<double>)>&,
                               const std::function<std::string(double)>&) override {
        ++position_details_shown;
    }
    void show_pending_order_details(const trading::PendingOrderActionProjection&,
                                    const std::function<std::string(std::optional<double>)>&) override {
        ++pending_details_shown;
    }

    // Context menus: every menu offered, answered from the queue, else by
    // `menu_answer` (none dismisses the menu).
    std::vector<std::vector<MenuEntry>> menus;
    std::optional<std::string> menu_answer;
    std::vector<std::optional<std::string>> menu_choices;
    std::function<void()> during_menu;
    //! Runs while a warning is open (a second click meanwhile).
    std::function<void()> during_warning;
    std::optional<std::string> choose_menu_entry(const std::vector<MenuEntry>& entries) override {
        menus.push_back(entries);
        if (during_menu) during_menu();
        if (menu_choices.empty()) return menu_answer;
        auto answer = menu_choices.front();
        menu_choices.erase(menu_choices.begin());
        return answer;
    }
    // The item chooser: the titles and items offered, and the answer.
    std::vector<std::vector<std::string>> chooser_items;
    std::vector<std::string> chooser_titles;
    std::optional<std::string> chooser_answer;
    std::optional<std::string> choose_item(const std::string& title, const std::string&,
                                           const std::vector<std::string>& items, int) override {
        chooser_titles.push_back(title);
        chooser_items.push_back(items);
        return chooser_answer;
    }
};

//! The modify dialog, scripted: `script` plays the trader while the dialog is
//! open, clicking Confirm through `confirm()`; an accepted dialog closes.
struct ScriptedModifyPrompt final : PendingOrderModifyPrompt {
    struct Handle final : PendingOrderModifyDialogHandle {
        core::Json values;
        bool confirm_enabled = true;
        bool accepted = false;
        [[nodiscard]] core::Json payload() const override { return values; }
        void set_confirm_enabled(bool enabled) override { confirm_enabled = enabled; }
        void accept() override { accepted = true; }
    };
    std::vector<PendingOrderModifyRequest> requests;
    std::function<void(ScriptedModifyPrompt&)> script;
    Handle* open = nullptr;
    const std::function<void(PendingOrderModifyDialogHandle&)>* on_confirm = nullptr;

    //! Sets the payload's fields and clicks Confirm (ignored once accepted or while disabled).
    void confirm(const core::Json& edits = core::Json::object()) {
        if (open == nullptr || open->accepted) return;
        for (const auto& [key, value] : edits.items()) open->values[key] = value;
        (*on_confirm)(*open);
    }
    bool run(const PendingOrderModifyRequest& request,
             const std::function<void(PendingOrderModifyDialogHandle&)>& callback) override {
        requests.push_back(request);
        Handle handle;
        handle.values = request.values.to_payload();
        open = &handle;
        on_confirm = &callback;
        if (script) script(*this);
        open = nullptr;
        on_confirm = nullptr;
        return handle.accepted;
    }
};

//! Drawing tools that remember their mode and what was asked of them.
struct FakeDrawingTools final : DrawingToolsPort {
    std::string mode;
    int stops = 0;
    [[nodiscard]] bool drawing_mode_active() const override { return !mode.empty(); }
    [[nodiscard]] bool has_selection() const override { return false; }
    [[nodiscard]] std::string drawing_mode() const override { return mode; }
    void set_drawing_mode(const std::string& m) override { mode = m; }
    void stop_drawing_in_progress() override {
        mode.clear();
        ++stops;
    }
};

//! Refuses the listed operations, the way a challenge that has not started does.
struct FakeChallengeGate final : ChallengeGate {
    std::set<std::string, std::less<>> refused;
    std::vector<std::string> asked;
    [[nodiscard]] bool operation_allowed(std::string_view operation) override {
        asked.emplace_back(operation);
        return !refused.contains(operation);
    }
    [[nodiscard]] bool has_active_session() const override { return false; }
};

struct CountingReplayCommands final : ReplayCommands {
    int pauses = 0;
    int next_candles = 0;
    void next_candle() override { ++next_candles; }
    void pause() override { ++pauses; }
    void sync_replay_controls() override {}
    void update_view() override {}
};

//! One tick's trade work through the tick replay's hooks, in the order the
//! tick shell calls them.
inline void work_tick(replay::TickReplayTradingHooks& hooks, const storage::Tick& tick) {
    bool account = hooks.requires_account_evaluation();
    if (hooks.has_pending_orders()) {
        const auto results = hooks.evaluate_pending_orders(tick);
        if (std::any_of(results.begin(), results.end(), [](const auto& r) { return r.triggered; })) account = true;
    }
    if (!account) return;
    const std::any context = hooks.prepare_trade_replay_step(&tick);
    if (!hooks.evaluate_open_trade_exit(context)) hooks.update_tick_floating_pnl(context);
}

//! A workspace over fakes, a temporary workspace folder, and a driver that
//! reveals one-minute candles and runs the candle unit on each.
struct WorkspaceRig {
    FakeReplayView view;
    FakeServices services;
    FakeTerminal terminal;
    FakeJournal journal;
    FakeChart chart;
    ScriptedPrompts prompts;
    FakeReports reports;
    FakeChallengeGate gate;
    CountingReplayCommands replay;
    ScriptedModifyPrompt modify;
    FakeDrawingTools drawing;
    std::filesystem::path root;
    std::unique_ptr<TradingWorkspace> workspace;
    int minutes = 0;

    WorkspaceRig() {
        root = std::filesystem::temp_directory_path() /
               ("tav_tradews_" + std::to_string(::getpid()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(root);
        services.folder = root / "workspace";
        TradingWorkspacePorts ports;
        ports.chart = &chart;
        ports.replay_view = &view;
        ports.services = &services;
        ports.terminal = &terminal;
        ports.journal = &journal;
        ports.prompts = &prompts;
        ports.reports = &reports;
        ports.challenge = &gate;
        ports.replay_commands = &replay;
        ports.pending_modify = &modify;
        ports.drawing_tools = &drawing;
        auto history = std::make_shared<trading::TradeHistoryManager>(root / "history.json", false);
        workspace = std::make_unique<TradingWorkspace>(ports, TradingWorkspaceEngines::make_default(), history);
        workspace->reset_simulation(10000.0, "usd");
    }
    ~WorkspaceRig() {
        workspace.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    //! Reveals the next minute and runs its trade work.
    TradeUnitOutcome reveal(double open, double high, double low, double close) {
        view.candle = core::CandleRow{minute(minutes++), open, high, low, close, std::nullopt};
        return workspace->run_candle_unit(workspace->current_replay_market_snapshot(), false);
    }

    TradePtr open_buy(double lots, std::optional<double> stop_loss = std::nullopt,
                      std::optional<double> take_profit = std::nullopt) {
        trading::MarketTradeOptions options;
        options.lot_size = lots;
        options.stop_loss = stop_loss;
        options.take_profit = take_profit;
        auto event = workspace->current_trade_adapter().open_market_trade("BUY", options);
        EXPECT_TRUE(event && event->trade) << (event ? event->rejection_reason : std::string("no event"));
        return event ? event->trade : nullptr;
    }
};

}  // namespace tav::trading_ui::testing
