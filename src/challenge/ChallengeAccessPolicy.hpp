// challenge/ChallengeAccessPolicy.hpp
//
// The one authority on which trading and challenge operations the current
// challenge session allows. It only answers: new trades and pending orders
// only while the session is ACTIVE; existing positions can still be closed
// and edited once the challenge has ended; no new challenge and no change of
// configuration while one is ACTIVE; cancelling only an ACTIVE session and
// restarting only an ended one. Without a session nothing trading-related is
// restricted. Every answer carries a stable reason code and a sentence shown
// to the user as it stands.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "challenge/ChallengeSession.hpp"
#include "core/EnumText.hpp"

namespace tav::challenge {

//! The operations a session's status governs; the values are the texts the
//! trading workspace asks with.
enum class ChallengeOperation {
    START_NEW_CHALLENGE,
    OPEN_TRADE,
    PLACE_PENDING_ORDER,
    CLOSE_TRADE,
    PARTIAL_CLOSE,
    MODIFY_SL_TP,
    MODIFY_CHALLENGE_CONFIGURATION,
    CANCEL_CHALLENGE,
    RESTART_CHALLENGE,
};

enum class ChallengePermissionReasonCode {
    ALLOWED,
    NO_CHALLENGE_RESTRICTION,
    NO_CHALLENGE_SESSION,
    CHALLENGE_CREATED,
    CHALLENGE_ACTIVE,
    CHALLENGE_PASSED,
    CHALLENGE_FAILED,
    CHALLENGE_CANCELLED,
    //! Given by the restart service when a session's definition is gone.
    CHALLENGE_DEFINITION_UNAVAILABLE,
    UNKNOWN_OPERATION,
};

}  // namespace tav::challenge

template <>
struct tav::core::EnumText<tav::challenge::ChallengeOperation> {
    using Op = tav::challenge::ChallengeOperation;
    static constexpr std::string_view TYPE_NAME = "ChallengeOperation";
    static constexpr std::array VALUES = {
        std::pair{Op::START_NEW_CHALLENGE, std::string_view("START_NEW_CHALLENGE")},
        std::pair{Op::OPEN_TRADE, std::string_view("OPEN_TRADE")},
        std::pair{Op::PLACE_PENDING_ORDER, std::string_view("PLACE_PENDING_ORDER")},
        std::pair{Op::CLOSE_TRADE, std::string_view("CLOSE_TRADE")},
        std::pair{Op::PARTIAL_CLOSE, std::string_view("PARTIAL_CLOSE")},
        std::pair{Op::MODIFY_SL_TP, std::string_view("MODIFY_SL_TP")},
        std::pair{Op::MODIFY_CHALLENGE_CONFIGURATION, std::string_view("MODIFY_CHALLENGE_CONFIGURATION")},
        std::pair{Op::CANCEL_CHALLENGE, std::string_view("CANCEL_CHALLENGE")},
        std::pair{Op::RESTART_CHALLENGE, std::string_view("RESTART_CHALLENGE")},
    };
};

template <>
struct tav::core::EnumText<tav::challenge::ChallengePermissionReasonCode> {
    using Code = tav::challenge::ChallengePermissionReasonCode;
    static constexpr std::string_view TYPE_NAME = "ChallengePermissionReasonCode";
    static constexpr std::array VALUES = {
        std::pair{Code::ALLOWED, std::string_view("ALLOWED")},
        std::pair{Code::NO_CHALLENGE_RESTRICTION, std::string_view("NO_CHALLENGE_RESTRICTION")},
        std::pair{Code::NO_CHALLENGE_SESSION, std::string_view("NO_CHALLENGE_SESSION")},
        std::pair{Code::CHALLENGE_CREATED, std::string_view("CHALLENGE_CREATED")},
        std::pair{Code::CHALLENGE_ACTIVE, std::string_view("CHALLENGE_ACTIVE")},
        std::pair{Code::CHALLENGE_PASSED, std::string_view("CHALLENGE_PASSED")},
        std::pair{Code::CHALLENGE_FAILED, std::string_view("CHALLENGE_FAILED")},
        std::pair{Code::CHALLENGE_CANCELLED, std::string_view("CHALLENGE_CANCELLED")},
        std::pair{Code::CHALLENGE_DEFINITION_UNAVAILABLE, std::string_view("CHALLENGE_DEFINITION_UNAVAILABLE")},
        std::pair{Code::UNKNOWN_OPERATION, std::string_view("UNKNOWN_OPERATION")},
    };
};

namespace tav::challenge {

//! The operation a text names: a value text exactly, else a member or alias
//! name in any case ("open_new_trade" is OPEN_TRADE); nothing otherwise.
[[nodiscard]] std::optional<ChallengeOperation> parse_challenge_operation(std::string_view text);

struct ChallengePermissionResult {
    bool allowed = false;
    //! The operation's value text, or the text asked with when it names none.
    std::string operation;
    ChallengePermissionReasonCode reason_code = ChallengePermissionReasonCode::UNKNOWN_OPERATION;
    std::string message;
    bool operator==(const ChallengePermissionResult&) const = default;
};

class ChallengeAccessPolicy {
public:
    //! Answers the session the provider returns (nullptr for none).
    using SessionProvider = std::function<const ChallengeSession*()>;

    //! No provider and no fallback session.
    ChallengeAccessPolicy() = default;
    explicit ChallengeAccessPolicy(SessionProvider provider);
    explicit ChallengeAccessPolicy(std::optional<ChallengeSession> session);

    //! The fallback session, consulted only while no provider is configured.
    void set_session(std::optional<ChallengeSession> session);
    //! The provider's answer when there is one, else the fallback session (nullptr for none).
    [[nodiscard]] const ChallengeSession* current_session() const;

    //! The decision for `operation`. Without `session` the current session is
    //! judged; with it, exactly that session (nullptr: no session).
    [[nodiscard]] ChallengePermissionResult permission_for(
        std::string_view operation, std::optional<const ChallengeSession*> session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult permission_for(
        ChallengeOperation operation, std::optional<const ChallengeSession*> session = std::nullopt) const;

    using SessionArg = std::optional<const ChallengeSession*>;
    [[nodiscard]] ChallengePermissionResult can_start_new_challenge(SessionArg session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult can_open_trade(SessionArg session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult can_place_pending_order(SessionArg session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult can_close_trade(SessionArg session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult can_partially_close_trade(SessionArg session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult can_modify_sl_tp(SessionArg session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult can_modify_challenge_configuration(SessionArg session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult can_cancel_current_challenge(SessionArg session = std::nullopt) const;
    [[nodiscard]] ChallengePermissionResult can_restart_current_challenge(SessionArg session = std::nullopt) const;

private:
    SessionProvider provider_;
    std::optional<ChallengeSession> fallback_;
};

}  // namespace tav::challenge
