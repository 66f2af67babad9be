// trading/OrderValidationDecision.hpp
//
// The answer of order admission and partial-close validation: accepted, or
// rejected with a code and a readable message. A refusal is always such a
// decision, never an error.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "instruments/QuantityNormalizer.hpp"
#include "trading/execution_vocabulary.hpp"

namespace tav::trading {

enum class RejectionCode {
    ORDER_TYPE_NOT_SUPPORTED,
    TIME_IN_FORCE_NOT_SUPPORTED,
    FILL_POLICY_NOT_SUPPORTED,
    PENDING_ORDER_NOT_SUPPORTED,
    SHORT_SELLING_NOT_SUPPORTED,
    HEDGING_NOT_SUPPORTED,
    PARTIAL_CLOSE_NOT_SUPPORTED,
    MARKET_CLOSED,
    OUTSIDE_EXECUTION_SESSION,
    INVALID_PRICE,
    INVALID_TRIGGER_PRICE,
    INVALID_QUANTITY,
    INSUFFICIENT_MARGIN,
    CURRENCY_CONVERSION_REQUIRED,
    POSITION_NOT_FOUND,
    INVALID_POSITION_STATE,
    INVALID_ORDER_STATE,
    ORDER_EXPIRED,
    DUPLICATE_ORDER_EVENT,
    EXTERNAL_EXECUTION_REQUIRED,
};

struct OrderValidationDecision {
    bool accepted = false;
    std::optional<RejectionCode> rejection_code;
    std::string message;
    std::string execution_policy_id;
    std::string execution_policy_version;
    std::string lifecycle_policy_id;
    std::string lifecycle_policy_version;
    std::optional<OrderType> normalized_order_type;
    std::optional<TimeInForce> normalized_time_in_force;
    std::optional<FillPolicy> normalized_fill_policy;
    std::optional<instruments::QuantityValidationResult> quantity_validation_result;
    std::vector<std::string> warnings;
    //! Not part of equality.
    core::Json diagnostics = core::Json::object();

    friend bool operator==(const OrderValidationDecision& a, const OrderValidationDecision& b) noexcept {
        return a.accepted == b.accepted && a.rejection_code == b.rejection_code && a.message == b.message &&
               a.execution_policy_id == b.execution_policy_id &&
               a.execution_policy_version == b.execution_policy_version &&
               a.lifecycle_policy_id == b.lifecycle_policy_id &&
               a.lifecycle_policy_version == b.lifecycle_policy_version &&
               a.normalized_order_type == b.normalized_order_type &&
               a.normalized_time_in_force == b.normalized_time_in_force &&
               a.normalized_fill_policy == b.normalized_fill_policy &&
               a.quantity_validation_result == b.quantity_validation_result && a.warnings == b.warnings;
    }
};

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::RejectionCode> {
    using E = trading::RejectionCode;
    static constexpr std::string_view TYPE_NAME = "RejectionCode";
    static constexpr std::array<std::pair<E, std::string_view>, 20> VALUES{{
        {E::ORDER_TYPE_NOT_SUPPORTED, "order_type_not_supported"},
        {E::TIME_IN_FORCE_NOT_SUPPORTED, "time_in_force_not_supported"},
        {E::FILL_POLICY_NOT_SUPPORTED, "fill_policy_not_supported"},
        {E::PENDING_ORDER_NOT_SUPPORTED, "pending_order_not_supported"},
        {E::SHORT_SELLING_NOT_SUPPORTED, "short_selling_not_supported"},
        {E::HEDGING_NOT_SUPPORTED, "hedging_not_supported"},
        {E::PARTIAL_CLOSE_NOT_SUPPORTED, "partial_close_not_supported"},
        {E::MARKET_CLOSED, "market_closed"},
        {E::OUTSIDE_EXECUTION_SESSION, "outside_execution_session"},
        {E::INVALID_PRICE, "invalid_price"},
        {E::INVALID_TRIGGER_PRICE, "invalid_trigger_price"},
        {E::INVALID_QUANTITY, "invalid_quantity"},
        {E::INSUFFICIENT_MARGIN, "insufficient_margin"},
        {E::CURRENCY_CONVERSION_REQUIRED, "currency_conversion_required"},
        {E::POSITION_NOT_FOUND, "position_not_found"},
        {E::INVALID_POSITION_STATE, "invalid_position_state"},
        {E::INVALID_ORDER_STATE, "invalid_order_state"},
        {E::ORDER_EXPIRED, "order_expired"},
        {E::DUPLICATE_ORDER_EVENT, "duplicate_order_event"},
        {E::EXTERNAL_EXECUTION_REQUIRED, "external_execution_required"},
    }};
};

}  // namespace tav::core
