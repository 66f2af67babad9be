// app/ShellChartKeys.cpp
#include "app/ShellChartKeys.hpp"

#include <QGuiApplication>

#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"

namespace tav::app {

void bind_chart_key_callback(ovt_engine::ChartCallbacks& callbacks, ShellReplayRuntime& runtime) {
    ShellReplayRuntime* target = &runtime;
    callbacks.key_callback = [target](int key) {
        ShellTradingWorkspace* trading = target->trading();
        if (trading == nullptr) {
            return false;
        }
        const bool control = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
        return trading->workspace().workspace_chart_key_pressed(key, control);
    };
}

}  // namespace tav::app
