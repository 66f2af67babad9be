// ovt_engine/playback/PlaybackController.hpp
//
// The older single-cursor playback clock, kept beside ReplaySession for code
// that still speaks to it. It has no replay window: the cursor runs over
// 0..candle_count, where candle_count stands one past the last candle and
// means the playback has completed. Out-of-range indices are clamped, never
// refused; an unsupported speed is the only error.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/UtcTime.hpp"
#include "ovt_engine/playback/PlaybackState.hpp"
#include "ovt_engine/playback/ReplaySession.hpp"
#include "ovt_engine/playback/TimestampSequence.hpp"

namespace tav::ovt_engine {

class PlaybackController {
public:
    std::int64_t candle_count = 0;
    TimestampSequence timestamps;  //!< candle times by index, a live view
    std::int64_t current_index = 0;  //!< the cursor, 0..candle_count
    int speed = 1;
    PlaybackState state = PlaybackState::STOPPED;
    double base_candles_per_second = 1.0;
    std::array<int, 7> supported_speeds = ReplaySession::SUPPORTED_SPEEDS;

    //! The cursor's time (index capped at the last time); nothing without times or with a negative cursor.
    [[nodiscard]] std::optional<core::UtcTime> current_time() const noexcept;
    [[nodiscard]] bool is_playing() const noexcept { return state == PlaybackState::PLAYING; }
    [[nodiscard]] double accumulator() const noexcept { return accumulator_; }

    //! A new dataset; the cursor goes to `initial_index` (clamped to 0..count) when
    //! given, else stays where it was, capped at the new count.
    void set_dataset(std::int64_t count, TimestampSequence times = {},
                     std::optional<std::int64_t> initial_index = std::nullopt) noexcept;

    void play() noexcept;
    void pause() noexcept;
    void stop() noexcept;
    void restart() noexcept;
    void next_candle() noexcept { seek(current_index + 1); }
    void previous_candle() noexcept { seek(current_index - 1); }
    void jump_to_candle(std::int64_t index) noexcept { seek(index); }
    //! Moves the cursor within 0..candle_count; on candle_count (of a non-empty
    //! dataset) the state becomes COMPLETED, off it a COMPLETED state becomes PAUSED.
    void seek(std::int64_t index) noexcept;
    //! Throws core::ValueError "Unsupported playback speed: {speed}" for a speed not supported.
    void set_speed(int new_speed);

    //! Advances the playing cursor by the whole candles `elapsed_seconds` is worth;
    //! answers how far it moved.
    std::int64_t tick(double elapsed_seconds) noexcept;

private:
    double accumulator_ = 0.0;
};

}  // namespace tav::ovt_engine
