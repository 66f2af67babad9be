// app/ReplayWorkspaceControlPanel.cpp
//
// Where the replay workspace keeps its floating control panel: sized to the
// content, placed beside the price axis, kept inside the desktop, stepped
// aside for modal dialogs and followed as the window moves; and what the
// chart learns of the windows floating over it. (The challenge dashboard's
// place is in ReplayWorkspaceDashboardPlace.cpp.)
#include "app/ReplayWorkspaceWindow.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QChildEvent>
#include <QEvent>
#include <QFrame>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QAbstractSpinBox>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "app/TimeframeToolbar.hpp"
#include "app/shell_helpers.hpp"
#include "core/Log.hpp"
#include "ovt_engine/renderers/CoveredArea.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "replay/ui/QtFloatingToolWindow.hpp"
#include "ui/desktop_geometry.hpp"
#include "ui/floating_panel_geometry.hpp"
#include "ui/guarded.hpp"

namespace tav::app {

// --- control panel ---------------------------------------------------------------------------------------------------

void ReplayWorkspaceWindow::build_control_panel() {
    control_panel_ = context_.control_panel_factory(config_.mode);
    if (!control_panel_) {
        return;
    }
    control_panel_->setParent(this);
    replay_owned_floating_tools_.register_window(replay::qt_floating_tool_window(control_panel_));
    context_.replay->apply_trade_ui_projection();
    if (prop_firm_mode()) {
        challenge_feed_unsubscribe_ = context_.challenge->subscribe([this](const core::Json& update) {
            tav::ui::run_guarded("ReplayWorkspaceWindow.challenge_update",
                            [&] { apply_challenge_presentation_update(update); });
        });
    }
    control_panel_->setFixedSize(control_panel_->compact_size());
    control_panel_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    control_panel_->setAttribute(Qt::WA_TranslucentBackground, false);
    control_panel_->setAttribute(Qt::WA_NoSystemBackground, false);
    control_panel_->setAttribute(Qt::WA_OpaquePaintEvent, true);
    control_panel_->setAutoFillBackground(true);
    control_panel_->setGraphicsEffect(nullptr);

    control_panel_toggle_action_ = new QAction("Trading Panel", this);
    control_panel_toggle_action_->setCheckable(true);
    control_panel_toggle_action_->setChecked(true);
    connect(control_panel_toggle_action_, &QAction::toggled, this,
            tav::ui::guarded("ReplayWorkspaceWindow.trading_panel_toggle",
                        [this](bool visible) { set_control_panel_visible(visible); }));
    control_panel_->installEventFilter(this);
    resize_control_panel_dock();
    defer("ReplayWorkspaceWindow.place_control_panel", [this] { position_control_panel(true); });
}

QSize ReplayWorkspaceWindow::resize_control_panel_dock() {
    if (workspace_teardown_complete_ || !control_panel_) {
        return TRADING_PANEL_BODY_SIZE;
    }
    const QSize size = control_panel_->compact_size();
    control_panel_->setFixedSize(size);
    return size;
}

QRect ReplayWorkspaceWindow::control_panel_movement_rect() const {
    const QWidget* area = centralWidget();
    if (area == nullptr) {
        return geometry();
    }
    return {area->mapToGlobal(QPoint(0, 0)), area->size()};
}

void ReplayWorkspaceWindow::position_control_panel(bool force_visible) {
    // Until this window shows, the panel waits: shown first, a window manager
    // would not know it for this window's tool (`showEvent`).
    if (workspace_teardown_complete_ || !control_panel_ || isMinimized() || !isVisible()) {
        return;
    }
    if (!force_visible && !control_panel_->isVisible()) {
        return;
    }
    const QSize size = resize_control_panel_dock();
    // Until the user moves the panel it keeps its place at the window's top right,
    // whatever size and place the window takes (fitted to a small screen, restored
    // from a saved layout, maximised, moved); a panel the user moved keeps the
    // user's position.
    QPoint proposed;
    // The saved place counts from the client area, laid out only once the window shows.
    bool restored = false;
    if (control_panel_restored_offset_ && isVisible()) {
        proposed = control_panel_movement_rect().topLeft() + *control_panel_restored_offset_;
        control_panel_restored_offset_.reset();
        control_panel_position_initialized_ = true;
        restored = true;
    } else if (control_panel_position_initialized_) {
        proposed = control_panel_->frameGeometry().topLeft();
    } else {
        proposed = default_control_panel_position(size);
    }
    const QRect area = control_panel_movement_rect();
    QPoint position = tav::ui::recoverable_floating_panel_position(proposed, size, area);
    if (!control_panel_position_initialized_) {
        position = beside_terminal_controls(position, size);
    }
    if (control_panel_position_initialized_ && control_panel_kept_inside_ && !restored) {
        // Wholly inside where the user put it, wholly inside after the window shrank.
        QRect inside = area;
        if (const std::optional<int> axis = price_axis_left(); axis && control_panel_kept_left_of_axis_) {
            inside.setRight(std::min(inside.right(), *axis - CONTROL_PANEL_AXIS_GAP - 1));
        }
        position = tav::ui::recoverable_floating_panel_position(proposed, size, inside,
                                                                {size.height(), size.width()});
    }
    // Moved before it is shown: the move a show delivers then reports this position.
    control_panel_placed_at_ = position;
    if (control_panel_->pos() != position) {
        control_panel_->move(position);
    }
    if (force_visible) {
        control_panel_->setVisible(true);
    }
    control_panel_->show();
    control_panel_->raise();
    if (restored) {
        remember_user_panel_place();
    }
}

QPoint ReplayWorkspaceWindow::beside_terminal_controls(QPoint position, QSize size) const {
    if (terminal_panel_ == nullptr || !terminal_panel_->isVisible()) {
        return position;
    }
    // What the trader clicks (the terminal's buttons, boxes, fields and tabs)
    // and what the trader reads (its labels and figures, and the header's
    // above the chart); not what the terminal's tables hold, which the panel
    // may cover as it covers candles.
    std::vector<QRect> controls;
    std::vector<QRect> readouts;
    // A label by its text, which a label stretched along its row does not fill.
    const auto global_rect = [](const QWidget& widget) {
        QRect local = widget.rect();
        if (const auto* label = qobject_cast<const QLabel*>(&widget); label != nullptr && !label->wordWrap()) {
            const QSize text = label->fontMetrics().size(0, label->text()).boundedTo(label->contentsRect().size());
            local = QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, label->contentsRect());
        }
        return QRect(widget.mapToGlobal(local.topLeft()), local.size());
    };
    const auto within = [](const QWidget& widget, const QWidget* ancestor) {
        for (const QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
            if (parent == ancestor || (ancestor == nullptr && qobject_cast<const QAbstractItemView*>(parent) != nullptr)) {
                return true;
            }
        }
        return false;
    };
    const QTabBar* tabs = terminal_panel_->tabBar();
    for (int index = 0; index < tabs->count(); ++index) {
        const QRect tab = tabs->tabRect(index);
        controls.emplace_back(tabs->mapToGlobal(tab.topLeft()), tab.size());
    }
    for (const QWidget* widget : terminal_panel_->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != this || within(*widget, nullptr)) {
            continue;
        }
        if (qobject_cast<const QAbstractButton*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr ||
            qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) {
            controls.push_back(global_rect(*widget));
        } else if (const auto* text = qobject_cast<const QLabel*>(widget); text != nullptr && !text->text().isEmpty()) {
            readouts.push_back(global_rect(*widget));
        }
    }
    if (QWidget* central = centralWidget(); central != nullptr) {
        for (const QWidget* widget : central->findChildren<QWidget*>()) {
            const bool readout = qobject_cast<const QLabel*>(widget) != nullptr ||
                                 qobject_cast<const QProgressBar*>(widget) != nullptr ||
                                 qobject_cast<const QAbstractButton*>(widget) != nullptr;
            if (readout && widget->isVisible() && widget->window() == this && !within(*widget, chart_) &&
                !within(*widget, terminal_panel_) && widget != chart_) {
                readouts.push_back(global_rect(*widget));
            }
        }
    }
    // Along its row leftwards, left of what it would lie over (the History
    // tab's Filters, Columns and Export at the terminal's right end), and up
    // above a row it would reach into (the terminal enlarged, the chart lower
    // than the panel), as far as the client area allows: the place that
    // hides the least of the controls, then of the readouts, then the
    // nearest.
    const QRect area = control_panel_movement_rect();
    const int gap = CONTROL_PANEL_AXIS_GAP;
    std::vector<int> lefts{position.x()};
    std::vector<int> tops{position.y()};
    for (const std::vector<QRect>* covers : {&controls, &readouts}) {
        for (const QRect& cover : *covers) {
            if (const int x = cover.left() - gap - size.width(); x >= area.left() && x < position.x()) {
                lefts.push_back(x);
            }
            if (const int y = cover.top() - gap - size.height(); y >= area.top() && y < position.y()) {
                tops.push_back(y);
            }
        }
    }
    const auto cost = [&](QPoint place) {
        const QRect box(place, size);
        return std::tuple(ovt_engine::covered_area(box, controls), ovt_engine::covered_area(box, readouts),
                          (place - position).manhattanLength());
    };
    QPoint best = position;
    auto best_cost = cost(position);
    for (const int x : lefts) {
        for (const int y : tops) {
            if (const auto place_cost = cost({x, y}); place_cost < best_cost) {
                best = {x, y};
                best_cost = place_cost;
            }
        }
    }
    return best;
}

std::optional<int> ReplayWorkspaceWindow::price_axis_left() const {
    if (chart_ == nullptr || !chart_->isVisible() || chart_->width() <= chart_->viewport_state.right_axis_width) {
        return std::nullopt;
    }
    // Through the window's own geometry, which is current before the window system has placed it.
    return geometry().left() + chart_->mapTo(this, QPoint(chart_->width() - chart_->viewport_state.right_axis_width, 0)).x();
}

void ReplayWorkspaceWindow::remember_user_panel_place() {
    const QRect frame = control_panel_->frameGeometry();
    control_panel_kept_inside_ = control_panel_movement_rect().contains(frame);
    const std::optional<int> axis = price_axis_left();
    control_panel_kept_left_of_axis_ = control_panel_kept_inside_ && axis && frame.right() < *axis;
}

void ReplayWorkspaceWindow::step_panel_aside_for_modal() {
    if (workspace_teardown_complete_ || !control_panel_ || !control_panel_->isVisible()) {
        return;
    }
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == control_panel_ || !modal->frameGeometry().intersects(control_panel_->frameGeometry())) {
        return;
    }
    control_panel_hidden_for_modal_ = true;
    control_panel_->hide();
}

std::optional<QRect> ReplayWorkspaceWindow::visible_draft_card_rect() const {
    if (!draft_order_card_ || !draft_order_card_->isVisible()) {
        return std::nullopt;
    }
    return QRect(draft_order_card_->mapToGlobal(QPoint(0, 0)), draft_order_card_->size());
}

void ReplayWorkspaceWindow::step_panel_aside_for_card() {
    if (workspace_teardown_complete_ || !control_panel_ || !control_panel_->isVisible()) {
        return;
    }
    const std::optional<QRect> card = visible_draft_card_rect();
    const QRect panel = control_panel_->frameGeometry();
    if (!card || !panel.intersects(*card)) {
        return;
    }
    const QRect area = control_panel_movement_rect();
    const QSize size = panel.size();
    const int gap = CONTROL_PANEL_AXIS_GAP;
    const int x = std::clamp(panel.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y = std::clamp(panel.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    // Right or left of the card at the panel's height, else above or below it:
    // the free place nearest to where the panel stands.
    std::vector<QPoint> places{{card->right() + 1 + gap, y},
                               {card->left() - gap - size.width(), y},
                               {x, card->top() - gap - size.height()},
                               {x, card->bottom() + 1 + gap}};
    std::erase_if(places, [&](QPoint place) {
        const QRect beside(place, size);
        return !area.contains(beside) || beside.intersects(*card);
    });
    if (!control_panel_place_before_card_) {
        control_panel_place_before_card_ = panel.topLeft();
    }
    if (places.empty()) {
        control_panel_hidden_for_card_ = true;
        control_panel_->hide();
        return;
    }
    const QPoint from = panel.topLeft();
    const QPoint place = *std::min_element(places.begin(), places.end(), [from](QPoint a, QPoint b) {
        return (a - from).manhattanLength() < (b - from).manhattanLength();
    });
    control_panel_place_beside_card_ = place;
    control_panel_placed_at_ = place;  // the window's move, not the user's
    control_panel_->move(place);
}

void ReplayWorkspaceWindow::return_panel_after_card() {
    const std::optional<QPoint> before = std::exchange(control_panel_place_before_card_, std::nullopt);
    const std::optional<QPoint> beside = std::exchange(control_panel_place_beside_card_, std::nullopt);
    if (workspace_teardown_complete_ || !control_panel_) {
        return;
    }
    if (control_panel_hidden_for_card_) {
        control_panel_hidden_for_card_ = false;
        position_control_panel(true);
        return;
    }
    // Back where it stood, unless the user moved it meanwhile.
    if (before && beside && control_panel_->pos() == *beside) {
        control_panel_placed_at_ = *before;
        control_panel_->move(*before);
        position_control_panel(false);
    }
}

void ReplayWorkspaceWindow::update_chart_cover() {
    if (chart_ == nullptr || workspace_teardown_complete_) {
        return;
    }
    // The floating windows over the chart, in its own pixels: its Return to
    // Replay button and its panes' labels keep out from under them.
    std::vector<QRect> covering;
    if (chart_->isVisible()) {
        const QRect chart_area(chart_->mapToGlobal(QPoint(0, 0)), chart_->size());
        // A panel that stepped aside for a moment (a modal dialog, the
        // Confirm card) comes back over the same place.
        const bool panel_back_soon = control_panel_hidden_for_modal_ || control_panel_hidden_for_card_;
        for (const QWidget* tool : {static_cast<const QWidget*>(control_panel_.data()),
                                    static_cast<const QWidget*>(challenge_dashboard_dock_.data())}) {
            if (tool == nullptr || !tool->isWindow() ||
                !(tool->isVisible() || (tool == control_panel_.data() && panel_back_soon))) {
                continue;
            }
            const QRect over = tool->frameGeometry().intersected(chart_area);
            if (!over.isEmpty()) {
                covering.emplace_back(over.translated(-chart_area.topLeft()));
            }
        }
    }
    chart_->set_covering_windows(std::move(covering));
    const ovt_engine::Viewport& viewport = chart_->viewport_state;
    int covered = 0;
    // A panel that only stepped aside for a modal dialog still covers the chart
    // it comes back to: the candles do not move under the dialog.
    if (control_panel_ && (control_panel_->isVisible() || control_panel_hidden_for_modal_ || control_panel_hidden_for_card_) &&
        chart_->isVisible()) {
        const QPoint origin = chart_->mapToGlobal(QPoint(0, 0));
        const QRect plot(origin.x() + viewport.plot_left(), origin.y() + viewport.plot_top(), viewport.plot_width(),
                         viewport.plot_height());
        const QRect panel = control_panel_->frameGeometry();
        if (panel.intersects(plot)) {
            covered = plot.right() + 1 - panel.left();
        }
    }
    chart_->set_covered_plot_right(std::clamp(covered, 0, std::max(0, viewport.plot_width())));
}

QPoint ReplayWorkspaceWindow::default_control_panel_position(QSize size) const {
    const QRect window = geometry();
    int right = window.right() - CONTROL_PANEL_RIGHT_OFFSET;
    // The window's own offset alone put the panel over the price axis, hiding
    // the prices the trader reads.
    if (const std::optional<int> axis_left = price_axis_left()) {
        right = std::min(right, *axis_left - CONTROL_PANEL_AXIS_GAP);
    }
    return {right - size.width(), window.top() + CONTROL_PANEL_TOP_OFFSET};
}

void ReplayWorkspaceWindow::set_control_panel_visible(bool visible) {
    if (workspace_teardown_complete_ || !control_panel_) {
        return;
    }
    if (visible) {
        position_control_panel(true);
    } else {
        control_panel_->hide();
    }
}

void ReplayWorkspaceWindow::repaint_control_panel_exposure(const std::optional<QRect>& previous,
                                                           const QRect& current) {
    const auto repaint = [](QWidget* target, const QRect& frame) {
        if (target == nullptr || !frame.isValid()) {
            return;
        }
        const QPoint local = target->mapFromGlobal(frame.topLeft());
        target->update(QRect(local, frame.size())
                           .adjusted(-CONTROL_PANEL_EXPOSURE_MARGIN, -CONTROL_PANEL_EXPOSURE_MARGIN,
                                     CONTROL_PANEL_EXPOSURE_MARGIN, CONTROL_PANEL_EXPOSURE_MARGIN));
    };
    for (QWidget* target : {centralWidget(), static_cast<QWidget*>(chart_)}) {
        if (previous) {
            repaint(target, *previous);
        }
        repaint(target, current);
    }
}

bool ReplayWorkspaceWindow::eventFilter(QObject* watched, QEvent* event) {
    if (chart_ != nullptr && watched == chart_ && event->type() == QEvent::Resize) {
        tav::ui::run_guarded("ReplayWorkspaceWindow.chart_resized", [this] {
            if (!control_panel_position_initialized_) position_control_panel(false);
            update_chart_cover();
            replace_challenge_dashboard_soon();
        });
    }
    // A pane added, removed or resized: a dashboard the window places keeps off the panes' titles.
    if (chart_ != nullptr && watched == chart_ && event->type() == QEvent::Paint && challenge_dashboard_window_placed_ &&
        chart_->indicator_pane_layout().revision != challenge_dashboard_pane_revision_) {
        challenge_dashboard_pane_revision_ = chart_->indicator_pane_layout().revision;
        replace_challenge_dashboard_soon();
    }
    // Laid out anew (the splitter moved): its controls are where they end up.
    if (terminal_panel_ != nullptr && watched == terminal_panel_ && event->type() == QEvent::Resize &&
        !control_panel_position_initialized_) {
        defer("ReplayWorkspaceWindow.panel_off_terminal", [this] {
            if (!control_panel_position_initialized_) position_control_panel(false);
        });
    }
    // The draft-order card is a child of the chart, polished once the chart is.
    if (chart_ != nullptr && watched == chart_ && event->type() == QEvent::ChildPolished) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child != nullptr && child->objectName() == QStringLiteral("DraftOrderCard") && child != draft_order_card_) {
            draft_order_card_ = child;
            child->installEventFilter(this);
        }
    }
    if (draft_order_card_ && watched == draft_order_card_.data()) {
        // Shown where it was placed: its place is known on the next turn.
        if (event->type() == QEvent::Show) {
            defer("ReplayWorkspaceWindow.panel_beside_card", [this] { step_panel_aside_for_card(); });
        } else if (event->type() == QEvent::Hide) {
            tav::ui::run_guarded("ReplayWorkspaceWindow.panel_after_card", [this] { return_panel_after_card(); });
        }
    }
    if (challenge_dashboard_dock_ && watched == challenge_dashboard_dock_.data()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) {
            tav::ui::run_guarded("ReplayWorkspaceWindow.dashboard_watcher", [this, type] {
                watch_challenge_dashboard(type);
                update_chart_cover();
            });
        }
    }
    if (control_panel_ && watched == control_panel_.data()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) {
            tav::ui::run_guarded("ReplayWorkspaceWindow.panel_watcher", [&] {
                const std::optional<QRect> previous = control_panel_last_frame_geometry_;
                const QRect current = control_panel_->frameGeometry();
                control_panel_last_frame_geometry_ = current;
                update_chart_cover();
                if (type == QEvent::Move && control_panel_->pos() != control_panel_placed_at_) {
                    control_panel_position_initialized_ = true;
                    remember_user_panel_place();
                }
                // Collapsed or expanded where the window placed it, the panel keeps
                // that place's right edge instead of growing over the chart.
                if (type == QEvent::Resize && !control_panel_position_initialized_ && previous &&
                    previous->size() != current.size()) {
                    defer("ReplayWorkspaceWindow.replace_resized_panel", [this] { position_control_panel(false); });
                }
                if (context_.replay_diagnostics_enabled && context_.replay_diagnostics_enabled()) {
                    const QRect body = control_panel_->geometry();
                    const auto rect_text = [](const QRect& r) {
                        return fmt::format("{},{},{},{}", r.x(), r.y(), r.width(), r.height());
                    };
                    const QGraphicsEffect* effect = control_panel_->graphicsEffect();
                    core::get_logger("app.workspace")
                        ->info("UI_PAINT_002_PANEL_GEOMETRY event={} frame={} body={} flags={} translucent={} "
                               "opaque={} autofill={} effect={}",
                               static_cast<int>(type), rect_text(current), rect_text(body),
                               static_cast<int>(control_panel_->windowFlags()),
                               control_panel_->testAttribute(Qt::WA_TranslucentBackground),
                               control_panel_->testAttribute(Qt::WA_OpaquePaintEvent),
                               control_panel_->autoFillBackground(),
                               effect != nullptr ? effect->metaObject()->className() : "None");
                }
                if (previous != current) {
                    defer("ReplayWorkspaceWindow.panel_exposure",
                          [this, previous, current] { repaint_control_panel_exposure(previous, current); });
                }
                if ((type == QEvent::Show || type == QEvent::Hide) && control_panel_toggle_action_ != nullptr &&
                    !control_panel_hidden_for_modal_ && !control_panel_hidden_for_card_) {
                    const bool blocked = control_panel_toggle_action_->blockSignals(true);
                    control_panel_toggle_action_->setChecked(type == QEvent::Show);
                    control_panel_toggle_action_->blockSignals(blocked);
                }
            });
        }
        // Blocked by a modal dialog: the dialog's place is known once it shows.
        if (type == QEvent::WindowBlocked) {
            defer("ReplayWorkspaceWindow.panel_under_modal", [this] { step_panel_aside_for_modal(); });
        } else if (type == QEvent::WindowUnblocked && control_panel_hidden_for_modal_) {
            tav::ui::run_guarded("ReplayWorkspaceWindow.panel_after_modal", [this] {
                control_panel_hidden_for_modal_ = false;
                position_control_panel(true);
            });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void ReplayWorkspaceWindow::position_timeframe_toolbar() {
    if (timeframe_corner_ != nullptr && menuBar()->cornerWidget(Qt::TopRightCorner) != timeframe_corner_) {
        menuBar()->setCornerWidget(timeframe_corner_, Qt::TopRightCorner);
    }
}

}  // namespace tav::app
