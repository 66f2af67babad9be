// instruments/TradingProduct.cpp
#include "instruments/TradingProduct.hpp"

#include <algorithm>

#include "instruments/registry_ids.hpp"

namespace tav::instruments {

TradingProduct::TradingProduct(std::string_view product_id, std::string display_name,
                               TradingProductCategory category, std::string version,
                               std::vector<core::MarketId> market_ids,
                               std::vector<core::InstrumentType> instrument_types, ProductCapabilities capabilities,
                               core::Json metadata, std::optional<QuantitySpecification> quantity_specification)
    : product_id_(normalize_registry_id(product_id)),
      display_name_(std::move(display_name)),
      category_(category),
      version_(std::move(version)),
      market_ids_(std::move(market_ids)),
      instrument_types_(std::move(instrument_types)),
      capabilities_(std::move(capabilities)),
      metadata_(metadata.is_object() ? std::move(metadata) : core::Json::object()),
      quantity_specification_(std::move(quantity_specification)) {}

bool TradingProduct::is_compatible(const Instrument& instrument) const noexcept {
    const bool market_accepted = market_ids_.empty() || std::find(market_ids_.begin(), market_ids_.end(),
                                                                  instrument.market_id()) != market_ids_.end();
    const bool type_accepted =
        instrument_types_.empty() ||
        std::find(instrument_types_.begin(), instrument_types_.end(), instrument.instrument_type()) !=
            instrument_types_.end();
    return market_accepted && type_accepted;
}

const QuantitySpecification& TradingProduct::quantity_specification_for(const Instrument& instrument) const noexcept {
    return quantity_specification_ ? *quantity_specification_ : instrument.quantity_specification();
}

core::Json TradingProduct::to_dict() const {
    core::Json markets = core::Json::array();
    for (const auto market : market_ids_) {
        markets.push_back(core::enum_text(market));
    }
    core::Json types = core::Json::array();
    for (const auto type : instrument_types_) {
        types.push_back(core::enum_text(type));
    }
    core::Json form = core::Json::object();
    form["product_id"] = product_id_;
    form["display_name"] = display_name_;
    form["category"] = core::enum_text(category_);
    form["version"] = version_;
    form["market_ids"] = std::move(markets);
    form["instrument_types"] = std::move(types);
    form["capabilities"] = capabilities_.to_dict();
    form["metadata"] = metadata_;
    form["quantity_specification"] = quantity_specification_ ? quantity_specification_->to_dict() : core::Json(nullptr);
    return form;
}

bool operator==(const TradingProduct& a, const TradingProduct& b) noexcept {
    return a.product_id_ == b.product_id_ && a.display_name_ == b.display_name_ && a.category_ == b.category_ &&
           a.version_ == b.version_ && a.market_ids_ == b.market_ids_ && a.instrument_types_ == b.instrument_types_ &&
           a.capabilities_ == b.capabilities_ && a.quantity_specification_ == b.quantity_specification_;
}

}  // namespace tav::instruments
