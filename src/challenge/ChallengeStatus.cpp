// challenge/ChallengeStatus.cpp
#include "challenge/ChallengeStatus.hpp"

#include <algorithm>

namespace tav::challenge {
namespace {

constexpr std::array<std::string_view, 1> FROM_CREATED = {CHALLENGE_STATUS_ACTIVE};
constexpr std::array<std::string_view, 3> FROM_ACTIVE = {CHALLENGE_STATUS_PASSED, CHALLENGE_STATUS_FAILED,
                                                         CHALLENGE_STATUS_CANCELLED};

}  // namespace

bool is_challenge_status(std::string_view status) noexcept {
    return std::ranges::find(CHALLENGE_SESSION_STATUSES, status) != CHALLENGE_SESSION_STATUSES.end();
}

bool is_terminal_challenge_status(std::string_view status) noexcept {
    return status == CHALLENGE_STATUS_PASSED || status == CHALLENGE_STATUS_FAILED ||
           status == CHALLENGE_STATUS_CANCELLED;
}

std::span<const std::string_view> allowed_challenge_transitions(std::string_view from) noexcept {
    if (from == CHALLENGE_STATUS_CREATED) {
        return FROM_CREATED;
    }
    if (from == CHALLENGE_STATUS_ACTIVE) {
        return FROM_ACTIVE;
    }
    return {};
}

bool is_challenge_transition_allowed(std::string_view from, std::string_view to) noexcept {
    const auto targets = allowed_challenge_transitions(from);
    return std::ranges::find(targets, to) != targets.end();
}

}  // namespace tav::challenge
