// journal/ui/JournalNavigation.hpp
//
// The replay workspace window's Journal menu, the "Pending Journals (N)" item
// the window adds to it, and `JournalWindowBridge`, the Qt side of the
// journal's window port: status messages through the window's own status
// function, modal warnings, the file choosers, the chart and the panel.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include "journal/JournalService.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "journal/ui/FloatingJournalPanel.hpp"
#include "journal/ui/QtChartImageSource.hpp"

namespace tav::journal::ui {

inline constexpr const char* PENDING_JOURNALS_TOOLTIP = "Open the compact workspace for unsaved pending trade journals";
inline constexpr const char* SETTINGS_PLACEHOLDER_SUFFIX = " will be available in a future Journal phase.";

using JournalMenuHandler = std::function<void()>;
using JournalPlaceholderHandler = std::function<void(const std::string& item_text)>;

struct JournalMenu {
    QMenu* menu = nullptr;
    //! Keyed by the item's original text; "Current: No Active Journal" keeps its key whatever it reads.
    std::map<std::string, QAction*> actions;
};

//! Adds the "Journal" menu to `menu_bar`. Each item calls its handler from
//! `handlers`, or `placeholder` with its text; "Current:" items are disabled.
JournalMenu create_journal_menu(QMenuBar* menu_bar, QObject* action_parent, JournalPlaceholderHandler placeholder,
                                const std::map<std::string, JournalMenuHandler>& handlers = {});

//! The "Pending Journals (N)" item and its separator, inserted before the
//! "Current:" item; the count follows the queue and the item is enabled only
//! above 0. Triggering it calls `show_panel`. Owned by the menu.
class PendingJournalsMenuItem : public QObject {
    Q_OBJECT

public:
    PendingJournalsMenuItem(JournalMenu& menu, PendingJournalQueue& queue, std::function<void()> show_panel);
    ~PendingJournalsMenuItem() override;
    [[nodiscard]] QAction* action() const noexcept { return action_; }

private:
    void refresh();

    PendingJournalQueue& queue_;
    QAction* action_ = nullptr;
    JournalQueueListenerHandle listener_;
};

//! The journal's window port over Qt widgets. `status` is the window's
//! common status function; without one the status messages are dropped.
class JournalWindowBridge : public JournalWindowPort {
public:
    JournalWindowBridge(QWidget* window, QWidget* chart, FloatingJournalPanel* panel, JournalMenu menu,
                        std::function<void(const std::string&)> status);

    void show_status_message(const std::string& text) override;
    void show_warning(const std::string& title, const std::string& text) override;
    [[nodiscard]] ChartImageSource* chart_image_source() override;
    void set_current_journal_item_text(const std::string& text) override;
    void show_journal_panel() override;
    [[nodiscard]] std::optional<std::filesystem::path> choose_new_journal_file(
        const std::filesystem::path& proposed) override;
    [[nodiscard]] std::optional<std::filesystem::path> choose_existing_journal_file(
        const std::filesystem::path& folder) override;

private:
    QPointer<QWidget> window_;
    QtChartImageSource chart_;
    QPointer<FloatingJournalPanel> panel_;
    JournalMenu menu_;
    std::function<void(const std::string&)> status_;
};

//! Hands `service`'s save and capture functions to `panel` as its services.
void configure_panel_with_service(FloatingJournalPanel& panel, JournalService& service,
                                  JournalMoneyFormatter money_formatter = {});

}  // namespace tav::journal::ui
