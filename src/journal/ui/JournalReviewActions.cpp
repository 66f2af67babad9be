// journal/ui/JournalReviewActions.cpp
#include "journal/ui/JournalReviewActions.hpp"

#include <exception>

#include <spdlog/spdlog.h>

#include "journal/ui/AIExportDialog.hpp"

namespace tav::journal::ui {

JournalReviewActions::JournalReviewActions(JournalService& service, ReviewWindowPort& window)
    : service_(service), window_(window) {}

JournalReviewActions::~JournalReviewActions() = default;

bool JournalReviewActions::show_trade_review_workspace() {
    if (!service_.active_ovj_journal_path()) {
        window_.show_no_active_journal_dialog();
        return false;
    }
    try {
        JournalManager& manager = service_.ensure_ovj_journal_manager();
        if (workspace_.isNull()) {
            auto* created = new TradeReviewWorkspace(manager, window_.review_parent(),
                                                     [this] { return window_.replay_timezone(); });
            // A top-level window of its own that the workspace window owns.
            created->setWindowFlag(Qt::Window, true);
            workspace_ = created;
            window_.register_floating_tool(*created);
        } else {
            workspace_->set_manager(manager);
            workspace_->reload_entries();
        }
        workspace_->show();
        workspace_->raise();
        workspace_->activateWindow();
        return true;
    } catch (const std::exception& error) {
        spdlog::warn("Trade review could not be opened: {}", error.what());
        return false;
    }
}

void JournalReviewActions::analyze_active_journal() {
    const std::optional<std::filesystem::path> active = service_.active_ovj_journal_path();
    if (!active) {
        window_.show_no_active_journal_dialog();
        return;
    }
    try {
        service_.ensure_ovj_journal_manager();
        AIExportDialog dialog(*active, window_.review_parent());
        if (run_dialog_) {
            run_dialog_(dialog);
        } else {
            dialog.exec();
        }
    } catch (const std::exception& error) {
        spdlog::warn("AI export could not be opened: {}", error.what());
    }
}

void JournalReviewActions::replay_timezone_changed() {
    if (workspace_.isNull() || !service_.active_ovj_journal_path()) return;
    try {
        // Through the active journal, verified again: the shared manager may
        // have been left on a file that another open refused.
        workspace_->set_manager(service_.ensure_ovj_journal_manager());
        workspace_->reload_entries();
    } catch (const std::exception& error) {
        spdlog::warn("Trade review could not be reloaded: {}", error.what());
    }
}

core::Json JournalReviewActions::review_state() const {
    if (workspace_.isNull()) return nullptr;
    return workspace_->to_workspace_state();
}

void JournalReviewActions::restore_review_state(const core::Json& review) {
    if (!review.is_object() || !service_.active_ovj_journal_path()) return;
    if (!show_trade_review_workspace()) return;
    try {
        workspace_->restore_workspace_state(review);
    } catch (const std::exception& error) {
        spdlog::warn("Trade review state could not be restored: {}", error.what());
    }
    const auto visible = review.find("visible");
    if (visible == review.end() || !visible->is_boolean() || !visible->get<bool>()) {
        workspace_->hide();
    }
}

}  // namespace tav::journal::ui
