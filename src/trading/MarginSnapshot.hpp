// trading/MarginSnapshot.hpp
//
// The double figures every account display and the stop-out read: the margin
// a prospective trade asks for, the used and free margin, the equity and the
// margin level in per cent (positive infinity while no margin is used).
#pragma once

namespace tav::trading {

struct MarginSnapshot {
    double required_margin = 0.0;
    double used_margin = 0.0;
    //! equity − used margin (the reserve is not subtracted here).
    double free_margin = 0.0;
    double equity = 0.0;
    double margin_level = 0.0;

    bool operator==(const MarginSnapshot&) const = default;
};

}  // namespace tav::trading
