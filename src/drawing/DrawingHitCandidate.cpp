// drawing/DrawingHitCandidate.cpp
#include "drawing/DrawingHitCandidate.hpp"

#include <initializer_list>

namespace tav::drawing {

namespace {

bool one_of(std::string_view value, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (value == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool region_kind_from_table(std::string_view region, DrawingInteractionKind& kind) {
    if (one_of(region, {"top", "left", "right", "bottom", "top_left", "top_right", "bottom_left", "bottom_right",
                        "entry_level", "stop_level", "target_level", "left_width", "right_width"})) {
        kind = DrawingInteractionKind::RESIZE_HANDLE;
    } else if (one_of(region, {"start_anchor", "end_anchor", "anchor_a", "anchor_b", "anchor_c", "price_handle",
                               "time_handle"}) ||
               region.starts_with("anchor_")) {
        kind = DrawingInteractionKind::ANCHOR_HANDLE;
    } else if (region.starts_with("control_")) {
        kind = DrawingInteractionKind::CONTROL_POINT;
    } else if (region == "rotation_handle") {
        kind = DrawingInteractionKind::ROTATION_HANDLE;
    } else if (one_of(region, {"line", "rr"}) || region.starts_with("segment_") || region.starts_with("level_")) {
        kind = DrawingInteractionKind::EDGE;
    } else if (one_of(region, {"path", "rr_body", "rectangle"})) {
        kind = DrawingInteractionKind::BODY;
    } else {
        return false;
    }
    return true;
}

DrawingInteractionKind region_interaction_kind(std::string_view region, const DrawingObject& item) {
    DrawingInteractionKind kind = DrawingInteractionKind::BODY;
    if (region_kind_from_table(region, kind)) {
        return kind;
    }
    for (const HitRegion& entry : item.hit_regions()) {
        if (entry.id != region) {
            continue;
        }
        if (one_of(entry.kind, {"edge", "line", "segment", "move_region", "derived_level"})) {
            return DrawingInteractionKind::EDGE;
        }
        if (entry.kind == "handle") {
            return DrawingInteractionKind::HANDLE;
        }
        return DrawingInteractionKind::BODY;
    }
    return DrawingInteractionKind::BODY;
}

int interaction_priority(DrawingInteractionKind kind, bool selected) noexcept {
    switch (kind) {
        case DrawingInteractionKind::RESIZE_HANDLE: return selected ? 1100 : 890;
        case DrawingInteractionKind::ANCHOR_HANDLE: return selected ? 1090 : 880;
        case DrawingInteractionKind::ROTATION_HANDLE: return selected ? 1080 : 870;
        case DrawingInteractionKind::CONTROL_POINT: return selected ? 1070 : 860;
        case DrawingInteractionKind::HANDLE: return selected ? 1000 : 850;
        case DrawingInteractionKind::EDGE: return selected ? 900 : 800;
        case DrawingInteractionKind::BODY: return selected ? 700 : 600;
    }
    return 0;
}

std::string_view region_cursor(std::string_view region, DrawingInteractionKind kind, bool locked) {
    if (locked || region == "rr_body") {
        return CURSOR_DEFAULT;
    }
    if (kind == DrawingInteractionKind::ROTATION_HANDLE) {
        return CURSOR_ROTATION;
    }
    // The named ids come before the kind rule: a price or time handle is an
    // anchor handle that moves along one axis only, and its cursor says so.
    if (one_of(region, {"left", "right", "left_width", "right_width", "time_handle"})) {
        return CURSOR_RESIZE_HORIZONTAL;
    }
    if (one_of(region, {"top", "bottom", "stop_level", "entry_level", "price_handle", "target_level"})) {
        return CURSOR_RESIZE_VERTICAL;
    }
    if (one_of(region, {"top_left", "bottom_right"})) {
        return CURSOR_RESIZE_DIAGONAL_FORWARD;
    }
    if (one_of(region, {"top_right", "bottom_left"})) {
        return CURSOR_RESIZE_DIAGONAL_BACKWARD;
    }
    if (kind == DrawingInteractionKind::ANCHOR_HANDLE || kind == DrawingInteractionKind::CONTROL_POINT) {
        return CURSOR_CROSS;
    }
    return CURSOR_MOVE;
}

DrawingHitCandidate make_hit_candidate(DrawingObjectPtr item, std::string region, std::size_t z_order,
                                       bool selected) {
    DrawingHitCandidate candidate;
    candidate.kind = region_interaction_kind(region, *item);
    candidate.priority = interaction_priority(candidate.kind, selected);
    candidate.z_order = z_order;
    candidate.hard = candidate.kind != DrawingInteractionKind::BODY;
    candidate.cursor = std::string(region_cursor(region, candidate.kind, item->locked));
    candidate.region = std::move(region);
    candidate.item = std::move(item);
    return candidate;
}

bool outranks(const DrawingHitCandidate& a, const DrawingHitCandidate& b) noexcept {
    if (a.priority != b.priority) {
        return a.priority > b.priority;
    }
    if (a.hard != b.hard) {
        return a.hard;
    }
    return a.z_order > b.z_order;
}

}  // namespace tav::drawing
