// replay/ReplayManager.cpp
#include "replay/ReplayManager.hpp"

#include <algorithm>

namespace tav::replay {

ReplayManager::ReplayManager(ReplayPlaybackCoordinator& coordinator, std::int64_t warmup_bars)
    : coordinator_(&coordinator), warmup_bars_(warmup_bars), current_bar_(warmup_bars) {}

ReplayManager::ReplayManager(std::unique_ptr<ReplayTimer> timer, std::int64_t warmup_bars)
    : owned_(create_replay_playback_coordinator(std::move(timer))),
      coordinator_(owned_.get()),
      warmup_bars_(warmup_bars),
      current_bar_(warmup_bars) {}

std::size_t ReplayManager::find_index_for_datetime(const core::SeriesBase& frame, core::UtcTime time) {
    const auto times = frame.times();
    if (times.empty()) {
        return 0;
    }
    const auto found = std::lower_bound(times.begin(), times.end(), time);
    if (found == times.end()) {
        return times.size() - 1;
    }
    return static_cast<std::size_t>(found - times.begin());
}

std::int64_t ReplayManager::start_from_date(const core::SeriesBase& frame, core::UtcTime start) {
    return synchronize_to_timestamp(frame, start);
}

std::int64_t ReplayManager::synchronize_to_timestamp(const core::SeriesBase& frame, core::UtcTime time) {
    if (frame.empty()) {
        current_bar_ = 0;
        return current_bar_;
    }
    const auto rows = static_cast<std::int64_t>(frame.size());
    const auto index = static_cast<std::int64_t>(find_index_for_datetime(frame, time));
    current_bar_ = std::clamp<std::int64_t>(index + 1, 1, rows);
    return current_bar_;
}

std::optional<core::UtcTime> ReplayManager::current_timestamp(const core::SeriesBase& frame) const {
    if (frame.empty()) {
        return std::nullopt;
    }
    const auto last = static_cast<std::int64_t>(frame.size()) - 1;
    return frame.times()[static_cast<std::size_t>(std::clamp<std::int64_t>(current_bar_ - 1, 0, last))];
}

std::int64_t ReplayManager::next_bar(std::int64_t total) noexcept {
    if (current_bar_ < total) {
        ++current_bar_;
    }
    return current_bar_;
}

std::int64_t ReplayManager::previous_bar() noexcept {
    if (current_bar_ > 1) {
        --current_bar_;
    }
    return current_bar_;
}

void ReplayManager::reset() {
    coordinator_->interrupt("replay_reset");
    current_bar_ = warmup_bars_;
}

}  // namespace tav::replay
