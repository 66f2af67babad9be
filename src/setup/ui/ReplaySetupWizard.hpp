// setup/ui/ReplaySetupWizard.hpp
//
// The seven-step replay setup wizard: the outline of steps, the page stack,
// the navigation footer with its status line, the gates between steps and
// the adaptive spacing. It owns only the current step; the pages read and
// write the shared ReplaySetupContext, and the host window loads data and
// launches when the wizard asks it to.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "setup/ReplaySetupContext.hpp"
#include "setup/ui/WizardPages.hpp"

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;

namespace tav::setup_ui {

//! Operations the window containing the wizard may offer; the wizard's
//! requests do nothing in a window that is not one.
class ReplaySetupWizardHost {
public:
    virtual ~ReplaySetupWizardHost() = default;
    virtual void open_historical_data() = 0;
    virtual void open_challenge_configuration() = 0;
};

struct WizardStep {
    QString title;
    QString description;
};

//! Titles and outline descriptions, in step order.
[[nodiscard]] const std::array<WizardStep, 7>& wizard_steps();
//! The status line's help text of each step.
[[nodiscard]] const QStringList& wizard_step_help();

class ReplaySetupWizard : public QWidget {
    Q_OBJECT
public:
    //! Builds the outline, the first five pages, the footer and the keys.
    ReplaySetupWizard(setup::ReplaySetupContext& context, WizardPageFactory factory, QWidget* parent = nullptr);

    //! Appends the account and summary pages; a second call does nothing.
    void attach_environment_page(AccountStepHost& host);
    void apply_adaptive_breakpoint(const QString& breakpoint);
    //! Refreshes every page in step order, then synchronises; keeps the step.
    void refresh_market_state();
    //! Makes a dataset the host has just loaded (listed by the pages' library
    //! from now on) the selection: its market, symbol and path, every page
    //! refreshed over it; keeps the step.
    void select_loaded_dataset(const std::string& market, const std::string& symbol, const std::string& path);
    //! The host's reset: back to the first step and page.
    void reset_to_first_step();
    //! Told the name of a user command whose slot failed (already logged).
    void set_command_failure_handler(std::function<void(const QString& action)> handler) {
        failure_handler_ = std::move(handler);
    }

    //! Next, Return and the pages' proceed requests.
    void go_next();
    //! Back/Cancel and Escape.
    void go_back();

    //! 0 (Choose Market) to 6 (Summary).
    [[nodiscard]] int current_step() const noexcept { return current_step_; }
    [[nodiscard]] bool summary_launch_flag() const noexcept { return summary_launch_flag_; }
    [[nodiscard]] const QString& last_blocking_message() const noexcept { return last_blocking_message_; }
    [[nodiscard]] bool environment_attached() const noexcept { return account_page_ != nullptr; }

    [[nodiscard]] QPushButton* back_button() const noexcept { return back_button_; }
    [[nodiscard]] QPushButton* next_button() const noexcept { return next_button_; }
    [[nodiscard]] QLabel* status_label() const noexcept { return status_label_; }
    [[nodiscard]] QFrame* outline() const noexcept { return outline_; }
    [[nodiscard]] QFrame* help_panel() const noexcept { return help_panel_; }
    [[nodiscard]] QFrame* outline_row(int step) const { return rows_.at(static_cast<std::size_t>(step)).frame; }
    [[nodiscard]] QLabel* outline_number(int step) const { return rows_.at(static_cast<std::size_t>(step)).number; }
    [[nodiscard]] QHBoxLayout* footer_layout() const noexcept { return footer_; }
    [[nodiscard]] QStackedWidget* stack() const noexcept { return stack_; }
    //! The page of a step, or nothing while it is not attached.
    [[nodiscard]] QWidget* page(int step) const;

    [[nodiscard]] MarketStepPage* market_page() const noexcept { return market_page_; }
    [[nodiscard]] SymbolStepPage* symbol_page() const noexcept { return symbol_page_; }
    [[nodiscard]] DatasetStepPage* dataset_page() const noexcept { return dataset_page_; }
    [[nodiscard]] ReplaySettingsStepPage* replay_settings_page() const noexcept { return replay_settings_page_; }
    [[nodiscard]] TradingModeStepPage* trading_mode_page() const noexcept { return trading_mode_page_; }
    [[nodiscard]] AccountStepPage* account_page() const noexcept { return account_page_; }
    [[nodiscard]] SummaryStepPage* summary_page() const noexcept { return summary_page_; }

signals:
    void cancelled();
    void next_requested();
    void launch_requested();

private:
    //! Hands the key of `shortcut` to a pop-up of the wizard's that is open; false when none is.
    bool deliver_to_open_popup(QShortcut& shortcut, Qt::Key key);
    //! Makes a focused date, time or number field take the text typed into it.
    void commit_typed_text();

    struct OutlineRow {
        QFrame* frame = nullptr;
        QHBoxLayout* layout = nullptr;
        QLabel* number = nullptr;
    };

    void build_outline();
    void build_footer(QVBoxLayout& column);
    void add_page(QWidget* page);
    void connect_pages();
    void change_step(int step);
    [[nodiscard]] bool step_condition(int step) const;
    [[nodiscard]] QString blocking_message(int step) const;
    void synchronize_navigation();
    void refresh_status_line();
    void show_blocking_message();
    void open_data_manager();
    void configure_challenges();
    void apply_spacing();
    void mark_dirty_and_synchronize();
    //! Connects `signal` of `sender` to `body` behind the exception boundary.
    template <class Sender, class Signal, class Body>
    void connect_guarded(Sender* sender, Signal signal, const QString& action, Body body);

    setup::ReplaySetupContext& context_;
    WizardPageFactory factory_;
    int current_step_ = 0;
    bool summary_launch_flag_ = false;
    QString last_blocking_message_;
    QString breakpoint_ = QStringLiteral("large");
    std::function<void(const QString&)> failure_handler_;

    QFrame* outline_ = nullptr;
    QVBoxLayout* outline_layout_ = nullptr;
    std::vector<OutlineRow> rows_;
    QFrame* help_panel_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<QScrollArea*> scroll_areas_;
    QHBoxLayout* footer_ = nullptr;
    QPushButton* back_button_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPushButton* next_button_ = nullptr;

    MarketStepPage* market_page_ = nullptr;
    SymbolStepPage* symbol_page_ = nullptr;
    DatasetStepPage* dataset_page_ = nullptr;
    ReplaySettingsStepPage* replay_settings_page_ = nullptr;
    TradingModeStepPage* trading_mode_page_ = nullptr;
    AccountStepPage* account_page_ = nullptr;
    SummaryStepPage* summary_page_ = nullptr;
};

}  // namespace tav::setup_ui
