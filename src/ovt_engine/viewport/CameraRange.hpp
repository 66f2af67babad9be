// ovt_engine/viewport/CameraRange.hpp
//
// The visible logical range the camera ended up with after validation.
#pragma once

#include <algorithm>

namespace tav::ovt_engine {

struct CameraRange {
    double visible_start = 0.0;
    double visible_end = 0.0;

    //! Never below one logical unit, so callers may divide by it.
    [[nodiscard]] double span() const noexcept { return std::max(1.0, visible_end - visible_start); }

    friend bool operator==(const CameraRange&, const CameraRange&) = default;
};

}  // namespace tav::ovt_engine
