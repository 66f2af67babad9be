// ovt_engine/playback/PlaybackController.cpp
#include "ovt_engine/playback/PlaybackController.hpp"

#include <algorithm>

#include "ovt_engine/playback/playback_clock.hpp"

namespace tav::ovt_engine {

std::optional<core::UtcTime> PlaybackController::current_time() const noexcept {
    const std::size_t n = timestamps.size();
    if (n == 0 || current_index < 0) {
        return std::nullopt;
    }
    const auto index = std::min<std::int64_t>(current_index, static_cast<std::int64_t>(n) - 1);
    return timestamps[static_cast<std::size_t>(index)];
}

void PlaybackController::set_dataset(std::int64_t count, TimestampSequence times,
                                     std::optional<std::int64_t> initial_index) noexcept {
    candle_count = std::max<std::int64_t>(0, count);
    timestamps = times;
    current_index = initial_index ? std::clamp<std::int64_t>(*initial_index, 0, candle_count)
                                  : std::min(current_index, candle_count);
    accumulator_ = 0.0;
}

void PlaybackController::play() noexcept {
    if (candle_count <= 0) {
        stop();
        return;
    }
    if (current_index >= candle_count) {
        current_index = 0;  // playing from the end plays again from the start
    }
    accumulator_ = 0.0;
    state = PlaybackState::PLAYING;
}

void PlaybackController::pause() noexcept {
    if (state == PlaybackState::PLAYING) {
        state = PlaybackState::PAUSED;
    }
}

void PlaybackController::stop() noexcept {
    current_index = 0;
    accumulator_ = 0.0;
    state = PlaybackState::STOPPED;
}

void PlaybackController::restart() noexcept {
    current_index = 0;
    accumulator_ = 0.0;
    play();
}

void PlaybackController::seek(std::int64_t index) noexcept {
    if (candle_count <= 0) {
        current_index = 0;
        if (state == PlaybackState::COMPLETED) {
            state = PlaybackState::PAUSED;
        }
        return;
    }
    current_index = std::clamp<std::int64_t>(index, 0, candle_count);
    accumulator_ = 0.0;
    if (current_index == candle_count) {
        state = PlaybackState::COMPLETED;
    } else if (state == PlaybackState::COMPLETED) {
        state = PlaybackState::PAUSED;
    }
}

void PlaybackController::set_speed(int new_speed) {
    require_supported_speed(supported_speeds, new_speed);
    speed = new_speed;
}

std::int64_t PlaybackController::tick(double elapsed_seconds) noexcept {
    if (state != PlaybackState::PLAYING || candle_count <= 0) {
        return 0;
    }
    const double whole = take_whole_steps(accumulator_, elapsed_seconds, base_candles_per_second, speed);
    if (whole < 1.0) {
        return 0;
    }
    const std::int64_t before = current_index;
    const double room = static_cast<double>(candle_count - current_index);
    current_index = whole >= room ? candle_count : current_index + static_cast<std::int64_t>(whole);
    if (current_index >= candle_count) {
        state = PlaybackState::COMPLETED;
        accumulator_ = 0.0;
    }
    return current_index - before;
}

}  // namespace tav::ovt_engine
