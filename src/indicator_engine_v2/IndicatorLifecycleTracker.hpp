// indicator_engine_v2/IndicatorLifecycleTracker.hpp
//
// Each instance's lifecycle state and the transitions that led there.
//
// Every refresh of a visible instance records two transitions, so during
// playback the history would grow by about a million entries an hour if it
// kept them all. The current state of every identifier is kept whole; the
// history keeps only the most recent transitions in a ring of fixed capacity,
// and counts what it let go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::indicator_engine_v2 {

enum class IndicatorLifecycleState {
    REGISTERED,
    CREATED,
    INITIALIZED,
    HISTORICAL_BUILD,
    INCREMENTAL_UPDATES,
    PUBLICATION_READY,
    HIDDEN,
    DISABLED,
    DESTROYED,
};

//! "registered", "created", "initialized", "historical_build", ...
[[nodiscard]] std::string_view to_text(IndicatorLifecycleState state) noexcept;
[[nodiscard]] bool transition_allowed(IndicatorLifecycleState from, IndicatorLifecycleState to) noexcept;

struct IndicatorLifecycleTransition {
    std::string indicator_id;
    IndicatorLifecycleState from_state = IndicatorLifecycleState::REGISTERED;
    IndicatorLifecycleState to_state = IndicatorLifecycleState::REGISTERED;
    std::string reason;
    bool operator==(const IndicatorLifecycleTransition&) const = default;
};

class IndicatorLifecycleTracker {
public:
    static constexpr std::size_t DEFAULT_HISTORY_CAPACITY = 4096;

    //! `history_capacity` of at least 1.
    explicit IndicatorLifecycleTracker(std::size_t history_capacity = DEFAULT_HISTORY_CAPACITY);

    //! Resets the identifier to registered, whatever it was, without a history entry.
    void register_indicator(const std::string& indicator_id);
    //! Absent for an identifier never seen.
    [[nodiscard]] std::optional<IndicatorLifecycleState> state(std::string_view indicator_id) const;
    //! ValueError "Invalid indicator lifecycle transition: {from} -> {to}" when
    //! the table refuses it (an unseen identifier counts as registered); nothing changes then.
    IndicatorLifecycleTransition transition(const std::string& indicator_id, IndicatorLifecycleState to_state,
                                            std::string reason);
    //! Registers an unseen identifier first, then transitions it to destroyed.
    IndicatorLifecycleTransition destroy(const std::string& indicator_id, std::string reason = "destroy");
    //! The retained transitions, oldest first.
    [[nodiscard]] std::vector<IndicatorLifecycleTransition> history() const;
    [[nodiscard]] std::size_t history_capacity() const noexcept { return capacity_; }
    //! Every transition ever made, retained or not.
    [[nodiscard]] std::uint64_t transition_count() const noexcept { return transition_count_; }
    //! Transitions let go to keep the history within its capacity.
    [[nodiscard]] std::uint64_t dropped_transition_count() const noexcept;

private:
    void record(IndicatorLifecycleTransition transition);

    std::map<std::string, IndicatorLifecycleState, std::less<>> states_;
    std::vector<IndicatorLifecycleTransition> ring_;
    std::size_t capacity_;
    std::size_t next_ = 0;
    std::uint64_t transition_count_ = 0;
};

}  // namespace tav::indicator_engine_v2
