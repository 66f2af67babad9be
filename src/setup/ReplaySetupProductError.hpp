// setup/ReplaySetupProductError.hpp
//
// The setup's chosen trading product cannot be applied to the dataset's
// instrument; the text is the compatibility check's and is shown as it is.
#pragma once

#include "core/Errors.hpp"

namespace tav::setup {

class ReplaySetupProductError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

}  // namespace tav::setup
