// instruments/UniversalReplaySession.hpp
//
// A walk over the price snapshots of one universal dataset under its replay
// instrument context: one snapshot at a time, with the market-session events
// the tracker reports for it, a seek that replays the tracker up to the
// target so its view is exactly as if walked there, and a saved state
// ("version" 1, "dataset_id", "cursor", "timestamp", "instrument_context",
// "session") that restores only onto the same dataset and calendar.
//
// All snapshots are built when the session is made; the cursor is -1 before
// the first one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/ReplayPriceSnapshot.hpp"
#include "instruments/ReplaySessionEvent.hpp"
#include "instruments/ReplaySessionTracker.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::instruments {

//! Version written into the session state.
inline constexpr int UNIVERSAL_REPLAY_SESSION_STATE_VERSION = 1;

//! Asked for the next snapshot when the walk is already at the last one.
class ReplayEndOfDataError : public core::Error {
public:
    using core::Error::Error;
};

//! One step of a walk: the snapshot and the events it brought, in order.
struct ReplayStep {
    ReplayPriceSnapshot snapshot;
    std::vector<ReplaySessionEvent> events;
};

class UniversalReplaySession {
public:
    //! Without a context, `ReplayInstrumentContext::from_dataset(dataset)`.
    //! Throws as `snapshots_from_dataset` and `from_dataset`.
    explicit UniversalReplaySession(storage::UniversalDataset dataset,
                                    std::optional<ReplayInstrumentContext> context = std::nullopt);

    [[nodiscard]] const storage::UniversalDataset& dataset() const noexcept { return dataset_; }
    [[nodiscard]] const ReplayInstrumentContext& context() const noexcept { return context_; }
    [[nodiscard]] std::span<const ReplayPriceSnapshot> snapshots() const noexcept { return snapshots_; }
    [[nodiscard]] const ReplaySessionTracker& tracker() const noexcept { return tracker_; }
    [[nodiscard]] std::int64_t cursor() const noexcept { return cursor_; }

    //! Whether a snapshot follows the cursor.
    [[nodiscard]] bool has_next() const noexcept;
    //! Moves on by one; after the last snapshot's events comes `REPLAY_END_REACHED`.
    //! Throws ReplayEndOfDataError "Replay is already at the end of the dataset.".
    [[nodiscard]] ReplayStep next_event();
    //! The snapshot at `index`, with a fresh tracker stepped through every
    //! snapshot up to it. Throws core::IndexError "Replay cursor is outside the dataset.".
    const ReplayPriceSnapshot& seek(std::int64_t index);

    [[nodiscard]] core::Json state() const;
    //! Restores a saved state; the snapshot at the restored cursor, or none
    //! when the state is before the first snapshot. Throws ReplayContextError
    //! "Saved replay state references a different dataset.", "Saved replay
    //! timestamp does not match the dataset cursor." and the tracker's calendar
    //! refusals, core::IndexError for a cursor past the data. A refused state changes nothing.
    std::optional<ReplayPriceSnapshot> restore(const core::Json& state);

private:
    storage::UniversalDataset dataset_;
    ReplayInstrumentContext context_;
    std::vector<ReplayPriceSnapshot> snapshots_;
    std::int64_t cursor_ = -1;
    ReplaySessionTracker tracker_;
};

}  // namespace tav::instruments
