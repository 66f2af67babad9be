// replay/PreparationWork.hpp
//
// One request to the background tick preparation, formed on the GUI thread
// and immutable from then on, so the worker shares nothing mutable with it.
#pragma once

#include <cstdint>
#include <string>

#include "core/UtcTime.hpp"
#include "replay/TickTimeframePreparationRequest.hpp"

namespace tav::replay {

struct PreparationWork {
    //! The coordinator's token given to this request.
    std::int64_t token = 0;
    TickTimeframePreparationRequest request;
    std::string path;
    core::UtcTime replay_start{};
    //! The dataset source coordinator's session generation when requested.
    std::int64_t coordinator_session_generation = 0;
    //! The provider's source generation offset, already inside the
    //! request's source generation; the lease's generation is compared with it added.
    std::int64_t source_generation_offset = 0;
};

}  // namespace tav::replay
