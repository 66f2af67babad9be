// instruments/PositionValueModel.hpp
//
// The inputs of a position's value: quantity, contract, market price, currency
// and exposure. No amount is computed here (calculation policy
// "metadata_only"): the margin and cost models multiply quantity, multiplier,
// price and the account-currency rate themselves, and the position record
// stores these entries to rebuild the model later.
#pragma once

#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "instruments/ContractSpecification.hpp"
#include "instruments/PositionQuantity.hpp"

namespace tav::instruments {

//! Equality ignores `display_metadata`.
struct PositionExposure {
    //! "quantity", "contract_multiplier", "market_price" (texts) and "calculation_policy".
    core::Json notional_metadata = core::Json::object();
    std::string exposure_currency;
    int exposure_precision = 0;
    std::string display_format;
    core::Json display_metadata = core::Json::object();

    friend bool operator==(const PositionExposure& a, const PositionExposure& b) noexcept {
        return a.notional_metadata == b.notional_metadata && a.exposure_currency == b.exposure_currency &&
               a.exposure_precision == b.exposure_precision && a.display_format == b.display_format;
    }
};

class PositionValueModel {
public:
    //! The quantity is checked again (its value errors pass through).
    PositionValueModel(const PositionQuantity& quantity, ContractSpecification contract_specification,
                       core::Decimal market_price, std::string currency, PositionExposure exposure,
                       core::Json display_metadata = core::Json::object());

    [[nodiscard]] const PositionQuantity& quantity() const noexcept { return quantity_; }
    [[nodiscard]] const ContractSpecification& contract_specification() const noexcept {
        return contract_specification_;
    }
    [[nodiscard]] const core::Decimal& market_price() const noexcept { return market_price_; }
    [[nodiscard]] const std::string& currency() const noexcept { return currency_; }
    [[nodiscard]] const PositionExposure& exposure() const noexcept { return exposure_; }
    [[nodiscard]] const core::Json& display_metadata() const noexcept { return display_metadata_; }

    //! Every field but `display_metadata`.
    friend bool operator==(const PositionValueModel& a, const PositionValueModel& b) noexcept {
        return a.quantity_ == b.quantity_ && a.contract_specification_ == b.contract_specification_ &&
               a.market_price_ == b.market_price_ && a.currency_ == b.currency_ && a.exposure_ == b.exposure_;
    }

private:
    PositionQuantity quantity_;
    ContractSpecification contract_specification_;
    core::Decimal market_price_;
    std::string currency_;
    PositionExposure exposure_;
    core::Json display_metadata_;
};

}  // namespace tav::instruments
