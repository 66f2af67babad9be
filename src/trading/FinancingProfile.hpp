// trading/FinancingProfile.hpp
//
// An immutable, versioned overnight-financing definition. The long rate
// applies to buy positions, the short rate to every other side; their sign is
// turned by the calculation (a positive rate is a credit to the trader).
// No range checks: any rate sign is meaningful.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/FinancingModelType.hpp"

namespace tav::trading {

struct FinancingProfile {
    std::string financing_profile_id;
    std::string version;
    std::string display_name;
    FinancingModelType model_type = FinancingModelType::NONE;
    std::optional<core::Decimal> long_rate;
    std::optional<core::Decimal> short_rate;
    //! Descriptive, like the accrual frequency and time zone.
    std::string rate_basis;
    std::string accrual_frequency = "daily";
    std::string accrual_timezone = "UTC";
    //! Monday 0; the default Wednesday counts `triple_accrual_multiplier` times.
    std::optional<int> triple_accrual_weekday = 2;
    int triple_accrual_multiplier = 3;
    std::string currency;
    int precision = 2;
    std::string source = "built_in";
    bool experimental = false;
    //! Outside equality.
    core::Json metadata = core::Json::object();

    //! Id and currency upper-cased, version "1.0" when empty.
    [[nodiscard]] static FinancingProfile create(FinancingProfile fields);

    [[nodiscard]] const std::string& profile_id() const noexcept { return financing_profile_id; }

    friend bool operator==(const FinancingProfile& a, const FinancingProfile& b);
};

}  // namespace tav::trading
