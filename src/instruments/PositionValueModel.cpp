// instruments/PositionValueModel.cpp
#include "instruments/PositionValueModel.hpp"

namespace tav::instruments {

PositionValueModel::PositionValueModel(const PositionQuantity& quantity, ContractSpecification contract_specification,
                                       core::Decimal market_price, std::string currency, PositionExposure exposure,
                                       core::Json display_metadata)
    : quantity_(PositionQuantity(QuantityInput(quantity.amount()))),
      contract_specification_(std::move(contract_specification)),
      market_price_(market_price),
      currency_(std::move(currency)),
      exposure_(std::move(exposure)),
      display_metadata_(display_metadata.is_object() ? std::move(display_metadata) : core::Json::object()) {
    if (!exposure_.notional_metadata.is_object()) {
        exposure_.notional_metadata = core::Json::object();
    }
    if (!exposure_.display_metadata.is_object()) {
        exposure_.display_metadata = core::Json::object();
    }
}

}  // namespace tav::instruments
