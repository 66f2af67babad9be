// trading/orders/ChartPriceInputAdapter.cpp
#include "trading/orders/ChartPriceInputAdapter.hpp"

namespace tav::trading {

ChartPriceCandidate ChartPriceInputAdapter::candidate(const instruments::PriceInput& raw_price) const {
    const instruments::PriceValidationResult validation = presentation_.validate(raw_price);
    ChartPriceCandidate result;
    if (!validation.value) {
        result.reason = "not_finite";
        return result;
    }
    result.raw_price = validation.value;
    result.normalized_price = presentation_.normalize(*validation.value);
    if (validation.reason == "not_finite" || validation.reason == "not_positive") {
        result.reason = validation.reason;
        return result;
    }
    result.is_valid = true;
    return result;
}

}  // namespace tav::trading
