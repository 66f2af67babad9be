// controllers/drawing_controllers.cpp
#include "controllers/drawing_controllers.hpp"

#include "drawing/DrawingObjectManager.hpp"

namespace tav::controllers {

void configure_drawing_controllers(const DrawingControllerBinding& binding) {
    drawing::object_manager().configure(binding.chart, binding.scene);
    drawing_controller().configure(binding.chart, binding.scene, binding.dataframe_provider,
                                   binding.time_domain_provider);
    drawing_controller().pip_size_provider = binding.pip_size_provider;
    drag_controller().configure(binding.chart, binding.dataframe_provider, binding.manual_view_change_callback,
                                binding.time_domain_provider);
}

}  // namespace tav::controllers
