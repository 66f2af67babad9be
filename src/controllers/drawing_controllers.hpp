// controllers/drawing_controllers.hpp
//
// Binding the three drawing controllers to one chart, in the order the
// workspace window needs: the object manager first, then the creation
// controller, then the drag controller.
#pragma once

#include <functional>
#include <memory>

#include "controllers/DrawingControllerChart.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "controllers/DrawingDragController.hpp"

namespace tav::drawing {
class DrawingScene;
}

namespace tav::controllers {

struct DrawingControllerBinding {
    std::shared_ptr<DrawingControllerChart> chart;
    //! nullptr: the process-wide scene.
    drawing::DrawingScene* scene = nullptr;
    CandleFrameProvider dataframe_provider;
    TimeDomainProvider time_domain_provider;
    //! The price units of new risk/reward drawings (null: their defaults).
    std::shared_ptr<const drawing::PipSizeProvider> pip_size_provider;
    //! Told when the user starts moving the view (auto-follow of the current candle goes off).
    std::function<void()> manual_view_change_callback;
};

//! Configures the process-wide object manager, creation controller and drag controller.
void configure_drawing_controllers(const DrawingControllerBinding& binding);

}  // namespace tav::controllers
