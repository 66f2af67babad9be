// indicator_engine_v2/IndicatorLifecycleTracker.cpp
#include "indicator_engine_v2/IndicatorLifecycleTracker.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/Errors.hpp"

namespace tav::indicator_engine_v2 {

using State = IndicatorLifecycleState;

std::string_view to_text(IndicatorLifecycleState state) noexcept {
    switch (state) {
        case State::REGISTERED: return "registered";
        case State::CREATED: return "created";
        case State::INITIALIZED: return "initialized";
        case State::HISTORICAL_BUILD: return "historical_build";
        case State::INCREMENTAL_UPDATES: return "incremental_updates";
        case State::PUBLICATION_READY: return "publication_ready";
        case State::HIDDEN: return "hidden";
        case State::DISABLED: return "disabled";
        case State::DESTROYED: return "destroyed";
    }
    return "registered";
}

bool transition_allowed(IndicatorLifecycleState from, IndicatorLifecycleState to) noexcept {
    auto one_of = [to](std::initializer_list<State> targets) {
        return std::find(targets.begin(), targets.end(), to) != targets.end();
    };
    switch (from) {
        case State::REGISTERED: return one_of({State::CREATED, State::DESTROYED});
        case State::CREATED: return one_of({State::INITIALIZED, State::DISABLED, State::DESTROYED});
        case State::INITIALIZED:
            return one_of({State::HISTORICAL_BUILD, State::DISABLED, State::HIDDEN, State::DESTROYED});
        case State::HISTORICAL_BUILD:
            return one_of({State::INCREMENTAL_UPDATES, State::PUBLICATION_READY, State::DISABLED, State::HIDDEN,
                           State::DESTROYED});
        case State::INCREMENTAL_UPDATES:
            return one_of({State::INCREMENTAL_UPDATES, State::PUBLICATION_READY, State::HISTORICAL_BUILD,
                           State::DISABLED, State::HIDDEN, State::DESTROYED});
        case State::PUBLICATION_READY:
            return one_of({State::INCREMENTAL_UPDATES, State::HISTORICAL_BUILD, State::HIDDEN, State::DISABLED,
                           State::DESTROYED});
        case State::HIDDEN:
            return one_of({State::PUBLICATION_READY, State::INCREMENTAL_UPDATES, State::HISTORICAL_BUILD,
                           State::DISABLED, State::DESTROYED});
        case State::DISABLED: return one_of({State::INITIALIZED, State::DESTROYED});
        case State::DESTROYED: return false;
    }
    return false;
}

IndicatorLifecycleTracker::IndicatorLifecycleTracker(std::size_t history_capacity)
    : capacity_(std::max<std::size_t>(history_capacity, 1)) {
    ring_.reserve(std::min<std::size_t>(capacity_, 256));
}

void IndicatorLifecycleTracker::register_indicator(const std::string& indicator_id) {
    states_.insert_or_assign(indicator_id, State::REGISTERED);
}

std::optional<IndicatorLifecycleState> IndicatorLifecycleTracker::state(std::string_view indicator_id) const {
    const auto found = states_.find(indicator_id);
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

IndicatorLifecycleTransition IndicatorLifecycleTracker::transition(const std::string& indicator_id,
                                                                   IndicatorLifecycleState to_state,
                                                                   std::string reason) {
    const State from = state(indicator_id).value_or(State::REGISTERED);
    if (!transition_allowed(from, to_state)) {
        throw core::ValueError("Invalid indicator lifecycle transition: " + std::string(to_text(from)) + " -> " +
                               std::string(to_text(to_state)));
    }
    states_.insert_or_assign(indicator_id, to_state);
    IndicatorLifecycleTransition made{indicator_id, from, to_state, std::move(reason)};
    record(made);
    return made;
}

IndicatorLifecycleTransition IndicatorLifecycleTracker::destroy(const std::string& indicator_id, std::string reason) {
    if (!states_.contains(indicator_id)) register_indicator(indicator_id);
    return transition(indicator_id, State::DESTROYED, std::move(reason));
}

void IndicatorLifecycleTracker::record(IndicatorLifecycleTransition transition) {
    ++transition_count_;
    if (ring_.size() < capacity_) {
        ring_.push_back(std::move(transition));
        return;
    }
    ring_[next_] = std::move(transition);
    next_ = (next_ + 1) % capacity_;
}

std::vector<IndicatorLifecycleTransition> IndicatorLifecycleTracker::history() const {
    std::vector<IndicatorLifecycleTransition> ordered;
    ordered.reserve(ring_.size());
    for (std::size_t i = 0; i < ring_.size(); ++i) ordered.push_back(ring_[(next_ + i) % ring_.size()]);
    return ordered;
}

std::uint64_t IndicatorLifecycleTracker::dropped_transition_count() const noexcept {
    return transition_count_ - ring_.size();
}

}  // namespace tav::indicator_engine_v2
