// ovt_engine/indicators/IndicatorPaneLayout.hpp
//
// The splitter model of the indicator sub-panes stacked under the price pane
// inside the chart workspace: one pane per visible sub-pane indicator, each
// preceded by a 6-pixel divider strip. It keeps the heights within limits as
// the window and the set of panes change, finds and drags the dividers, and
// saves and restores heights keyed by indicator id. Heights of ids that left
// the layout are kept, so a pane that comes back gets its last height.
//
// Nothing here raises: bad input is dropped or reported by a false result.
// `revision` grows on every effective change; consumers key caches on it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::ovt_engine {

//! One sub-pane's rectangle in widget pixels.
struct IndicatorPaneRect {
    std::string indicator_id;
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool operator==(const IndicatorPaneRect&) const = default;
};

class IndicatorPaneLayout {
public:
    static constexpr int DEFAULT_HEIGHT = 96;
    static constexpr int MIN_HEIGHT = 64;
    static constexpr int MAX_HEIGHT = 320;
    static constexpr int HANDLE_HEIGHT = 6;
    static constexpr int PRICE_MIN_HEIGHT = 220;
    static constexpr double PRICE_MIN_RATIO = 0.52;
    static constexpr int STATE_VERSION = 1;

    IndicatorPaneLayout() = default;

    [[nodiscard]] const std::vector<std::string>& ids() const noexcept { return ids_; }
    [[nodiscard]] bool active() const noexcept { return active_handle_.has_value(); }
    [[nodiscard]] int available_height() const noexcept { return available_height_; }
    //! The listed heights plus one strip per pane; 0 without panes.
    [[nodiscard]] int reserved_height() const noexcept;
    [[nodiscard]] int price_height() const noexcept;

    //! Adopts the ids (empty ones and later duplicates dropped) and the workspace height
    //! (at least 1); true when ids, heights or the height changed.
    bool sync(const std::vector<std::string>& indicator_ids, int available_height);
    //! The listed heights in id order.
    [[nodiscard]] std::vector<int> heights() const;
    //! The panes top to bottom; the first strip starts at top + price height.
    [[nodiscard]] std::vector<IndicatorPaneRect> pane_rects(double left, double top, double width) const;
    //! The divider centres' y, top to bottom.
    [[nodiscard]] std::vector<double> handle_positions(double top = 0.0) const;
    //! The first divider whose centre lies within max(tolerance, 3) of y (inclusive).
    [[nodiscard]] std::optional<int> handle_at(double y, double tolerance = 3.0) const noexcept;

    bool begin_drag(int divider, double y);
    //! Works from the heights at drag start; true when the heights changed.
    bool update_drag(double y);
    void end_drag() noexcept;

    //! {"version": 1, "heights": {id: height}} of the listed ids, in order.
    [[nodiscard]] core::Json state() const;
    //! Takes the heights of a persisted form; heights of ids not yet listed wait until a
    //! `sync` lists them. False for anything but a mapping with a "heights" mapping
    //! holding at least one height that converts.
    bool restore(const core::Json& state);

    //! A height the restore keeps for an id not yet listed (tests and diagnostics).
    [[nodiscard]] std::optional<int> pending_height(std::string_view id) const;

    std::int64_t revision = 0;

private:
    [[nodiscard]] int _minimum_price_height() const noexcept;
    void _clamp_all();
    [[nodiscard]] int height_of(const std::string& id) const noexcept;

    std::vector<std::string> ids_;
    std::map<std::string, int, std::less<>> heights_;
    std::map<std::string, int, std::less<>> pending_heights_;
    int available_height_ = 1;
    std::optional<int> active_handle_;
    double drag_origin_y_ = 0.0;
    std::vector<int> drag_snapshot_;
};

}  // namespace tav::ovt_engine
