// drawing/DerivedLevel.hpp
//
// One level a Fibonacci tool derives from its anchors. Levels are computed on
// every request from the stored anchors and ratios and never stored, so a
// geometry change needs no invalidation.
#pragma once

#include <string>

namespace tav::drawing {

struct DerivedLevel {
    std::string key;    //!< stable id formed from the ratio ("0_618", "neg0_272")
    double ratio = 0.0;
    std::string label;  //!< the ratio as a percentage ("61.8%")
    double price = 0.0;
    bool visible = true;
    bool operator==(const DerivedLevel&) const = default;
};

}  // namespace tav::drawing
