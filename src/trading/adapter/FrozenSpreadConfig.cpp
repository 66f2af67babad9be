// trading/adapter/FrozenSpreadConfig.cpp
#include "trading/adapter/FrozenSpreadConfig.hpp"

#include <cmath>

#include "core/NumberText.hpp"

namespace tav::trading {

namespace {

std::string frozen_spread_config_text_of(const core::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

double number_of(const core::Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? number : 0.0;
    }
    if (value.is_string()) {
        const auto parsed = core::parse_double(value.get<std::string>());
        return parsed && std::isfinite(*parsed) ? *parsed : 0.0;
    }
    return 0.0;
}

}  // namespace

FrozenSpreadConfig FrozenSpreadConfig::from_snapshot(const core::Json& spread_snapshot) {
    FrozenSpreadConfig config;
    if (!spread_snapshot.is_object()) return config;
    if (const auto mode = spread_snapshot.find("spread_mode"); mode != spread_snapshot.end()) {
        const std::string text = frozen_spread_config_text_of(*mode);
        if (!text.empty()) config.spread_mode = text;
    }
    if (const auto fixed = spread_snapshot.find("fixed_spread"); fixed != spread_snapshot.end()) {
        config.fixed_spread = number_of(*fixed);
    }
    if (const auto symbol = spread_snapshot.find("symbol"); symbol != spread_snapshot.end()) {
        config.symbol = frozen_spread_config_text_of(*symbol);
    }
    return config;
}

SpreadConfig FrozenSpreadConfig::spread_config() const {
    SpreadConfig config;
    config.spread_mode = spread_mode;
    config.fixed_spread = fixed_spread;
    config.symbol = symbol;
    return config;
}

}  // namespace tav::trading
