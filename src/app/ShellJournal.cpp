// app/ShellJournal.cpp

#include "app/ShellJournal.hpp"

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "core/Log.hpp"
#include "journal/ui/FloatingJournalPanel.hpp"
#include "journal/ui/JournalNavigation.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::app {
namespace {

auto shell_journal_logger() { return core::get_logger("tavrello.journal"); }

trading_ui::JournalEntryView entry_view(const journal::JournalEntry& entry) {
    trading_ui::JournalEntryView view;
    view.trade_id = entry.trade_id;
    view.order_number = entry.order_number;
    view.exit_time = entry.exit_time;
    view.direction = entry.direction;
    view.profit_loss = entry.profit_loss.value_or(0.0);
    view.rr = entry.rr.value_or(0.0);
    view.setup_tag = entry.setup_tag;
    view.mistake_tag = entry.mistake_tag;
    view.notes = entry.notes;
    view.screenshot_path = entry.screenshot_path;
    return view;
}

}  // namespace

// --- the legacy journal ------------------------------------------------------------------------

void LegacyJournalPort::create_for_trade(const trading::TradeRecord& record) { (void)manager_->create_for_trade(record); }

void LegacyJournalPort::update_entry(const std::string& trade_id, const std::string& field, const std::string& value) {
    manager_->update_entry(trade_id, field, value);
}

void LegacyJournalPort::update_screenshot(const std::string& trade_id, const std::string& path) {
    manager_->update_screenshot(trade_id, path);
}

std::optional<trading_ui::JournalEntryView> LegacyJournalPort::find(const std::string& trade_id) const {
    const std::optional<journal::JournalEntry> entry = manager_->find(trade_id);
    if (!entry) {
        return std::nullopt;
    }
    return entry_view(*entry);
}

std::vector<trading_ui::JournalEntryView> LegacyJournalPort::all_entries() const {
    std::vector<trading_ui::JournalEntryView> views;
    for (const journal::JournalEntry& entry : manager_->all_entries()) {
        views.push_back(entry_view(entry));
    }
    return views;
}

// --- the shell's journal -----------------------------------------------------------------------

ShellJournal::ShellJournal(ShellReplayRuntime& runtime, std::filesystem::path journal_folder)
    : runtime_(&runtime),
      journal_folder_(std::move(journal_folder)),
      queue_([this] { return runtime_->candle_context->symbol; }),
      screenshots_([this]() -> std::optional<std::string> { return runtime_->current_timeframe(); },
                   [this]() -> std::optional<std::string> {
                       const std::string& symbol = runtime_->candle_context->symbol;
                       return symbol.empty() ? std::nullopt : std::optional<std::string>(symbol);
                   }),
      legacy_(std::make_unique<journal::JournalManager>(journal_folder_ / std::string(journal::JOURNAL_FILE_NAME))),
      legacy_port_(*legacy_) {
    service_ = std::make_unique<journal::JournalService>(
        journal::default_ovj_journal_path(journal_folder_), queue_, screenshots_, [this]() -> storage::TimeValue {
            if (const auto time = runtime_->current_session_reference_datetime()) {
                return storage::TimeValue(*time);
            }
            return {};
        });
    review_ = std::make_unique<journal::ui::JournalReviewActions>(*service_, *this);
    // A listener left in an adapter after this object is gone does nothing.
    std::weak_ptr<int> alive = alive_;
    lifecycle_listener_ = trading::make_lifecycle_listener([this, alive](const trading::TradeLifecycleEvent& event) {
        if (!alive.expired()) {
            queue_.handle_trade_event(event);
        }
    });
}

ShellJournal::~ShellJournal() {
    service_->forget_window(this);
    lifecycle_listener_.reset();
}

void ShellJournal::set_window(ReplayWorkspaceWindow* window) {
    window_ = window;
    chart_image_.set_chart(window != nullptr ? static_cast<QWidget*>(window->chart()) : nullptr);
    if (window != nullptr) {
        service_->set_current_window(this);
    } else {
        service_->forget_window(this);
    }
}

void ShellJournal::bind_trading_workspace(trading_ui::TradingWorkspace& workspace) {
    workspace.set_journal(&legacy_port_);
    // One handle for every adapter: binding the same workspace again delivers each event once.
    (void)workspace.current_trade_adapter().add_lifecycle_listener(lifecycle_listener_);
}

void ShellJournal::reset_for_new_simulation() {
    queue_.reset();
    legacy_ = std::make_unique<journal::JournalManager>(journal_folder_ / std::string(journal::JOURNAL_FILE_NAME), false);
    legacy_port_.set_manager(*legacy_);
}

journal::ui::FloatingJournalPanel* ShellJournal::panel() const { return panel_.data(); }

std::optional<std::filesystem::path> ShellJournal::active_journal_path() const {
    return service_->active_ovj_journal_path();
}

void ShellJournal::set_active_ovj_journal(const std::filesystem::path& path, bool create) {
    (void)service_->set_active_ovj_journal(path, create);
}

void ShellJournal::show_journal_panel() {
    QWidget* chart = window_ != nullptr ? static_cast<QWidget*>(window_->chart()) : nullptr;
    if (chart == nullptr) {
        return;
    }
    if (panel_ == nullptr || panel_->parentWidget() != chart) {
        if (panel_ != nullptr) {
            panel_->dispose();
        }
        panel_ = new journal::ui::FloatingJournalPanel(chart);
        journal::ui::configure_panel_with_service(*panel_, *service_);
        panel_->bind_queue(&queue_);
    }
    panel_->show_over_chart();
}

void ShellJournal::dispose_journal_panel() {
    if (panel_ != nullptr) {
        panel_->dispose();
    }
    panel_ = nullptr;
}

void ShellJournal::show_trade_review_workspace(QWidget* /*parent*/) { (void)review_->show_trade_review_workspace(); }

void ShellJournal::analyze_journal(QWidget* /*parent*/, const std::filesystem::path& /*path*/) {
    review_->analyze_active_journal();
}

void ShellJournal::show_status_message(const std::string& text) {
    if (window_ != nullptr) {
        window_->show_status_message(text);
    }
}

void ShellJournal::show_warning(const std::string& title, const std::string& text) {
    if (window_ != nullptr && window_->shell_context().prompts) {
        window_->shell_context().prompts->warning(window_.data(), QString::fromStdString(title),
                                                  QString::fromStdString(text));
        return;
    }
    shell_journal_logger()->warn("{}: {}", title, text);
}

journal::ChartImageSource* ShellJournal::chart_image_source() {
    return chart_image_.can_grab() ? &chart_image_ : nullptr;
}

void ShellJournal::set_current_journal_item_text(const std::string& /*text*/) {
    // The window's menu item reads the active journal from this port.
    if (window_ != nullptr) {
        window_->refresh_journal_menu_label();
    }
}

std::optional<std::filesystem::path> ShellJournal::choose_new_journal_file(const std::filesystem::path& proposed) {
    if (window_ == nullptr || !window_->shell_context().prompts) {
        return std::nullopt;
    }
    const auto chosen = window_->shell_context().prompts->save_file(
        window_.data(), "New Journal", QString::fromStdString(proposed.string()), "OVJ Journal Files (*.ovj)");
    if (!chosen || chosen->isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen->toStdString());
}

std::optional<std::filesystem::path> ShellJournal::choose_existing_journal_file(const std::filesystem::path& folder) {
    if (window_ == nullptr || !window_->shell_context().prompts) {
        return std::nullopt;
    }
    const auto chosen = window_->shell_context().prompts->open_file(
        window_.data(), "Open Journal", QString::fromStdString(folder.string()), "OVJ Journal Files (*.ovj)");
    if (!chosen || chosen->isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen->toStdString());
}

QWidget* ShellJournal::review_parent() { return window_.data(); }

std::string ShellJournal::replay_timezone() {
    return window_ != nullptr ? window_->config().replay_timezone : std::string("UTC");
}

void ShellJournal::show_no_active_journal_dialog() {
    if (window_ != nullptr) {
        window_->show_no_active_journal_dialog();
    }
}

void ShellJournal::register_floating_tool(QWidget& tool) {
    if (window_ != nullptr) {
        window_->register_floating_tool(tool);
    }
}

}  // namespace tav::app
