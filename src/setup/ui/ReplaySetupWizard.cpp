// setup/ui/ReplaySetupWizard.cpp
#include "setup/ui/ReplaySetupWizard.hpp"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "setup/ui/wizard_page_frame.hpp"
#include "ui/guarded.hpp"
#include "ui/wheel_scrolling.hpp"

namespace tav::setup_ui {

const std::array<WizardStep, 7>& wizard_steps() {
    static const std::array<WizardStep, 7> steps{{
        {QStringLiteral("Choose Market"), QStringLiteral("Select the market you want to replay.")},
        {QStringLiteral("Choose Symbol"), QStringLiteral("Select the symbol to replay.")},
        {QStringLiteral("Choose Dataset"), QStringLiteral("Select the dataset and resolution.")},
        {QStringLiteral("Replay Settings"), QStringLiteral("Configure replay behavior and start point.")},
        {QStringLiteral("Trading Mode"), QStringLiteral("Choose your trading mode.")},
        {QStringLiteral("Account Settings"), QStringLiteral("Configure account and risk parameters.")},
        {QStringLiteral("Summary"), QStringLiteral("Review and start your replay session.")},
    }};
    return steps;
}

const QStringList& wizard_step_help() {
    static const QStringList help{
        QStringLiteral("Choose a market to unlock symbol selection."),
        QStringLiteral("Search, sort or favorite a downloaded symbol, then continue."),
        QStringLiteral("Select a replay-ready dataset with coverage and a matching replay mode."),
        QStringLiteral("Confirm start date, time, replay mode, speed, timezone-related display options and chart "
                       "behavior."),
        QStringLiteral("Choose the existing trading mode for this replay. Prop Firm mode requires a configured "
                       "challenge."),
        QStringLiteral("Confirm account, trading product, execution cost, leverage, margin and environment "
                       "settings."),
        QStringLiteral("Review the completed configuration before launching the replay."),
    };
    return help;
}

namespace {

constexpr int LAST_STEP = 6;

QLabel* named_label(const QString& text, const char* name, bool wrap = false) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

bool is_compact(const QString& breakpoint) {
    return breakpoint == QLatin1String("small") || breakpoint == QLatin1String("medium");
}

}  // namespace

template <class Sender, class Signal, class Body>
void ReplaySetupWizard::connect_guarded(Sender* sender, Signal signal, const QString& action, Body body) {
    connect(sender, signal, this,
            ui::guarded("Replay setup wizard: " + action.toStdString(), std::move(body),
                        [this, action](const std::string&) {
                            if (failure_handler_) {
                                failure_handler_(action);
                            }
                        }));
}

ReplaySetupWizard::ReplaySetupWizard(setup::ReplaySetupContext& context, WizardPageFactory factory, QWidget* parent)
    : QWidget(parent), context_(context), factory_(std::move(factory)) {
    setObjectName(QStringLiteral("ReplaySetupWizard"));
    setAccessibleName(QStringLiteral("Replay setup wizard"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    build_outline();
    outer->addWidget(outline_, 0);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    stack_ = new QStackedWidget;
    right->addWidget(stack_, 1);
    build_footer(*right);
    outer->addLayout(right, 1);

    market_page_ = factory_.market(context_);
    symbol_page_ = factory_.symbol(context_);
    dataset_page_ = factory_.dataset(context_);
    replay_settings_page_ = factory_.replay_settings(context_);
    trading_mode_page_ = factory_.trading_mode(context_);
    for (QWidget* page : std::initializer_list<QWidget*>{market_page_, symbol_page_, dataset_page_,
                                                         replay_settings_page_, trading_mode_page_}) {
        add_page(page);
    }
    connect_pages();

    // A pop-up open inside the wizard (a date field's calendar, a list) keeps
    // its own Return, Enter and Escape; the wizard's shortcuts would take them
    // first, since shortcuts look through pop-ups to the wizard.
    const auto key_shortcut = [this](Qt::Key key, const char* name, void (ReplaySetupWizard::*step)()) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, ui::guarded(name, [this, shortcut, key, step] {
                    if (!deliver_to_open_popup(*shortcut, key)) {
                        commit_typed_text();
                        (this->*step)();
                    }
                }));
    };
    key_shortcut(Qt::Key_Return, "Replay setup wizard: Next", &ReplaySetupWizard::go_next);
    key_shortcut(Qt::Key_Enter, "Replay setup wizard: Next", &ReplaySetupWizard::go_next);
    key_shortcut(Qt::Key_Escape, "Replay setup wizard: Back", &ReplaySetupWizard::go_back);

    synchronize_navigation();
}

void ReplaySetupWizard::build_outline() {
    outline_ = new QFrame;
    outline_->setObjectName(QStringLiteral("WizardOutline"));
    outline_->setMinimumWidth(244);
    outline_->setMaximumWidth(320);
    outline_layout_ = new QVBoxLayout(outline_);
    outline_layout_->setContentsMargins(30, 36, 26, 28);
    outline_layout_->setSpacing(18);
    outline_layout_->addWidget(named_label(QStringLiteral("Replay Setup"), "WizardOutlineTitle"));
    outline_layout_->addWidget(
        named_label(QStringLiteral("Create a new replay session in a few simple steps."), "WizardSubtitle", true));
    outline_layout_->addSpacing(12);
    int index = 0;
    for (const WizardStep& step : wizard_steps()) {
        OutlineRow row;
        row.frame = new QFrame;
        row.frame->setObjectName(QStringLiteral("WizardOutlineFuture"));
        row.layout = new QHBoxLayout(row.frame);
        row.layout->setContentsMargins(14, 12, 14, 12);
        row.layout->setSpacing(12);
        row.number = named_label(QString::number(++index), "WizardOutlineNumber");
        row.number->setAlignment(Qt::AlignCenter);
        row.number->setFixedSize(34, 34);
        row.layout->addWidget(row.number);
        auto* text = new QVBoxLayout;
        text->setContentsMargins(0, 0, 0, 0);
        text->addWidget(named_label(step.title, "WizardOutlineStepTitle"));
        text->addWidget(named_label(step.description, "WizardOutlineStepDescription", true));
        row.layout->addLayout(text, 1);
        outline_layout_->addWidget(row.frame);
        rows_.push_back(row);
    }
    outline_layout_->addStretch(1);
    help_panel_ = new QFrame;
    help_panel_->setObjectName(QStringLiteral("WizardHelpPanel"));
    auto* help = new QVBoxLayout(help_panel_);
    help->setContentsMargins(16, 14, 16, 14);
    help->addWidget(named_label(QStringLiteral("Need Help?"), "WizardOutlineStepTitle"));
    help->addWidget(named_label(QStringLiteral("Each step explains required choices inline. No external "
                                               "documentation is opened from the wizard."),
                                "WizardStepLabel", true));
    outline_layout_->addWidget(help_panel_);
}

void ReplaySetupWizard::build_footer(QVBoxLayout& column) {
    footer_ = new QHBoxLayout;
    footer_->setContentsMargins(54, 14, 54, 24);
    footer_->setSpacing(12);
    back_button_ = new QPushButton(QStringLiteral("Cancel"));
    back_button_->setObjectName(QStringLiteral("WizardSecondaryButton"));
    back_button_->setAccessibleName(QStringLiteral("Back or cancel replay setup"));
    status_label_ = named_label(QString(), "WizardSubtitle", true);
    status_label_->setMinimumWidth(280);
    next_button_ = new QPushButton(QStringLiteral("Next"));
    next_button_->setObjectName(QStringLiteral("WizardPrimaryButton"));
    next_button_->setAccessibleName(QStringLiteral("Continue replay setup"));
    next_button_->setEnabled(false);
    footer_->addWidget(back_button_);
    footer_->addWidget(status_label_, 1);
    footer_->addStretch(1);
    footer_->addWidget(next_button_);
    column.addLayout(footer_);

    connect_guarded(back_button_, &QPushButton::clicked, QStringLiteral("Back"), [this] { go_back(); });
    connect_guarded(next_button_, &QPushButton::clicked, QStringLiteral("Next"), [this] { go_next(); });
}

void ReplaySetupWizard::add_page(QWidget* page) {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("SetupPageScrollArea"));
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    ui::leave_wheel_to_page_unless_focused(*page);
    stack_->addWidget(area);
    scroll_areas_.push_back(area);
}

void ReplaySetupWizard::connect_pages() {
    connect_guarded(market_page_, &MarketStepPage::market_selected, QStringLiteral("Choose market"), [this] {
        context_.selected_symbol.clear();
        context_.selected_dataset_path.clear();
        context_.selected_dataset_ready = false;
        context_.draft_dirty = true;
        synchronize_navigation();
    });
    if (QAbstractButton* button = market_page_->open_data_manager_button()) {
        connect_guarded(button, &QAbstractButton::clicked, QStringLiteral("Open Historical Data Manager"),
                        [this] { open_data_manager(); });
    }
    connect_guarded(symbol_page_, &SymbolStepPage::symbol_selected, QStringLiteral("Choose symbol"), [this] {
        context_.selected_dataset_path.clear();
        context_.selected_dataset_ready = false;
        context_.replay_settings_valid = false;
        context_.draft_dirty = true;
        dataset_page_->refresh_datasets();
        synchronize_navigation();
    });
    connect_guarded(symbol_page_, &SymbolStepPage::open_data_manager_requested,
                    QStringLiteral("Open Historical Data Manager"), [this] { open_data_manager(); });
    connect_guarded(symbol_page_, &SymbolStepPage::proceed_requested, QStringLiteral("Next"), [this] { go_next(); });
    connect_guarded(dataset_page_, &DatasetStepPage::dataset_selected, QStringLiteral("Choose dataset"), [this] {
        context_.replay_settings_valid = false;
        context_.draft_dirty = true;
        replay_settings_page_->refresh_settings();
        synchronize_navigation();
    });
    connect_guarded(dataset_page_, &DatasetStepPage::open_data_manager_requested,
                    QStringLiteral("Open Historical Data Manager"), [this] { open_data_manager(); });
    connect_guarded(dataset_page_, &DatasetStepPage::proceed_requested, QStringLiteral("Next"), [this] { go_next(); });
    connect_guarded(replay_settings_page_, &ReplaySettingsStepPage::settings_changed,
                    QStringLiteral("Replay settings"), [this] { mark_dirty_and_synchronize(); });
    connect_guarded(trading_mode_page_, &TradingModeStepPage::mode_selected, QStringLiteral("Choose trading mode"),
                    [this] { mark_dirty_and_synchronize(); });
    connect_guarded(trading_mode_page_, &TradingModeStepPage::configure_challenge_requested,
                    QStringLiteral("Configure Challenge"), [this] { configure_challenges(); });
}

void ReplaySetupWizard::attach_environment_page(AccountStepHost& host) {
    if (account_page_ != nullptr) {
        return;
    }
    account_page_ = factory_.account(context_, host);
    connect_guarded(account_page_, &AccountStepPage::settings_changed, QStringLiteral("Account settings"),
                    [this] { mark_dirty_and_synchronize(); });
    add_page(account_page_);
    summary_page_ = factory_.summary(context_);
    // The summary's report only updates the launch flag: synchronising here
    // would refresh the summary again from inside its own refresh.
    connect(summary_page_, &SummaryStepPage::validation_changed, this,
            [this](bool launch_enabled) { summary_launch_flag_ = launch_enabled; });
    add_page(summary_page_);
    apply_spacing();
    synchronize_navigation();
}

QWidget* ReplaySetupWizard::page(int step) const {
    switch (step) {
        case 0: return market_page_;
        case 1: return symbol_page_;
        case 2: return dataset_page_;
        case 3: return replay_settings_page_;
        case 4: return trading_mode_page_;
        case 5: return account_page_;
        case 6: return summary_page_;
        default: return nullptr;
    }
}

void ReplaySetupWizard::mark_dirty_and_synchronize() {
    context_.draft_dirty = true;
    synchronize_navigation();
}

// --- Navigation ----------------------------------------------------------------

bool ReplaySetupWizard::step_condition(int step) const {
    switch (step) {
        case 0: return !context_.selected_market.empty();
        case 1: return !context_.selected_symbol.empty();
        case 2: return !context_.selected_dataset_path.empty() && context_.selected_dataset_ready;
        case 3: return context_.replay_settings_valid;
        case 4: return context_.trading_mode_valid;
        case 5: return context_.environment_valid;
        default: return summary_launch_flag_;
    }
}

QString ReplaySetupWizard::blocking_message(int step) const {
    if (step_condition(step)) {
        return {};
    }
    switch (step) {
        case 0: return QStringLiteral("Select a market before continuing.");
        case 1:
            return symbol_page_->has_records()
                       ? QStringLiteral("Select a symbol from the list before continuing.")
                       : QStringLiteral(
                             "No symbols are available. Open Historical Data Manager to download or verify data.");
        case 2:
            return context_.selected_dataset_path.empty()
                       ? QStringLiteral("Select a dataset before continuing.")
                       : QStringLiteral("The selected dataset is incomplete. Choose a replay-ready dataset or repair it "
                                        "in Historical Data Manager.");
        case 3: {
            const QString text = replay_settings_page_->validation_text().trimmed();
            return text.isEmpty() ? QStringLiteral("Complete valid replay settings before continuing.") : text;
        }
        case 4: return QStringLiteral("Choose a trading mode before continuing.");
        case 5: {
            const QString text = account_page_ != nullptr ? account_page_->validation_text().trimmed() : QString();
            return text.isEmpty() ? QStringLiteral("Resolve account and environment validation before continuing.")
                                  : text;
        }
        default: {
            const QStringList errors = summary_page_ != nullptr ? summary_page_->critical_errors() : QStringList();
            return errors.isEmpty() ? QStringLiteral("Resolve summary validation before launching.")
                                    : errors.mid(0, 2).join(QLatin1Char(' '));
        }
    }
}

void ReplaySetupWizard::change_step(int step) {
    current_step_ = step;
    switch (step) {
        case 1: symbol_page_->refresh_symbols(); break;
        case 2: dataset_page_->refresh_datasets(); break;
        case 3: replay_settings_page_->refresh_settings(); break;
        case 4: trading_mode_page_->refresh_page(); break;
        case 5: account_page_->refresh_page(); break;
        case 6: summary_launch_flag_ = summary_page_->refresh_page(); break;
        default: break;
    }
    stack_->setCurrentIndex(step);
    synchronize_navigation();
}

void ReplaySetupWizard::go_next() {
    if (!step_condition(current_step_)) {
        show_blocking_message();
        return;
    }
    switch (current_step_) {
        case 4:
            if (account_page_ == nullptr) {
                emit next_requested();
                return;
            }
            break;
        case 5:
            if (summary_page_ == nullptr) {
                emit next_requested();
                return;
            }
            break;
        case LAST_STEP: emit launch_requested(); return;
        default: break;
    }
    change_step(current_step_ + 1);
}

namespace {

//! Whether `widget` lies inside `owner`, also across pop-up windows.
bool belongs_to(const QWidget* widget, const QWidget* owner) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (widget == owner) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReplaySetupWizard::deliver_to_open_popup(QShortcut& shortcut, Qt::Key key) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!belongs_to(popup, this)) {
        return false;
    }
    QWidget* target = popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    // The key goes to the pop-up again with this shortcut off, so it does not come back here.
    shortcut.setEnabled(false);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    shortcut.setEnabled(true);
    return true;
}

void ReplaySetupWizard::commit_typed_text() {
    // A date or number typed but not yet taken (the field has kept the focus)
    // counts before the step is judged.
    if (auto* field = qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget()); belongs_to(field, this)) {
        field->interpretText();
    }
}

void ReplaySetupWizard::go_back() {
    if (current_step_ == 0) {
        emit cancelled();
        return;
    }
    --current_step_;
    if (current_step_ == 3 && replay_settings_page_ != nullptr) {
        replay_settings_page_->show_shared_switches();
    }
    stack_->setCurrentIndex(current_step_);
    synchronize_navigation();
}

void ReplaySetupWizard::reset_to_first_step() {
    current_step_ = 0;
    stack_->setCurrentIndex(0);
    synchronize_navigation();
}

void ReplaySetupWizard::synchronize_navigation() {
    if (current_step_ == LAST_STEP && summary_page_ != nullptr) {
        summary_launch_flag_ = summary_page_->refresh_page();
    }
    last_blocking_message_ = blocking_message(current_step_);
    for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
        QFrame* row = rows_[static_cast<std::size_t>(index)].frame;
        row->setObjectName(index == current_step_ ? QStringLiteral("WizardOutlineCurrent")
                                                  : QStringLiteral("WizardOutlineFuture"));
        row->setEnabled(index <= current_step_);
        // The row's texts take their colours from the row's name: polish them again too.
        repolish(*row);
        for (QLabel* label : row->findChildren<QLabel*>()) {
            repolish(*label);
        }
    }
    back_button_->setText(current_step_ == 0 ? QStringLiteral("Cancel") : QStringLiteral("Back"));
    next_button_->setText(current_step_ == LAST_STEP ? QStringLiteral("Launch Replay") : QStringLiteral("Next"));
    next_button_->setEnabled(step_condition(current_step_));
    refresh_status_line();
}

void ReplaySetupWizard::refresh_status_line() {
    const QStringList& help_texts = wizard_step_help();
    const QString help = help_texts.at(std::min(current_step_, static_cast<int>(help_texts.size()) - 1));
    const QString draft = context_.draft_dirty ? QStringLiteral(" Draft has unsaved changes.") : QString();
    const bool blocking = !last_blocking_message_.isEmpty() && !next_button_->isEnabled();
    const QString text = blocking ? last_blocking_message_ + QLatin1Char(' ') + help + draft : help + draft;
    status_label_->setText(text.trimmed());
    status_label_->setObjectName(blocking ? QStringLiteral("WizardValidationLabel") : QStringLiteral("WizardSubtitle"));
    status_label_->setVisible(true);
    repolish(*status_label_);
}

void ReplaySetupWizard::show_blocking_message() {
    last_blocking_message_ = blocking_message(current_step_);
    refresh_status_line();
    if (!status_label_->text().isEmpty()) {
        status_label_->setFocus(Qt::OtherFocusReason);
    }
}

void ReplaySetupWizard::refresh_market_state() {
    market_page_->refresh_market_state();
    symbol_page_->refresh_symbols();
    dataset_page_->refresh_datasets();
    replay_settings_page_->refresh_settings();
    trading_mode_page_->refresh_page();
    if (account_page_ != nullptr) {
        account_page_->refresh_page();
    }
    if (summary_page_ != nullptr) {
        summary_launch_flag_ = summary_page_->refresh_page();
    }
    synchronize_navigation();
}

void ReplaySetupWizard::select_loaded_dataset(const std::string& market, const std::string& symbol,
                                              const std::string& path) {
    context_.selected_market = market;
    context_.selected_symbol = symbol;
    context_.selected_dataset_path = path;
    context_.selected_dataset_ready = false;  // the dataset step's record decides
    context_.replay_settings_valid = false;
    context_.draft_dirty = true;
    refresh_market_state();
}

void ReplaySetupWizard::open_data_manager() {
    if (auto* host = dynamic_cast<ReplaySetupWizardHost*>(window())) {
        host->open_historical_data();
        refresh_market_state();
    }
}

void ReplaySetupWizard::configure_challenges() {
    if (auto* host = dynamic_cast<ReplaySetupWizardHost*>(window())) {
        host->open_challenge_configuration();
        trading_mode_page_->refresh_challenges();
        synchronize_navigation();
    }
}

// --- Adaptive spacing ------------------------------------------------------------

void ReplaySetupWizard::apply_adaptive_breakpoint(const QString& breakpoint) {
    breakpoint_ = breakpoint;
    apply_spacing();
}

void ReplaySetupWizard::apply_spacing() {
    const bool small = breakpoint_ == QLatin1String("small");
    const bool medium = breakpoint_ == QLatin1String("medium");
    const bool compact = is_compact(breakpoint_);
    const bool known = compact || breakpoint_ == QLatin1String("large") || breakpoint_ == QLatin1String("ultrawide");

    market_page_->set_market_columns(compact || !known ? 2 : 4);
    market_page_->set_responsive_density(compact);
    symbol_page_->set_compact_layout(small);
    dataset_page_->set_compact_layout(small);

    const QMargins page_margins = small ? QMargins(24, 12, 24, 14) : medium ? QMargins(34, 14, 34, 16)
                                                                            : QMargins(54, 26, 54, 28);
    const int page_spacing = small ? 10 : medium ? 13 : 18;
    for (int step = 1; step <= LAST_STEP; ++step) {
        QWidget* widget = page(step);
        if (widget != nullptr && widget->layout() != nullptr) {
            widget->layout()->setContentsMargins(page_margins);
            widget->layout()->setSpacing(page_spacing);
        }
    }

    footer_->setContentsMargins(compact ? QMargins(34, 8, 34, 14) : QMargins(54, 14, 54, 24));
    footer_->setSpacing(compact ? 9 : 12);
    outline_->setMinimumWidth(medium ? 228 : 244);
    outline_->setMaximumWidth(compact ? 276 : 320);
    outline_layout_->setContentsMargins(compact ? QMargins(18, 20, 16, 16) : QMargins(30, 36, 26, 28));
    outline_layout_->setSpacing(compact ? 9 : 18);
    help_panel_->setVisible(!compact);
    help_panel_->layout()->setContentsMargins(compact ? QMargins(12, 9, 12, 9) : QMargins(16, 14, 16, 14));
    for (OutlineRow& row : rows_) {
        row.layout->setContentsMargins(compact ? QMargins(10, 4, 10, 4) : QMargins(14, 12, 14, 12));
        row.layout->setSpacing(compact ? 8 : 12);
        if (compact) {
            row.number->setFixedSize(28, 28);
            row.number->setStyleSheet(QStringLiteral("border-radius: 14px;"));
        } else {
            row.number->setFixedSize(34, 34);
            row.number->setStyleSheet(QString());
        }
    }
}

}  // namespace tav::setup_ui
