// replay/CallbackReplayUnitExecutor.hpp
//
// Executors over plain callables, so the shell can wire a mode's step, refresh
// and batch operations without a class per mode.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "replay/ReplayUnitExecutor.hpp"

namespace tav::replay {

struct ReplayUnitCallbacks {
    std::function<bool()> can_step;                    //!< required
    std::function<ReplayWorkResult()> step_one;        //!< required; see ReplayWorkResult::from_flag
    std::function<bool(bool force)> force_final_state; //!< required; false only when nothing was published
    std::function<void(const ReplayWorkResult&)> playback_stopped;  //!< optional
    std::function<void()> begin_slice;                 //!< optional
    std::function<void()> end_slice;                   //!< optional
};

class CallbackReplayUnitExecutor : public ReplayUnitExecutor {
public:
    //! Throws core::ValueError when a required callable is empty.
    CallbackReplayUnitExecutor(std::string unit_name, ReplayUnitCallbacks callbacks);

    [[nodiscard]] std::string_view unit_name() const noexcept override { return unit_name_; }
    [[nodiscard]] bool can_step() override { return callbacks_.can_step(); }
    ReplayWorkResult step_one() override { return callbacks_.step_one(); }
    bool force_final_state(bool force) override { return callbacks_.force_final_state(force); }
    void begin_slice() override;
    void end_slice() override;
    void playback_stopped(const ReplayWorkResult& result) override;

private:
    std::string unit_name_;
    ReplayUnitCallbacks callbacks_;
};

//! The executor of tick replay (unit name "tick").
class TickReplayUnitExecutor final : public CallbackReplayUnitExecutor {
public:
    explicit TickReplayUnitExecutor(ReplayUnitCallbacks callbacks)
        : CallbackReplayUnitExecutor("tick", std::move(callbacks)) {}
};

//! The executor of candle replay (unit name "candle").
class CandleReplayUnitExecutor final : public CallbackReplayUnitExecutor {
public:
    explicit CandleReplayUnitExecutor(ReplayUnitCallbacks callbacks)
        : CallbackReplayUnitExecutor("candle", std::move(callbacks)) {}
};

}  // namespace tav::replay
