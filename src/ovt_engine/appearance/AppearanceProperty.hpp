// ovt_engine/appearance/AppearanceProperty.hpp
//
// The metadata of every editable appearance field. One table drives both the
// normaliser and the controls of the chart properties dialog, so a field added
// here is validated and editable without further work.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tav::ovt_engine {

//! The editor kind of a field; `control_text` gives the stored word.
enum class AppearanceControl { COLOR, BOOLEAN, FLOAT, INTEGER, CHOICE };

//! "color", "boolean", "float", "integer" or "choice".
[[nodiscard]] constexpr std::string_view control_text(AppearanceControl control) noexcept {
    switch (control) {
        case AppearanceControl::COLOR: return "color";
        case AppearanceControl::BOOLEAN: return "boolean";
        case AppearanceControl::FLOAT: return "float";
        case AppearanceControl::INTEGER: return "integer";
        case AppearanceControl::CHOICE: return "choice";
    }
    return "";
}

//! One immutable metadata row. `minimum`, `maximum` and `step` are set only for
//! float and integer rows; `choices` is empty unless the row is a choice.
struct AppearanceProperty {
    std::string_view key;
    std::string_view category;
    std::string_view label;
    AppearanceControl control = AppearanceControl::COLOR;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> step;
    std::span<const std::string_view> choices;
};

inline constexpr std::array<std::string_view, 3> LINE_STYLE_CHOICES = {"solid", "dashed", "dotted"};

//! The six categories in the order the dialog and `categorized_properties` show them.
inline constexpr std::array<std::string_view, 6> APPEARANCE_CATEGORIES = {"General",   "Candles",   "Chart",
                                                                          "Overlays", "Subpanels", "Trading"};

namespace appearance_rows {
constexpr AppearanceProperty color(std::string_view key, std::string_view category, std::string_view label) {
    return {key, category, label, AppearanceControl::COLOR, std::nullopt, std::nullopt, std::nullopt, {}};
}
constexpr AppearanceProperty boolean(std::string_view key, std::string_view category, std::string_view label) {
    return {key, category, label, AppearanceControl::BOOLEAN, std::nullopt, std::nullopt, std::nullopt, {}};
}
constexpr AppearanceProperty real(std::string_view key, std::string_view category, std::string_view label,
                                  double minimum, double maximum, double step) {
    return {key, category, label, AppearanceControl::FLOAT, minimum, maximum, step, {}};
}
constexpr AppearanceProperty integer(std::string_view key, std::string_view category, std::string_view label,
                                     double minimum, double maximum, double step) {
    return {key, category, label, AppearanceControl::INTEGER, minimum, maximum, step, {}};
}
constexpr AppearanceProperty choice(std::string_view key, std::string_view category, std::string_view label) {
    return {key,          category,     label, AppearanceControl::CHOICE, std::nullopt, std::nullopt,
            std::nullopt, LINE_STYLE_CHOICES};
}
}  // namespace appearance_rows

//! Every editable field: first the 41 colours, then the 19 others, each group in
//! record order. Validation visits the rows in this order and stops at the first
//! failure, so the order decides which error a caller sees.
inline constexpr std::array<AppearanceProperty, 60> APPEARANCE_PROPERTIES = [] {
    using namespace appearance_rows;
    return std::array<AppearanceProperty, 60>{
        color("background_color", "General", "Chart background"),
        color("grid_color", "General", "Grid color"),
        color("crosshair_color", "General", "Crosshair color"),
        color("replay_price_line_color", "General", "Replay price line"),
        color("bull_body_color", "Candles", "Bull body"),
        color("bear_body_color", "Candles", "Bear body"),
        color("bull_wick_color", "Candles", "Bull wick"),
        color("bear_wick_color", "Candles", "Bear wick"),
        color("bull_border_color", "Candles", "Bull border"),
        color("bear_border_color", "Candles", "Bear border"),
        color("axis_color", "Chart", "Axis color"),
        color("axis_text_color", "Chart", "Axis text"),
        color("price_scale_background", "Chart", "Price scale background"),
        color("time_scale_background", "Chart", "Time scale background"),
        color("chart_border_color", "Chart", "Chart border"),
        color("selection_color", "Chart", "Selection color"),
        color("replay_cursor_color", "Chart", "Replay cursor"),
        color("ema_color", "Overlays", "EMA"),
        color("sma_color", "Overlays", "SMA"),
        color("vwap_color", "Overlays", "VWAP"),
        color("bollinger_upper_color", "Overlays", "Bollinger upper"),
        color("bollinger_lower_color", "Overlays", "Bollinger lower"),
        color("ichimoku_fast_color", "Overlays", "Ichimoku fast"),
        color("ichimoku_slow_color", "Overlays", "Ichimoku slow"),
        color("ichimoku_cloud_bull_color", "Overlays", "Ichimoku bullish cloud"),
        color("ichimoku_cloud_bear_color", "Overlays", "Ichimoku bearish cloud"),
        color("keltner_upper_color", "Overlays", "Keltner upper"),
        color("keltner_lower_color", "Overlays", "Keltner lower"),
        color("donchian_upper_color", "Overlays", "Donchian upper"),
        color("donchian_lower_color", "Overlays", "Donchian lower"),
        color("panel_background", "Subpanels", "Panel background"),
        color("panel_border", "Subpanels", "Panel border"),
        color("panel_grid", "Subpanels", "Panel grid"),
        color("panel_label_color", "Subpanels", "Panel labels"),
        color("draft_entry_color", "Trading", "Draft entry"),
        color("draft_stop_loss_color", "Trading", "Draft stop loss"),
        color("draft_take_profit_color", "Trading", "Draft take profit"),
        color("draft_risk_fill_color", "Trading", "Draft risk area"),
        color("draft_reward_fill_color", "Trading", "Draft reward area"),
        color("trading_label_background", "Trading", "Label background"),
        color("trading_label_text", "Trading", "Label text"),
        boolean("grid_visible", "General", "Show grid"),
        real("grid_opacity", "General", "Grid opacity", 0.0, 1.0, 0.05),
        boolean("session_separators_visible", "General", "Session separators"),
        boolean("crosshair_visible", "General", "Show crosshair"),
        choice("crosshair_style", "General", "Crosshair style"),
        boolean("price_line_visible", "General", "Current price line"),
        boolean("replay_price_line_visible", "General", "Replay price line"),
        boolean("antialiasing", "General", "Anti-aliasing"),
        real("body_width_ratio", "Candles", "Body width", 0.2, 0.95, 0.05),
        real("minimum_body_width", "Candles", "Minimum body width", 1.0, 8.0, 0.5),
        real("wick_width", "Candles", "Wick width", 1.0, 5.0, 0.5),
        real("overlay_opacity", "Overlays", "Overlay opacity", 0.1, 1.0, 0.05),
        real("cloud_opacity", "Overlays", "Cloud opacity", 0.0, 0.8, 0.05),
        real("band_fill_opacity", "Overlays", "Band fill opacity", 0.0, 0.8, 0.05),
        integer("overlay_line_width", "Overlays", "Line thickness", 1, 5, 1),
        boolean("remember_panel_heights", "Subpanels", "Remember panel heights"),
        real("draft_fill_opacity", "Trading", "Risk / reward opacity", 0.0, 0.4, 0.02),
        real("draft_line_width", "Trading", "Draft line width", 1.0, 5.0, 0.5),
        choice("draft_line_style", "Trading", "Draft line style"),
    };
}();

//! The rows of one category in table order; an unknown category gives none.
[[nodiscard]] std::vector<AppearanceProperty> properties_for(std::string_view category);

//! The six categories in their fixed order, each with its rows.
[[nodiscard]] std::vector<std::pair<std::string_view, std::vector<AppearanceProperty>>> categorized_properties();

//! The row of `key`, or nullptr when the key is not an editable field.
[[nodiscard]] const AppearanceProperty* find_appearance_property(std::string_view key) noexcept;

}  // namespace tav::ovt_engine
