// challenge/ChallengeStatus.hpp
//
// The status machine of a challenge session. A session is created, then
// activated, then ends once (passed, failed or cancelled); an ended session
// never changes again. Statuses are stored as the texts below.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tav::challenge {

inline constexpr std::string_view CHALLENGE_STATUS_CREATED = "CREATED";
inline constexpr std::string_view CHALLENGE_STATUS_ACTIVE = "ACTIVE";
inline constexpr std::string_view CHALLENGE_STATUS_PASSED = "PASSED";
inline constexpr std::string_view CHALLENGE_STATUS_FAILED = "FAILED";
inline constexpr std::string_view CHALLENGE_STATUS_CANCELLED = "CANCELLED";

//! Every status, in lifecycle order.
inline constexpr std::array<std::string_view, 5> CHALLENGE_SESSION_STATUSES = {
    CHALLENGE_STATUS_CREATED, CHALLENGE_STATUS_ACTIVE, CHALLENGE_STATUS_PASSED, CHALLENGE_STATUS_FAILED,
    CHALLENGE_STATUS_CANCELLED};

//! Whether `status` is one of the five status texts (exact case).
[[nodiscard]] bool is_challenge_status(std::string_view status) noexcept;

//! PASSED, FAILED and CANCELLED.
[[nodiscard]] bool is_terminal_challenge_status(std::string_view status) noexcept;

//! The statuses a session in `from` may move to: CREATED -> ACTIVE,
//! ACTIVE -> PASSED, FAILED or CANCELLED, nothing from an ended or unknown status.
[[nodiscard]] std::span<const std::string_view> allowed_challenge_transitions(std::string_view from) noexcept;

//! Whether the transition `from` -> `to` is in the table above.
[[nodiscard]] bool is_challenge_transition_allowed(std::string_view from, std::string_view to) noexcept;

}  // namespace tav::challenge
