// ovt_engine/renderers/BackgroundRenderer.cpp
#include "ovt_engine/renderers/BackgroundRenderer.hpp"

#include <QColor>
#include <QPainter>
#include <QString>

namespace tav::ovt_engine {

void BackgroundRenderer::render(const FrameContext& context) {
    if (context.painter == nullptr || context.viewport == nullptr) {
        return;
    }
    static const ChartAppearance DEFAULT_APPEARANCE{};
    const ChartAppearance& appearance = context.appearance ? *context.appearance : DEFAULT_APPEARANCE;
    // Parsing "#RRGGBB" is cheap next to a full-widget fill, and keeps no state here.
    context.painter->fillRect(0, 0, context.viewport->width, context.viewport->height,
                              QColor(QString::fromStdString(appearance.background_color)));
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call();
    }
}

}  // namespace tav::ovt_engine
