// instruments/trading_product.hpp
//
// Instruments and trading products in one include: what is traded, how it may
// be traded, the built-in products, the resolver that picks one for an
// instrument, order requests and the informational product validator.
#pragma once

#include "instruments/Instrument.hpp"                    // IWYU pragma: export
#include "instruments/ProductCapabilities.hpp"           // IWYU pragma: export
#include "instruments/TradeRequest.hpp"                  // IWYU pragma: export
#include "instruments/TradingProduct.hpp"                // IWYU pragma: export
#include "instruments/TradingProductErrors.hpp"          // IWYU pragma: export
#include "instruments/TradingProductRegistry.hpp"        // IWYU pragma: export
#include "instruments/TradingProductResolution.hpp"      // IWYU pragma: export
#include "instruments/TradingProductResolver.hpp"        // IWYU pragma: export
#include "instruments/TradingProductValidator.hpp"       // IWYU pragma: export
#include "instruments/contract_metadata_enrichment.hpp"  // IWYU pragma: export
#include "instruments/default_trading_products.hpp"      // IWYU pragma: export
#include "instruments/quantity_model.hpp"                // IWYU pragma: export
