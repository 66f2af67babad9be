// instruments/TradingProduct.hpp
//
// How a compatible instrument may be traded: a versioned declaration of the
// markets and instrument kinds it accepts, the capabilities it grants, its own
// quantity rules, and (in its metadata) the ids of the policies and profiles
// other models apply: "trading_policy_id", "execution_policy_id",
// "lifecycle_policy_id" (an id, optionally "@version"), "margin_profile_id",
// "charge_profile_id", "tax_profile_id", "financing_profile_id".
//
// Compatibility is the only rule that ties a product to an instrument: market
// and kind, nothing else. Equality ignores the metadata.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/ProductCapabilities.hpp"
#include "instruments/QuantitySpecification.hpp"

namespace tav::instruments {

enum class TradingProductCategory { FOREX, CFD, CASH_EQUITY, FUTURE, OPTION, CRYPTO_SPOT, CRYPTO_MARGIN, UNKNOWN };

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::TradingProductCategory> {
    using C = instruments::TradingProductCategory;
    static constexpr std::string_view TYPE_NAME = "TradingProductCategory";
    static constexpr std::array<std::pair<C, std::string_view>, 8> VALUES{{
        {C::FOREX, "forex"},
        {C::CFD, "cfd"},
        {C::CASH_EQUITY, "cash_equity"},
        {C::FUTURE, "future"},
        {C::OPTION, "option"},
        {C::CRYPTO_SPOT, "crypto_spot"},
        {C::CRYPTO_MARGIN, "crypto_margin"},
        {C::UNKNOWN, "unknown"},
    }};
};

}  // namespace tav::core

namespace tav::instruments {

class TradingProduct {
public:
    //! The id is normalised (`normalize_registry_id`). An empty market or type
    //! list accepts every market or kind. `metadata` must be a JSON object or null.
    TradingProduct(std::string_view product_id, std::string display_name, TradingProductCategory category,
                   std::string version, std::vector<core::MarketId> market_ids,
                   std::vector<core::InstrumentType> instrument_types, ProductCapabilities capabilities,
                   core::Json metadata = core::Json::object(),
                   std::optional<QuantitySpecification> quantity_specification = std::nullopt);

    [[nodiscard]] const std::string& product_id() const noexcept { return product_id_; }
    [[nodiscard]] const std::string& display_name() const noexcept { return display_name_; }
    [[nodiscard]] TradingProductCategory category() const noexcept { return category_; }
    //! Compared as text with a saved version on restore.
    [[nodiscard]] const std::string& version() const noexcept { return version_; }
    [[nodiscard]] const std::vector<core::MarketId>& market_ids() const noexcept { return market_ids_; }
    [[nodiscard]] const std::vector<core::InstrumentType>& instrument_types() const noexcept {
        return instrument_types_;
    }
    [[nodiscard]] const ProductCapabilities& capabilities() const noexcept { return capabilities_; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }
    [[nodiscard]] const std::optional<QuantitySpecification>& quantity_specification() const noexcept {
        return quantity_specification_;
    }

    [[nodiscard]] bool supports(TradingProductCapability capability) const noexcept {
        return capabilities_.supports(capability);
    }
    //! A text that names no capability is not granted. Never fails.
    [[nodiscard]] bool supports(std::string_view capability) const noexcept {
        return capabilities_.supports(capability);
    }
    //! The instrument's market and kind are accepted (an empty list accepts all).
    [[nodiscard]] bool is_compatible(const Instrument& instrument) const noexcept;
    //! The product's own quantity rules, else the instrument's.
    [[nodiscard]] const QuantitySpecification& quantity_specification_for(const Instrument& instrument) const noexcept;

    //! "product_id", "display_name", "category", "version", "market_ids",
    //! "instrument_types", "capabilities", "metadata", "quantity_specification" (or null).
    [[nodiscard]] core::Json to_dict() const;

    friend bool operator==(const TradingProduct& a, const TradingProduct& b) noexcept;

private:
    std::string product_id_;
    std::string display_name_;
    TradingProductCategory category_;
    std::string version_;
    std::vector<core::MarketId> market_ids_;
    std::vector<core::InstrumentType> instrument_types_;
    ProductCapabilities capabilities_;
    core::Json metadata_;
    std::optional<QuantitySpecification> quantity_specification_;
};

}  // namespace tav::instruments
