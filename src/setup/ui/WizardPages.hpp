// setup/ui/WizardPages.hpp
//
// What the replay setup wizard requires of its seven step pages: the signals
// it listens to, the operations it calls and the little it reads. Every page
// works on the wizard's one ReplaySetupContext and writes its own fields
// there; the wizard clears later choices and decides whether the user may go
// on. The real pages derive from these bases; a factory chooses which pages a
// wizard builds, so the frame can be built and tested before them.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "setup/ReplaySetupContext.hpp"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tav::setup_ui {

class MarketStepPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    //! Refreshes the dataset counts of the market cards.
    virtual void refresh_market_state() = 0;
    virtual void set_market_columns(int count) = 0;
    virtual void set_responsive_density(bool compact) = 0;
    //! Its "Open Historical Data Manager" button.
    [[nodiscard]] virtual QAbstractButton* open_data_manager_button() const = 0;

signals:
    //! After the page wrote `selected_market`.
    void market_selected(const QString& market);
};

class SymbolStepPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh_symbols() = 0;
    virtual void set_compact_layout(bool compact) = 0;
    //! Whether any symbol records were loaded.
    [[nodiscard]] virtual bool has_records() const = 0;

signals:
    void symbol_selected(const QString& symbol);
    void open_data_manager_requested();
    void proceed_requested();
};

class DatasetStepPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh_datasets() = 0;
    virtual void set_compact_layout(bool compact) = 0;
    //! Lays out the host window's local-file controls below the list; the default shows nothing.
    virtual void attach_local_data(QWidget& panel) { static_cast<void>(panel); }

signals:
    void dataset_selected(const QString& path);
    void open_data_manager_requested();
    void proceed_requested();
};

class ReplaySettingsStepPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh_settings() = 0;
    //! Shows again the switches another step shares with this one (the news switches), on a step back.
    virtual void show_shared_switches() {}
    //! The text of its validation label.
    [[nodiscard]] virtual QString validation_text() const = 0;

signals:
    void settings_changed();
};

class TradingModeStepPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh_page() = 0;
    virtual void refresh_challenges() = 0;

signals:
    void mode_selected(const QString& mode);
    void configure_challenge_requested();
};

class AccountStepPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh_page() = 0;
    [[nodiscard]] virtual QString validation_text() const = 0;

signals:
    void settings_changed();
};

class SummaryStepPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    //! Re-reads the context; returns whether the replay may be launched.
    virtual bool refresh_page() = 0;
    //! Its ordered list of error texts.
    [[nodiscard]] virtual QStringList critical_errors() const = 0;

signals:
    void validation_changed(bool launch_enabled);
};

//! The setup window's controls that the account step lays out, lent by the
//! window: from then on they appear only on that page.
struct AccountStepControls {
    QDoubleSpinBox* initial_balance = nullptr;
    QComboBox* currency = nullptr;
    QComboBox* leverage = nullptr;
    QDoubleSpinBox* margin_call_level = nullptr;
    QDoubleSpinBox* stop_out_level = nullptr;
    QLabel* prop_firm_note = nullptr;
    QRadioButton* spread_variable = nullptr;
    QRadioButton* spread_fixed = nullptr;
    QRadioButton* spread_zero = nullptr;
    QDoubleSpinBox* fixed_spread = nullptr;
    QCheckBox* enable_commission = nullptr;
    QComboBox* commission_type = nullptr;
    QDoubleSpinBox* commission_amount = nullptr;
    QCheckBox* enable_slippage = nullptr;
    QComboBox* slippage_mode = nullptr;
    QDoubleSpinBox* slippage_value = nullptr;
    QCheckBox* enable_swap = nullptr;
    QDoubleSpinBox* long_swap = nullptr;
    QDoubleSpinBox* short_swap = nullptr;
    QComboBox* timezone = nullptr;
    QCheckBox* enable_news = nullptr;
    //! The news database status, coverage and last-updated values.
    QLabel* news_status = nullptr;
    QLabel* news_coverage = nullptr;
    QLabel* news_last_updated = nullptr;
    QPushButton* news_manager = nullptr;
    //! Opens the news marker and notification settings.
    QPushButton* news_alerts = nullptr;
    //! Watched but not placed: the news-marker switch of the settings form.
    QCheckBox* show_news_markers = nullptr;
    //! Not placed: the form's trading mode and challenge lists, set from the context.
    QComboBox* mode = nullptr;
    QComboBox* challenge = nullptr;
};

//! The captions the account step supplies for the controls whose visibility
//! follows a switch; the window shows and hides them with their controls.
struct AccountStepCaptions {
    QWidget* fixed_spread = nullptr;
    QWidget* fixed_spread_unit = nullptr;
    QWidget* commission_type = nullptr;
    QWidget* commission_amount = nullptr;
    QWidget* slippage_mode = nullptr;
    QWidget* slippage_value = nullptr;
    QWidget* long_swap = nullptr;
    QWidget* short_swap = nullptr;
};

//! The window that hosts the account step.
class AccountStepHost {
public:
    virtual ~AccountStepHost() = default;
    [[nodiscard]] virtual AccountStepControls account_step_controls() = 0;
    //! Called once the page has laid the controls out and made their captions.
    virtual void account_step_captions_ready(const AccountStepCaptions& captions) = 0;
    //! The leverage the account will be opened with.
    [[nodiscard]] virtual int account_step_leverage() const { return 0; }
    //! Whether the leverage engine accepts `leverage`.
    [[nodiscard]] virtual bool account_step_leverage_supported(int /*leverage*/) const { return false; }
    //! Runs the window's handlers for the present states of the mode list and
    //! the news, swap, spread, commission and slippage switches: they show and
    //! hide the dependent rows and, in the prop-firm mode, lock the account to
    //! the chosen challenge.
    virtual void account_step_apply_switch_states() {}
};

//! Builds the pages of one wizard. Each function returns a new page without
//! a parent; the wizard takes ownership.
struct WizardPageFactory {
    std::function<MarketStepPage*(setup::ReplaySetupContext&)> market;
    std::function<SymbolStepPage*(setup::ReplaySetupContext&)> symbol;
    std::function<DatasetStepPage*(setup::ReplaySetupContext&)> dataset;
    std::function<ReplaySettingsStepPage*(setup::ReplaySetupContext&)> replay_settings;
    std::function<TradingModeStepPage*(setup::ReplaySetupContext&)> trading_mode;
    std::function<AccountStepPage*(setup::ReplaySetupContext&, AccountStepHost&)> account;
    std::function<SummaryStepPage*(setup::ReplaySetupContext&)> summary;
};

}  // namespace tav::setup_ui
