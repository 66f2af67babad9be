// app/ReplayWorkspaceFlows.cpp
//
// The replay workspace's flows beyond the chart: the challenge dashboard and
// its updates, the journal (open, create, review, analyse) and the help pages.
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/manual_resources.hpp"

#include <QAction>
#include <QFileInfo>
#include <QTimer>

#include "app/public_resources.hpp"
#include "app/shell_constants.hpp"
#include "app/shell_helpers.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "replay/ui/QtFloatingToolWindow.hpp"
#include "ui/guarded.hpp"
#include "ui/production_ux.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {

namespace {

constexpr const char* JOURNAL_FILTER = "OVJ Journal Files (*.ovj)";

using tav::ui::qs;

}  // namespace

// --- challenge ------------------------------------------------------------------------------------------------------

void ReplayWorkspaceWindow::apply_challenge_presentation_update(const core::Json& update) {
    if (!update.is_object() || !update.contains("session") || update.at("session").is_null()) {
        return;
    }
    if (!isVisible()) {
        pending_challenge_update_ = update;
        return;
    }
    pending_challenge_update_.reset();
    const core::Json& session = update.at("session");
    const auto text = [&update](const char* key) {
        const auto found = update.find(key);
        return found != update.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                           : QString();
    };
    setWindowTitle(qs(PRODUCT_NAME) + " \u2014 Replay Workspace | " + QString::fromStdString(config_.symbol) + " | " +
                   text("challenge_name") + " | " + text("status"));
    if (control_panel_) {
        control_panel_->update_challenge_session(session);
    }
}

void ReplayWorkspaceWindow::build_challenge_dashboard() {
    challenge_dashboard_dock_ = new QDockWidget("Prop Firm Challenge", this);
    challenge_dashboard_dock_->setObjectName("PropFirmChallengeDashboardDock");
    challenge_dashboard_dock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    challenge_dashboard_dock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                                           QDockWidget::DockWidgetClosable);
    challenge_dashboard_dock_->setWidget(context_.challenge->create_dashboard(challenge_dashboard_dock_));
    challenge_dashboard_dock_->setMinimumSize(CHALLENGE_DASHBOARD_MINIMUM_SIZE);
    challenge_dashboard_dock_->resize(CHALLENGE_DASHBOARD_SIZE);
    replay_owned_floating_tools_.register_window(replay::qt_floating_tool_window(challenge_dashboard_dock_));
    addDockWidget(Qt::RightDockWidgetArea, challenge_dashboard_dock_);
    challenge_dashboard_dock_->setFloating(true);
    // Where it floats decides where the chart's labels keep out from under it.
    challenge_dashboard_dock_->installEventFilter(this);
    // A tool window of this one, with a title bar and its buttons: window
    // managers keep it above the workspace as they keep the trading panel.
    // It is shown once this window is (`showEvent`).
    challenge_dashboard_dock_->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    defer("ReplayWorkspaceWindow.publish_challenge", [this] {
        if (!workspace_teardown_complete_) {
            context_.challenge->publish_challenge_presentation_update();
        }
    });
}

// --- journal ----------------------------------------------------------------------------------------------------------

void ReplayWorkspaceWindow::refresh_pending_journal_indicator() {
    if (pending_journals_action_ == nullptr || listened_queue_ == nullptr) {
        return;
    }
    const std::size_t count = listened_queue_->pending_count();
    pending_journals_action_->setText(QString("Pending Journals (%1)").arg(count));
    pending_journals_action_->setEnabled(count > 0);
}

void ReplayWorkspaceWindow::update_active_journal_menu_label() {
    if (current_journal_action_ == nullptr) {
        return;
    }
    const auto active = context_.journal->active_journal_path();
    current_journal_action_->setText(active ? "Current: " + QString::fromStdString(active->filename().string())
                                            : QString("Current: No Active Journal"));
    current_journal_action_->setEnabled(false);
}

void ReplayWorkspaceWindow::open_journal(const QString& chosen, bool create) {
    const std::filesystem::path path = chosen.toStdString();
    const bool opened = tav::ui::run_guarded("ReplayWorkspaceWindow.open_journal",
                                        [&] { context_.journal->set_active_ovj_journal(path, create); });
    if (!opened) {
        context_.prompts->warning(this, qs(PRODUCT_NAME),
                                  "Unable to open journal " + QString::fromStdString(path.filename().string()) + ".");
        return;
    }
    update_active_journal_menu_label();
    show_journal_panel();
}

void ReplayWorkspaceWindow::create_new_journal() {
    const QString start = QString::fromStdString((context_.journal->journal_folder() / "New Journal.ovj").string());
    const auto chosen = context_.prompts->save_file(this, "New Journal", start, JOURNAL_FILTER);
    if (!chosen) {
        return;
    }
    QString name = *chosen;
    const QFileInfo info(name);
    if (info.suffix().compare("ovj", Qt::CaseInsensitive) != 0) {
        const QString suffix = info.suffix();
        name = suffix.isEmpty() ? name + ".ovj" : name.left(name.size() - suffix.size()) + "ovj";
    }
    open_journal(name, true);
}

void ReplayWorkspaceWindow::open_existing_journal() {
    const QString folder = QString::fromStdString(context_.journal->journal_folder().string());
    const auto chosen = context_.prompts->open_file(this, "Open Journal", folder, JOURNAL_FILTER);
    if (!chosen) {
        return;
    }
    open_journal(*chosen, false);
}

void ReplayWorkspaceWindow::show_no_active_journal_dialog() {
    WorkspaceQuestion question{"No Active Journal",
                               "No active journal.\n\nCreate a new journal or open an existing journal first.",
                               {"New Journal", "Open Journal", "Cancel"},
                               0};
    const auto answer = context_.prompts->ask(this, question);
    if (answer == 0) {
        create_new_journal();
    } else if (answer == 1) {
        open_existing_journal();
    }
}

void ReplayWorkspaceWindow::register_floating_tool(QWidget& tool) {
    replay_owned_floating_tools_.register_window(replay::qt_floating_tool_window(&tool));
}

void ReplayWorkspaceWindow::show_journal_panel() { context_.journal->show_journal_panel(); }

void ReplayWorkspaceWindow::show_trade_review_workspace() {
    if (!context_.journal->active_journal_path()) {
        show_no_active_journal_dialog();
        return;
    }
    context_.journal->show_trade_review_workspace(this);
}

void ReplayWorkspaceWindow::analyze_active_journal() {
    const auto active = context_.journal->active_journal_path();
    if (!active) {
        show_no_active_journal_dialog();
        return;
    }
    context_.journal->analyze_journal(this, *active);
}

void ReplayWorkspaceWindow::journal_navigation_placeholder(const QString& action_name) {
    show_status_message((action_name + " will be available in a future Journal phase.").toStdString());
}

// --- help ---------------------------------------------------------------------------------------------------------------

void ReplayWorkspaceWindow::open_help_url(HelpLink link, const QString& label) {
    const QString url = context_.help->url_for(link);
    if (url.isEmpty()) {
        // Nothing to open: the browser and the connection are not to blame.
        context_.prompts->warning(this, qs(PRODUCT_NAME), QString::fromLatin1(NO_WEBSITE_CONFIGURED_TEXT));
        return;
    }
    if (!context_.help->open_public_url(url)) {
        context_.prompts->warning(this, qs(PRODUCT_NAME),
                                  "Unable to open " + label +
                                      " in your default browser. Please check your browser settings and internet "
                                      "connection.");
    }
}

void ReplayWorkspaceWindow::open_user_manual() {
    if (!context_.help->open_user_manual()) {
        context_.prompts->warning(this, qs(PRODUCT_NAME), QString::fromStdString(manual_failure_text()));
    }
}

void ReplayWorkspaceWindow::show_update_check() { context_.help->show_update_check(this); }

}  // namespace tav::app
