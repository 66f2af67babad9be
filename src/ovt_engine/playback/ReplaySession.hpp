// ovt_engine/playback/ReplaySession.hpp
//
// The chart's replay bookkeeping: the replay window, the cursor, which
// candles may be shown, whether playback runs, and a clock that turns
// elapsed seconds into whole candle steps at a speed.
//
// For a non-empty dataset the operations keep
//     0 = dataset_start <= replay_start <= replay_current <= replay_end <= candle_count - 1.
// Out-of-range indices are clamped, never refused. In the application the
// replay engine owns the real cursor and writes these fields directly (with
// replay_start = 0); the clock only runs while the chart plays on its own.
//
// A fraction of a candle carried between clock ticks is dropped by every
// cursor move other than the clock, by `play` and at completion, so resumed
// playback never jumps by a stale fraction.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/UtcTime.hpp"
#include "ovt_engine/playback/PlaybackState.hpp"
#include "ovt_engine/playback/TimestampSequence.hpp"

namespace tav::ovt_engine {

class ReplaySession {
public:
    static constexpr std::array<int, 7> SUPPORTED_SPEEDS{1, 2, 5, 10, 20, 50, 100};

    std::int64_t candle_count = 0;
    TimestampSequence timestamps;  //!< candle times by index, a live view
    std::int64_t dataset_start = 0;
    std::int64_t replay_start = 0;
    std::int64_t replay_current = 0;  //!< the replay cursor
    std::int64_t replay_end = 0;
    bool replay_active = false;  //!< false: browsing the whole dataset
    int speed = 1;
    PlaybackState state = PlaybackState::STOPPED;
    double base_candles_per_second = 1.0;
    std::array<int, 7> supported_speeds = SUPPORTED_SPEEDS;

    [[nodiscard]] std::int64_t current_index() const noexcept { return replay_current; }
    //! The cursor's time (index clamped to the timestamps); nothing without candles or times.
    [[nodiscard]] std::optional<core::UtcTime> current_time() const noexcept;
    [[nodiscard]] bool is_playing() const noexcept { return state == PlaybackState::PLAYING; }
    [[nodiscard]] std::int64_t visible_history_start() const noexcept { return dataset_start; }
    //! Last candle the chart may show: -1 without candles, the window end while
    //! replay is off, else the cursor.
    [[nodiscard]] std::int64_t visible_history_end() const noexcept;
    [[nodiscard]] double accumulator() const noexcept { return accumulator_; }

    //! A new dataset: window = everything, replay off, cursor on the first candle.
    void set_dataset(std::int64_t count, TimestampSequence times = {}) noexcept;
    //! Opens a window (to the last candle when `end_index` is absent) and stops on its start.
    void set_replay_window(std::int64_t start_index, std::optional<std::int64_t> end_index = std::nullopt) noexcept;
    //! Opens a window at the first candle at or after `timestamp` (at the current window
    //! end when there is none); answers the new replay_start.
    std::int64_t set_replay_start_time(core::UtcTime timestamp,
                                       std::optional<std::int64_t> end_index = std::nullopt) noexcept;

    void play() noexcept;
    void pause() noexcept;
    void stop() noexcept;
    void restart() noexcept;
    void next_candle() noexcept { seek(replay_current + 1); }
    void previous_candle() noexcept { seek(replay_current - 1); }
    void jump_to_candle(std::int64_t index) noexcept { seek(index); }
    //! Moves the cursor within the window; on the window end the state becomes COMPLETED,
    //! off it a COMPLETED state becomes PAUSED.
    void seek(std::int64_t index) noexcept;
    //! Throws core::ValueError "Unsupported playback speed: {speed}" for a speed not supported.
    void set_speed(int new_speed);

    //! Advances the playing cursor by the whole candles `elapsed_seconds` is worth;
    //! answers how far it moved.
    std::int64_t tick(double elapsed_seconds) noexcept;

    //! `index` clamped to dataset_start .. candle_count - 1 (0 without candles).
    [[nodiscard]] std::int64_t clamp_to_dataset(std::int64_t index) const noexcept;
    //! The first index whose time is at or after `timestamp`, clamped; replay_end when none is.
    [[nodiscard]] std::int64_t index_at_or_after(core::UtcTime timestamp) const noexcept;

private:
    double accumulator_ = 0.0;
};

}  // namespace tav::ovt_engine
