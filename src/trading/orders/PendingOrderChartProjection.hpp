// trading/orders/PendingOrderChartProjection.hpp
//
// The drawn form of one pending order while one of its levels is dragged:
// the fields of its overlay plus the level being dragged. The workspace draws
// it in place of the overlays during the drag, the dragged level replaced by
// the drag's normalised candidate, `editing` true only for the dragged order.
#pragma once

#include <optional>
#include <string>

namespace tav::trading {

struct PendingOrderChartProjection {
    std::string order_id;
    std::string label;
    double entry_price = 0.0;
    double lot_size = 0.0;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    bool visible = true;
    bool editing = false;
    //! "entry", "sl" or "tp" while dragged.
    std::optional<std::string> editing_level;
    std::string selection_state = "ACTIVE";

    bool operator==(const PendingOrderChartProjection&) const = default;
};

}  // namespace tav::trading
