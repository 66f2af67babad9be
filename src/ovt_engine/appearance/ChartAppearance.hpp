// ovt_engine/appearance/ChartAppearance.hpp
//
// The chart's whole look as one value, and its stored form: a JSON object of
// schema version 4 with every field under its own name. Colours are "#RRGGBB"
// text (upper case, no alpha); renderers turn them into their own colour type.
//
// Construction does not validate (any subset of fields may be set by hand), so
// every producer of an appearance passes it through `validate_appearance`;
// `from_dict`, `with_updates`, the presets and the manager already do.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"

namespace tav::ovt_engine {

inline constexpr int CHART_APPEARANCE_SCHEMA_VERSION = 4;

struct ChartAppearance {
    std::string preset_id = "dark_professional";
    std::string background_color = "#131722";
    bool grid_visible = true;
    std::string grid_color = "#2A3142";
    double grid_opacity = 0.58;
    bool session_separators_visible = true;
    bool crosshair_visible = true;
    std::string crosshair_color = "#8A94A6";
    std::string crosshair_style = "dashed";
    bool price_line_visible = true;
    bool replay_price_line_visible = true;
    std::string replay_price_line_color = "#2F80ED";
    bool antialiasing = false;
    std::string bull_body_color = "#26A69A";
    std::string bear_body_color = "#EF5350";
    std::string bull_wick_color = "#26A69A";
    std::string bear_wick_color = "#EF5350";
    std::string bull_border_color = "#26A69A";
    std::string bear_border_color = "#EF5350";
    double body_width_ratio = 0.72;
    double minimum_body_width = 1.0;
    double wick_width = 1.0;
    std::string axis_color = "#2A3242";
    std::string axis_text_color = "#9AA4B2";
    std::string price_scale_background = "#101520";
    std::string time_scale_background = "#101520";
    std::string chart_border_color = "#2A3242";
    std::string selection_color = "#4E8CFF";
    std::string replay_cursor_color = "#2F80ED";
    std::string ema_color = "#F59E0B";
    std::string sma_color = "#60A5FA";
    std::string vwap_color = "#22D3EE";
    std::string bollinger_upper_color = "#A78BFA";
    std::string bollinger_lower_color = "#C4B5FD";
    std::string ichimoku_fast_color = "#38BDF8";
    std::string ichimoku_slow_color = "#F97316";
    std::string ichimoku_cloud_bull_color = "#22C55E";
    std::string ichimoku_cloud_bear_color = "#EF4444";
    std::string keltner_upper_color = "#FBBF24";
    std::string keltner_lower_color = "#F59E0B";
    std::string donchian_upper_color = "#34D399";
    std::string donchian_lower_color = "#FB7185";
    double overlay_opacity = 1.0;
    double cloud_opacity = 0.18;
    double band_fill_opacity = 0.16;
    //! Stored and edited; no renderer reads it.
    int overlay_line_width = 2;
    std::string panel_background = "#0F141E";
    std::string panel_border = "#2A3142";
    std::string panel_grid = "#2A3142";
    std::string panel_label_color = "#DDE3EE";
    bool remember_panel_heights = true;
    std::string draft_entry_color = "#4E8CFF";
    std::string draft_stop_loss_color = "#EF5350";
    std::string draft_take_profit_color = "#22C55E";
    std::string draft_risk_fill_color = "#EF5350";
    std::string draft_reward_fill_color = "#22C55E";
    double draft_fill_opacity = 0.1;
    double draft_line_width = 1.5;
    std::string draft_line_style = "dashed";
    std::string trading_label_background = "#121722";
    std::string trading_label_text = "#FFFFFF";
    int schema_version = CHART_APPEARANCE_SCHEMA_VERSION;

    bool operator==(const ChartAppearance&) const = default;

    //! All 62 fields in record order (floats as JSON floats, the two integers as integers).
    [[nodiscard]] core::Json to_dict() const;

    //! A validated appearance from a key/value map; also the migration of older
    //! stored forms: unknown keys are dropped, missing ones take the record
    //! defaults (whatever preset the map names) and the schema becomes 4.
    //! Throws TypeError when `payload` is not an object, ValueError when a
    //! value fails validation.
    [[nodiscard]] static ChartAppearance from_dict(const core::Json& payload);

    //! A validated copy with the fields of the object `values` changed. Unless
    //! `values` names `preset_id`, the copy's preset id is "custom", also when
    //! nothing actually changes. Throws ValueError for a key that is no field or
    //! a value that fails validation.
    [[nodiscard]] ChartAppearance with_updates(const core::Json& values) const;
};

//! The 62 field names in record order.
[[nodiscard]] const std::array<std::string_view, 62>& chart_appearance_fields() noexcept;

//! The normalised appearance: colours upper-cased and checked, numbers clamped
//! (the integer rounded half to even, NaN replaced by the field's default),
//! booleans by truth, an unknown choice becomes the first choice and an unknown
//! preset id "custom". Throws ValueError "<field> must be a #RRGGBB color" or
//! "<field> must be a number"; nothing is changed then.
[[nodiscard]] ChartAppearance validate_appearance(const ChartAppearance& appearance);

//! The one-line stored form: keys in code-point order, ", " and ": ".
[[nodiscard]] std::string appearance_stored_text(const ChartAppearance& appearance);

//! The stored form indented by two spaces, keys in the same order.
[[nodiscard]] std::string appearance_export_text(const ChartAppearance& appearance);

//! Preset ids with their labels, in the order of the template menu and gallery.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> PRESET_NAMES = {{
    {"dark_professional", "Dark Professional"},
    {"slate_dark", "Slate Dark"},
    {"light_professional", "Light Professional"},
    {"high_contrast", "High Contrast"},
    {"custom", "Custom"},
}};

inline constexpr std::string_view CUSTOM_PRESET_ID = "custom";
inline constexpr std::string_view DEFAULT_PRESET_ID = "dark_professional";

//! The four theme presets in `PRESET_NAMES` order ("custom" has none), built and
//! validated once on first use.
[[nodiscard]] const std::vector<std::pair<std::string, ChartAppearance>>& theme_presets();

//! The preset of `preset_id`, or nullptr (also for "custom").
[[nodiscard]] const ChartAppearance* find_theme_preset(std::string_view preset_id);

//! Colours of an overlay indicator type: the type is upper-cased with blanks as
//! underscores ("bollinger bands" -> "BOLLINGER_BANDS"); an unknown or absent
//! type gives an empty list.
[[nodiscard]] std::vector<std::string> overlay_colors(const ChartAppearance& appearance,
                                                      std::optional<std::string_view> indicator_type);

}  // namespace tav::ovt_engine
