// trading/ExecutionPolicyCapability.hpp
//
// What an execution policy allows, as a set of string-valued capabilities.
// Most of them are declarative: policies carry them and write them out, but
// only pending_order, partial_close, short_selling, hedging and
// session_restriction are acted on (by order admission and partial-close
// validation).
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"

namespace tav::trading {

enum class ExecutionPolicyCapability {
    MARKET_ORDER,
    LIMIT_ORDER,
    STOP_ORDER,
    STOP_LIMIT_ORDER,
    PENDING_ORDER,
    ORDER_MODIFICATION,
    ORDER_CANCELLATION,
    PARTIAL_FILL,
    PARTIAL_CLOSE,
    STOP_LOSS,
    TAKE_PROFIT,
    TRAILING_STOP,
    SHORT_SELLING,
    HEDGING,
    NETTING,
    REVERSE_POSITION,
    GAP_TRIGGER,
    PRICE_IMPROVEMENT,
    DAY_ORDER,
    GTC_ORDER,
    GTD_ORDER,
    IOC_ORDER,
    FOK_ORDER,
    SESSION_RESTRICTION,
    AUTO_SQUARE_OFF,
    OVERNIGHT_HOLDING,
    EXPIRY,
    SETTLEMENT,
    FORCED_CLOSE,
};

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::ExecutionPolicyCapability> {
    using E = trading::ExecutionPolicyCapability;
    static constexpr std::string_view TYPE_NAME = "ExecutionPolicyCapability";
    static constexpr std::array<std::pair<E, std::string_view>, 29> VALUES{{
        {E::MARKET_ORDER, "market_order"},
        {E::LIMIT_ORDER, "limit_order"},
        {E::STOP_ORDER, "stop_order"},
        {E::STOP_LIMIT_ORDER, "stop_limit_order"},
        {E::PENDING_ORDER, "pending_order"},
        {E::ORDER_MODIFICATION, "order_modification"},
        {E::ORDER_CANCELLATION, "order_cancellation"},
        {E::PARTIAL_FILL, "partial_fill"},
        {E::PARTIAL_CLOSE, "partial_close"},
        {E::STOP_LOSS, "stop_loss"},
        {E::TAKE_PROFIT, "take_profit"},
        {E::TRAILING_STOP, "trailing_stop"},
        {E::SHORT_SELLING, "short_selling"},
        {E::HEDGING, "hedging"},
        {E::NETTING, "netting"},
        {E::REVERSE_POSITION, "reverse_position"},
        {E::GAP_TRIGGER, "gap_trigger"},
        {E::PRICE_IMPROVEMENT, "price_improvement"},
        {E::DAY_ORDER, "day_order"},
        {E::GTC_ORDER, "gtc_order"},
        {E::GTD_ORDER, "gtd_order"},
        {E::IOC_ORDER, "ioc_order"},
        {E::FOK_ORDER, "fok_order"},
        {E::SESSION_RESTRICTION, "session_restriction"},
        {E::AUTO_SQUARE_OFF, "auto_square_off"},
        {E::OVERNIGHT_HOLDING, "overnight_holding"},
        {E::EXPIRY, "expiry"},
        {E::SETTLEMENT, "settlement"},
        {E::FORCED_CLOSE, "forced_close"},
    }};
};

}  // namespace tav::core

namespace tav::trading {

//! The supported capabilities of a policy, with free annotations that take no
//! part in equality.
class ExecutionPolicyCapabilities {
public:
    ExecutionPolicyCapabilities() = default;
    //! `metadata` must be a JSON object or null (empty).
    explicit ExecutionPolicyCapabilities(std::set<ExecutionPolicyCapability> supported,
                                         core::Json metadata = core::Json::object());
    //! Each text must be a member's value; throws core::ValueError naming the text.
    [[nodiscard]] static ExecutionPolicyCapabilities from_texts(const std::vector<std::string>& supported,
                                                                core::Json metadata = core::Json::object());

    [[nodiscard]] const std::set<ExecutionPolicyCapability>& supported() const noexcept { return supported_; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }

    [[nodiscard]] bool supports(ExecutionPolicyCapability capability) const noexcept {
        return supported_.contains(capability);
    }
    //! False for a text that is no member, instead of failing.
    [[nodiscard]] bool supports(std::string_view capability) const noexcept;

    friend bool operator==(const ExecutionPolicyCapabilities& a, const ExecutionPolicyCapabilities& b) noexcept {
        return a.supported_ == b.supported_;
    }

private:
    std::set<ExecutionPolicyCapability> supported_;
    core::Json metadata_ = core::Json::object();
};

}  // namespace tav::trading
