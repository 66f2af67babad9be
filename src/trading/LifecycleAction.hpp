// trading/LifecycleAction.hpp
//
// A lifecycle action on a position (so far only the automatic square-off),
// its result, and the outcome of running a batch of them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/PositionSnapshot.hpp"
#include "trading/ZonedInstant.hpp"

namespace tav::trading {

//! Why a position ended, in the lifecycle models. The position record keeps its own text.
enum class CloseReason {
    MANUAL,
    PARTIAL_CLOSE,
    STOP_LOSS,
    TAKE_PROFIT,
    TRAILING_STOP,
    AUTO_SQUARE_OFF,
    SESSION_CLOSE,
    EXPIRY,
    MARGIN_STOP_OUT,
    POLICY_VIOLATION,
    USER_CANCEL,
    EXTERNAL,
    UNKNOWN_LEGACY,
};

enum class LifecycleActionStatus {
    COMPLETED,
    ALREADY_COMPLETED,
    RETRYABLE_FAILURE,
    TERMINAL_FAILURE,
    SKIPPED_NOT_APPLICABLE,
    DEFERRED,
    EXTERNAL_ACTION_REQUIRED,
};

//! Orders actions that fall due together, lowest first.
enum class LifecycleEventPriority : int {
    ORDER_EXPIRY = 10,
    MARGIN_STOP_OUT = 20,
    AUTO_SQUARE_OFF = 30,
    MANUAL_CLOSE = 40,
    STOP_LOSS = 50,
    TAKE_PROFIT = 60,
    TRAILING_STOP = 70,
    PENDING_TRIGGER = 80,
    FINANCING = 90,
};

struct LifecycleAction {
    std::string action_id;
    std::string position_id;
    CloseReason reason = CloseReason::AUTO_SQUARE_OFF;
    ZonedInstant due_at;
    instruments::PositionQuantity quantity;
    int priority = static_cast<int>(LifecycleEventPriority::AUTO_SQUARE_OFF);

    bool operator==(const LifecycleAction&) const = default;
};

struct LifecycleActionResult {
    std::string action_id;
    LifecycleActionStatus status = LifecycleActionStatus::COMPLETED;
    std::string position_id;
    std::string message;
    core::Json diagnostics = core::Json::object();
};

struct LifecycleExecutionBatch {
    std::map<std::string, PositionSnapshot> positions;
    std::vector<LifecycleActionResult> results;  //!< in execution order
};

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::CloseReason> {
    using E = trading::CloseReason;
    static constexpr std::string_view TYPE_NAME = "CloseReason";
    static constexpr std::array<std::pair<E, std::string_view>, 13> VALUES{{
        {E::MANUAL, "manual"},
        {E::PARTIAL_CLOSE, "partial_close"},
        {E::STOP_LOSS, "stop_loss"},
        {E::TAKE_PROFIT, "take_profit"},
        {E::TRAILING_STOP, "trailing_stop"},
        {E::AUTO_SQUARE_OFF, "auto_square_off"},
        {E::SESSION_CLOSE, "session_close"},
        {E::EXPIRY, "expiry"},
        {E::MARGIN_STOP_OUT, "margin_stop_out"},
        {E::POLICY_VIOLATION, "policy_violation"},
        {E::USER_CANCEL, "user_cancel"},
        {E::EXTERNAL, "external"},
        {E::UNKNOWN_LEGACY, "unknown_legacy"},
    }};
};

template <>
struct EnumText<trading::LifecycleActionStatus> {
    using E = trading::LifecycleActionStatus;
    static constexpr std::string_view TYPE_NAME = "LifecycleActionStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 7> VALUES{{
        {E::COMPLETED, "completed"},
        {E::ALREADY_COMPLETED, "already_completed"},
        {E::RETRYABLE_FAILURE, "retryable_failure"},
        {E::TERMINAL_FAILURE, "terminal_failure"},
        {E::SKIPPED_NOT_APPLICABLE, "skipped_not_applicable"},
        {E::DEFERRED, "deferred"},
        {E::EXTERNAL_ACTION_REQUIRED, "external_action_required"},
    }};
};

}  // namespace tav::core
