// journal/ui/JournalWindowAttachment.cpp
#include "journal/ui/JournalWindowAttachment.hpp"

#include <exception>

#include "core/Log.hpp"
#include "journal/JournalErrors.hpp"

namespace tav::journal::ui {
namespace {

auto& journal_window_attachment_log() {
    static const auto logger = core::get_logger("ovt.journal_navigation");
    return *logger;
}

}  // namespace

JournalWindowAttachment::JournalWindowAttachment(QWidget* window, QMenuBar* menu_bar, QWidget* chart,
                                                 PendingJournalQueue& queue, JournalService& service,
                                                 JournalWindowHooks hooks)
    : service_(service), hooks_(std::move(hooks)) {
    panel_ = new FloatingJournalPanel(chart);
    configure_panel_with_service(*panel_, service_, hooks_.format_money);
    panel_->bind_queue(&queue);

    std::map<std::string, JournalMenuHandler> handlers;
    handlers["New Journal..."] = [this] { run_guarded("New Journal", [this] { service_.create_new_journal(); }); };
    handlers["Open Journal..."] = [this] {
        run_guarded("Open Journal", [this] { service_.open_existing_journal(); });
    };
    if (hooks_.show_trade_review) handlers["Trade Review"] = hooks_.show_trade_review;
    if (hooks_.analyze_active_journal) handlers["Analyze My Trades"] = hooks_.analyze_active_journal;
    auto placeholder = [status = hooks_.show_status](const std::string& text) {
        if (status) status(text + SETTINGS_PLACEHOLDER_SUFFIX);
    };
    menu_ = create_journal_menu(menu_bar, window, placeholder, handlers);
    QPointer<FloatingJournalPanel> panel = panel_;
    pending_ = new PendingJournalsMenuItem(menu_, queue, [panel] {
        if (panel != nullptr) panel->show_over_chart();
    });
    bridge_ = std::make_unique<JournalWindowBridge>(window, chart, panel_.data(), menu_, hooks_.show_status);
    // The menu names a journal that is already active from the start.
    service_.update_active_journal_menu_label(bridge_.get());
}

JournalWindowAttachment::~JournalWindowAttachment() { detach(); }

void JournalWindowAttachment::make_current() {
    if (!detached_) service_.set_current_window(bridge_.get());
}

void JournalWindowAttachment::detach() {
    if (detached_) return;
    detached_ = true;
    service_.forget_window(bridge_.get());
    if (panel_ != nullptr) panel_->dispose();
}

void JournalWindowAttachment::run_guarded(const char* what, const std::function<void()>& action) const {
    try {
        action();
    } catch (const std::exception& error) {
        // The fixed one-sentence messages of the journal are shown as they are;
        // anything else only as a generic note.
        journal_window_attachment_log().error("{} failed: {}", what, error.what());
        const bool journal_message = dynamic_cast<const JournalValueError*>(&error) != nullptr ||
                                     dynamic_cast<const JournalRuntimeError*>(&error) != nullptr;
        if (hooks_.show_status) {
            hooks_.show_status(journal_message ? std::string(error.what())
                                               : std::string("The journal could not be opened."));
        }
    }
}

}  // namespace tav::journal::ui
