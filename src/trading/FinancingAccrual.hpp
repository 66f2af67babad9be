// trading/FinancingAccrual.hpp
//
// One financing period of one position. The amount carries the cost sign:
// positive is a cost to the trader, negative a credit. `accrual_id` is the
// event id under which the accrual is booked.
#pragma once

#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/FinancingModelType.hpp"

namespace tav::trading {

struct FinancingAccrual {
    std::string financing_profile_id;
    std::string financing_profile_version;
    std::string trade_id;
    //! ISO 8601 texts, for example "2026-01-06T00:00:00+00:00".
    std::string accrual_period_start;
    std::string accrual_period_end;
    std::string side;
    core::Decimal basis_amount;
    core::Decimal rate_snapshot;
    int day_multiplier = 1;
    core::Decimal amount;
    std::string currency;
    int precision = 2;
    FinancingModelType model_type = FinancingModelType::NONE;

    //! Trade id, ":", profile id, ":", period end.
    [[nodiscard]] std::string accrual_id() const;

    [[nodiscard]] core::Json to_dict() const;
    [[nodiscard]] static FinancingAccrual from_dict(const core::Json& mapping);

    friend bool operator==(const FinancingAccrual& a, const FinancingAccrual& b) = default;
};

}  // namespace tav::trading
