// trading/MarginAdmissionDecision.hpp
//
// Whether an account can carry a new requirement, and by how much it falls
// short when it cannot. A refusal is a decision with a code, never an error.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/MarginRejectionCode.hpp"

namespace tav::trading {

struct MarginAdmissionDecision {
    bool accepted = false;
    //! Nothing when accepted.
    std::optional<MarginRejectionCode> rejection_code;
    //! Initial plus reserved margin; nothing when no requirement could be computed.
    std::optional<core::Decimal> required_margin;
    //! The account state's free margin.
    core::Decimal available_margin;
    std::optional<core::Decimal> shortfall;
    std::string margin_profile_id;
    //! Not part of equality.
    core::Json message_metadata = core::Json::object();

    friend bool operator==(const MarginAdmissionDecision& a, const MarginAdmissionDecision& b) noexcept {
        return a.accepted == b.accepted && a.rejection_code == b.rejection_code &&
               a.required_margin == b.required_margin && a.available_margin == b.available_margin &&
               a.shortfall == b.shortfall && a.margin_profile_id == b.margin_profile_id;
    }
};

}  // namespace tav::trading
