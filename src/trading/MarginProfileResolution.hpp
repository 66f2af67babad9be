// trading/MarginProfileResolution.hpp
//
// The margin profile chosen for one operation, which rule chose it, and
// whether it can be used here and now.
#pragma once

#include <string>

#include "trading/MarginExecutionContext.hpp"
#include "trading/MarginPolicyStatus.hpp"
#include "trading/MarginProfile.hpp"

namespace tav::trading {

struct MarginProfileResolution {
    MarginProfile profile;
    //! The rule that chose the profile ("product_default", "account_leverage", ...).
    std::string source;
    MarginPolicyStatus status = MarginPolicyStatus::AVAILABLE;
    MarginExecutionContext execution_context = MarginExecutionContext::UNSPECIFIED;
    std::string user_message;
    std::string technical_code;

    [[nodiscard]] bool available() const noexcept { return status == MarginPolicyStatus::AVAILABLE; }
};

}  // namespace tav::trading
