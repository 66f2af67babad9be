// trading/MarginValidationObservation.hpp
//
// A description of a profile, allocation or reconciliation: whether it is
// sound and, when it is not, in which category and why.
#pragma once

#include <string>

#include "core/Json.hpp"

namespace tav::trading {

struct MarginValidationObservation {
    bool valid = false;
    std::string category;
    std::string reason;
    //! Not part of equality.
    core::Json metadata = core::Json::object();

    friend bool operator==(const MarginValidationObservation& a, const MarginValidationObservation& b) noexcept {
        return a.valid == b.valid && a.category == b.category && a.reason == b.reason;
    }
};

}  // namespace tav::trading
