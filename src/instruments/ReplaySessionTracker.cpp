// instruments/ReplaySessionTracker.cpp
#include "instruments/ReplaySessionTracker.hpp"

#include <utility>

#include "core/Errors.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

namespace {

struct SavedTrackerState {
    std::optional<Date> trading_date;
    bool market_open = false;
    std::string session_type;
};

const core::Json* member(const core::Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

void require_object(const core::Json& state) {
    if (!state.is_object()) {
        throw core::TypeError("Saved replay session state must be a JSON object.");
    }
}

SavedTrackerState read_saved(const core::Json& state) {
    SavedTrackerState saved;
    if (const core::Json* date = member(state, "trading_date"); date != nullptr && !date->is_null()) {
        const std::string text = stored_text(date);
        saved.trading_date = parse_iso_date(text);
        if (!saved.trading_date) {
            throw core::ValueError("Invalid isoformat string: '" + text + "'");
        }
    }
    saved.market_open = stored_flag(state, "market_open", false);
    saved.session_type = stored_text(member(state, "session_type"));
    return saved;
}

}  // namespace

ReplaySessionTracker::ReplaySessionTracker(ReplayInstrumentContext context) : context_(std::move(context)) {}

const ReplaySessionTracker::DateInfo& ReplaySessionTracker::date_info(Date date) {
    if (recent_[0] && recent_[0]->date == date) {
        return *recent_[0];
    }
    if (!(recent_[1] && recent_[1]->date == date)) {
        const TradingSessionSchedule schedule = context_.calendar().session_schedule(date);
        DateInfo info;
        info.date = date;
        info.session_type = schedule.session_type;
        for (const auto& segment : schedule.segments) {
            if (!info.latest_end || segment.end > *info.latest_end) {
                info.latest_end = segment.end;
            }
        }
        recent_[1] = std::move(info);
    }
    std::swap(recent_[0], recent_[1]);
    return *recent_[0];
}

void ReplaySessionTracker::emit(std::vector<ReplaySessionEvent>& events, ReplaySessionEventType type,
                                core::UtcTime at, std::optional<Date> date, const std::string& session_type) const {
    ReplaySessionEvent& event = events.emplace_back();
    event.event_type = type;
    event.timestamp = at;
    event.trading_date = date;
    event.session_type = session_type;
    event.calendar_id = context_.calendar_id();
}

std::vector<ReplaySessionEvent> ReplaySessionTracker::advance(core::UtcTime timestamp) {
    std::vector<ReplaySessionEvent> events;
    events.reserve(5);
    advance_into(timestamp, events);
    return events;
}

std::vector<ReplaySessionEvent> ReplaySessionTracker::advance(const storage::TimeValue& timestamp) {
    return advance(context_.canonical_timestamp(timestamp));
}

void ReplaySessionTracker::advance_into(core::UtcTime timestamp, std::vector<ReplaySessionEvent>& events) {
    using Type = ReplaySessionEventType;
    const Date date = context_.trading_date(timestamp);
    const bool open = context_.calendar().is_market_open(timestamp);

    if (trading_date_ && *trading_date_ != date) {
        if (market_open_) {
            const core::UtcTime end = date_info(*trading_date_).latest_end.value_or(timestamp);
            emit(events, Type::SESSION_CLOSING, end, trading_date_, session_type_);
            emit(events, Type::SESSION_CLOSED, end, trading_date_, session_type_);
        }
        emit(events, Type::TRADING_DATE_CHANGED, timestamp, date, date_info(date).session_type);
        market_open_ = false;
    }
    std::string session_type = date_info(date).session_type;
    if (open && !market_open_) {
        emit(events, Type::SESSION_OPENED, timestamp, date, session_type);
    } else if (!open && market_open_) {
        emit(events, Type::SESSION_CLOSING, timestamp, trading_date_, session_type_);
        emit(events, Type::SESSION_CLOSED, timestamp, trading_date_, session_type_);
    }
    trading_date_ = date;
    market_open_ = open;
    session_type_ = std::move(session_type);
    emit(events, Type::PRICE_ADVANCED, timestamp, trading_date_, session_type_);
}

core::Json ReplaySessionTracker::state() const {
    core::Json state = core::Json::object();
    state["trading_date"] = trading_date_ ? core::Json(iso_date_text(*trading_date_)) : core::Json(nullptr);
    state["market_open"] = market_open_;
    state["session_type"] = session_type_;
    state["calendar_id"] = context_.calendar_id();
    state["calendar_version"] = context_.calendar_version();
    return state;
}

void ReplaySessionTracker::check_calendar(const core::Json& state) const {
    require_object(state);
    const std::string calendar_id = stored_text(member(state, "calendar_id"));
    if (!calendar_id.empty() && calendar_id != context_.calendar_id()) {
        throw ReplayContextError("Saved session references a different exchange calendar.");
    }
    const std::string version = stored_text(member(state, "calendar_version"));
    if (!version.empty() && version != context_.calendar_version()) {
        throw ReplayContextError("Saved session references an unavailable calendar version.");
    }
}

void ReplaySessionTracker::restore(const core::Json& state) {
    // Everything is read and checked before anything is taken, so a refused
    // state never leaves the tracker half restored.
    require_object(state);
    SavedTrackerState saved = read_saved(state);
    check_calendar(state);
    trading_date_ = saved.trading_date;
    market_open_ = saved.market_open;
    session_type_ = std::move(saved.session_type);
}

}  // namespace tav::instruments
