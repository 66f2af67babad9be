// providers/market_data_library/DownloadJobEvents.hpp
//
// What the manager window's background jobs report, as plain callables the
// Qt workers turn into signals. Progress is one fresh JSON object of
// ready-made display texts and numbers per event; a job ends with exactly one
// terminal event.
#pragma once

#include <functional>
#include <string>

#include "core/Json.hpp"

namespace tav::providers {

using ProgressMappingCallback = std::function<void(const core::Json& mapping)>;

struct DownloadJobEvents {
    ProgressMappingCallback progress;
    //! The symbol.
    std::function<void(const std::string&)> finished;
    //! The symbol.
    std::function<void(const std::string&)> cancelled;
    //! The message.
    std::function<void(const std::string&)> failed;
};

}  // namespace tav::providers
