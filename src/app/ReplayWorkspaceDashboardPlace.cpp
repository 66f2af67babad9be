// app/ReplayWorkspaceDashboardPlace.cpp
//
// Where the replay workspace keeps the floating challenge dashboard while it
// places the dashboard itself: over the candles at the chart's top left, as
// tall as they leave room for; where they leave too little, over the
// indicator panes too, beside their titles; inside the chart's plot, off the
// price and time axes and clear of the trading panel. It is placed again
// whenever the layout under it changes (the window resized, the terminal
// dragged higher or lower, a pane added, removed or resized), until the user
// moves or resizes it.
#include "app/ReplayWorkspaceWindow.hpp"

#include <QDockWidget>
#include <QEvent>
#include <QFontMetrics>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ovt_engine/renderers/CoveredArea.hpp"
#include "ovt_engine/renderers/IndicatorRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {
QSize ReplayWorkspaceWindow::challenge_dashboard_frame_margins() {
    // Known once the window manager framed the shown dashboard; until then the
    // last one known (none at first: the place is corrected once it is known).
    if (challenge_dashboard_dock_ && challenge_dashboard_dock_->isVisible()) {
        const QSize margins = challenge_dashboard_dock_->frameGeometry().size() - challenge_dashboard_dock_->size();
        if (margins.width() >= 0 && margins.height() >= 0) {
            challenge_dashboard_frame_margins_ = margins;
        }
    }
    return challenge_dashboard_frame_margins_;
}

QRect ReplayWorkspaceWindow::challenge_dashboard_place(QSize margins) const {
    const ovt_engine::Viewport& viewport = chart_->viewport_state;
    const QPoint origin = chart_->mapToGlobal(QPoint(0, 0));
    const int inset = CHALLENGE_DASHBOARD_CHART_INSET;
    const int gap = CHALLENGE_DASHBOARD_EDGE_GAP;
    const int width = CHALLENGE_DASHBOARD_SIZE.width() + margins.width();
    const int least = CHALLENGE_DASHBOARD_MINIMUM_SIZE.height() + margins.height();
    const int most = CHALLENGE_DASHBOARD_SIZE.height() + margins.height();

    // Over the candles, above the first indicator pane; where they leave less
    // than its least height, down to the time axis over the panes as well,
    // starting higher when that makes the room. (The chart keeps a minimum
    // height in its splitter that leaves room for that: the dashboard never
    // reaches down over the terminal.)
    const int home = origin.y() + viewport.plot_top() + inset;
    int top = home;
    int bottom = origin.y() + viewport.plot_bottom() - gap;
    if (bottom - top < least) {
        bottom = origin.y() + viewport.workspace_bottom() - gap;
        top = std::clamp(bottom - least, origin.y() + viewport.plot_top() + gap, home);
    }
    const int height = std::clamp(bottom - top, least, most);

    // What it must not hide: the panes' titles (with their values) and level
    // values, and the trading panel.
    std::vector<QRect> covers;
    const QFontMetrics metrics = chart_->fontMetrics();
    const ovt_engine::IndicatorDataList& indicators = chart_->indicator_data();
    for (const ovt_engine::IndicatorPaneRect& pane : chart_->indicator_pane_rects()) {
        const ovt_engine::IndicatorData* data = nullptr;
        if (indicators) {
            const auto found = std::find_if(indicators->begin(), indicators->end(), [&](const auto& indicator) {
                return indicator.indicator_id == pane.indicator_id;
            });
            data = found != indicators->end() ? &*found : nullptr;
        }
        if (data == nullptr || !data->visible) {
            continue;
        }
        const QPoint corner = origin + QPoint(static_cast<int>(pane.left), static_cast<int>(pane.top));
        int title_width =
            metrics.horizontalAdvance(QString::fromStdString(ovt_engine::IndicatorRenderer::pane_label(*data)));
        int title_height = 20;
        if (data->status_message) {
            title_width = std::max(title_width, metrics.horizontalAdvance(QString::fromStdString(*data->status_message)));
            title_height = 44;
        }
        covers.emplace_back(corner + QPoint(8, 4), QSize(title_width + 4, title_height));
        const int levels = static_cast<int>(ovt_engine::IndicatorRenderer::LEVEL_LABEL_WIDTH) + 4;
        covers.emplace_back(corner + QPoint(static_cast<int>(pane.width) - levels, 0),
                            QSize(levels, static_cast<int>(pane.height)));
    }
    if (control_panel_ && (control_panel_->isVisible() || control_panel_hidden_for_modal_ || control_panel_hidden_for_card_)) {
        covers.push_back(control_panel_->frameGeometry());
    }

    // Along its row from the plot's left, left of the price axis: the place
    // that hides least, the leftmost of those.
    const int low = origin.x() + viewport.plot_left() + inset;
    const int high = origin.x() + viewport.plot_right() - width;
    std::vector<int> lefts{low};
    for (const QRect& cover : covers) {
        if (const int x = cover.right() + 1 + inset; x > low && x <= high) {
            lefts.push_back(x);
        }
    }
    std::sort(lefts.begin(), lefts.end());
    QRect best(low, top, width, height);
    std::int64_t best_hidden = ovt_engine::covered_area(best, covers);
    for (const int x : lefts) {
        if (best_hidden == 0) {
            break;
        }
        const QRect place(x, top, width, height);
        if (const std::int64_t hidden = ovt_engine::covered_area(place, covers); hidden < best_hidden) {
            best = place;
            best_hidden = hidden;
        }
    }
    return best;
}

void ReplayWorkspaceWindow::place_challenge_dashboard() {
    challenge_dashboard_placed_ = true;
    challenge_dashboard_window_placed_ = true;
    replace_challenge_dashboard();
}

void ReplayWorkspaceWindow::replace_challenge_dashboard() {
    if (!challenge_dashboard_dock_ || chart_ == nullptr || workspace_teardown_complete_ ||
        !challenge_dashboard_window_placed_) {
        return;
    }
    QDockWidget& dock = *challenge_dashboard_dock_;
    if (!dock.isFloating()) {
        dock.setFloating(true);
    }
    const QSize margins = challenge_dashboard_frame_margins();
    challenge_dashboard_margins_used_ = margins;
    const QRect frame = challenge_dashboard_place(margins);
    const QSize size = frame.size() - margins;
    // The window system answers a move or a resize of a shown window later:
    // the answers are told apart from the user's own by these.
    if (size != challenge_dashboard_size_ || dock.size() != size) {
        challenge_dashboard_size_ = size;
        challenge_dashboard_resizes_.push_back(size);
        dock.resize(size);
    }
    if (frame.topLeft() != challenge_dashboard_at_ || dock.pos() != frame.topLeft()) {
        challenge_dashboard_at_ = frame.topLeft();
        challenge_dashboard_moves_.push_back(frame.topLeft());
        dock.move(frame.topLeft());
    }
}

void ReplayWorkspaceWindow::replace_challenge_dashboard_soon() {
    if (!challenge_dashboard_dock_ || !challenge_dashboard_window_placed_ || challenge_dashboard_replace_pending_) {
        return;
    }
    challenge_dashboard_replace_pending_ = true;
    defer("ReplayWorkspaceWindow.replace_dashboard", [this] {
        challenge_dashboard_replace_pending_ = false;
        replace_challenge_dashboard();
    });
}

void ReplayWorkspaceWindow::watch_challenge_dashboard(QEvent::Type type) {
    QDockWidget& dock = *challenge_dashboard_dock_;
    // One of the window's own moves or resizes answered, or (with one still
    // unanswered) the window manager's version of it, which the window keeps;
    // otherwise the user's drag of the title bar or of an edge, which leaves
    // the dashboard where the user puts it.
    const auto follow = [&dock, this](auto& asked, auto& given, const auto& now) {
        if (const auto found = std::find(asked.begin(), asked.end(), now); found != asked.end()) {
            asked.erase(asked.begin(), found + 1);
        } else if (!asked.empty()) {
            asked.clear();
            given = now;
        } else if (now != given && dock.isActiveWindow()) {
            challenge_dashboard_window_placed_ = false;
        }
    };
    if (type == QEvent::Move) {
        follow(challenge_dashboard_moves_, challenge_dashboard_at_, dock.pos());
    } else if (type == QEvent::Resize) {
        follow(challenge_dashboard_resizes_, challenge_dashboard_size_, dock.size());
    }
    // Framed by the window manager once shown: its title bar takes room the
    // place must leave.
    if (challenge_dashboard_window_placed_ && challenge_dashboard_frame_margins() != challenge_dashboard_margins_used_) {
        replace_challenge_dashboard_soon();
    }
}

}  // namespace tav::app
