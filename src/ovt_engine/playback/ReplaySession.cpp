// ovt_engine/playback/ReplaySession.cpp
#include "ovt_engine/playback/ReplaySession.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Errors.hpp"
#include "ovt_engine/playback/playback_clock.hpp"

namespace tav::ovt_engine {

std::optional<core::UtcTime> ReplaySession::current_time() const noexcept {
    const std::size_t n = timestamps.size();
    if (n == 0 || candle_count <= 0) {
        return std::nullopt;
    }
    const auto index = std::clamp<std::int64_t>(replay_current, 0, static_cast<std::int64_t>(n) - 1);
    return timestamps[static_cast<std::size_t>(index)];
}

std::int64_t ReplaySession::visible_history_end() const noexcept {
    if (candle_count <= 0) {
        return -1;
    }
    if (!replay_active) {
        return replay_end;
    }
    return std::clamp(replay_current, dataset_start, std::max(dataset_start, replay_end));
}

void ReplaySession::set_dataset(std::int64_t count, TimestampSequence times) noexcept {
    candle_count = std::max<std::int64_t>(0, count);
    timestamps = times;
    dataset_start = 0;
    replay_end = std::max<std::int64_t>(0, candle_count - 1);
    replay_active = false;
    replay_start = 0;
    accumulator_ = 0.0;
    if (candle_count == 0) {
        replay_current = 0;
        state = PlaybackState::STOPPED;
        return;
    }
    replay_current = dataset_start;
    if (state == PlaybackState::COMPLETED) {
        state = PlaybackState::STOPPED;
    }
}

void ReplaySession::set_replay_window(std::int64_t start_index, std::optional<std::int64_t> end_index) noexcept {
    if (candle_count <= 0) {
        set_dataset(0, timestamps);
        return;
    }
    replay_start = clamp_to_dataset(start_index);
    replay_end = end_index ? std::max(replay_start, clamp_to_dataset(*end_index)) : candle_count - 1;
    replay_current = replay_start;
    replay_active = true;
    accumulator_ = 0.0;
    state = PlaybackState::STOPPED;
}

std::int64_t ReplaySession::set_replay_start_time(core::UtcTime timestamp,
                                                  std::optional<std::int64_t> end_index) noexcept {
    set_replay_window(index_at_or_after(timestamp), end_index);
    return replay_start;
}

void ReplaySession::play() noexcept {
    if (candle_count <= 0) {
        stop();
        return;
    }
    if (replay_current >= replay_end) {
        replay_current = replay_start;  // playing from the end replays the window
    }
    accumulator_ = 0.0;
    state = PlaybackState::PLAYING;
}

void ReplaySession::pause() noexcept {
    if (state == PlaybackState::PLAYING) {
        state = PlaybackState::PAUSED;
    }
}

void ReplaySession::stop() noexcept {
    replay_current = candle_count > 0 ? replay_start : 0;
    accumulator_ = 0.0;
    state = PlaybackState::STOPPED;
}

void ReplaySession::restart() noexcept {
    replay_current = candle_count > 0 ? replay_start : 0;
    accumulator_ = 0.0;
    play();
}

void ReplaySession::seek(std::int64_t index) noexcept {
    if (candle_count <= 0) {
        replay_current = 0;
        state = PlaybackState::STOPPED;
        return;
    }
    replay_current = std::clamp(index, replay_start, std::max(replay_start, replay_end));
    accumulator_ = 0.0;
    if (replay_current == replay_end) {
        state = PlaybackState::COMPLETED;
    } else if (state == PlaybackState::COMPLETED) {
        state = PlaybackState::PAUSED;
    }
}

void ReplaySession::set_speed(int new_speed) {
    require_supported_speed(supported_speeds, new_speed);
    speed = new_speed;
}

std::int64_t ReplaySession::tick(double elapsed_seconds) noexcept {
    if (state != PlaybackState::PLAYING || candle_count <= 0) {
        return 0;
    }
    const double whole = take_whole_steps(accumulator_, elapsed_seconds, base_candles_per_second, speed);
    if (whole < 1.0) {
        return 0;
    }
    const std::int64_t before = replay_current;
    const double room = static_cast<double>(replay_end - replay_current);
    replay_current = whole >= room ? replay_end : replay_current + static_cast<std::int64_t>(whole);
    if (replay_current >= replay_end) {
        state = PlaybackState::COMPLETED;
        accumulator_ = 0.0;
    }
    return replay_current - before;
}

std::int64_t ReplaySession::clamp_to_dataset(std::int64_t index) const noexcept {
    if (candle_count <= 0) {
        return 0;
    }
    return std::clamp(index, dataset_start, candle_count - 1);
}

std::int64_t ReplaySession::index_at_or_after(core::UtcTime timestamp) const noexcept {
    const std::size_t n = timestamps.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (timestamps[i] >= timestamp) {
            return clamp_to_dataset(static_cast<std::int64_t>(i));
        }
    }
    return replay_end;
}

}  // namespace tav::ovt_engine
