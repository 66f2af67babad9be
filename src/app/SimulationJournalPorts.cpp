// app/SimulationJournalPorts.cpp
#include "app/SimulationJournalPorts.hpp"

#include <exception>
#include <system_error>

#include "core/Log.hpp"
#include "setup/SimulationCapture.hpp"
#include "journal/JournalManager.hpp"
#include "journal/JournalService.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "journal/ui/FloatingJournalPanel.hpp"
#include "journal/ui/JournalReviewActions.hpp"

namespace tav::app {

core::Json capture_journal_workspace(const journal::JournalService& service, const journal::ui::JournalReviewActions* review,
                                     const std::function<std::string(const std::filesystem::path&)>& portable) {
    const auto& active = service.active_ovj_journal_path();
    std::string path;
    if (active && !active->empty()) path = portable ? portable(*active) : active->string();
    core::Json state = core::Json::object();
    state["active_ovj_path"] = path;
    state["review"] = review != nullptr ? review->review_state() : core::Json(nullptr);
    return state;
}

std::optional<core::Json> capture_journal_context(const journal::PendingJournalQueue& queue,
                                                  const journal::ui::FloatingJournalPanel* panel) {
    std::optional<core::Json> panel_state;
    if (panel != nullptr) panel_state = panel->saved_panel_state();
    return setup::journal_context_simulation_state(queue.to_simulation_state(), std::move(panel_state));
}

bool JournalServiceWorkspaceRestore::activate_existing_journal(const std::filesystem::path& path) {
    const auto log = core::get_logger(SIMULATION_JOURNAL_LOG_NAME);
    try {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            log->warn("Saved journal does not exist; the active journal was kept: {}", path.string());
            return false;
        }
        // The schema check opens the file read-write without create, so a
        // file removed meanwhile fails here instead of being made anew; the
        // service then activates it and only then adds its screenshot folder.
        journal::JournalManager probe(path, false);
        probe.verify_ovj_schema();
        service_->set_active_ovj_journal(path, false);
        return true;
    } catch (const std::exception& failure) {
        log->warn("Saved journal could not be opened; the active journal was kept: {}: {}", path.string(),
                  failure.what());
        return false;
    }
}

bool JournalServiceWorkspaceRestore::has_active_journal() const {
    const auto& active = service_->active_ovj_journal_path();
    return active.has_value() && !active->empty();
}

void JournalServiceWorkspaceRestore::restore_review_state(const core::Json& review) {
    if (review_ != nullptr) review_->restore_review_state(review);
}

void PendingJournalContextRestore::restore_simulation_state(const std::optional<core::Json>& state) {
    if (state && state->is_object()) {
        queue_->restore_from_simulation_state(*state);
    } else {
        queue_->reset();
    }
}

void FloatingJournalPanelRestore::restore_saved_panel_state(const core::Json& state) {
    panel_->restore_saved_panel_state(state);
}

}  // namespace tav::app
