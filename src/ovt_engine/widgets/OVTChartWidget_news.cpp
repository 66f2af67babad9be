// ovt_engine/widgets/OVTChartWidget_news.cpp
//
// The news markers the economic news code publishes, and the hover tooltip
// over their lines. The publisher re-sends its list at every view update;
// an equal list is ignored, so an unchanged republication costs one
// comparison and no repaint.
#include <QPoint>
#include <QToolTip>

#include "ovt_engine/widgets/NewsTooltip.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::ovt_engine {

void OVTChartWidget::set_news_markers(NewsMarkerList markers) {
    if (markers == news_markers_) {
        return;
    }
    news_markers_ = std::move(markers);
    mark_dirty(DirtyFlag::NEWS);
    update();
}

void OVTChartWidget::hide_news_marker_tooltip() {
    if (news_tooltip_) {
        news_tooltip_.reset();
        QToolTip::hideText();
    }
}

void OVTChartWidget::update_news_marker_tooltip(double x, double y, const CoordinateMapper& mapper) {
    if (news_markers_.empty() || y < viewport_state.plot_top() || y > viewport_state.plot_bottom()) {
        hide_news_marker_tooltip();
        return;
    }
    const NewsMarkerWindow window = news_marker_window(camera.visible_start, camera.visible_end);
    const std::optional<std::size_t> hovered = hovered_news_marker(
        news_markers_, window, x, [&mapper](double logical) { return mapper.logical_to_screen_x(logical); });
    if (!hovered) {
        hide_news_marker_tooltip();
        return;
    }
    std::string text = news_line_tooltip(news_markers_, *hovered, settings.replay_timezone);
    const QPoint global = mapToGlobal(QPointF(x, y)).toPoint();
    QToolTip::showText(global, news_tooltip_markup(text), this);
    news_tooltip_ = std::move(text);
}

}  // namespace tav::ovt_engine
