// drawing/DrawingHitCandidate.hpp
//
// What a hit test found under the pointer: the drawing, the region id of the
// part that was hit, the interaction kind of that region, its rank and the
// cursor name that goes with it. Ranks settle overlaps between drawings: the
// handles and edges of a selected drawing outrank every region of an
// unselected one, while a selected body outranks only unselected bodies, so
// a press on the selected drawing's handle reaches it even where others lie
// in front. Among hits of equal priority a hard region beats a soft one (a
// body) and then the front-most drawing wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

enum class DrawingInteractionKind {
    RESIZE_HANDLE,
    ANCHOR_HANDLE,
    ROTATION_HANDLE,
    CONTROL_POINT,
    HANDLE,
    EDGE,
    BODY,
};

struct DrawingHitCandidate {
    DrawingObjectPtr item;
    std::string region;
    DrawingInteractionKind kind = DrawingInteractionKind::BODY;
    int priority = 0;
    std::size_t z_order = 0;
    //! False only for body regions.
    bool hard = false;
    std::string cursor = "default";
};

// Cursor names.
inline constexpr std::string_view CURSOR_DEFAULT = "default";
inline constexpr std::string_view CURSOR_MOVE = "move";
inline constexpr std::string_view CURSOR_CROSS = "cross";
inline constexpr std::string_view CURSOR_RESIZE_HORIZONTAL = "resize_horizontal";
inline constexpr std::string_view CURSOR_RESIZE_VERTICAL = "resize_vertical";
inline constexpr std::string_view CURSOR_RESIZE_DIAGONAL_FORWARD = "resize_diagonal_forward";
inline constexpr std::string_view CURSOR_RESIZE_DIAGONAL_BACKWARD = "resize_diagonal_backward";
inline constexpr std::string_view CURSOR_ROTATION = "rotation";

//! The kind of a region id by the fixed id table; an id outside it takes the
//! kind of the drawing's own `hit_regions()` entry with that id ("edge",
//! "line", "segment", "move_region", "derived_level": edge; "handle": handle;
//! anything else, or no entry: body).
[[nodiscard]] DrawingInteractionKind region_interaction_kind(std::string_view region, const DrawingObject& item);
//! The kind of an id of the fixed table; false, `kind` untouched, for any other id.
[[nodiscard]] bool region_kind_from_table(std::string_view region, DrawingInteractionKind& kind);
//! The rank of a kind on a selected or an unselected drawing.
[[nodiscard]] int interaction_priority(DrawingInteractionKind kind, bool selected) noexcept;
//! The cursor name of a region of a drawing.
[[nodiscard]] std::string_view region_cursor(std::string_view region, DrawingInteractionKind kind, bool locked);
//! The candidate of one hit.
[[nodiscard]] DrawingHitCandidate make_hit_candidate(DrawingObjectPtr item, std::string region, std::size_t z_order,
                                                     bool selected);
//! True when `a` ranks above `b`: priority, then hard before soft, then front-most.
[[nodiscard]] bool outranks(const DrawingHitCandidate& a, const DrawingHitCandidate& b) noexcept;

}  // namespace tav::drawing
