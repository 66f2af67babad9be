// challenge/ChallengeAccessPolicy.cpp
#include "challenge/ChallengeAccessPolicy.hpp"

#include "challenge/StoredValues.hpp"

namespace tav::challenge {
namespace {

using Op = ChallengeOperation;
using Code = ChallengePermissionReasonCode;

// Older names of five operations, still accepted in any case.
constexpr std::array<std::pair<std::string_view, Op>, 5> OPERATION_ALIASES = {{
    {"OPEN_NEW_TRADE", Op::OPEN_TRADE},
    {"CLOSE_EXISTING_TRADE", Op::CLOSE_TRADE},
    {"PARTIALLY_CLOSE_TRADE", Op::PARTIAL_CLOSE},
    {"CANCEL_CURRENT_CHALLENGE", Op::CANCEL_CHALLENGE},
    {"RESTART_CURRENT_CHALLENGE", Op::RESTART_CHALLENGE},
}};

enum class Status { CREATED, ACTIVE, PASSED, FAILED, CANCELLED, OTHER };

Status status_of(const ChallengeSession& session) {
    const std::string status = ascii_upper(session.status);
    if (status.empty() || status == CHALLENGE_STATUS_CREATED) {
        return Status::CREATED;
    }
    if (status == CHALLENGE_STATUS_ACTIVE) {
        return Status::ACTIVE;
    }
    if (status == CHALLENGE_STATUS_PASSED) {
        return Status::PASSED;
    }
    if (status == CHALLENGE_STATUS_FAILED) {
        return Status::FAILED;
    }
    if (status == CHALLENGE_STATUS_CANCELLED) {
        return Status::CANCELLED;
    }
    return Status::OTHER;
}

// Columns: CREATED, ACTIVE, PASSED, FAILED, CANCELLED, any other status.
using Row = std::array<bool, 6>;
constexpr bool Y = true;
constexpr bool N = false;

Row decision_row(Op operation) {
    switch (operation) {
        case Op::START_NEW_CHALLENGE:
        case Op::MODIFY_CHALLENGE_CONFIGURATION:
            return {Y, N, Y, Y, Y, Y};
        case Op::OPEN_TRADE:
        case Op::PLACE_PENDING_ORDER:
            return {N, Y, N, N, N, N};
        case Op::CLOSE_TRADE:
        case Op::PARTIAL_CLOSE:
        case Op::MODIFY_SL_TP:
            return {N, Y, Y, Y, Y, N};
        case Op::CANCEL_CHALLENGE:
            return {N, Y, N, N, N, N};
        case Op::RESTART_CHALLENGE:
            return {N, N, Y, Y, Y, N};
    }
    return {};
}

std::pair<Code, std::string_view> refusal_for(Status status) {
    switch (status) {
        case Status::CREATED:
            return {Code::CHALLENGE_CREATED, "Challenge has not started yet."};
        case Status::ACTIVE:
            return {Code::CHALLENGE_ACTIVE, "A challenge is currently active."};
        case Status::PASSED:
            return {Code::CHALLENGE_PASSED, "Challenge has already passed."};
        case Status::FAILED:
            return {Code::CHALLENGE_FAILED, "Challenge has already failed."};
        case Status::CANCELLED:
            return {Code::CHALLENGE_CANCELLED, "Challenge has already been cancelled."};
        case Status::OTHER:
            break;
    }
    return {Code::CHALLENGE_CREATED, "Challenge is not active."};
}

ChallengePermissionResult answer(bool allowed, Op operation, Code code, std::string_view message) {
    return {allowed, std::string(core::enum_text(operation)), code, std::string(message)};
}

}  // namespace

std::optional<ChallengeOperation> parse_challenge_operation(std::string_view text) {
    if (const auto exact = core::try_parse_enum<Op>(text)) {
        return exact;
    }
    const std::string upper = ascii_upper(text);
    if (const auto named = core::try_parse_enum<Op>(upper)) {
        return named;
    }
    for (const auto& [alias, operation] : OPERATION_ALIASES) {
        if (alias == upper) {
            return operation;
        }
    }
    return std::nullopt;
}

ChallengeAccessPolicy::ChallengeAccessPolicy(SessionProvider provider) : provider_(std::move(provider)) {}

ChallengeAccessPolicy::ChallengeAccessPolicy(std::optional<ChallengeSession> session) : fallback_(std::move(session)) {}

void ChallengeAccessPolicy::set_session(std::optional<ChallengeSession> session) { fallback_ = std::move(session); }

const ChallengeSession* ChallengeAccessPolicy::current_session() const {
    if (provider_) {
        return provider_();
    }
    return fallback_ ? &*fallback_ : nullptr;
}

ChallengePermissionResult ChallengeAccessPolicy::permission_for(std::string_view operation,
                                                                std::optional<const ChallengeSession*> session) const {
    if (const auto recognised = parse_challenge_operation(operation)) {
        return permission_for(*recognised, session);
    }
    return {false, std::string(operation), Code::UNKNOWN_OPERATION,
            "Unknown challenge operation: " + std::string(operation) + "."};
}

ChallengePermissionResult ChallengeAccessPolicy::permission_for(ChallengeOperation operation,
                                                                std::optional<const ChallengeSession*> session) const {
    const ChallengeSession* judged = session ? *session : current_session();
    if (judged == nullptr) {
        if (operation == Op::CANCEL_CHALLENGE || operation == Op::RESTART_CHALLENGE) {
            return answer(false, operation, Code::NO_CHALLENGE_SESSION, "There is no current challenge session.");
        }
        return answer(true, operation, Code::NO_CHALLENGE_RESTRICTION, "No challenge session restricts this operation.");
    }
    const Status status = status_of(*judged);
    if (decision_row(operation)[static_cast<std::size_t>(status)]) {
        return answer(true, operation, Code::ALLOWED, "Operation is allowed.");
    }
    const auto [code, message] = refusal_for(status);
    return answer(false, operation, code, message);
}

ChallengePermissionResult ChallengeAccessPolicy::can_start_new_challenge(SessionArg session) const {
    return permission_for(Op::START_NEW_CHALLENGE, session);
}
ChallengePermissionResult ChallengeAccessPolicy::can_open_trade(SessionArg session) const {
    return permission_for(Op::OPEN_TRADE, session);
}
ChallengePermissionResult ChallengeAccessPolicy::can_place_pending_order(SessionArg session) const {
    return permission_for(Op::PLACE_PENDING_ORDER, session);
}
ChallengePermissionResult ChallengeAccessPolicy::can_close_trade(SessionArg session) const {
    return permission_for(Op::CLOSE_TRADE, session);
}
ChallengePermissionResult ChallengeAccessPolicy::can_partially_close_trade(SessionArg session) const {
    return permission_for(Op::PARTIAL_CLOSE, session);
}
ChallengePermissionResult ChallengeAccessPolicy::can_modify_sl_tp(SessionArg session) const {
    return permission_for(Op::MODIFY_SL_TP, session);
}
ChallengePermissionResult ChallengeAccessPolicy::can_modify_challenge_configuration(SessionArg session) const {
    return permission_for(Op::MODIFY_CHALLENGE_CONFIGURATION, session);
}
ChallengePermissionResult ChallengeAccessPolicy::can_cancel_current_challenge(SessionArg session) const {
    return permission_for(Op::CANCEL_CHALLENGE, session);
}
ChallengePermissionResult ChallengeAccessPolicy::can_restart_current_challenge(SessionArg session) const {
    return permission_for(Op::RESTART_CHALLENGE, session);
}

}  // namespace tav::challenge
