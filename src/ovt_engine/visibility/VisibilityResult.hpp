// ovt_engine/visibility/VisibilityResult.hpp
//
// What a visibility policy says about one logical x span and its handles.
// The handle lists keep their order; up to eight handles of each list live
// inline, so judging a drawing on every frame allocates nothing in practice.
#pragma once

#include <algorithm>

#include <boost/container/small_vector.hpp>

#include "ovt_engine/visibility/HandleType.hpp"

namespace tav::ovt_engine {

using HandleList = boost::container::small_vector<HandleType, 8>;

struct VisibilityResult {
    bool visible = false;            //!< the span overlaps the visible interval (touching counts)
    bool partially_visible = false;  //!< visible, but reaching beyond it on at least one side
    bool interactable = false;       //!< always equal to `visible`
    double replay_boundary = 0.0;
    double viewport_left = 0.0;
    double viewport_right = 0.0;
    double visible_left_boundary = 0.0;
    double visible_right_boundary = 0.0;
    HandleList visible_handles;  //!< handles whose x lies in the visible interval, in the order given
    HandleList hidden_handles;   //!< the others, in the order given

    //! True when any handle of this kind is visible.
    [[nodiscard]] bool is_handle_visible(HandleType handle) const noexcept {
        return std::find(visible_handles.begin(), visible_handles.end(), handle) != visible_handles.end();
    }

    friend bool operator==(const VisibilityResult&, const VisibilityResult&) = default;
};

}  // namespace tav::ovt_engine
