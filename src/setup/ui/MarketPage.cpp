// setup/ui/MarketPage.cpp
#include "setup/ui/MarketPage.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "instruments/replay_setup_product_context.hpp"
#include "setup/ui/ReplayMarketCard.hpp"
#include "setup/ui/wizard_page_frame.hpp"
#include "ui/AdaptiveWorkspaceController.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {
namespace {

using tav::ui::qs;

//! Bubbles of the progress strip, which the density switch resizes.
void size_progress_bubbles(QWidget& page, bool compact) {
    for (QLabel* bubble : page.findChildren<QLabel*>()) {
        if (!bubble->objectName().startsWith(QStringLiteral("WizardProgress")) ||
            bubble->objectName().endsWith(QStringLiteral("Label"))) {
            continue;
        }
        bubble->setFixedSize(compact ? QSize(36, 36) : QSize(42, 42));
        bubble->setStyleSheet(compact ? QStringLiteral("border-radius: 18px;") : QString());
    }
}

}  // namespace

MarketPage::MarketPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library, QWidget* parent)
    : MarketStepPage(parent), context_(context), library_(std::move(library)) {
    layout_ = build_step_page(*this, 1, QStringLiteral("Choose Market"),
                              QStringLiteral("Select the market you want to replay."),
                              QStringLiteral("Start with the market family. The wizard only shows downloaded data "
                                             "and keeps download behavior in the Historical Data Manager."));
    setAccessibleName(QStringLiteral("Replay setup market step"));
    help_banner_ = findChild<QFrame*>(QStringLiteral("WizardInfoBanner"));

    auto* grid_host = new QWidget;
    grid_ = new QGridLayout(grid_host);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(18);
    for (const setup::ReplayMarketOption& option : MARKETS) {
        auto* card = new ReplayMarketCard(qs(option.market), qs(option.icon_text), qs(option.description),
                                          qs(option.accent));
        connect(card, &ReplayMarketCard::selected, this, [this](const QString& market) { select_market(market); });
        cards_.push_back(card);
    }
    std::vector<QWidget*> widgets(cards_.begin(), cards_.end());
    ui::reflow_grid(*grid_, widgets, 2);
    layout_->addWidget(grid_host);

    guidance_banner_ = new QFrame;
    guidance_banner_->setObjectName(QStringLiteral("WizardInfoBanner"));
    auto* guidance_row = new QHBoxLayout(guidance_banner_);
    guidance_row->setContentsMargins(18, 14, 18, 14);
    guidance_row->setSpacing(12);
    auto* icon = new QLabel(QStringLiteral("i"));
    icon->setObjectName(QStringLiteral("WizardInfoIcon"));
    guidance_row->addWidget(icon);
    guidance_ = new QLabel(QString::fromLatin1(setup::MARKET_GUIDANCE_INITIAL));
    guidance_->setObjectName(QStringLiteral("WizardSubtitle"));
    guidance_->setWordWrap(true);
    guidance_row->addWidget(guidance_, 1);
    data_manager_button_ = new QPushButton(QStringLiteral("Open Historical Data Manager"));
    data_manager_button_->setObjectName(QStringLiteral("WizardSecondaryButton"));
    guidance_row->addWidget(data_manager_button_);
    layout_->addWidget(guidance_banner_);
    layout_->addStretch(1);

    refresh_market_state();
}

void MarketPage::refresh_market_state() {
    const auto totals = setup::replay_market_totals(library_.list());
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        cards_[index]->set_stats(totals[index].dataset_count, totals[index].storage_bytes);
    }
    select_market(QString::fromStdString(context_.selected_market), false);
}

ReplayMarketCard* MarketPage::card(const QString& market) const {
    for (ReplayMarketCard* card : cards_) {
        if (card->market() == market) {
            return card;
        }
    }
    return nullptr;
}

void MarketPage::select_market(const QString& market, bool emit_signal) {
    ReplayMarketCard* chosen = card(market);
    if (chosen == nullptr) {
        return;
    }
    const std::string name = market.toStdString();
    const bool changed = name != context_.selected_market;
    context_.selected_market = name;
    instruments::apply_replay_market_defaults(context_, name, changed);
    for (ReplayMarketCard* each : cards_) {
        each->set_selected(each == chosen);
    }
    const bool downloaded = chosen->status_badge()->text() == QStringLiteral("Downloaded");
    guidance_->setText(QString::fromStdString(setup::market_guidance_text(name, downloaded)));
    if (emit_signal) {
        emit market_selected(market);
    }
}

void MarketPage::set_market_columns(int columns) {
    std::vector<QWidget*> widgets(cards_.begin(), cards_.end());
    ui::reflow_grid(*grid_, widgets, columns);
}

void MarketPage::set_responsive_density(bool compact) {
    if (compact) {
        layout_->setContentsMargins(34, 14, 34, 16);
        layout_->setSpacing(11);
    } else {
        layout_->setContentsMargins(54, 26, 54, 28);
        layout_->setSpacing(22);
    }
    if (help_banner_ != nullptr && help_banner_->layout() != nullptr) {
        help_banner_->layout()->setContentsMargins(compact ? QMargins(14, 8, 14, 8) : QMargins(18, 12, 18, 12));
        help_banner_->layout()->setSpacing(compact ? 9 : 12);
    }
    guidance_banner_->layout()->setContentsMargins(compact ? QMargins(14, 9, 14, 9) : QMargins(18, 14, 18, 14));
    guidance_banner_->layout()->setSpacing(compact ? 9 : 12);
    grid_->setSpacing(compact ? 12 : 18);
    size_progress_bubbles(*this, compact);
    for (ReplayMarketCard* card : cards_) {
        card->set_responsive_density(compact);
    }
}

QAbstractButton* MarketPage::open_data_manager_button() const { return data_manager_button_; }

}  // namespace tav::setup_ui
