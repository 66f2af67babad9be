// support/EventLoopWait.hpp
//
// Waiting for something the event loop will bring about. Qt's QTRY_* macros
// only `return` from the function when they fail, which a GoogleTest body
// takes for success, so GoogleTest bodies wait with this and assert on it.
#pragma once

#include <QElapsedTimer>
#include <QTest>

#include "support/EventBound.hpp"

namespace tav::test_support {

//! Runs the event loop until `condition` holds; false after `timeout_ms`.
//! A shorter bound is only for a wait whose condition is expected to stay
//! false (the test then checks that nothing happened in that time).
template <class Condition>
bool wait_until(Condition condition, int timeout_ms = EVENT_BOUND_MS) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms) {
            return condition();
        }
        QTest::qWait(5);
    }
    return true;
}

}  // namespace tav::test_support
