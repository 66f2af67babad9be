// app/SimulationJournalPorts.hpp
//
// The journal's sections of a saved simulation: the capture contributors for
// `journal_workspace` and `journal_context`, and the restore ports over the
// journal service, the pending-journal queue, the floating journal panel and
// the trade-review actions. Any of the widgets may be absent.
//
// A journal named by a saved file is untrusted input: it is made active only
// when it is an existing OVJ database (opened without create) whose schema
// passes the check; only then is its screenshot folder created. Otherwise
// the previous journal stays active and the refusal is logged.
//
// GUI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/Json.hpp"
#include "setup/SimulationEngineRestore.hpp"

namespace tav::journal {
class JournalService;
class PendingJournalQueue;
}  // namespace tav::journal

namespace tav::journal::ui {
class FloatingJournalPanel;
class JournalReviewActions;
}  // namespace tav::journal::ui

namespace tav::app {

inline constexpr std::string_view SIMULATION_JOURNAL_LOG_NAME = "tav.app.simulation_journal";

//! {"active_ovj_path": portable path or "", "review": the review state or null}.
[[nodiscard]] core::Json capture_journal_workspace(const journal::JournalService& service,
                                                   const journal::ui::JournalReviewActions* review,
                                                   const std::function<std::string(const std::filesystem::path&)>& portable);

//! The queue's simulation state with the panel's, none when nothing is pending.
[[nodiscard]] std::optional<core::Json> capture_journal_context(const journal::PendingJournalQueue& queue,
                                                                const journal::ui::FloatingJournalPanel* panel);

class JournalServiceWorkspaceRestore final : public setup::JournalWorkspaceRestorePort {
public:
    JournalServiceWorkspaceRestore(journal::JournalService& service, journal::ui::JournalReviewActions* review)
        : service_(&service), review_(review) {}

    bool activate_existing_journal(const std::filesystem::path& path) override;
    [[nodiscard]] bool has_active_journal() const override;
    void restore_review_state(const core::Json& review) override;

private:
    journal::JournalService* service_;
    journal::ui::JournalReviewActions* review_;
};

class PendingJournalContextRestore final : public setup::JournalContextRestorePort {
public:
    explicit PendingJournalContextRestore(journal::PendingJournalQueue& queue) : queue_(&queue) {}
    void restore_simulation_state(const std::optional<core::Json>& state) override;

private:
    journal::PendingJournalQueue* queue_;
};

class FloatingJournalPanelRestore final : public setup::JournalPanelRestorePort {
public:
    explicit FloatingJournalPanelRestore(journal::ui::FloatingJournalPanel& panel) : panel_(&panel) {}
    void restore_saved_panel_state(const core::Json& state) override;

private:
    journal::ui::FloatingJournalPanel* panel_;
};

}  // namespace tav::app
