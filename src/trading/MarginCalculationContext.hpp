// trading/MarginCalculationContext.hpp
//
// The input of one margin calculation: what is traded, how much, at which
// price, under which resolved profile, for which account currency.
//
// The instrument, product, policy, contract and value model are referred to,
// not copied: a context lives for one synchronous calculation and the caller
// keeps them alive for that long.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ContractSpecification.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PositionQuantity.hpp"
#include "instruments/PositionValueModel.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"
#include "trading/MarginProfile.hpp"
#include "trading/margin_decimal.hpp"

namespace tav::trading {

//! What a context is built from; the referred objects must outlive the context.
struct MarginCalculationInputs {
    const instruments::Instrument* instrument = nullptr;
    const instruments::TradingProduct* trading_product = nullptr;
    const instruments::TradingPolicy* trading_policy = nullptr;
    const instruments::ContractSpecification* contract_specification = nullptr;
    const instruments::PositionValueModel* position_value_model = nullptr;
};

class MarginCalculationContext {
public:
    //! The direction and the account currency are upper-cased. Throws
    //! MarginError "Account-currency conversion rate must be positive.", the
    //! `decimal_value` errors of the price and rate, and the quantity errors.
    MarginCalculationContext(const MarginCalculationInputs& inputs, const instruments::QuantityInput& quantity,
                             MarginProfile margin_profile, const MarginValueInput& market_price,
                             std::string_view direction, std::string_view account_currency,
                             std::optional<core::UtcTime> calculation_timestamp = std::nullopt,
                             std::string trade_id = {}, const MarginValueInput& account_conversion_rate = 1);

    [[nodiscard]] const instruments::Instrument* instrument() const noexcept { return inputs_.instrument; }
    [[nodiscard]] const instruments::TradingProduct* trading_product() const noexcept {
        return inputs_.trading_product;
    }
    [[nodiscard]] const instruments::TradingPolicy* trading_policy() const noexcept { return inputs_.trading_policy; }
    [[nodiscard]] const instruments::PositionValueModel* position_value_model() const noexcept {
        return inputs_.position_value_model;
    }
    [[nodiscard]] const instruments::PositionQuantity& quantity() const noexcept { return quantity_; }
    //! The contract's multiplier; 1 without a contract.
    [[nodiscard]] const core::Decimal& contract_multiplier() const noexcept { return contract_multiplier_; }
    [[nodiscard]] const MarginProfile& margin_profile() const noexcept { return margin_profile_; }
    [[nodiscard]] const core::Decimal& market_price() const noexcept { return market_price_; }
    [[nodiscard]] const std::string& direction() const noexcept { return direction_; }
    [[nodiscard]] const std::string& account_currency() const noexcept { return account_currency_; }
    [[nodiscard]] const std::optional<core::UtcTime>& calculation_timestamp() const noexcept {
        return calculation_timestamp_;
    }
    [[nodiscard]] const std::string& trade_id() const noexcept { return trade_id_; }
    [[nodiscard]] const core::Decimal& account_conversion_rate() const noexcept { return account_conversion_rate_; }

    //! quantity × contract multiplier × market price × conversion rate, in the
    //! account currency, unrounded.
    [[nodiscard]] core::Decimal notional() const;
    //! Every requirement is stated in the account currency.
    [[nodiscard]] const std::string& margin_currency() const noexcept { return account_currency_; }

private:
    MarginCalculationInputs inputs_;
    instruments::PositionQuantity quantity_;
    core::Decimal contract_multiplier_{1};
    MarginProfile margin_profile_;
    core::Decimal market_price_;
    std::string direction_;
    std::string account_currency_;
    std::optional<core::UtcTime> calculation_timestamp_;
    std::string trade_id_;
    core::Decimal account_conversion_rate_{1};
};

}  // namespace tav::trading
