// Tests of the Qt side of the controllers: hover cursor shapes and the pan
// timer, whose flush runs guarded on the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <stdexcept>

#include "controllers/ui/drawing_controller_qt.hpp"
#include "core/Log.hpp"

namespace tav::controllers {
namespace {

TEST(DrawingControllerQt, HoverCursorNamesMapToQtShapes) {
    struct Case {
        const char* name;
        std::optional<Qt::CursorShape> shape;
    } cases[] = {
        {"move", Qt::SizeAllCursor},
        {"cross", Qt::CrossCursor},
        {"rotation", Qt::CrossCursor},
        {"resize_horizontal", Qt::SizeHorCursor},
        {"resize_vertical", Qt::SizeVerCursor},
        {"resize_diagonal_forward", Qt::SizeFDiagCursor},
        {"resize_diagonal_backward", Qt::SizeBDiagCursor},
        {"default", std::nullopt},
        {"anything else", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qt_hover_cursor(c.name), c.shape) << c.name;
    }
}

TEST(DrawingControllerQt, ThePanTimerFiresOnceAndContainsFailures) {
    int argc = 1;
    char name[] = "tav_controllers_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> owned;
    if (QCoreApplication::instance() == nullptr) {
        owned = std::make_unique<QCoreApplication>(argc, argv);
    }
    core::LogCapture log;
    auto context = std::make_unique<QObject>();
    const PanScheduler scheduler = qt_pan_scheduler(context.get());
    int fired = 0;
    scheduler(PAN_FRAME_MS, [&] { ++fired; });
    scheduler(PAN_FRAME_MS, [] { throw std::runtime_error("view refused"); });
    // A flush whose context is gone is dropped.
    auto short_lived = std::make_unique<QObject>();
    qt_pan_scheduler(short_lived.get())(0, [&] { fired += 100; });
    short_lived.reset();

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(log.count_containing("pan timer failed: view refused"), 1U);
}

}  // namespace
}  // namespace tav::controllers
