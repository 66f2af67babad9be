// trading_ui/DraftOrderCard.hpp
//
// The confirmation card of a new order: while a market or pending draft
// exists it floats over the chart and shows what will be sent (symbol, side,
// entry, stop loss, take profit, risk, reward, ratio and size) with Cancel
// and Confirm. It holds no draft state: the workspace computes the figures
// and the two buttons call the draft flow through their callbacks.
//
// The card can be dragged anywhere inside the chart, 8 px from every edge;
// where the last card was dragged (or clamped while visible) is remembered
// for every later card of the process. GUI thread only.
#pragma once

#include <QFrame>
#include <QPoint>

#include <functional>
#include <optional>
#include <string>

#include "trading_ui/TradingWorkspacePorts.hpp"

class QLabel;
class QPushButton;

namespace tav::trading_ui {

inline constexpr QSize DRAFT_ORDER_CARD_SIZE{360, 350};
inline constexpr int DRAFT_ORDER_CARD_MARGIN = 8;

//! "1,234.50": two decimals with thousands separators.
[[nodiscard]] std::string draft_card_amount(double value);

class DraftOrderCard : public QFrame, public DraftOrderCardPort {
public:
    //! A child of the chart widget; hidden at construction.
    explicit DraftOrderCard(QWidget* chart);

    void set_cancel_action(std::function<void()> action) { cancel_ = std::move(action); }
    void set_confirm_action(std::function<void()> action) { confirm_ = std::move(action); }

    // ---- DraftOrderCardPort --------------------------------------------------------------
    void set_trade_ui_projection(const instruments::TradeUiProjection& projection) override;
    void update_from_draft(const DraftCardFigures& figures) override;
    void move_to_preferred_position(bool force_center) override;
    void clamp_inside_parent() override;
    void show_card() override { show(); }
    void hide_card() override { hide(); }
    void raise_card() override { raise(); }
    [[nodiscard]] bool card_visible() const override { return isVisible(); }
    void set_confirm_enabled(bool enabled, const std::string& tooltip) override;

    //! Sets the side label's `tradeSide` property and re-applies the style.
    void apply_semantic_presentation(const std::string& side);
    //! The 8 px clamp inside the parent; unchanged without a parent.
    [[nodiscard]] QPoint clamped_position(QPoint position) const;

    //! The position shared by every card of the process; none until a card was dragged or clamped.
    [[nodiscard]] static std::optional<QPoint> last_position();
    //! Forgets the shared position (a fresh process, for the checks).
    static void forget_last_position();

    [[nodiscard]] QLabel* title_label() const noexcept { return title_; }
    [[nodiscard]] QLabel* quantity_name_label() const noexcept { return quantity_label_; }
    [[nodiscard]] QPushButton* cancel_button() const noexcept { return cancel_button_; }
    [[nodiscard]] QPushButton* confirm_button() const noexcept { return confirm_button_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* value_label(const char* object_name);

    std::function<void()> cancel_;
    std::function<void()> confirm_;
    std::optional<QPoint> drag_offset_;
    std::string account_currency_ = "USD";
    int quantity_precision_ = 2;
    std::optional<double> quantity_minimum_;
    std::optional<instruments::TradeUiProjection> projection_;
    QLabel* title_ = nullptr;
    QLabel* quantity_label_ = nullptr;
    QLabel* risk_label_ = nullptr;
    QLabel* symbol_ = nullptr;
    QLabel* side_ = nullptr;
    QLabel* entry_ = nullptr;
    QLabel* stop_ = nullptr;
    QLabel* target_ = nullptr;
    QLabel* risk_ = nullptr;
    QLabel* reward_ = nullptr;
    QLabel* ratio_ = nullptr;
    QLabel* quantity_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* confirm_button_ = nullptr;
};

}  // namespace tav::trading_ui
