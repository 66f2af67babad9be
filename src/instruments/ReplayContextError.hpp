// instruments/ReplayContextError.hpp
//
// Why a dataset cannot be replayed under the context it describes. A value
// error, so code that turns bad metadata into a rejection catches it by kind;
// `what()` is the exact message shown to the user.
#pragma once

#include "core/Errors.hpp"

namespace tav::instruments {

class ReplayContextError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

}  // namespace tav::instruments
