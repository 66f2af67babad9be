// journal/ui/JournalNavigation.cpp
#include "journal/ui/JournalNavigation.hpp"

#include <exception>

#include <QFileDialog>
#include <QMessageBox>

#include "core/Log.hpp"

namespace tav::journal::ui {
namespace {

auto& journal_navigation_log() {
    static const auto logger = core::get_logger("ovt.journal_navigation");
    return *logger;
}

constexpr const char* MENU_ITEMS[] = {
    "New Journal...", "Open Journal...", nullptr, "Current: No Active Journal", nullptr,
    "Trade Review",   "Analyze My Trades", "Settings",
};

}  // namespace

JournalMenu create_journal_menu(QMenuBar* menu_bar, QObject* action_parent, JournalPlaceholderHandler placeholder,
                                const std::map<std::string, JournalMenuHandler>& handlers) {
    JournalMenu result;
    result.menu = menu_bar->addMenu("Journal");
    for (const char* item : MENU_ITEMS) {
        if (item == nullptr) {
            result.menu->addSeparator();
            continue;
        }
        const std::string text(item);
        auto* action = new QAction(QString::fromStdString(text), action_parent);
        if (text.starts_with("Current:")) action->setEnabled(false);
        JournalMenuHandler handler;
        if (const auto it = handlers.find(text); it != handlers.end()) handler = it->second;
        QObject::connect(action, &QAction::triggered, action_parent, [handler, placeholder, text] {
            try {
                if (handler) {
                    handler();
                } else if (placeholder) {
                    placeholder(text);
                }
            } catch (const std::exception& error) {
                journal_navigation_log().error("Journal menu item '{}' failed: {}", text, error.what());
            }
        });
        result.menu->addAction(action);
        result.actions[text] = action;
    }
    return result;
}

PendingJournalsMenuItem::PendingJournalsMenuItem(JournalMenu& menu, PendingJournalQueue& queue,
                                                 std::function<void()> show_panel)
    : QObject(menu.menu), queue_(queue) {
    QAction* current = menu.actions.count(std::string(CURRENT_JOURNAL_ITEM)) != 0
                           ? menu.actions.at(std::string(CURRENT_JOURNAL_ITEM))
                           : nullptr;
    action_ = new QAction("Pending Journals (0)", menu.menu);
    action_->setToolTip(PENDING_JOURNALS_TOOLTIP);
    menu.menu->insertAction(current, action_);
    menu.menu->insertSeparator(current);
    menu.actions["Pending Journals (0)"] = action_;
    connect(action_, &QAction::triggered, this, [show_panel] {
        try {
            if (show_panel) show_panel();
        } catch (const std::exception& error) {
            journal_navigation_log().error("Showing the journal panel failed: {}", error.what());
        }
    });
    listener_ = make_queue_listener([this] { refresh(); });
    queue_.add_listener(listener_);
}

PendingJournalsMenuItem::~PendingJournalsMenuItem() { queue_.remove_listener(listener_); }

void PendingJournalsMenuItem::refresh() {
    const std::size_t count = queue_.pending_count();
    action_->setText(QString("Pending Journals (%1)").arg(count));
    action_->setEnabled(count > 0);
}

JournalWindowBridge::JournalWindowBridge(QWidget* window, QWidget* chart, FloatingJournalPanel* panel,
                                         JournalMenu menu, std::function<void(const std::string&)> status)
    : window_(window), chart_(chart), panel_(panel), menu_(std::move(menu)), status_(std::move(status)) {}

void JournalWindowBridge::show_status_message(const std::string& text) {
    if (status_) status_(text);
}

void JournalWindowBridge::show_warning(const std::string& title, const std::string& text) {
    QMessageBox::warning(window_.data(), QString::fromStdString(title), QString::fromStdString(text));
}

ChartImageSource* JournalWindowBridge::chart_image_source() { return chart_.chart() != nullptr ? &chart_ : nullptr; }

void JournalWindowBridge::set_current_journal_item_text(const std::string& text) {
    const auto it = menu_.actions.find(std::string(CURRENT_JOURNAL_ITEM));
    if (it == menu_.actions.end() || it->second == nullptr) return;
    it->second->setText(QString::fromStdString(text));
    it->second->setEnabled(false);
}

void JournalWindowBridge::show_journal_panel() {
    if (panel_ != nullptr) panel_->show_over_chart();
}

std::optional<std::filesystem::path> JournalWindowBridge::choose_new_journal_file(
    const std::filesystem::path& proposed) {
    const QString chosen = QFileDialog::getSaveFileName(window_.data(), "New Journal",
                                                        QString::fromStdString(proposed.string()),
                                                        "Journal files (*.ovj)");
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

std::optional<std::filesystem::path> JournalWindowBridge::choose_existing_journal_file(
    const std::filesystem::path& folder) {
    const QString chosen = QFileDialog::getOpenFileName(window_.data(), "Open Journal",
                                                        QString::fromStdString(folder.string()),
                                                        "Journal files (*.ovj)");
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

void configure_panel_with_service(FloatingJournalPanel& panel, JournalService& service,
                                  JournalMoneyFormatter money_formatter) {
    JournalPanelServices services;
    services.save_service = [&service](const JournalCandidate& candidate) {
        static_cast<void>(service.save_ovj_journal_candidate(candidate));
    };
    services.capture_service = [&service](const std::string& key, const std::string& existing) {
        return JournalCaptureResult(service.capture_ovj_journal_screenshot(key, existing));
    };
    services.money_formatter = std::move(money_formatter);
    panel.configure_journal_services(std::move(services));
}

}  // namespace tav::journal::ui
