// setup/ui/AccountTradingEnvironmentPage.cpp
#include "setup/ui/AccountTradingEnvironmentPage.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "instruments/replay_setup_product_context.hpp"
#include "setup/account_environment_rules.hpp"
#include "setup/ui/ReflowGridLayout.hpp"
#include "setup/ui/wizard_page_frame.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {
namespace {

using tav::ui::qs;

core::Decimal decimal_of(const QDoubleSpinBox* input) { return core::Decimal::from_double(input->value()); }

//! A labelled row: the caption above its widget. Returns the caption.
QLabel* add_row(QVBoxLayout& body, const QString& caption, QWidget* widget) {
    QLabel* label = make_section_label(caption);
    body.addWidget(label);
    if (widget != nullptr) {
        body.addWidget(widget);
    }
    return label;
}

}  // namespace

AccountTradingEnvironmentPage::AccountTradingEnvironmentPage(setup::ReplaySetupContext& context,
                                                             AccountStepHost& host,
                                                             setup::WizardLibrarySource library, QWidget* parent)
    : AccountStepPage(parent),
      context_(context),
      host_(host),
      library_(std::move(library)),
      controls_(host.account_step_controls()),
      context_card_({QStringLiteral("Market"), QStringLiteral("Symbol"), QStringLiteral("Dataset"),
                     QStringLiteral("Replay Mode"), QStringLiteral("Trading Mode"), QStringLiteral("Start Date"),
                     QStringLiteral("Timeframe")},
                    4) {
    setAccessibleName(QStringLiteral("Replay setup account step"));
    AccountStepCaptions captions;
    build_cards(*this, captions);
    connect_watched_controls();
    host_.account_step_captions_ready(captions);
}

void AccountTradingEnvironmentPage::build_cards(QWidget& page, AccountStepCaptions& captions) {
    QVBoxLayout* layout = build_step_page(
        page, 6, QStringLiteral("Account & Trading Environment"),
        QStringLiteral("Configure the account and execution conditions for this replay."),
        QStringLiteral("These controls reuse the certified setup fields. The wizard only improves presentation and "
                       "validation feedback."));
    layout->addWidget(context_card_.frame());

    // Two columns of cards, stacked where the window is too narrow for two.
    auto* grid = new ReflowGridLayout(2);
    QVBoxLayout* body = nullptr;

    grid->add_widget(make_settings_card(QStringLiteral("Account"), &body));
    if (controls_.prop_firm_note != nullptr) {
        body->addWidget(controls_.prop_firm_note);
    }
    add_row(*body, QStringLiteral("Starting Balance"), controls_.initial_balance);
    add_row(*body, QStringLiteral("Account Currency"), controls_.currency);
    add_row(*body, QStringLiteral("Leverage"), controls_.leverage);
    add_row(*body, QStringLiteral("Margin Call %"), controls_.margin_call_level);
    add_row(*body, QStringLiteral("Stop Out %"), controls_.stop_out_level);

    grid->add_widget(make_settings_card(QStringLiteral("Execution"), &body));
    auto* spread_row = new QWidget;
    auto* spread_layout = new QHBoxLayout(spread_row);
    spread_layout->setContentsMargins(0, 0, 0, 0);
    spread_layout->setSpacing(18);
    for (QRadioButton* option : {controls_.spread_variable, controls_.spread_fixed, controls_.spread_zero}) {
        if (option != nullptr) {
            spread_layout->addWidget(option);
        }
    }
    spread_layout->addStretch(1);
    add_row(*body, QStringLiteral("Spread"), spread_row);
    auto* fixed_row = new QWidget;
    auto* fixed_layout = new QHBoxLayout(fixed_row);
    fixed_layout->setContentsMargins(0, 0, 0, 0);
    if (controls_.fixed_spread != nullptr) {
        fixed_layout->addWidget(controls_.fixed_spread);
    }
    auto* unit = new QLabel(QStringLiteral("Pips"));
    fixed_layout->addWidget(unit);
    fixed_layout->addStretch(1);
    captions.fixed_spread = add_row(*body, QStringLiteral("Fixed Spread"), fixed_row);
    captions.fixed_spread_unit = unit;
    body->addSpacing(6);
    if (controls_.enable_commission != nullptr) {
        body->addWidget(controls_.enable_commission);
    }
    captions.commission_type = add_row(*body, QStringLiteral("Commission Type"), controls_.commission_type);
    captions.commission_amount = add_row(*body, QStringLiteral("Commission Amount"), controls_.commission_amount);
    body->addSpacing(6);
    if (controls_.enable_slippage != nullptr) {
        body->addWidget(controls_.enable_slippage);
    }
    captions.slippage_mode = add_row(*body, QStringLiteral("Slippage Mode"), controls_.slippage_mode);
    captions.slippage_value = add_row(*body, QStringLiteral("Slippage Value"), controls_.slippage_value);
    body->addSpacing(6);
    if (controls_.enable_swap != nullptr) {
        body->addWidget(controls_.enable_swap);
    }
    captions.long_swap = add_row(*body, QStringLiteral("Long Swap"), controls_.long_swap);
    captions.short_swap = add_row(*body, QStringLiteral("Short Swap"), controls_.short_swap);

    grid->add_widget(make_settings_card(QStringLiteral("Market Environment"), &body), 1, true);
    add_row(*body, QStringLiteral("Time Zone"), controls_.timezone);
    body->addSpacing(6);
    {
        auto* news_row = new QHBoxLayout;
        news_row->setContentsMargins(0, 0, 0, 0);
        if (controls_.enable_news != nullptr) {
            news_row->addWidget(controls_.enable_news);
        }
        news_row->addStretch(1);
        if (controls_.news_alerts != nullptr) {
            news_row->addWidget(controls_.news_alerts);
        }
        body->addLayout(news_row);
    }
    body->addWidget(make_section_label(QStringLiteral("News Database")));
    auto* news_box = new QFrame;
    news_box->setObjectName(QStringLiteral("WizardSettingsCard"));
    auto* news_grid = new QGridLayout(news_box);
    news_grid->setContentsMargins(12, 10, 12, 10);
    news_grid->setHorizontalSpacing(10);
    news_grid->setVerticalSpacing(8);
    int news_row = 0;
    const std::initializer_list<std::pair<QString, QLabel*>> news_rows{
        {QStringLiteral("Status"), controls_.news_status},
        {QStringLiteral("Coverage"), controls_.news_coverage},
        {QStringLiteral("Last Updated"), controls_.news_last_updated}};
    for (const auto& [caption, value] : news_rows) {
        news_grid->addWidget(make_section_label(caption), news_row, 0, Qt::AlignTop);
        if (value != nullptr) {
            news_grid->addWidget(value, news_row, 1);
        }
        ++news_row;
    }
    if (controls_.news_manager != nullptr) {
        news_grid->addWidget(controls_.news_manager, news_row, 0, 1, 2, Qt::AlignLeft);
    }
    body->addWidget(news_box);

    grid->add_widget(make_settings_card(QStringLiteral("Advanced Market Rules"), &body), 1, true);
    profile_list_ = new QComboBox;
    profile_list_->setObjectName(QStringLiteral("ReplayTradingProductCombo"));
    profile_label_ = add_row(*body, QStringLiteral("Account Profile"), profile_list_);
    market_note_ = make_detail_value(QString());
    body->addWidget(market_note_);
    layout->addLayout(grid);

    validation_ = make_validation_label();
    validation_->hide();
    layout->addWidget(validation_);
    layout->addStretch(1);
}

void AccountTradingEnvironmentPage::connect_watched_controls() {
    const auto edited = [this] { settings_edited(); };
    for (QDoubleSpinBox* input : {controls_.initial_balance, controls_.margin_call_level, controls_.stop_out_level,
                                  controls_.fixed_spread, controls_.commission_amount, controls_.slippage_value,
                                  controls_.long_swap, controls_.short_swap}) {
        if (input != nullptr) {
            connect(input, &QDoubleSpinBox::valueChanged, this, edited);
        }
    }
    for (QComboBox* list : {controls_.currency, controls_.leverage, controls_.commission_type, controls_.slippage_mode,
                            controls_.timezone, profile_list_}) {
        if (list != nullptr) {
            connect(list, &QComboBox::currentIndexChanged, this, edited);
            connect(list, &QComboBox::currentTextChanged, this, edited);
        }
    }
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             controls_.spread_variable, controls_.spread_fixed, controls_.spread_zero, controls_.enable_commission,
             controls_.enable_slippage, controls_.enable_swap, controls_.enable_news, controls_.show_news_markers}) {
        if (button != nullptr) {
            connect(button, &QAbstractButton::toggled, this, edited);
        }
    }
}

void AccountTradingEnvironmentPage::refresh_page() {
    syncing_ = true;
    // 1. The market's account profiles.
    const std::vector<std::pair<std::string, std::string>> choices =
        instruments::trading_product_choices(context_.selected_market);
    {
        const QSignalBlocker blocker(profile_list_);
        profile_list_->clear();
        for (const auto& [id, name] : choices) {
            profile_list_->addItem(qs(name), qs(id));
        }
        const std::string wanted =
            context_.account_profile_id.empty() ? context_.trading_product_id : context_.account_profile_id;
        const int index = profile_list_->findData(qs(wanted).trimmed().toUpper());
        if (index >= 0) {
            profile_list_->setCurrentIndex(index);
        }
    }
    profile_list_->setVisible(!choices.empty());
    profile_label_->setVisible(!choices.empty());

    // 2. to 4. The window's lists follow the context.
    if (controls_.currency != nullptr) {
        if (const int index = controls_.currency->findText(qs(context_.account_currency)); index >= 0) {
            controls_.currency->setCurrentIndex(index);
        }
    }
    if (controls_.mode != nullptr && !context_.trading_mode.empty()) {
        controls_.mode->setCurrentText(qs(context_.trading_mode));
    }
    if (controls_.challenge != nullptr && !context_.selected_challenge_id.empty()) {
        if (const int index = controls_.challenge->findData(qs(context_.selected_challenge_id)); index >= 0) {
            controls_.challenge->setCurrentIndex(index);
        }
    }
    // The news switches are the ones the Replay Settings step shows.
    for (const auto& [box, on] : {std::pair{controls_.enable_news, context_.news_enabled},
                                  std::pair{controls_.show_news_markers, context_.news_markers_enabled}}) {
        if (box != nullptr) {
            box->setChecked(on);
        }
    }
    // 5. The window's handlers with the present states.
    host_.account_step_apply_switch_states();

    // 6. The context card and the market note.
    const std::optional<storage::MarketDatasetInfo> dataset = library_.find(context_.selected_dataset_path);
    context_card_.set_value(QStringLiteral("Market"), qs(context_.selected_market));
    context_card_.set_value(QStringLiteral("Symbol"), qs(context_.selected_symbol));
    context_card_.set_value(QStringLiteral("Dataset"), dataset ? qs(dataset->display_type()) : QString());
    context_card_.set_value(QStringLiteral("Replay Mode"), qs(context_.replay_mode));
    context_card_.set_value(QStringLiteral("Trading Mode"), qs(context_.trading_mode));
    context_card_.set_value(QStringLiteral("Start Date"), qs(context_.replay_start_date));
    context_card_.set_value(QStringLiteral("Timeframe"), qs(context_.replay_timeframe));
    market_note_->setText(qs(setup::market_rules_note(context_.selected_market)));

    // 7.
    syncing_ = false;
    settings_edited();
}

QString AccountTradingEnvironmentPage::validation_text() const { return validation_->text(); }

void AccountTradingEnvironmentPage::settings_edited() {
    if (syncing_) {
        return;
    }
    const auto text_or = [](const QComboBox* list, const char* fallback) {
        const QString text = list != nullptr ? list->currentText() : QString();
        return text.isEmpty() ? std::string(fallback) : text.toStdString();
    };
    const auto checked = [](const QAbstractButton* button) { return button != nullptr && button->isChecked(); };
    const auto value_of = [](const QDoubleSpinBox* input) {
        return input != nullptr ? decimal_of(input) : core::Decimal("0");
    };

    context_.account_initial_balance = value_of(controls_.initial_balance);
    context_.account_currency = text_or(controls_.currency, "USD");
    const std::string profile =
        profile_list_->count() > 0 ? profile_list_->currentData().toString().toStdString() : std::string();
    if (profile != context_.account_profile_id) {
        context_.trading_product_id.clear();
    }
    context_.account_profile_id = profile;
    context_.account_leverage = host_.account_step_leverage();
    context_.margin_call_level = value_of(controls_.margin_call_level);
    context_.stop_out_level = value_of(controls_.stop_out_level);
    context_.spread_mode = checked(controls_.spread_fixed) ? "Fixed" : checked(controls_.spread_zero) ? "Zero"
                                                                                                      : "Variable";
    context_.fixed_spread = value_of(controls_.fixed_spread);
    context_.commission_enabled = checked(controls_.enable_commission);
    context_.commission_type = text_or(controls_.commission_type, "Per Lot");
    context_.commission_amount = value_of(controls_.commission_amount);
    context_.slippage_enabled = checked(controls_.enable_slippage);
    context_.slippage_mode = text_or(controls_.slippage_mode, "Fixed");
    context_.slippage_value = value_of(controls_.slippage_value);
    context_.swap_enabled = checked(controls_.enable_swap);
    context_.long_swap = value_of(controls_.long_swap);
    context_.short_swap = value_of(controls_.short_swap);
    context_.environment_timezone = text_or(controls_.timezone, "UTC");
    context_.news_enabled = checked(controls_.enable_news);
    context_.news_markers_enabled = checked(controls_.show_news_markers);

    setup::AccountEnvironmentState state;
    state.initial_balance = controls_.initial_balance != nullptr ? controls_.initial_balance->value() : 0.0;
    state.product_message = instruments::validate_replay_setup_product(context_);
    state.leverage_supported = host_.account_step_leverage_supported(context_.account_leverage);
    state.margin_call_level = controls_.margin_call_level != nullptr ? controls_.margin_call_level->value() : 0.0;
    state.stop_out_level = controls_.stop_out_level != nullptr ? controls_.stop_out_level->value() : 0.0;
    const std::vector<std::string> messages = setup::validate_account_environment(state);
    validation_->setText(qs(setup::join_messages(messages)));
    validation_->setVisible(!messages.empty());
    context_.environment_valid = messages.empty();
    emit settings_changed();
}

}  // namespace tav::setup_ui
