// instruments/dukascopy_instrument_config.hpp
//
// The Dukascopy instrument table: one configuration entry per upper-case
// symbol, read (never changed) by the Dukascopy downloader for price scales
// and pip sizes and by the instrument side for contract defaults. It lives
// here, below both, so that neither needs the other to read it.
#pragma once

#include "core/Json.hpp"

namespace tav::instruments {

//! Nine forex pairs, XAUUSD and XAGUSD with their contract keys, six index
//! CFDs; built once, in this order. Every entry has "dukascopy_symbol",
//! "display_name", "price_scale", "pip_size" and "asset_class".
[[nodiscard]] const core::Json& dukascopy_instrument_config();

}  // namespace tav::instruments
