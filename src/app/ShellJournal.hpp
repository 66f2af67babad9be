// app/ShellJournal.hpp
//
// The journal as the shell runs it: the pending-journal queue fed by the
// running simulation's trade events, the OVJ journal service with its
// screenshot manager, the legacy journal of the simulation's closed trades
// ("journal.json" in the Journal folder), the floating journal panel over the
// workspace chart and the trade-review actions.
//
// The workspace window reaches all of it through `WorkspaceJournalPort` (its
// own Journal menu calls in), the journal service reaches the window through
// `JournalWindowPort`, and the trading workspace records closed trades
// through `trading_ui::JournalPort`. A new simulation starts with an empty
// queue and a legacy journal that does not read its file. GUI thread only.
#pragma once

#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/workspace_ports.hpp"
#include "journal/JournalManager.hpp"
#include "journal/JournalService.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "journal/ScreenshotManager.hpp"
#include "journal/ui/JournalReviewActions.hpp"
#include "journal/ui/QtChartImageSource.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

namespace tav::journal::ui {
class FloatingJournalPanel;
}
namespace tav::trading_ui {
class TradingWorkspace;
}

namespace tav::app {

class ReplayWorkspaceWindow;
class ShellReplayRuntime;

//! The legacy journal as the trading workspace records into it.
class LegacyJournalPort final : public trading_ui::JournalPort {
public:
    explicit LegacyJournalPort(journal::JournalManager& manager) : manager_(&manager) {}
    void set_manager(journal::JournalManager& manager) noexcept { manager_ = &manager; }

    void create_for_trade(const trading::TradeRecord& record) override;
    void update_entry(const std::string& trade_id, const std::string& field, const std::string& value) override;
    void update_screenshot(const std::string& trade_id, const std::string& path) override;
    [[nodiscard]] std::optional<trading_ui::JournalEntryView> find(const std::string& trade_id) const override;
    [[nodiscard]] std::vector<trading_ui::JournalEntryView> all_entries() const override;

private:
    journal::JournalManager* manager_;
};

class ShellJournal final : public WorkspaceJournalPort,
                           public journal::JournalWindowPort,
                           public journal::ui::ReviewWindowPort {
public:
    //! `journal_folder` holds "journal.json" and the default OVJ journal.
    ShellJournal(ShellReplayRuntime& runtime, std::filesystem::path journal_folder);
    ~ShellJournal() override;
    ShellJournal(const ShellJournal&) = delete;
    ShellJournal& operator=(const ShellJournal&) = delete;

    //! The workspace window the journal reports to (null: none).
    void set_window(ReplayWorkspaceWindow* window);
    //! Feeds the simulation's trade events to the queue and records its
    //! closed trades in the legacy journal.
    void bind_trading_workspace(trading_ui::TradingWorkspace& workspace);
    //! An empty queue and a fresh legacy journal that does not read its file.
    void reset_for_new_simulation();

    [[nodiscard]] journal::PendingJournalQueue& queue() noexcept { return queue_; }
    [[nodiscard]] journal::JournalService& service() noexcept { return *service_; }
    [[nodiscard]] journal::JournalManager& legacy_journal() noexcept { return *legacy_; }
    [[nodiscard]] journal::ui::JournalReviewActions& review_actions() noexcept { return *review_; }
    [[nodiscard]] journal::ui::FloatingJournalPanel* panel() const;

    // --- WorkspaceJournalPort ---------------------------------------------------------
    [[nodiscard]] std::filesystem::path journal_folder() const override { return journal_folder_; }
    [[nodiscard]] std::optional<std::filesystem::path> active_journal_path() const override;
    void set_active_ovj_journal(const std::filesystem::path& path, bool create) override;
    [[nodiscard]] journal::PendingJournalQueue* pending_journal_queue() override { return &queue_; }
    void show_journal_panel() override;
    void dispose_journal_panel() override;
    void show_trade_review_workspace(QWidget* parent) override;
    void analyze_journal(QWidget* parent, const std::filesystem::path& path) override;

    // --- journal::JournalWindowPort ------------------------------------------------------
    void show_status_message(const std::string& text) override;
    void show_warning(const std::string& title, const std::string& text) override;
    [[nodiscard]] journal::ChartImageSource* chart_image_source() override;
    void set_current_journal_item_text(const std::string& text) override;
    [[nodiscard]] std::optional<std::filesystem::path> choose_new_journal_file(
        const std::filesystem::path& proposed) override;
    [[nodiscard]] std::optional<std::filesystem::path> choose_existing_journal_file(
        const std::filesystem::path& folder) override;

    // --- journal::ui::ReviewWindowPort ------------------------------------------------------
    [[nodiscard]] QWidget* review_parent() override;
    [[nodiscard]] std::string replay_timezone() override;
    void show_no_active_journal_dialog() override;
    void register_floating_tool(QWidget& tool) override;

private:
    ShellReplayRuntime* runtime_;
    std::filesystem::path journal_folder_;
    QPointer<ReplayWorkspaceWindow> window_;
    journal::PendingJournalQueue queue_;
    journal::ScreenshotManager screenshots_;
    std::unique_ptr<journal::JournalService> service_;
    std::unique_ptr<journal::JournalManager> legacy_;
    LegacyJournalPort legacy_port_;
    std::unique_ptr<journal::ui::JournalReviewActions> review_;
    journal::ui::QtChartImageSource chart_image_;
    QPointer<journal::ui::FloatingJournalPanel> panel_;
    trading::TradeLifecycleListenerHandle lifecycle_listener_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tav::app
