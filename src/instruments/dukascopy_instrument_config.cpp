// instruments/dukascopy_instrument_config.cpp
#include "instruments/dukascopy_instrument_config.hpp"

namespace tav::instruments {

namespace {

core::Json entry(const char* symbol, const char* display_name, int price_scale, double pip_size,
                 const char* asset_class) {
    core::Json e = core::Json::object();
    e["dukascopy_symbol"] = symbol;
    e["display_name"] = display_name;
    e["price_scale"] = price_scale;
    e["pip_size"] = pip_size;
    e["asset_class"] = asset_class;
    return e;
}

core::Json metal(const char* symbol, const char* display_name, double pip_size, double contract_size,
                 const char* contract_id, double value) {
    core::Json e = entry(symbol, display_name, 1000, pip_size, "metal");
    e["contract_size"] = contract_size;
    e["lot_step"] = 0.01;
    e["minimum_quantity"] = 0.01;
    e["maximum_quantity"] = 100.0;
    e["volume_precision"] = 2;
    e["contract_specification_id"] = contract_id;
    e["contract_unit"] = "ounces";
    e["tick_value"] = value;
    e["point_value"] = value;
    e["pip_value"] = value;
    return e;
}

core::Json build() {
    core::Json t = core::Json::object();
    t["EURUSD"] = entry("EURUSD", "EUR/USD", 100000, 0.0001, "forex");
    t["EURGBP"] = entry("EURGBP", "EUR/GBP", 100000, 0.0001, "forex");
    t["GBPUSD"] = entry("GBPUSD", "GBP/USD", 100000, 0.0001, "forex");
    t["USDJPY"] = entry("USDJPY", "USD/JPY", 1000, 0.01, "forex");
    t["GBPJPY"] = entry("GBPJPY", "GBP/JPY", 1000, 0.01, "forex");
    t["AUDUSD"] = entry("AUDUSD", "AUD/USD", 100000, 0.0001, "forex");
    t["USDCAD"] = entry("USDCAD", "USD/CAD", 100000, 0.0001, "forex");
    t["USDCHF"] = entry("USDCHF", "USD/CHF", 100000, 0.0001, "forex");
    t["NZDUSD"] = entry("NZDUSD", "NZD/USD", 100000, 0.0001, "forex");
    t["XAUUSD"] = metal("XAUUSD", "Gold", 0.01, 100.0, "METAL_CFD_XAUUSD_100OZ", 1.0);
    t["XAGUSD"] = metal("XAGUSD", "Silver", 0.001, 5000.0, "METAL_CFD_XAGUSD_5000OZ", 5.0);
    t["DEUIDXEUR"] = entry("DEUIDXEUR", "Germany 30/40", 1000, 1.0, "index");
    t["USA30IDXUSD"] = entry("USA30IDXUSD", "US 30", 1000, 1.0, "index");
    t["USATECHIDXUSD"] = entry("USATECHIDXUSD", "Nasdaq 100", 1000, 1.0, "index");
    t["USA500IDXUSD"] = entry("USA500IDXUSD", "S&P 500", 1000, 0.1, "index");
    t["GBRIDXGBP"] = entry("GBRIDXGBP", "UK 100", 1000, 1.0, "index");
    t["JPNIDXJPY"] = entry("JPNIDXJPY", "Japan 225", 1000, 1.0, "index");
    return t;
}

}  // namespace

const core::Json& dukascopy_instrument_config() {
    static const core::Json table = build();
    return table;
}

}  // namespace tav::instruments
