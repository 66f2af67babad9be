// support/EventBound.hpp
//
// How long a test waits for an event at most: far above what the slowest
// machine the tests run on needs under load (two busy cores, sanitizers), so
// a test fails only when the event never comes. A wait that returns early
// costs nothing, so no test waits for less; a shorter wait is only for a
// test that checks that something does not happen in that time.
#pragma once

#include <chrono>

namespace tav::test_support {

inline constexpr int EVENT_BOUND_MS = 120'000;
inline constexpr std::chrono::milliseconds EVENT_BOUND{EVENT_BOUND_MS};

}  // namespace tav::test_support
