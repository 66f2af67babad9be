// ovt_engine/widgets/ReplayCommandDelegate.hpp
//
// Where the chart's playback commands go once the application owns the
// replay: the replay application controller binds the operations it offers.
// A bound delegate takes every playback command; an operation it leaves
// empty swallows its command, so the chart never steps its own replay
// behind the application's back.
#pragma once

#include <functional>

namespace tav::ovt_engine {

struct ReplayCommandDelegate {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> stop;
    std::function<void()> restart;
    std::function<void()> toggle;
    std::function<void()> next_bar;
    std::function<void()> previous_bar;
    std::function<void(int speed)> set_speed;
};

}  // namespace tav::ovt_engine
