// setup/ui/PlaceholderWizardPages.cpp
#include "setup/ui/PlaceholderWizardPages.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "instruments/replay_setup_product_context.hpp"
#include "setup/ui/ReplaySetupWizard.hpp"
#include "setup/ui/wizard_page_frame.hpp"

namespace tav::setup_ui {
namespace {

QString text_of(const std::string& value) { return QString::fromStdString(value); }

QLabel* note_label() {
    auto* label = make_detail_value(QString::fromLatin1(PLACEHOLDER_NOTE));
    return label;
}

QVBoxLayout* frame_page(QWidget& page, int step, const QString& subtitle, const QString& banner = {}) {
    const WizardStep& info = wizard_steps().at(static_cast<std::size_t>(step - 1));
    QVBoxLayout* layout = build_step_page(page, step, info.title, subtitle, banner);
    layout->addWidget(note_label());
    return layout;
}

class ReplaySettingsPlaceholder final : public ReplaySettingsStepPage {
public:
    ReplaySettingsPlaceholder(setup::ReplaySetupContext& context, WizardLibraryPort& library)
        : context_(context), library_(library) {
        QVBoxLayout* layout = frame_page(*this, 4, QStringLiteral("The replay starts at the first day of the dataset."),
                                         QStringLiteral("Start date, time and timeframe come from the chosen "
                                                        "dataset."));
        QVBoxLayout* body = nullptr;
        layout->addWidget(make_settings_card(QStringLiteral("Replay"), &body));
        body->addWidget(make_section_label(QStringLiteral("START")));
        start_ = make_detail_value(QString());
        body->addWidget(start_);
        body->addWidget(make_section_label(QStringLiteral("TIMEFRAME")));
        timeframe_ = make_detail_value(QString());
        body->addWidget(timeframe_);
        validation_ = make_validation_label();
        layout->addWidget(validation_);
        layout->addStretch(1);
    }
    void refresh_settings() override {
        const WizardDatasetChoice* chosen = nullptr;
        std::vector<WizardDatasetChoice> choices;
        if (!context_.selected_dataset_path.empty()) {
            choices = library_.datasets(context_.selected_market, context_.selected_symbol);
            for (const WizardDatasetChoice& choice : choices) {
                if (choice.path == context_.selected_dataset_path) {
                    chosen = &choice;
                }
            }
        }
        if (chosen != nullptr) {
            context_.replay_mode = chosen->replay_mode;
            context_.replay_timeframe = chosen->timeframe == "Tick" ? "M1" : chosen->timeframe;
            if (context_.replay_start_date.empty()) {
                context_.replay_start_date = chosen->start_date;
            }
        }
        context_.replay_settings_valid = chosen != nullptr;
        validation_->setText(chosen != nullptr ? QString()
                                               : QStringLiteral("Choose a dataset before confirming replay settings."));
        start_->setText(text_of(context_.replay_start_date + " " + context_.replay_start_time));
        timeframe_->setText(text_of(context_.replay_timeframe));
        emit settings_changed();
    }
    [[nodiscard]] QString validation_text() const override { return validation_->text(); }

private:
    setup::ReplaySetupContext& context_;
    WizardLibraryPort& library_;
    QLabel* start_ = nullptr;
    QLabel* timeframe_ = nullptr;
    QLabel* validation_ = nullptr;
};

class TradingModePlaceholder final : public TradingModeStepPage {
public:
    explicit TradingModePlaceholder(setup::ReplaySetupContext& context) : context_(context) {
        QVBoxLayout* layout = frame_page(*this, 5, QStringLiteral("Choose how this replay is traded."),
                                         QStringLiteral("Prop Firm mode requires a configured challenge."));
        for (const char* mode : {"Training Mode", "Realistic Mode", "Prop Firm Challenge"}) {
            auto* button = new QRadioButton(QString::fromLatin1(mode));
            layout->addWidget(button);
            buttons_.push_back(button);
            connect(button, &QRadioButton::toggled, this, [this, button](bool checked) {
                if (!checked) {
                    return;
                }
                context_.trading_mode = button->text().toStdString();
                context_.trading_mode_valid = true;
                emit mode_selected(button->text());
            });
        }
        auto* configure = new QPushButton(QStringLiteral("Configure Challenge..."));
        layout->addWidget(configure, 0, Qt::AlignLeft);
        connect(configure, &QPushButton::clicked, this, [this] { emit configure_challenge_requested(); });
        layout->addStretch(1);
    }
    void refresh_page() override {
        for (QRadioButton* button : buttons_) {
            const QSignalBlocker blocker(button);
            button->setChecked(button->text().toStdString() == context_.trading_mode);
        }
        context_.trading_mode_valid = !context_.trading_mode.empty();
    }
    void refresh_challenges() override {}

private:
    setup::ReplaySetupContext& context_;
    std::vector<QRadioButton*> buttons_;
};

class AccountPlaceholder final : public AccountStepPage {
public:
    AccountPlaceholder(setup::ReplaySetupContext& context, AccountStepHost& host) : context_(context) {
        QVBoxLayout* layout = frame_page(*this, 6, QStringLiteral("Account, execution costs and environment."),
                                         QStringLiteral("These values are used when the replay starts."));
        controls_ = host.account_step_controls();
        AccountStepCaptions captions;

        QVBoxLayout* body = nullptr;
        layout->addWidget(make_settings_card(QStringLiteral("Account"), &body));
        body->addWidget(controls_.prop_firm_note);
        auto* account = new QGridLayout;
        account->setHorizontalSpacing(18);
        add_field(*account, 0, 0, QStringLiteral("BALANCE"), controls_.initial_balance);
        add_field(*account, 0, 1, QStringLiteral("CURRENCY"), controls_.currency);
        add_field(*account, 0, 2, QStringLiteral("LEVERAGE"), controls_.leverage);
        add_field(*account, 2, 0, QStringLiteral("MARGIN CALL LEVEL"), controls_.margin_call_level);
        add_field(*account, 2, 1, QStringLiteral("STOP OUT LEVEL"), controls_.stop_out_level);
        body->addLayout(account);

        layout->addWidget(make_settings_card(QStringLiteral("Execution"), &body));
        body->addWidget(make_section_label(QStringLiteral("SPREAD MODE")));
        auto* spread_row = new QHBoxLayout;
        spread_row->setSpacing(18);
        spread_row->addWidget(controls_.spread_variable);
        spread_row->addWidget(controls_.spread_fixed);
        spread_row->addWidget(controls_.spread_zero);
        spread_row->addStretch(1);
        body->addLayout(spread_row);
        captions.fixed_spread = make_section_label(QStringLiteral("FIXED SPREAD"));
        body->addWidget(captions.fixed_spread);
        auto* fixed_row = new QHBoxLayout;
        fixed_row->addWidget(controls_.fixed_spread);
        captions.fixed_spread_unit = new QLabel(QStringLiteral("Pips"));
        fixed_row->addWidget(captions.fixed_spread_unit);
        fixed_row->addStretch(1);
        body->addLayout(fixed_row);
        auto* costs = new QGridLayout;
        costs->setHorizontalSpacing(18);
        costs->addWidget(controls_.enable_commission, 0, 0);
        captions.commission_type = add_field(*costs, 1, 0, QStringLiteral("COMMISSION TYPE"), controls_.commission_type);
        captions.commission_amount =
            add_field(*costs, 1, 1, QStringLiteral("COMMISSION AMOUNT"), controls_.commission_amount);
        costs->addWidget(controls_.enable_slippage, 3, 0);
        captions.slippage_mode = add_field(*costs, 4, 0, QStringLiteral("SLIPPAGE MODE"), controls_.slippage_mode);
        captions.slippage_value = add_field(*costs, 4, 1, QStringLiteral("SLIPPAGE VALUE"), controls_.slippage_value);
        costs->addWidget(controls_.enable_swap, 6, 0);
        captions.long_swap = add_field(*costs, 7, 0, QStringLiteral("LONG SWAP"), controls_.long_swap);
        captions.short_swap = add_field(*costs, 7, 1, QStringLiteral("SHORT SWAP"), controls_.short_swap);
        body->addLayout(costs);

        layout->addWidget(make_settings_card(QStringLiteral("Market Environment"), &body));
        auto* environment = new QGridLayout;
        environment->setHorizontalSpacing(18);
        add_field(*environment, 0, 0, QStringLiteral("TIME ZONE"), controls_.timezone);
        environment->addWidget(controls_.enable_news, 2, 0);
        environment->addWidget(controls_.news_manager, 2, 1);
        body->addLayout(environment);
        auto* news = new QGridLayout;
        news->addWidget(make_section_label(QStringLiteral("News Database")), 0, 0);
        news->addWidget(controls_.news_status, 0, 1);
        news->addWidget(controls_.news_coverage, 0, 2);
        news->addWidget(controls_.news_last_updated, 0, 3);
        body->addLayout(news);

        validation_ = make_validation_label();
        layout->addWidget(validation_);
        layout->addStretch(1);
        host.account_step_captions_ready(captions);
    }

    void refresh_page() override {
        const int currency = controls_.currency->findText(text_of(context_.account_currency));
        if (currency >= 0) {
            controls_.currency->setCurrentIndex(currency);
        }
        context_.account_currency = controls_.currency->currentText().toStdString();
        context_.account_leverage = controls_.leverage->currentData().toInt();
        const bool valid = controls_.initial_balance->value() > 0.0;
        context_.environment_valid = valid;
        validation_->setText(valid ? QString() : QStringLiteral("Enter a starting balance above zero."));
        emit settings_changed();
    }
    [[nodiscard]] QString validation_text() const override { return validation_->text(); }

private:
    static QLabel* add_field(QGridLayout& grid, int row, int column, const QString& caption, QWidget* control) {
        QLabel* label = make_section_label(caption);
        grid.addWidget(label, row, column);
        grid.addWidget(control, row + 1, column);
        return label;
    }

    setup::ReplaySetupContext& context_;
    AccountStepControls controls_;
    QLabel* validation_ = nullptr;
};

class SummaryPlaceholder final : public SummaryStepPage {
public:
    explicit SummaryPlaceholder(setup::ReplaySetupContext& context) : context_(context) {
        QVBoxLayout* layout = frame_page(*this, 7, QStringLiteral("Review the replay before it starts."));
        QVBoxLayout* body = nullptr;
        layout->addWidget(make_settings_card(QStringLiteral("Replay"), &body));
        details_ = make_detail_value(QString());
        body->addWidget(details_);
        errors_label_ = make_detail_value(QString());
        errors_label_->setObjectName(QStringLiteral("WizardValidationLabel"));
        layout->addWidget(errors_label_);
        layout->addStretch(1);
    }
    bool refresh_page() override {
        errors_.clear();
        if (context_.selected_dataset_path.empty() || !context_.selected_dataset_ready) {
            errors_ << QStringLiteral("Select a replay-ready dataset.");
        }
        if (!context_.replay_settings_valid) {
            errors_ << QStringLiteral("Complete the replay settings.");
        }
        if (!context_.trading_mode_valid) {
            errors_ << QStringLiteral("Choose a trading mode.");
        }
        if (!context_.environment_valid) {
            errors_ << QStringLiteral("Resolve the account settings.");
        }
        details_->setText(QStringLiteral("%1 · %2 · %3\nStart %4 %5 · %6 · %7")
                              .arg(text_of(context_.selected_market), text_of(context_.selected_symbol),
                                   text_of(context_.replay_mode), text_of(context_.replay_start_date),
                                   text_of(context_.replay_start_time), text_of(context_.replay_timeframe),
                                   text_of(context_.trading_mode)));
        errors_label_->setText(errors_.join(QLatin1Char('\n')));
        const bool launch = errors_.isEmpty();
        emit validation_changed(launch);
        return launch;
    }
    [[nodiscard]] QStringList critical_errors() const override { return errors_; }

private:
    setup::ReplaySetupContext& context_;
    QLabel* details_ = nullptr;
    QLabel* errors_label_ = nullptr;
    QStringList errors_;
};

}  // namespace

WizardPageFactory placeholder_page_factory(WizardLibraryPort& library) {
    WizardPageFactory factory;
    factory.replay_settings = [&library](setup::ReplaySetupContext& context) {
        return new ReplaySettingsPlaceholder(context, library);
    };
    factory.trading_mode = [](setup::ReplaySetupContext& context) { return new TradingModePlaceholder(context); };
    factory.account = [](setup::ReplaySetupContext& context, AccountStepHost& host) {
        return new AccountPlaceholder(context, host);
    };
    factory.summary = [](setup::ReplaySetupContext& context) { return new SummaryPlaceholder(context); };
    return factory;
}

}  // namespace tav::setup_ui
