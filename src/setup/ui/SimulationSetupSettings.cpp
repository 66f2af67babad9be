// setup/ui/SimulationSetupSettings.cpp
// The configuration the form holds: news, leverage and the prop-firm
// challenge that may govern the account.
#include "setup/ui/SimulationSetupWindow.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Log.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {

namespace {

using setup::MessageKind;
constexpr const char* DASH = "\u2014";

using tav::ui::qs;

core::Decimal decimal_of(double value) { return core::Decimal::from_double(value); }

}  // namespace

// --- Configuration ----------------------------------------------------------------------

void SimulationSetupWindow::fill_news_fields(setup::SimulationConfig& config) const {
    config.news_enabled = enable_news_checkbox->isChecked();
    config.show_news_markers = show_news_markers_checkbox->isChecked();
    config.show_high_impact_news = show_high_impact_checkbox->isChecked();
    config.show_medium_impact_news = show_medium_impact_checkbox->isChecked();
    config.show_low_impact_news = show_low_impact_checkbox->isChecked();
    config.show_holiday_news = show_holidays_checkbox->isChecked();
    config.news_notifications_enabled = enable_news_notifications_checkbox->isChecked();
    config.news_notification_impact_policy = news_notification_impact_combo->currentText().toStdString();
    config.news_countdown_alerts_enabled = enable_news_countdown_checkbox->isChecked();
    config.news_release_alerts_enabled = enable_news_release_alerts_checkbox->isChecked();
    config.news_countdown_15m = countdown_15m_checkbox->isChecked();
    config.news_countdown_10m = countdown_10m_checkbox->isChecked();
    config.news_countdown_5m = countdown_5m_checkbox->isChecked();
    config.news_countdown_1m = countdown_1m_checkbox->isChecked();
    config.news_countdown_30s = countdown_30s_checkbox->isChecked();
    config.news_notification_duration_seconds = news_notification_duration_input->value();
    config.news_notification_position = news_notification_position_combo->currentText().toStdString();
    config.news_notification_sound_enabled = news_notification_sound_checkbox->isChecked();
    config.news_notification_history_size = news_notification_history_size_input->value();
}

setup::SimulationConfig SimulationSetupWindow::news_config() const {
    setup::SimulationConfig config;
    config.symbol = data_manager_.symbol;
    config.timeframe = timeframe_combo->currentText().toStdString();
    config.start_datetime = selected_start_datetime();
    config.mode = mode_combo->currentText().toStdString();
    config.source_label = data_source_combo->currentText().toStdString();
    fill_news_fields(config);
    return config;
}

setup::SimulationConfig SimulationSetupWindow::simulation_config() {
    if (mode_combo->currentText() == QLatin1String(PROP_FIRM_MODE)) {
        copy_challenge_account_values();
    }
    const int leverage = selected_leverage();
    services_.set_leverage(leverage);
    const core::LocalTime naive = selected_start_datetime();
    const auto& context = loader_.selection().active_replay_instrument_context;

    setup::SimulationConfig config;
    config.symbol = data_manager_.symbol;
    config.timeframe = timeframe_combo->currentText().toStdString();
    if (context) {
        config.start_datetime = context->canonical_timestamp(naive);
    } else {
        config.start_datetime = naive;
    }
    config.mode = mode_combo->currentText().toStdString();
    config.source_label = data_source_combo->currentText().toStdString();
    config.initial_balance = decimal_of(initial_balance_input->value());
    config.replay_mode = replay_mode();
    config.tick_path = loader_.selection().selected_tick_path;
    const std::string zone = timezone_name();
    config.replay_timezone = zone.empty() ? "UTC" : zone;
    if (context) {
        config.replay_instrument_context = context->to_dict();
    }
    config.account_leverage = leverage;
    config.margin_call_level = decimal_of(margin_call_level_input->value());
    config.stop_out_level = decimal_of(stop_out_level_input->value());
    config.account_currency = currency_combo->currentText().toStdString();
    config.commission_enabled = enable_commission_checkbox->isChecked();
    config.commission_type = config.commission_enabled ? commission_type_combo->currentText().toStdString() : "None";
    config.commission_amount = decimal_of(commission_input->value());
    config.spread_mode = spread_fixed_radio->isChecked() ? "Fixed" : spread_zero_radio->isChecked() ? "Zero"
                                                                                                    : "Variable";
    config.fixed_spread = decimal_of(spread_input->value());
    config.slippage_enabled = enable_slippage_checkbox->isChecked();
    config.slippage_mode = config.slippage_enabled ? slippage_mode_combo->currentText().toStdString() : "Fixed";
    config.slippage_value = decimal_of(slippage_input->value());
    config.swap_enabled = enable_swap_checkbox->isChecked();
    config.long_swap = decimal_of(long_swap_input->value());
    config.short_swap = decimal_of(short_swap_input->value());
    fill_news_fields(config);
    config.replay_end_datetime = setup::ConfigDateTime{selected_end_datetime()};
    return config;
}

// --- Leverage -----------------------------------------------------------------------------

int SimulationSetupWindow::selected_leverage() const {
    const int stored = leverage_input->currentData().toInt();
    const std::vector<int> supported = services_.supported_leverages();
    return std::find(supported.begin(), supported.end(), stored) != supported.end() ? stored
                                                                                      : services_.current_leverage();
}

void SimulationSetupWindow::set_account_leverage(int leverage) {
    int index = leverage_input->findData(leverage);
    const std::vector<int> supported = services_.supported_leverages();
    if (index < 0 || std::find(supported.begin(), supported.end(), leverage) == supported.end()) {
        leverage = setup::DEFAULT_LEVERAGE;
        index = leverage_input->findData(leverage);
    }
    {
        const QSignalBlocker blocker(leverage_input);
        leverage_input->setCurrentIndex(index);
    }
    services_.set_leverage(leverage);
}

void SimulationSetupWindow::leverage_picked() {
    if (!services_.set_leverage(leverage_input->currentData().toInt())) {
        const QSignalBlocker blocker(leverage_input);
        leverage_input->setCurrentIndex(leverage_input->findData(services_.current_leverage()));
    }
}

// --- Challenges ------------------------------------------------------------------------------

void SimulationSetupWindow::mode_changed() {
    const bool prop_firm = mode_combo->currentText() == QLatin1String(PROP_FIRM_MODE);
    challenge_caption_->setVisible(prop_firm);
    challenge_row_->setVisible(prop_firm);
    if (prop_firm) {
        refresh_challenge_selector();
    }
    set_challenge_control(prop_firm);
}

void SimulationSetupWindow::set_challenge_control(bool under_control) {
    if (under_control && !challenge_control_) {
        saved_account_ = SavedAccount{initial_balance_input->value(), selected_leverage(), currency_combo->currentText()};
    } else if (!under_control && challenge_control_) {
        if (saved_account_) {
            initial_balance_input->setValue(saved_account_->balance);
            set_account_leverage(saved_account_->leverage);
            if (const int index = currency_combo->findText(saved_account_->currency); index >= 0) {
                currency_combo->setCurrentIndex(index);
            }
        }
        saved_account_.reset();
    }
    challenge_control_ = under_control;
    initial_balance_input->setEnabled(!under_control);
    leverage_input->setEnabled(!under_control);
    currency_combo->setEnabled(!under_control);
    prop_firm_account_note->setVisible(under_control);
    if (under_control) {
        copy_challenge_account_values();
    }
}

void SimulationSetupWindow::copy_challenge_account_values() {
    const std::string id = challenge_selector->currentData().toString().toStdString();
    if (id.empty()) {
        return;
    }
    for (const ChallengeChoice& challenge : services_.enabled_challenges()) {
        if (challenge.challenge_id != id) {
            continue;
        }
        const core::Decimal balance =
            challenge.account_size.is_zero() ? challenge.starting_balance : challenge.account_size;
        initial_balance_input->setValue(balance.to_double());
        set_account_leverage(challenge.leverage);
        if (const int index = currency_combo->findText(qs(challenge.currency)); index >= 0) {
            currency_combo->setCurrentIndex(index);
        }
        return;
    }
}

void SimulationSetupWindow::refresh_challenge_selector() {
    {
        const QSignalBlocker blocker(challenge_selector);
        const QString remembered = qs(services_.selected_challenge_id());
        challenge_selector->clear();
        const std::vector<ChallengeChoice> challenges = services_.enabled_challenges();
        if (challenges.empty()) {
            challenge_selector->addItem(QString::fromLatin1(NO_CHALLENGES_ENTRY), QString());
            if (auto* model = qobject_cast<QStandardItemModel*>(challenge_selector->model())) {
                model->item(0)->setEnabled(false);
            }
            challenge_selector->setEnabled(false);
        } else {
            for (const ChallengeChoice& challenge : challenges) {
                const QString label = challenge.session_status.empty()
                                          ? qs(challenge.name)
                                          : QStringLiteral("%1 %2 %3").arg(qs(challenge.name), QString::fromUtf8(DASH),
                                                                           qs(challenge.session_status));
                challenge_selector->addItem(label, qs(challenge.challenge_id));
            }
            challenge_selector->setEnabled(true);
            const int index = challenge_selector->findData(remembered);
            challenge_selector->setCurrentIndex(index >= 0 ? index : 0);
            if (index < 0) {
                try {
                    services_.select_challenge(challenge_selector->currentData().toString().toStdString());
                } catch (const ChallengeSelectionRefused& refusal) {
                    restore_manager_challenge_selection();
                    show_message(MessageKind::WARNING, COMMAND_FAILED_TITLE, refusal.what());
                }
            }
        }
    }
    if (challenge_control_) {
        copy_challenge_account_values();
    }
}

void SimulationSetupWindow::restore_manager_challenge_selection() {
    const QSignalBlocker blocker(challenge_selector);
    const int index = challenge_selector->findData(qs(services_.selected_challenge_id()));
    if (index >= 0) {
        challenge_selector->setCurrentIndex(index);
    }
}

void SimulationSetupWindow::challenge_picked() {
    try {
        services_.select_challenge(challenge_selector->currentData().toString().toStdString());
    } catch (const ChallengeSelectionRefused& refusal) {
        restore_manager_challenge_selection();
        show_message(MessageKind::WARNING, COMMAND_FAILED_TITLE, refusal.what());
        return;
    }
    if (challenge_control_) {
        copy_challenge_account_values();
    }
}

void SimulationSetupWindow::apply_challenge_setup_update(const ChallengeSetupUpdate& update) {
    if (!isVisible()) {
        held_challenge_update_ = update;
        return;
    }
    apply_challenge_update_now(update);
}

void SimulationSetupWindow::apply_challenge_update_now(const ChallengeSetupUpdate& update) {
    if (update.session_status.empty()) {
        return;
    }
    const int index = challenge_selector->findData(qs(update.challenge_id));
    if (index >= 0) {
        challenge_selector->setItemText(index, QStringLiteral("%1 %2 %3").arg(qs(update.challenge_name),
                                                                              QString::fromUtf8(DASH),
                                                                              qs(update.session_status)));
    }
}

void SimulationSetupWindow::open_challenge_configuration() {
    if (const std::optional<std::string> refusal = services_.challenge_configuration_refusal()) {
        statusBar()->showMessage(qs(*refusal), 8000);
        return;
    }
    services_.open_challenge_configuration(this);
    refresh_challenge_selector();
}

// --- News and historical data -------------------------------------------------------------------

void SimulationSetupWindow::news_enabled_changed() {
    const bool enabled = enable_news_checkbox->isChecked();
    for (QWidget* widget : news_options_) {
        widget->setVisible(enabled);
    }
    btn_news_alerts->setEnabled(enabled);
    reconfigure_news_notifications();
}

void SimulationSetupWindow::reconfigure_news_notifications() { services_.configure_news_notifications(news_config()); }

void SimulationSetupWindow::open_news_manager() { services_.open_news_manager(this); }

void SimulationSetupWindow::open_news_alerts() {
    if (news_alerts_dialog_ != nullptr || news_alerts_panel_ == nullptr) {
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("News Alerts"));
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(16, 14, 16, 14);
    // The settings form's own panel is lent to the dialog, so its values stay the ones the
    // simulation is started and saved with.
    const int home_index = news_alerts_home_->indexOf(news_alerts_panel_);
    layout->addWidget(news_alerts_panel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    news_alerts_dialog_ = &dialog;
    const auto give_back = [this, home_index] {
        news_alerts_dialog_ = nullptr;
        news_alerts_home_->insertWidget(home_index < 0 ? news_alerts_home_->count() : home_index, news_alerts_panel_);
    };
    try {
        dialog.exec();
    } catch (...) {
        give_back();
        throw;
    }
    give_back();
}

void SimulationSetupWindow::open_historical_data() {
    HistoricalDataCallbacks callbacks;
    callbacks.replay_timezone = [this] {
        const QString zone = timezone_combo->currentText();
        return zone.isEmpty() ? QStringLiteral("UTC") : zone;
    };
    callbacks.account_currency = [this] {
        const QString currency = currency_combo->currentText();
        return currency.isEmpty() ? QStringLiteral("USD") : currency;
    };
    callbacks.library_changed = [this] {
        ui::run_guarded("Replay setup: library changed", [this] { refresh_library_datasets(); });
    };
    services_.open_historical_data(this, callbacks);
    refresh_library_datasets();
    wizard_->refresh_market_state();
}

}  // namespace tav::setup_ui
