// replay/SimulationRuntimeError.hpp
#pragma once

#include "core/Errors.hpp"

namespace tav::replay {

//! Every refusal of the simulation runtime registry; the text is the whole message.
class SimulationRuntimeError : public core::RuntimeError {
public:
    using core::RuntimeError::RuntimeError;
};

}  // namespace tav::replay
