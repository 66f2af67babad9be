// journal/ui/JournalReviewActions.hpp
//
// The Journal menu's "Trade Review" and "Analyze My Trades" for one replay
// workspace window, and the review's part of a saved simulation. The window
// provides what only it knows through ReviewWindowPort and plugs the two
// handlers into JournalWindowHooks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "core/Json.hpp"
#include "journal/JournalService.hpp"
#include "journal/ui/TradeReviewWorkspace.hpp"

class QWidget;

namespace tav::journal::ui {

class AIExportDialog;

//! What the review needs of the replay workspace window.
class ReviewWindowPort {
public:
    virtual ~ReviewWindowPort() = default;
    //! The window that parents the review workspace and the export dialog.
    [[nodiscard]] virtual QWidget* review_parent() = 0;
    //! The configuration's replay time zone name.
    [[nodiscard]] virtual std::string replay_timezone() = 0;
    //! The modal "No Active Journal" question of the window.
    virtual void show_no_active_journal_dialog() = 0;
    //! Registers the workspace among the floating tools the window closes and
    //! deletes with itself.
    virtual void register_floating_tool(QWidget& tool) = 0;
};

class JournalReviewActions {
public:
    //! `service` and `window` must outlive the actions.
    JournalReviewActions(JournalService& service, ReviewWindowPort& window);
    ~JournalReviewActions();
    JournalReviewActions(const JournalReviewActions&) = delete;
    JournalReviewActions& operator=(const JournalReviewActions&) = delete;

    //! "Trade Review": opens (the first time creates) the workspace on the
    //! active journal, reloaded; without one the "No Active Journal" dialog.
    //! Any other failure ends the action without a message. False when no
    //! workspace was shown.
    bool show_trade_review_workspace();
    //! "Analyze My Trades": the AI export dialog on the active journal, modal.
    //! `run_dialog` replaces exec() (tests only).
    void analyze_active_journal();
    void set_dialog_runner(std::function<void(AIExportDialog&)> run_dialog) { run_dialog_ = std::move(run_dialog); }
    //! A new replay time zone: reloads an open workspace from the active
    //! journal (reopened and verified first).
    void replay_timezone_changed();

    //! The `review` value of the saved simulation: null before the first "Trade Review".
    [[nodiscard]] core::Json review_state() const;
    //! Restores a saved `review` value once the active journal is restored:
    //! opens the workspace as "Trade Review" does when the value is a mapping
    //! and a journal is active, restores it, and hides it unless "visible".
    void restore_review_state(const core::Json& review);

    [[nodiscard]] TradeReviewWorkspace* workspace() const { return workspace_.data(); }

private:
    JournalService& service_;
    ReviewWindowPort& window_;
    QPointer<TradeReviewWorkspace> workspace_;
    std::function<void(AIExportDialog&)> run_dialog_;
};

}  // namespace tav::journal::ui
