#include "app/workspace_ports.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

#include "app/shell_constants.hpp"
#include "core/Log.hpp"
#include "journal/JournalErrors.hpp"

namespace tav::app {

namespace {

void log_stand_in(std::string_view what) {
    core::get_logger("app.workspace")->info("{} is not available in this build yet.", what);
}

}  // namespace

// --- prompts ---------------------------------------------------------------------------------

std::optional<int> WorkspacePrompts::ask(QWidget* parent, const WorkspaceQuestion& question) {
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::NoButton, parent);
    std::vector<QAbstractButton*> buttons;
    for (int index = 0; index < question.buttons.size(); ++index) {
        const QString& label = question.buttons.at(index);
        QAbstractButton* button = nullptr;
        if (label == "Cancel") {
            button = box.addButton(QMessageBox::Cancel);
        } else {
            button = box.addButton(label, index == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
        }
        buttons.push_back(button);
        if (index == question.default_button) {
            box.setDefaultButton(qobject_cast<QPushButton*>(button));
        }
    }
    box.exec();
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (box.clickedButton() == buttons[index]) {
            return static_cast<int>(index);
        }
    }
    return std::nullopt;
}

std::optional<QString> WorkspacePrompts::save_file(QWidget* parent, const QString& title, const QString& start_path,
                                                   const QString& filter) {
    const QString chosen = QFileDialog::getSaveFileName(parent, title, start_path, filter);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<QString> WorkspacePrompts::open_file(QWidget* parent, const QString& title, const QString& folder,
                                                   const QString& filter) {
    const QString chosen = QFileDialog::getOpenFileName(parent, title, folder, filter);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

void WorkspacePrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

// --- replay, journal, help, drawing, challenge stand-ins --------------------------------------

void WorkspaceReplayPort::change_workspace_timeframe(const std::string& timeframe) {
    log_stand_in("Switching the chart to " + timeframe);
}

void WorkspaceReplayPort::save_simulation_shortcut() { log_stand_in("Saving the simulation"); }

void WorkspaceJournalPort::set_active_ovj_journal(const std::filesystem::path& /*path*/, bool /*create*/) {
    throw journal::JournalRuntimeError("The journal store is not available.");
}

void WorkspaceJournalPort::show_trade_review_workspace(QWidget* /*parent*/) { log_stand_in("Trade Review"); }

void WorkspaceJournalPort::analyze_journal(QWidget* /*parent*/, const std::filesystem::path& /*path*/) {
    log_stand_in("Analyze My Trades");
}

bool WorkspaceHelpPort::open_public_url(const QString& url) {
    const QUrl address(url);
    if (url.isEmpty() || !address.isValid() || address.scheme() != "https") {
        return false;
    }
    return QDesktopServices::openUrl(address);
}

void WorkspaceHelpPort::show_update_check(QWidget* /*parent*/) { log_stand_in("Check for Updates"); }

void WorkspaceHelpPort::show_about(QWidget* parent) {
    const QString product = QString::fromUtf8(PRODUCT_NAME.data(), static_cast<int>(PRODUCT_NAME.size()));
    const QString version = QString::fromUtf8(APP_VERSION.data(), static_cast<int>(APP_VERSION.size()));
    QMessageBox::about(parent, "About " + product, product + "\nVersion " + version);
}

QWidget* WorkspaceDrawingPort::create_toolbar(QWidget* parent, const WorkspaceDrawingActions& /*actions*/) {
    auto* toolbar = new QFrame(parent);
    toolbar->setObjectName("DrawingWorkspaceToolbar");
    toolbar->setFixedWidth(40);
    return toolbar;
}

QWidget* WorkspaceDrawingPort::create_manager_panel(QWidget* parent) {
    auto* panel = new QLabel("No drawings", parent);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}

QWidget* WorkspaceChallengePort::create_dashboard(QWidget* parent) {
    auto* dashboard = new QLabel("Prop Firm Challenge", parent);
    dashboard->setAlignment(Qt::AlignCenter);
    return dashboard;
}

// --- stand-in panels ---------------------------------------------------------------------------

StandInControlPanel::StandInControlPanel(QWidget* parent) : WorkspaceControlPanel(parent) {
    setObjectName("FloatingControlPanel");
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("Trading Panel", this);
    title->setObjectName("ControlPanelTitle");
    auto* status = new QLabel(QString::fromUtf8(replay::REPLAY_STATUS_PAUSED.data()), this);
    status->setObjectName("ControlPanelStatus");
    layout->addWidget(title);
    layout->addWidget(status);
}

QSize StandInControlPanel::compact_size() const { return TRADING_PANEL_MINI_SIZE; }

void StandInControlPanel::set_replay_status(std::string_view status) {
    if (auto* label = findChild<QLabel*>("ControlPanelStatus")) {
        label->setText(QString::fromUtf8(status.data(), static_cast<int>(status.size())));
    }
}

StandInTerminalPanel::StandInTerminalPanel(QWidget* parent) : WorkspaceTerminal(parent) {
    setObjectName("TerminalPanel");
    for (const char* name : {"Trades", "History", "News"}) {
        addTab(new QWidget(this), name);
    }
}

int restored_terminal_tab_index(const std::optional<std::string>& tab_name,
                                const std::optional<std::int64_t>& legacy_index) {
    static constexpr std::array<std::string_view, 3> names{"Trades", "History", "News"};
    if (tab_name) {
        for (std::size_t index = 0; index < names.size(); ++index) {
            if (*tab_name == names[index]) {
                return static_cast<int>(index);
            }
        }
    }
    if (legacy_index) {
        switch (*legacy_index) {
            case 0:
                return 0;
            case 1:
                return 1;
            case 5:
                return 2;
            default:
                break;
        }
    }
    return 0;
}

void ShellContext::fill_stand_ins() {
    if (!replay) replay = std::make_shared<WorkspaceReplayPort>();
    if (!prompts) prompts = std::make_shared<WorkspacePrompts>();
    if (!journal) journal = std::make_shared<WorkspaceJournalPort>();
    if (!help) help = std::make_shared<WorkspaceHelpPort>();
    if (!drawing) drawing = std::make_shared<WorkspaceDrawingPort>();
    if (!challenge) challenge = std::make_shared<WorkspaceChallengePort>();
    if (!control_panel_factory) {
        control_panel_factory = [](const std::string&) -> WorkspaceControlPanel* { return new StandInControlPanel(); };
    }
    if (!terminal_factory) {
        terminal_factory = [](QWidget* parent) -> WorkspaceTerminal* { return new StandInTerminalPanel(parent); };
    }
}

}  // namespace tav::app
