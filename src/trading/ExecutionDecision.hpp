// trading/ExecutionDecision.hpp
//
// What the pending-order engine decided for one order at one price event.
// The engine only ever executes in full or expires; the other codes exist for
// execution models that fill in part or hand off to an outside venue.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Decimal.hpp"
#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/execution_vocabulary.hpp"

namespace tav::trading {

enum class ExecutionDecisionCode {
    EXECUTE_FULL,
    EXECUTE_PARTIAL,
    REMAIN_PENDING,
    CANCEL_REMAINDER,
    REJECT,
    EXPIRE,
    NO_ACTION,
    EXTERNAL_EXECUTION_REQUIRED,
};

struct ExecutionDecisionFields {
    bool executable = false;
    ExecutionDecisionCode decision_code = ExecutionDecisionCode::NO_ACTION;
    std::string order_id;
    std::string execution_event_id;
    instruments::PositionQuantity requested_quantity;
    instruments::PositionQuantity executable_quantity;
    instruments::PositionQuantity remaining_quantity;
    std::optional<core::Decimal> execution_price;
    std::optional<core::Decimal> trigger_price;
    PriceSource price_source = PriceSource::LAST;
    std::vector<std::string> warnings;
    //! Not part of equality.
    core::Json diagnostics = core::Json::object();
};

class ExecutionDecision {
public:
    //! Throws LifecyclePolicyError "Execution decision quantity conservation
    //! failed." unless executable + remaining = requested exactly.
    explicit ExecutionDecision(ExecutionDecisionFields fields);

    [[nodiscard]] const ExecutionDecisionFields& fields() const noexcept { return fields_; }
    [[nodiscard]] bool executable() const noexcept { return fields_.executable; }
    [[nodiscard]] ExecutionDecisionCode decision_code() const noexcept { return fields_.decision_code; }
    [[nodiscard]] const std::string& order_id() const noexcept { return fields_.order_id; }
    [[nodiscard]] const std::string& execution_event_id() const noexcept { return fields_.execution_event_id; }
    [[nodiscard]] const std::optional<core::Decimal>& execution_price() const noexcept {
        return fields_.execution_price;
    }
    [[nodiscard]] const std::optional<core::Decimal>& trigger_price() const noexcept { return fields_.trigger_price; }

    friend bool operator==(const ExecutionDecision& a, const ExecutionDecision& b) noexcept;

private:
    ExecutionDecisionFields fields_;
};

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::ExecutionDecisionCode> {
    using E = trading::ExecutionDecisionCode;
    static constexpr std::string_view TYPE_NAME = "ExecutionDecisionCode";
    static constexpr std::array<std::pair<E, std::string_view>, 8> VALUES{{
        {E::EXECUTE_FULL, "execute_full"},
        {E::EXECUTE_PARTIAL, "execute_partial"},
        {E::REMAIN_PENDING, "remain_pending"},
        {E::CANCEL_REMAINDER, "cancel_remainder"},
        {E::REJECT, "reject"},
        {E::EXPIRE, "expire"},
        {E::NO_ACTION, "no_action"},
        {E::EXTERNAL_EXECUTION_REQUIRED, "external_execution_required"},
    }};
};

}  // namespace tav::core
