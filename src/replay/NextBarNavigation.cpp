// replay/NextBarNavigation.cpp
#include "replay/NextBarNavigation.hpp"

namespace tav::replay {

std::string_view next_bar_outcome_text(NextBarOutcome outcome) noexcept {
    switch (outcome) {
        case NextBarOutcome::COMPLETED:
            return "completed";
        case NextBarOutcome::END_OF_STREAM:
            return "end_of_stream";
        case NextBarOutcome::CANCELLED:
            return "cancelled";
        case NextBarOutcome::INTERRUPTED_BY_EVENT:
            return "interrupted_by_event";
        case NextBarOutcome::UNAVAILABLE:
            return "unavailable";
    }
    return "unavailable";
}

NextBarTarget capture_next_bar_target(std::string_view timeframe, const std::optional<storage::Tick>& current_tick,
                                      const storage::Tick& next_tick,
                                      std::optional<std::int64_t> starting_cursor_index,
                                      const IncrementalCandleBuilder& builder) {
    NextBarTarget target;
    target.timeframe = std::string(timeframe);
    target.target_bucket_ms = builder.bucket_start_ms(timeframe, next_tick.timestamp_ms());
    target.target_end_ms = builder.next_bucket_start_ms(timeframe, target.target_bucket_ms);
    target.starting_cursor_index = starting_cursor_index;
    if (current_tick) {
        target.starting_timestamp_ms = current_tick->timestamp_ms();
    }
    return target;
}

}  // namespace tav::replay
