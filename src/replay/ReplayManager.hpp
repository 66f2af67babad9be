// replay/ReplayManager.hpp
//
// The shared bar counter of the replay beside the playback coordinator.
// `current_bar` is the number of candles visible to the chart and to the
// indicators (the causal projection's rows in candle replay, the chart's
// candles in tick replay) and the fallback source cursor when a projection
// carries none; the manager positions it by time and fronts the
// coordinator's speed. Pacing and stepping are not here.
//
// Times are canonical UTC instants (core::UtcTime), as every replay table's
// time column is: a zone-aware time is converted to UTC before it gets here,
// and a time without zone is read as UTC, the column's zone.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/SeriesBase.hpp"
#include "core/UtcTime.hpp"
#include "replay/ReplayPlaybackCoordinator.hpp"
#include "replay/ReplaySpeedPreset.hpp"
#include "replay/ReplayTimer.hpp"

namespace tav::replay {

class ReplayManager {
public:
    static constexpr std::int64_t DEFAULT_WARMUP_BARS = 300;

    //! Over the process's coordinator, which must outlive the manager.
    explicit ReplayManager(ReplayPlaybackCoordinator& coordinator, std::int64_t warmup_bars = DEFAULT_WARMUP_BARS);
    //! With a coordinator of its own (the application's, made over `timer`).
    explicit ReplayManager(std::unique_ptr<ReplayTimer> timer, std::int64_t warmup_bars = DEFAULT_WARMUP_BARS);

    ReplayManager(const ReplayManager&) = delete;
    ReplayManager& operator=(const ReplayManager&) = delete;

    [[nodiscard]] std::int64_t current_bar() const noexcept { return current_bar_; }
    void set_current_bar(std::int64_t bar) noexcept { current_bar_ = bar; }
    [[nodiscard]] std::int64_t warmup_bars() const noexcept { return warmup_bars_; }
    [[nodiscard]] ReplayPlaybackCoordinator& playback_coordinator() noexcept { return *coordinator_; }
    //! The same coordinator under its second name.
    [[nodiscard]] ReplayPlaybackCoordinator& speed_engine() noexcept { return *coordinator_; }

    //! The coordinator's speed preset (not a rate in ticks per second).
    [[nodiscard]] ReplaySpeedValue ticks_per_second() const { return coordinator_->speed(); }
    //! Sets the coordinator's speed; answers its timer interval. Its errors propagate.
    int set_speed(const ReplaySpeedValue& speed) { return coordinator_->set_speed(speed); }
    [[nodiscard]] int interval_ms() const noexcept { return coordinator_->timer_interval_ms(); }

    //! `current_bar` at the first row at or after `start` (index + 1, clamped to
    //! 1..rows; 0 for an empty frame); answers it.
    std::int64_t start_from_date(const core::SeriesBase& frame, core::UtcTime start);
    //! The same positioning, for a jump to a time.
    std::int64_t synchronize_to_timestamp(const core::SeriesBase& frame, core::UtcTime time);
    //! The time of row `current_bar` - 1, clamped into the frame; nothing for an empty frame.
    [[nodiscard]] std::optional<core::UtcTime> current_timestamp(const core::SeriesBase& frame) const;
    //! One more while below `total`; answers the counter.
    std::int64_t next_bar(std::int64_t total) noexcept;
    //! One less while above 1; answers the counter.
    std::int64_t previous_bar() noexcept;
    //! Interrupts playback ("replay_reset") and goes back to the warm-up value.
    void reset();

    //! 0-based index of the first row not earlier than `time` (binary search);
    //! past the end the last row; 0 for an empty frame.
    [[nodiscard]] static std::size_t find_index_for_datetime(const core::SeriesBase& frame, core::UtcTime time);

private:
    std::unique_ptr<ReplayPlaybackCoordinator> owned_;
    ReplayPlaybackCoordinator* coordinator_;
    std::int64_t warmup_bars_;
    std::int64_t current_bar_;
};

}  // namespace tav::replay
