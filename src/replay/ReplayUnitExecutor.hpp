// replay/ReplayUnitExecutor.hpp
//
// The mode boundary of playback: one executor per replay mode carries out
// single units (a one-minute source event, or a tick). Executors mutate domain
// state only; they never pace, own a timer or decide when to publish.
#pragma once

#include <string>
#include <string_view>

#include "replay/ReplayWorkResult.hpp"

namespace tav::replay {

class ReplayUnitExecutor {
public:
    virtual ~ReplayUnitExecutor() = default;

    //! "tick" or "candle"; the metrics count units by this name.
    [[nodiscard]] virtual std::string_view unit_name() const noexcept = 0;
    [[nodiscard]] virtual bool can_step() = 0;
    virtual ReplayWorkResult step_one() = 0;
    //! Publishes the current replay state; true when a publication was made.
    virtual bool force_final_state(bool force) = 0;
    //! Once before the first unit of a slice.
    virtual void begin_slice() {}
    //! Once after the last unit of a slice, also when a unit threw.
    virtual void end_slice() {}
    //! With the last unit result, when playback ends by end of stream.
    virtual void playback_stopped(const ReplayWorkResult& /*result*/) {}
};

}  // namespace tav::replay
