// replay/ui/ChartReplayBinding.cpp
#include "replay/ui/ChartReplayBinding.hpp"

#include <cstdint>

#include "replay/ChartReplaySpeedParser.hpp"

namespace tav::replay {

ovt_engine::ReplayCommandDelegate chart_replay_command_delegate(ReplayApplicationController& controller) {
    ReplayApplicationController* target = &controller;
    ovt_engine::ReplayCommandDelegate delegate;
    delegate.play = [target] { target->play(); };
    delegate.pause = [target] { target->pause(); };
    delegate.stop = [target] { target->stop(); };
    delegate.restart = [target] { target->restart(); };
    delegate.toggle = [target] { target->toggle(); };
    delegate.next_bar = [target] { target->next_bar(); };
    delegate.previous_bar = [target] { target->previous_bar(); };
    delegate.set_speed = [target](int speed) { target->set_speed(ReplaySpeedValue(std::int64_t{speed})); };
    return delegate;
}

void bind_chart_to_replay_controller(ovt_engine::OVTChartWidget& chart, ReplayApplicationController& controller) {
    chart.bind_replay_speed_parser(&chart_replay_speed_parser());
    chart.bind_replay_command_delegate(chart_replay_command_delegate(controller));
}

}  // namespace tav::replay
