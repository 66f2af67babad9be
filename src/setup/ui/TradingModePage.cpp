// setup/ui/TradingModePage.cpp
#include "setup/ui/TradingModePage.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/Log.hpp"
#include "setup/trading_modes.hpp"
#include "setup/ui/TradingModeCard.hpp"
#include "setup/ui/ReflowGridLayout.hpp"
#include "setup/ui/wizard_page_frame.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {
namespace {

constexpr const char* SELECT_MODE_PURPOSE = "Select a trading mode to see how this replay will behave.";
constexpr const char* NO_CHALLENGES = "No challenges configured";

using tav::ui::qs;

QStringList trading_mode_qt_list(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items) {
        list << qs(item);
    }
    return list;
}

}  // namespace

TradingModePage::TradingModePage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library,
                                 SetupWindowServices& challenges, QWidget* parent)
    : TradingModeStepPage(parent),
      context_(context),
      library_(std::move(library)),
      challenges_(challenges),
      context_card_({QStringLiteral("Market"), QStringLiteral("Symbol"), QStringLiteral("Dataset"),
                     QStringLiteral("Replay Mode"), QStringLiteral("Start Date"), QStringLiteral("Timeframe")},
                    3) {
    setAccessibleName(QStringLiteral("Replay setup trading mode step"));
    QVBoxLayout* layout = build_step_page(
        *this, 5, QStringLiteral("Trading Mode"), QStringLiteral("Choose how trading should behave during this replay "
                                                                 "session."),
        QStringLiteral("This step presents existing trading modes only. Execution, risk, spread, commission, margin "
                       "and challenge calculations are unchanged."));
    layout->addWidget(context_card_.frame());

    // One row of cards, wrapped where the window is too narrow for it.
    auto* row = new ReflowGridLayout(static_cast<int>(setup::MODES.size()));
    for (std::size_t index = 0; index < setup::MODES.size(); ++index) {
        const setup::TradingModeInfo& info = setup::MODES.at(index);
        auto* card = new TradingModeCard(qs(info.mode), qs(info.icon_text), qs(info.description),
                                         trading_mode_qt_list(info.features));
        cards_.at(index) = card;
        row->add_widget(card);
        connect(card, &TradingModeCard::selected, this, [this](const QString& mode) { select_mode(mode); });
    }
    layout->addLayout(row);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(14);
    QVBoxLayout* body = nullptr;
    lower->addWidget(make_settings_card(QStringLiteral("Mode Summary"), &body), 2);
    const auto add_value = [&body](const QString& label) {
        body->addWidget(make_section_label(label));
        QLabel* value = make_detail_value(QString());
        body->addWidget(value);
        return value;
    };
    purpose_ = add_value(QStringLiteral("Purpose"));
    purpose_->setText(QString::fromLatin1(SELECT_MODE_PURPOSE));
    advantages_ = add_value(QStringLiteral("Advantages"));
    limitations_ = add_value(QStringLiteral("Limitations"));
    intended_for_ = add_value(QStringLiteral("Intended For"));

    prop_firm_ = make_settings_card(QStringLiteral("Prop Firm Options"), &body);
    body->addWidget(make_section_label(QStringLiteral("Challenge Profile")));
    challenge_list_ = new QComboBox;
    challenge_list_->setObjectName(QStringLiteral("WizardSortCombo"));
    body->addWidget(challenge_list_);
    configure_ = new QPushButton(QStringLiteral("Configure Challenge"));
    configure_->setObjectName(QStringLiteral("WizardSecondaryButton"));
    body->addWidget(configure_, 0, Qt::AlignLeft);
    body->addStretch(1);
    prop_firm_->hide();
    lower->addWidget(prop_firm_, 1);
    layout->addLayout(lower, 1);

    connect(configure_, &QPushButton::clicked, this, [this] { emit configure_challenge_requested(); });
    connect(challenge_list_, &QComboBox::currentIndexChanged, this, [this] { apply_challenge_entry(); });
}

TradingModeCard* TradingModePage::card(const QString& mode) const {
    for (TradingModeCard* card : cards_) {
        if (card->mode() == mode) {
            return card;
        }
    }
    return nullptr;
}

void TradingModePage::refresh_page() {
    const std::optional<storage::MarketDatasetInfo> dataset = library_.find(context_.selected_dataset_path);
    context_card_.set_value(QStringLiteral("Market"), qs(context_.selected_market));
    context_card_.set_value(QStringLiteral("Symbol"), qs(context_.selected_symbol));
    context_card_.set_value(QStringLiteral("Dataset"), dataset ? qs(dataset->display_type()) : QString());
    context_card_.set_value(QStringLiteral("Replay Mode"), qs(context_.replay_mode));
    context_card_.set_value(QStringLiteral("Start Date"), qs(context_.replay_start_date));
    context_card_.set_value(QStringLiteral("Timeframe"), qs(context_.replay_timeframe));
    refresh_challenges();
    if (!context_.trading_mode.empty()) {
        select_mode(qs(context_.trading_mode), false);
    } else {
        clear_selection();
    }
}

void TradingModePage::refresh_challenges() {
    const QSignalBlocker blocker(challenge_list_);
    const std::string wanted =
        context_.selected_challenge_id.empty() ? challenges_.selected_challenge_id() : context_.selected_challenge_id;
    challenge_list_->clear();
    const std::vector<ChallengeChoice> available = challenges_.enabled_challenges();
    if (available.empty()) {
        challenge_list_->addItem(QString::fromLatin1(NO_CHALLENGES), QString());
        challenge_list_->setEnabled(false);
        return;
    }
    challenge_list_->setEnabled(true);
    for (const ChallengeChoice& challenge : available) {
        challenge_list_->addItem(qs(challenge.name), qs(challenge.challenge_id));
    }
    const int index = challenge_list_->findData(qs(wanted));
    challenge_list_->setCurrentIndex(index >= 0 ? index : 0);
    context_.selected_challenge_id = challenge_list_->currentData().toString().toStdString();
}

void TradingModePage::select_mode(const QString& mode, bool emit_signal) {
    const setup::TradingModeInfo* info = setup::find_trading_mode(mode.toStdString());
    if (info == nullptr) {
        return;
    }
    context_.trading_mode = info->mode;
    context_.trading_mode_valid = true;
    for (TradingModeCard* card : cards_) {
        card->set_selected(card->mode() == mode);
    }
    purpose_->setText(qs(info->purpose));
    advantages_->setText(qs(setup::dash_lines(info->advantages)));
    limitations_->setText(qs(setup::dash_lines(info->limitations)));
    intended_for_->setText(qs(info->intended_for));
    const bool prop_firm = info->mode == setup::PROP_FIRM_CHALLENGE_MODE;
    prop_firm_->setVisible(prop_firm);
    if (prop_firm) {
        apply_challenge_entry();
    } else {
        context_.selected_challenge_id.clear();
    }
    if (emit_signal) {
        emit mode_selected(mode);
    }
}

void TradingModePage::apply_challenge_entry() {
    context_.selected_challenge_id = challenge_list_->currentData().toString().toStdString();
    if (!context_.selected_challenge_id.empty()) {
        try {
            challenges_.select_challenge(context_.selected_challenge_id);
        } catch (const ChallengeSelectionRefused& refusal) {
            // An active challenge session keeps its challenge: the step shows
            // and records the one the manager still holds, so the summary and
            // the launch describe the challenge that will actually run.
            core::get_logger("tav.setup.trading_mode")->warn("Challenge selection refused: {}", refusal.what());
            const QSignalBlocker blocker(challenge_list_);
            const int held = challenge_list_->findData(qs(challenges_.selected_challenge_id()));
            if (held >= 0) {
                challenge_list_->setCurrentIndex(held);
            }
            context_.selected_challenge_id = challenge_list_->currentData().toString().toStdString();
        }
    }
    emit mode_selected(qs(context_.trading_mode));
}

void TradingModePage::clear_selection() {
    context_.trading_mode.clear();
    context_.trading_mode_valid = false;
    context_.selected_challenge_id.clear();
    for (TradingModeCard* card : cards_) {
        card->set_selected(false);
    }
    purpose_->setText(QString::fromLatin1(SELECT_MODE_PURPOSE));
    advantages_->clear();
    limitations_->clear();
    intended_for_->clear();
    prop_firm_->hide();
}

}  // namespace tav::setup_ui
