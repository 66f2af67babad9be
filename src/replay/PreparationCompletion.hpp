// replay/PreparationCompletion.hpp
#pragma once

#include <memory>
#include <string>

#include "replay/PreparationState.hpp"
#include "replay/PreparationWork.hpp"
#include "replay/TickTimeframePreparedContext.hpp"

namespace tav::replay {

//! How one work ended; handed from the worker to the GUI thread as a whole.
struct PreparationCompletion {
    PreparationWork work;
    //! READY, CANCELLED, STALE or FAILED.
    PreparationState state = PreparationState::FAILED;
    //! Only with READY.
    std::shared_ptr<const TickTimeframePreparedContext> prepared;
    //! Empty unless FAILED.
    std::string error;
};

}  // namespace tav::replay
