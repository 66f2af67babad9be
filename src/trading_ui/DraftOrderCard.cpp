// trading_ui/DraftOrderCard.cpp
#include "trading_ui/DraftOrderCard.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/NumberText.hpp"
#include "ui/guarded.hpp"

namespace tav::trading_ui {

namespace {

constexpr const char* CARD_STYLE = R"(
QFrame#DraftOrderCard { background: #101720; border: 1px solid #35445A; border-radius: 7px; }
QFrame#DraftOrderCard * { font-family: "Segoe UI"; font-size: 12px; }
QLabel { background: transparent; color: #DCE6F3; }
QLabel#DraftTitle { color: #F8FBFF; font-size: 16px; font-weight: 800; padding-bottom: 3px; }
QLabel#DraftMetricLabel { color: #8798AF; font-size: 11px; font-weight: 650; }
QLabel#DraftSymbolValue { color: #FFFFFF; font-size: 15px; font-weight: 800; }
QLabel#DraftSideValue { font-size: 13px; font-weight: 700; }
QLabel#DraftSideValue[tradeSide="BUY"] { color: #55D9A1; font-weight: 800; }
QLabel#DraftSideValue[tradeSide="SELL"] { color: #FF7B86; font-weight: 800; }
QLabel#DraftEntryValue { color: #79C6F2; font-size: 13px; font-weight: 700; }
QLabel#DraftStopValue { color: #FF7B86; font-size: 13px; font-weight: 700; }
QLabel#DraftTargetValue { color: #55D9A1; font-size: 13px; font-weight: 700; }
QLabel#DraftRiskValue { color: #FF9D78; font-size: 13px; font-weight: 700; }
QLabel#DraftRewardValue { color: #55D9A1; font-size: 13px; font-weight: 700; }
QLabel#DraftRatioValue { color: #D6C7FF; font-size: 13px; font-weight: 700; }
QLabel#DraftQuantityValue { color: #F8FBFF; font-size: 13px; font-weight: 700; }
QPushButton { border: 1px solid #3A4B62; border-radius: 4px; color: #F7FAFC; min-height: 32px;
              padding: 3px 14px; font-weight: 700; }
QPushButton:focus { border-color: #69B7E8; }
QPushButton#DraftConfirm { background: #1478B8; border-color: #3098D5; color: #F4FBFF; }
QPushButton#DraftConfirm:hover { background: #1989CD; border-color: #63BDF2; }
QPushButton#DraftConfirm:pressed { background: #0B4E7D; }
QPushButton#DraftCancel { background: #222C3A; border-color: #46566D; color: #E8EEF7; }
QPushButton#DraftCancel:hover { background: #2D394A; border-color: #5A6B84; }
QPushButton#DraftCancel:pressed { background: #151D29; }
QPushButton:disabled, QPushButton#DraftConfirm:disabled { background: #171E28; color: #687588; border-color: #2A3442; }
)";

std::optional<QPoint>& shared_last_position() {
    static std::optional<QPoint> position;
    return position;
}

QString price_text(const std::optional<double>& price, int precision) {
    if (!price) return "Not available";
    return QString::fromStdString(core::format_fixed(*price, std::max(0, precision)));
}

}  // namespace

std::string draft_card_amount(double value) { return core::format_grouped(value, 2); }

DraftOrderCard::DraftOrderCard(QWidget* chart) : QFrame(chart) {
    setObjectName("DraftOrderCard");
    setFixedSize(DRAFT_ORDER_CARD_SIZE);
    setAutoFillBackground(true);
    setStyleSheet(CARD_STYLE);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 14);
    root->setSpacing(7);
    title_ = new QLabel("Confirm order", this);
    title_->setObjectName("DraftTitle");
    root->addWidget(title_);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(2, 5, 2, 5);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    const std::array<std::pair<const char*, const char*>, 9> rows{{
        {"Symbol", "DraftSymbolValue"},
        {"Side", "DraftSideValue"},
        {"Entry", "DraftEntryValue"},
        {"SL", "DraftStopValue"},
        {"TP", "DraftTargetValue"},
        {"Risk", "DraftRiskValue"},
        {"Reward", "DraftRewardValue"},
        {"R:R", "DraftRatioValue"},
        {"Lot Size", "DraftQuantityValue"},
    }};
    std::array<QLabel*, 9> values{};
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto* name = new QLabel(rows[row].first, this);
        name->setObjectName("DraftMetricLabel");
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setMinimumWidth(name->sizeHint().width());
        name->setMinimumHeight(name->fontMetrics().height() + 8);
        QLabel* value = value_label(rows[row].second);
        grid->addWidget(name, static_cast<int>(row), 0);
        grid->addWidget(value, static_cast<int>(row), 1);
        grid->setRowMinimumHeight(static_cast<int>(row), std::max(name->minimumHeight(), value->minimumHeight()));
        values[row] = value;
        if (row == 5) risk_label_ = name;
        if (row == 8) quantity_label_ = name;
    }
    symbol_ = values[0];
    side_ = values[1];
    entry_ = values[2];
    stop_ = values[3];
    target_ = values[4];
    risk_ = values[5];
    reward_ = values[6];
    ratio_ = values[7];
    quantity_ = values[8];
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(7);
    cancel_button_ = new QPushButton("Cancel", this);
    cancel_button_->setObjectName("DraftCancel");
    confirm_button_ = new QPushButton("Confirm", this);
    confirm_button_->setObjectName("DraftConfirm");
    buttons->addWidget(cancel_button_);
    buttons->addWidget(confirm_button_);
    root->addLayout(buttons);
    connect(cancel_button_, &QPushButton::clicked, this, ui::guarded("DraftOrderCard.cancel_draft_trade", [this] {
                if (cancel_) cancel_();
            }));
    connect(confirm_button_, &QPushButton::clicked, this, ui::guarded("DraftOrderCard.confirm_draft_trade", [this] {
                if (confirm_) confirm_();
            }));
    hide();
}

QLabel* DraftOrderCard::value_label(const char* object_name) {
    auto* value = new QLabel(this);
    value->setObjectName(object_name);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    value->setMinimumWidth(std::max(112, value->sizeHint().width()));
    value->setFixedHeight(value->fontMetrics().height() + 8);
    return value;
}

void DraftOrderCard::set_trade_ui_projection(const instruments::TradeUiProjection& projection) {
    if (projection_ == projection) return;
    projection_ = projection;
    quantity_label_->setText(QString::fromStdString(projection.quantity_label));
    quantity_label_->setToolTip(QString::fromStdString(projection.quantity_tooltip));
    quantity_label_->setMinimumWidth(quantity_label_->sizeHint().width());
    if (!projection.account_currency.empty()) account_currency_ = projection.account_currency;
    quantity_precision_ = projection.quantity_precision;
    quantity_minimum_ = projection.quantity_minimum;
}

void DraftOrderCard::update_from_draft(const DraftCardFigures& figures) {
    title_->setText("Confirm order");
    symbol_->setText(figures.symbol.empty() ? QString::fromUtf8("—") : QString::fromStdString(figures.symbol));
    std::string side = figures.side;
    std::transform(side.begin(), side.end(), side.begin(), [](unsigned char c) { return std::toupper(c); });
    side_->setText(side.empty() ? QString::fromUtf8("—") : QString::fromStdString(side));
    entry_->setText(price_text(figures.entry_price, figures.price_precision));
    stop_->setText(price_text(figures.stop_loss, figures.price_precision));
    target_->setText(price_text(figures.take_profit, figures.price_precision));
    const int precision = std::max(0, quantity_precision_);
    if (quantity_minimum_ && figures.lot_size > 0.0 && figures.lot_size < *quantity_minimum_) {
        quantity_->setText(QString::fromStdString("< " + core::format_fixed(*quantity_minimum_, precision)));
    } else {
        quantity_->setText(QString::fromStdString(core::format_fixed(figures.lot_size, precision)));
    }
    risk_->setText(QString::fromStdString(account_currency_ + " " + draft_card_amount(figures.risk_amount)));
    // The risk is the loss at the stop loss; the trader reads whether the
    // order's commission comes on top of it.
    const QString risk_name = figures.commission_charged ? QStringLiteral("Risk excl. commission") : QStringLiteral("Risk");
    if (risk_label_->text() != risk_name) {
        risk_label_->setText(risk_name);
        risk_label_->setMinimumWidth(risk_label_->sizeHint().width());
    }
    const QString risk_tip = figures.commission_charged
                                 ? QStringLiteral("The loss if the stop loss is hit; the commission is charged on top.")
                                 : QStringLiteral("The loss if the stop loss is hit; no commission is charged.");
    risk_label_->setToolTip(risk_tip);
    risk_->setToolTip(risk_tip);
    reward_->setText(QString::fromStdString(account_currency_ + " " + draft_card_amount(figures.reward_amount)));
    ratio_->setText(figures.rr ? QString::fromStdString("1 : " + core::format_fixed(*figures.rr, 2)) : QString());
    apply_semantic_presentation(side.substr(0, side.find(' ')));  // the side colours the type
}

void DraftOrderCard::apply_semantic_presentation(const std::string& side) {
    QString value = QString::fromStdString(side).trimmed().toUpper();
    side_->setProperty("tradeSide", value);
    side_->style()->unpolish(side_);
    side_->style()->polish(side_);
    side_->update();
}

void DraftOrderCard::set_confirm_enabled(bool enabled, const std::string& tooltip) {
    confirm_button_->setEnabled(enabled);
    confirm_button_->setToolTip(QString::fromStdString(tooltip));
}

QPoint DraftOrderCard::clamped_position(QPoint position) const {
    const QWidget* parent = parentWidget();
    if (parent == nullptr) return position;
    const int margin = DRAFT_ORDER_CARD_MARGIN;
    const int x = std::max(margin, std::min(position.x(), std::max(margin, parent->width() - width() - margin)));
    const int y = std::max(margin, std::min(position.y(), std::max(margin, parent->height() - height() - margin)));
    return {x, y};
}

void DraftOrderCard::move_to_preferred_position(bool force_center) {
    const QWidget* parent = parentWidget();
    if (parent == nullptr) return;
    QPoint position;
    if (force_center || !shared_last_position()) {
        position = QPoint((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    } else {
        position = *shared_last_position();
    }
    move(clamped_position(position));
}

void DraftOrderCard::clamp_inside_parent() {
    const QPoint position = clamped_position(pos());
    move(position);
    if (isVisible()) shared_last_position() = position;
}

std::optional<QPoint> DraftOrderCard::last_position() { return shared_last_position(); }

void DraftOrderCard::forget_last_position() { shared_last_position().reset(); }

void DraftOrderCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    drag_offset_ = event->position().toPoint();
    event->accept();
}

void DraftOrderCard::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_offset_ || !(event->buttons() & Qt::LeftButton)) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint position = clamped_position(pos() + event->position().toPoint() - *drag_offset_);
    move(position);
    shared_last_position() = position;
    event->accept();
}

void DraftOrderCard::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_offset_) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    drag_offset_.reset();
    shared_last_position() = pos();
    event->accept();
}

}  // namespace tav::trading_ui
