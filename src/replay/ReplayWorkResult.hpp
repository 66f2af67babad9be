// replay/ReplayWorkResult.hpp
#pragma once

namespace tav::replay {

//! The outcome of exactly one unit attempt.
struct ReplayWorkResult {
    bool processed = true;               //!< the unit changed replay state
    bool terminal_event = false;         //!< a trade closed or pending orders produced results
    bool end_of_stream = false;          //!< no further unit can run
    bool publication_requested = false;  //!< publish at the end of the slice

    //! The reading of a plain boolean step outcome: done, or nothing left.
    [[nodiscard]] static constexpr ReplayWorkResult from_flag(bool processed) noexcept {
        ReplayWorkResult result;
        result.processed = processed;
        result.end_of_stream = !processed;
        return result;
    }

    friend bool operator==(const ReplayWorkResult&, const ReplayWorkResult&) = default;
};

}  // namespace tav::replay
