// trading/orders/ChartPriceInputAdapter.hpp
//
// Turns a price under the mouse into a candidate instrument price. A price
// off the tick grid is accepted and snapped to the nearest tick; only prices
// that are not finite or not positive are invalid. An invalid candidate never
// ends a drag: the workspace applies valid ones only.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "instruments/PriceInput.hpp"
#include "instruments/PricePresentation.hpp"

namespace tav::trading {

struct ChartPriceCandidate {
    std::optional<core::Decimal> raw_price;
    std::optional<core::Decimal> normalized_price;
    bool is_valid = false;
    //! Empty, "not_finite" or "not_positive".
    std::string reason;

    bool operator==(const ChartPriceCandidate&) const = default;
};

class ChartPriceInputAdapter {
public:
    explicit ChartPriceInputAdapter(instruments::PricePresentation presentation)
        : presentation_(std::move(presentation)) {}

    [[nodiscard]] const instruments::PricePresentation& presentation() const noexcept { return presentation_; }

    //! Never fails: an unreadable price is invalid with both prices absent
    //! and reason "not_finite".
    [[nodiscard]] ChartPriceCandidate candidate(const instruments::PriceInput& raw_price) const;

private:
    instruments::PricePresentation presentation_;
};

}  // namespace tav::trading
