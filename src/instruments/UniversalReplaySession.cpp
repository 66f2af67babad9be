// instruments/UniversalReplaySession.cpp
#include "instruments/UniversalReplaySession.hpp"

#include <utility>

#include "core/IsoTime.hpp"
#include "instruments/replay_price_snapshots.hpp"
#include "instruments/stored_form_values.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::instruments {

namespace {

ReplayInstrumentContext context_for(const storage::UniversalDataset& dataset,
                                    std::optional<ReplayInstrumentContext>& context) {
    if (context) {
        return std::move(*context);
    }
    return ReplayInstrumentContext::from_dataset(dataset);
}

const core::Json* universal_session_member(const core::Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

UniversalReplaySession::UniversalReplaySession(storage::UniversalDataset dataset,
                                               std::optional<ReplayInstrumentContext> context)
    : dataset_(std::move(dataset)),
      context_(context_for(dataset_, context)),
      snapshots_(snapshots_from_dataset(dataset_, context_)),
      tracker_(context_) {}

bool UniversalReplaySession::has_next() const noexcept {
    return cursor_ + 1 < static_cast<std::int64_t>(snapshots_.size());
}

ReplayStep UniversalReplaySession::next_event() {
    if (!has_next()) {
        throw ReplayEndOfDataError("Replay is already at the end of the dataset.");
    }
    ++cursor_;
    ReplayStep step;
    step.snapshot = snapshots_[static_cast<std::size_t>(cursor_)];
    step.events.reserve(6);
    tracker_.advance_into(step.snapshot.timestamp, step.events);
    if (!has_next()) {
        ReplaySessionEvent& end = step.events.emplace_back();
        end.event_type = ReplaySessionEventType::REPLAY_END_REACHED;
        end.timestamp = step.snapshot.timestamp;
        end.trading_date = tracker_.trading_date();
        end.session_type = tracker_.session_type();
        end.calendar_id = context_.calendar_id();
    }
    return step;
}

const ReplayPriceSnapshot& UniversalReplaySession::seek(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(snapshots_.size())) {
        throw core::IndexError("Replay cursor is outside the dataset.");
    }
    ReplaySessionTracker tracker(context_);
    std::vector<ReplaySessionEvent> discarded;
    discarded.reserve(6);
    for (std::int64_t i = 0; i <= index; ++i) {
        discarded.clear();
        tracker.advance_into(snapshots_[static_cast<std::size_t>(i)].timestamp, discarded);
    }
    tracker_ = std::move(tracker);
    cursor_ = index;
    return snapshots_[static_cast<std::size_t>(index)];
}

core::Json UniversalReplaySession::state() const {
    core::Json state = core::Json::object();
    state["version"] = UNIVERSAL_REPLAY_SESSION_STATE_VERSION;
    state["dataset_id"] = context_.dataset_id();
    state["cursor"] = cursor_;
    state["timestamp"] =
        cursor_ < 0 ? core::Json(nullptr)
                    : core::Json(core::format_iso_utc(snapshots_[static_cast<std::size_t>(cursor_)].timestamp,
                                                      core::IsoPrecision::AUTO));
    state["instrument_context"] = context_.to_dict();
    state["session"] = tracker_.state();
    return state;
}

std::optional<ReplayPriceSnapshot> UniversalReplaySession::restore(const core::Json& state) {
    if (!state.is_object()) {
        throw core::TypeError("Saved replay state must be a JSON object.");
    }
    const std::string saved_dataset = stored_text(universal_session_member(state, "dataset_id"));
    if (!saved_dataset.empty() && !context_.dataset_id().empty() && saved_dataset != context_.dataset_id()) {
        throw ReplayContextError("Saved replay state references a different dataset.");
    }
    const core::Json empty_session = core::Json::object();
    const core::Json* session = universal_session_member(state, "session");
    const core::Json& saved_session = session != nullptr ? *session : empty_session;
    const std::int64_t cursor = stored_whole_number(universal_session_member(state, "cursor")).value_or(-1);

    if (cursor < 0) {
        ReplaySessionTracker tracker(context_);
        tracker.restore(saved_session);
        tracker_ = std::move(tracker);
        cursor_ = -1;
        return std::nullopt;
    }
    if (cursor >= static_cast<std::int64_t>(snapshots_.size())) {
        throw core::IndexError("Replay cursor is outside the dataset.");
    }
    // The walk to the cursor rebuilds the tracker from the data, yet a state
    // saved under another calendar would have seen other sessions: refuse it too.
    tracker_.check_calendar(saved_session);
    if (const core::Json* saved_time = universal_session_member(state, "timestamp")) {
        const auto instant = storage::canonical_utc_datetime(storage::TimeValue(stored_text(saved_time)));
        if (!instant || *instant != snapshots_[static_cast<std::size_t>(cursor)].timestamp) {
            throw ReplayContextError("Saved replay timestamp does not match the dataset cursor.");
        }
    }
    return seek(cursor);
}

}  // namespace tav::instruments
