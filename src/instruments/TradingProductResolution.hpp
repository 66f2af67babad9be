// instruments/TradingProductResolution.hpp
//
// A product resolver's choice for one instrument, with where it came from.
#pragma once

#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/TradingProduct.hpp"

namespace tav::instruments {

// The sources of a resolution. Nothing branches on them; they explain a choice.
inline constexpr std::string_view PRODUCT_SOURCE_CONFIGURATION = "configuration";
inline constexpr std::string_view PRODUCT_SOURCE_REPLAY_CONTEXT = "replay_context";
inline constexpr std::string_view PRODUCT_SOURCE_ACCOUNT = "account";
inline constexpr std::string_view PRODUCT_SOURCE_MARKET_DEFAULT = "market_default";
inline constexpr std::string_view PRODUCT_SOURCE_SAVED_PRODUCT = "saved_product";
inline constexpr std::string_view PRODUCT_SOURCE_LEGACY_SAVE_DEFAULT = "legacy_save_default";
//! `migrated_from` of a restore that found no saved product.
inline constexpr std::string_view MISSING_PRODUCT_METADATA = "missing_product_metadata";

struct TradingProductResolution {
    Instrument instrument;
    TradingProduct product;
    std::string source;
    //! The normalised legacy id an alias replaced, a marker, or empty.
    std::string migrated_from;

    //! "version" 1, "instrument", "product", "resolution_source", "migrated_from".
    [[nodiscard]] core::Json to_dict() const {
        core::Json form = core::Json::object();
        form["version"] = 1;
        form["instrument"] = instrument.to_dict();
        form["product"] = product.to_dict();
        form["resolution_source"] = source;
        form["migrated_from"] = migrated_from;
        return form;
    }
};

}  // namespace tav::instruments
