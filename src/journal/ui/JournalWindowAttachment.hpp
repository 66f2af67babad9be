// journal/ui/JournalWindowAttachment.hpp
//
// Everything a replay workspace window needs of the journal, set up in one
// place: the floating journal panel on the window's chart bound to the
// process-wide queue and configured with the journal service's save and
// capture functions, the Journal menu with its "Pending Journals (N)" item,
// and the window port that the service uses while this window is current.
//
// The window builds one attachment after its menu bar and chart exist, makes
// it current once it becomes the current workspace window, and calls
// `detach` when it closes (the destructor does the same). The queue and the
// service must outlive the attachment.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include "journal/JournalService.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "journal/ui/FloatingJournalPanel.hpp"
#include "journal/ui/JournalNavigation.hpp"

namespace tav::journal::ui {

struct JournalWindowHooks {
    //! The window's common status function (3500 ms messages).
    std::function<void(const std::string&)> show_status;
    //! "Trade Review" and "Analyze My Trades"; absent ones fall to the placeholder.
    JournalMenuHandler show_trade_review;
    JournalMenuHandler analyze_active_journal;
    JournalMoneyFormatter format_money;
};

class JournalWindowAttachment {
public:
    JournalWindowAttachment(QWidget* window, QMenuBar* menu_bar, QWidget* chart, PendingJournalQueue& queue,
                            JournalService& service, JournalWindowHooks hooks);
    ~JournalWindowAttachment();
    JournalWindowAttachment(const JournalWindowAttachment&) = delete;
    JournalWindowAttachment& operator=(const JournalWindowAttachment&) = delete;

    //! Makes this window the one the journal service reports to and captures from.
    void make_current();
    //! Forgets the window in the service and disposes of the panel; idempotent.
    void detach();

    [[nodiscard]] FloatingJournalPanel* panel() const { return panel_.data(); }
    [[nodiscard]] const JournalMenu& menu() const noexcept { return menu_; }
    [[nodiscard]] PendingJournalsMenuItem* pending_item() const { return pending_.data(); }
    [[nodiscard]] JournalWindowPort& port() noexcept { return *bridge_; }

private:
    void run_guarded(const char* what, const std::function<void()>& action) const;

    JournalService& service_;
    JournalWindowHooks hooks_;
    QPointer<FloatingJournalPanel> panel_;
    JournalMenu menu_;
    QPointer<PendingJournalsMenuItem> pending_;
    std::unique_ptr<JournalWindowBridge> bridge_;
    bool detached_ = false;
};

}  // namespace tav::journal::ui
