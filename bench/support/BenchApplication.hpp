// bench/support/BenchApplication.hpp
//
// The one Qt application of a benchmark program, on the offscreen platform
// unless another is chosen. It is made on first use and never destroyed:
// Qt's input devices, made by the first pointer event, would otherwise be
// torn down after the statics they need at exit.
#pragma once

#include <QApplication>

namespace tav::bench {

inline QApplication& application() {
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "tav_bench";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace tav::bench
