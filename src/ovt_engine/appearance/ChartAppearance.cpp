// ovt_engine/appearance/ChartAppearance.cpp
#include "ovt_engine/appearance/ChartAppearance.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "ovt_engine/appearance/AppearanceProperty.hpp"

namespace tav::ovt_engine {
namespace {

using Member = std::variant<std::string ChartAppearance::*, bool ChartAppearance::*, double ChartAppearance::*,
                            int ChartAppearance::*>;

struct Field {
    std::string_view key;
    Member member;
};

#define TAV_APPEARANCE_FIELD(name) Field{#name, &ChartAppearance::name}

// Record order; the stored form sorts its keys anyway, but to_dict keeps this order.
const std::array<Field, 62>& field_table() {
    static const std::array<Field, 62> table = {
        TAV_APPEARANCE_FIELD(preset_id),
        TAV_APPEARANCE_FIELD(background_color),
        TAV_APPEARANCE_FIELD(grid_visible),
        TAV_APPEARANCE_FIELD(grid_color),
        TAV_APPEARANCE_FIELD(grid_opacity),
        TAV_APPEARANCE_FIELD(session_separators_visible),
        TAV_APPEARANCE_FIELD(crosshair_visible),
        TAV_APPEARANCE_FIELD(crosshair_color),
        TAV_APPEARANCE_FIELD(crosshair_style),
        TAV_APPEARANCE_FIELD(price_line_visible),
        TAV_APPEARANCE_FIELD(replay_price_line_visible),
        TAV_APPEARANCE_FIELD(replay_price_line_color),
        TAV_APPEARANCE_FIELD(antialiasing),
        TAV_APPEARANCE_FIELD(bull_body_color),
        TAV_APPEARANCE_FIELD(bear_body_color),
        TAV_APPEARANCE_FIELD(bull_wick_color),
        TAV_APPEARANCE_FIELD(bear_wick_color),
        TAV_APPEARANCE_FIELD(bull_border_color),
        TAV_APPEARANCE_FIELD(bear_border_color),
        TAV_APPEARANCE_FIELD(body_width_ratio),
        TAV_APPEARANCE_FIELD(minimum_body_width),
        TAV_APPEARANCE_FIELD(wick_width),
        TAV_APPEARANCE_FIELD(axis_color),
        TAV_APPEARANCE_FIELD(axis_text_color),
        TAV_APPEARANCE_FIELD(price_scale_background),
        TAV_APPEARANCE_FIELD(time_scale_background),
        TAV_APPEARANCE_FIELD(chart_border_color),
        TAV_APPEARANCE_FIELD(selection_color),
        TAV_APPEARANCE_FIELD(replay_cursor_color),
        TAV_APPEARANCE_FIELD(ema_color),
        TAV_APPEARANCE_FIELD(sma_color),
        TAV_APPEARANCE_FIELD(vwap_color),
        TAV_APPEARANCE_FIELD(bollinger_upper_color),
        TAV_APPEARANCE_FIELD(bollinger_lower_color),
        TAV_APPEARANCE_FIELD(ichimoku_fast_color),
        TAV_APPEARANCE_FIELD(ichimoku_slow_color),
        TAV_APPEARANCE_FIELD(ichimoku_cloud_bull_color),
        TAV_APPEARANCE_FIELD(ichimoku_cloud_bear_color),
        TAV_APPEARANCE_FIELD(keltner_upper_color),
        TAV_APPEARANCE_FIELD(keltner_lower_color),
        TAV_APPEARANCE_FIELD(donchian_upper_color),
        TAV_APPEARANCE_FIELD(donchian_lower_color),
        TAV_APPEARANCE_FIELD(overlay_opacity),
        TAV_APPEARANCE_FIELD(cloud_opacity),
        TAV_APPEARANCE_FIELD(band_fill_opacity),
        TAV_APPEARANCE_FIELD(overlay_line_width),
        TAV_APPEARANCE_FIELD(panel_background),
        TAV_APPEARANCE_FIELD(panel_border),
        TAV_APPEARANCE_FIELD(panel_grid),
        TAV_APPEARANCE_FIELD(panel_label_color),
        TAV_APPEARANCE_FIELD(remember_panel_heights),
        TAV_APPEARANCE_FIELD(draft_entry_color),
        TAV_APPEARANCE_FIELD(draft_stop_loss_color),
        TAV_APPEARANCE_FIELD(draft_take_profit_color),
        TAV_APPEARANCE_FIELD(draft_risk_fill_color),
        TAV_APPEARANCE_FIELD(draft_reward_fill_color),
        TAV_APPEARANCE_FIELD(draft_fill_opacity),
        TAV_APPEARANCE_FIELD(draft_line_width),
        TAV_APPEARANCE_FIELD(draft_line_style),
        TAV_APPEARANCE_FIELD(trading_label_background),
        TAV_APPEARANCE_FIELD(trading_label_text),
        TAV_APPEARANCE_FIELD(schema_version),
    };
    return table;
}

#undef TAV_APPEARANCE_FIELD

bool is_field(std::string_view key) {
    const auto& fields = chart_appearance_fields();
    return std::find(fields.begin(), fields.end(), key) != fields.end();
}

const core::Json& default_map() {
    static const core::Json defaults = ChartAppearance{}.to_dict();
    return defaults;
}

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool is_hex_color(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    });
}

// Truth as a loosely typed settings value has it: nothing, false, zero and
// empty text or containers are false.
bool truth_of(const core::Json& value) {
    switch (value.type()) {
        case core::Json::value_t::null: return false;
        case core::Json::value_t::boolean: return value.get<bool>();
        case core::Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
        case core::Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
        case core::Json::value_t::number_float: return value.get<double>() != 0.0;  // NaN is true
        case core::Json::value_t::string: return !value.get_ref<const std::string&>().empty();
        case core::Json::value_t::array:
        case core::Json::value_t::object: return !value.empty();
        default: return true;
    }
}

std::optional<double> number_of(const core::Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return core::parse_double(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

double appearance_round_half_even(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5) {
        return floor + 1.0;
    }
    if (fraction < 0.5) {
        return floor;
    }
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

bool names_preset(const core::Json& value) {
    if (!value.is_string()) {
        return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    return std::any_of(PRESET_NAMES.begin(), PRESET_NAMES.end(),
                       [&](const auto& entry) { return entry.first == text; });
}

// Normalises a full field/value map in place. All rows are checked on a copy
// first so that a failure leaves `map` untouched.
void normalise(core::Json& map) {
    core::Json result = map;
    for (const auto& row : APPEARANCE_PROPERTIES) {
        const std::string key(row.key);
        core::Json& value = result[key];
        switch (row.control) {
            case AppearanceControl::COLOR: {
                std::string text = value.is_string() ? upper_ascii(value.get<std::string>()) : std::string();
                if (!is_hex_color(text)) {
                    throw core::ValueError(key + " must be a #RRGGBB color");
                }
                value = std::move(text);
                break;
            }
            case AppearanceControl::FLOAT:
            case AppearanceControl::INTEGER: {
                auto number = number_of(value);
                if (!number) {
                    throw core::ValueError(key + " must be a number");
                }
                // A NaN would pass any clamp and make two equal looks compare
                // unequal, so it falls back to the field's default.
                double clamped = std::isnan(*number) ? default_map().at(key).get<double>()
                                                     : std::clamp(*number, *row.minimum, *row.maximum);
                if (row.control == AppearanceControl::INTEGER) {
                    value = static_cast<std::int64_t>(appearance_round_half_even(clamped));
                } else {
                    value = clamped;
                }
                break;
            }
            case AppearanceControl::BOOLEAN: value = truth_of(value); break;
            case AppearanceControl::CHOICE: {
                const bool known = value.is_string() &&
                                   std::find(row.choices.begin(), row.choices.end(),
                                             value.get_ref<const std::string&>()) != row.choices.end();
                if (!known) {
                    value = std::string(row.choices.front());
                }
                break;
            }
        }
    }
    if (!names_preset(result["preset_id"])) {
        result["preset_id"] = std::string(CUSTOM_PRESET_ID);
    }
    map = std::move(result);
}

int whole_number(std::string_view key, const core::Json& value) {
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= INT32_MIN && number <= INT32_MAX) {
            return static_cast<int>(number);
        }
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) <= INT32_MAX) {
            return static_cast<int>(number);
        }
    }
    throw core::ValueError(std::string(key) + " must be a whole number");
}

// Builds the record from a normalised full map.
ChartAppearance record_from(const core::Json& map) {
    ChartAppearance appearance;
    for (const auto& field : field_table()) {
        const core::Json& value = map.at(std::string(field.key));
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(appearance.*member)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    if (!value.is_string()) {
                        throw core::ValueError(std::string(field.key) + " must be text");
                    }
                    appearance.*member = value.get<std::string>();
                } else if constexpr (std::is_same_v<T, bool>) {
                    appearance.*member = truth_of(value);
                } else if constexpr (std::is_same_v<T, double>) {
                    appearance.*member = value.get<double>();
                } else {
                    appearance.*member = whole_number(field.key, value);
                }
            },
            field.member);
    }
    return appearance;
}

ChartAppearance validated(core::Json map) {
    normalise(map);
    return record_from(map);
}

core::JsonStyle stored_style() {
    auto style = core::JsonStyle::python_default();
    style.sort_keys = true;
    return style;
}

}  // namespace

const std::array<std::string_view, 62>& chart_appearance_fields() noexcept {
    static const std::array<std::string_view, 62> names = [] {
        std::array<std::string_view, 62> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = field_table()[i].key;
        }
        return out;
    }();
    return names;
}

core::Json ChartAppearance::to_dict() const {
    core::Json map = core::Json::object();
    for (const auto& field : field_table()) {
        std::visit([&](auto member) { map[std::string(field.key)] = this->*member; }, field.member);
    }
    return map;
}

ChartAppearance ChartAppearance::from_dict(const core::Json& payload) {
    if (!payload.is_object()) {
        throw core::TypeError("chart appearance payload must be a JSON object");
    }
    core::Json map = default_map();
    for (const auto& [key, value] : payload.items()) {
        if (is_field(key)) {
            map[key] = value;
        }
    }
    map["schema_version"] = CHART_APPEARANCE_SCHEMA_VERSION;
    return validated(std::move(map));
}

ChartAppearance ChartAppearance::with_updates(const core::Json& values) const {
    if (!values.is_object()) {
        throw core::TypeError("chart appearance updates must be a JSON object");
    }
    core::Json map = to_dict();
    for (const auto& [key, value] : values.items()) {
        if (!is_field(key)) {
            throw core::ValueError("unknown chart appearance field: " + key);
        }
        map[key] = value;
    }
    if (!values.contains("preset_id")) {
        map["preset_id"] = std::string(CUSTOM_PRESET_ID);
    }
    return validated(std::move(map));
}

ChartAppearance validate_appearance(const ChartAppearance& appearance) {
    return validated(appearance.to_dict());
}

std::string appearance_stored_text(const ChartAppearance& appearance) {
    return core::dump_json(appearance.to_dict(), stored_style());
}

std::string appearance_export_text(const ChartAppearance& appearance) {
    return core::dump_json(appearance.to_dict(), core::JsonStyle::indented(2, true));
}

const std::vector<std::pair<std::string, ChartAppearance>>& theme_presets() {
    static const std::vector<std::pair<std::string, ChartAppearance>> presets = [] {
        auto make = [](std::string_view id, const core::Json& changes) {
            core::Json map = default_map();
            map["preset_id"] = std::string(id);
            for (const auto& [key, value] : changes.items()) {
                map[key] = value;
            }
            return std::pair<std::string, ChartAppearance>(std::string(id), validated(std::move(map)));
        };
        std::vector<std::pair<std::string, ChartAppearance>> out;
        out.push_back(make(DEFAULT_PRESET_ID, core::Json::object()));
        out.push_back(make("slate_dark", {
                                             {"background_color", "#131722"},
                                             {"grid_color", "#2A2E39"},
                                             {"bull_body_color", "#089981"},
                                             {"bull_wick_color", "#089981"},
                                             {"bull_border_color", "#089981"},
                                             {"bear_body_color", "#F23645"},
                                             {"bear_wick_color", "#F23645"},
                                             {"bear_border_color", "#F23645"},
                                             {"axis_color", "#363A45"},
                                             {"axis_text_color", "#B2B5BE"},
                                             {"price_scale_background", "#131722"},
                                             {"time_scale_background", "#131722"},
                                             {"panel_background", "#11151E"},
                                             {"panel_border", "#2A2E39"},
                                             {"panel_grid", "#2A2E39"},
                                             {"panel_label_color", "#D1D4DC"},
                                         }));
        out.push_back(make("light_professional", {
                                                     {"background_color", "#FFFFFF"},
                                                     {"grid_color", "#E4E7EC"},
                                                     {"grid_opacity", 0.85},
                                                     {"crosshair_color", "#64748B"},
                                                     {"bull_body_color", "#00897B"},
                                                     {"bull_wick_color", "#00897B"},
                                                     {"bull_border_color", "#00695C"},
                                                     {"bear_body_color", "#D64B4B"},
                                                     {"bear_wick_color", "#D64B4B"},
                                                     {"bear_border_color", "#B83232"},
                                                     {"axis_color", "#CBD0D8"},
                                                     {"axis_text_color", "#4B5563"},
                                                     {"price_scale_background", "#F7F8FA"},
                                                     {"time_scale_background", "#F7F8FA"},
                                                     {"chart_border_color", "#CBD0D8"},
                                                     {"panel_background", "#F7F8FA"},
                                                     {"panel_border", "#D9DEE7"},
                                                     {"panel_grid", "#E4E7EC"},
                                                     {"panel_label_color", "#273142"},
                                                     {"trading_label_background", "#FFFFFF"},
                                                     {"trading_label_text", "#172033"},
                                                 }));
        out.push_back(make("high_contrast", {
                                                {"background_color", "#000000"},
                                                {"grid_color", "#5B6472"},
                                                {"grid_opacity", 0.8},
                                                {"crosshair_color", "#FFF200"},
                                                {"replay_price_line_color", "#00D9FF"},
                                                {"bull_body_color", "#00FF85"},
                                                {"bull_wick_color", "#00FF85"},
                                                {"bull_border_color", "#B6FFD9"},
                                                {"bear_body_color", "#FF3158"},
                                                {"bear_wick_color", "#FF3158"},
                                                {"bear_border_color", "#FFD0D9"},
                                                {"axis_color", "#FFFFFF"},
                                                {"axis_text_color", "#FFFFFF"},
                                                {"price_scale_background", "#000000"},
                                                {"time_scale_background", "#000000"},
                                                {"chart_border_color", "#FFFFFF"},
                                                {"panel_background", "#050505"},
                                                {"panel_border", "#FFFFFF"},
                                                {"panel_grid", "#6B7280"},
                                                {"panel_label_color", "#FFFFFF"},
                                            }));
        return out;
    }();
    return presets;
}

const ChartAppearance* find_theme_preset(std::string_view preset_id) {
    for (const auto& [id, appearance] : theme_presets()) {
        if (id == preset_id) {
            return &appearance;
        }
    }
    return nullptr;
}

std::vector<std::string> overlay_colors(const ChartAppearance& appearance,
                                        std::optional<std::string_view> indicator_type) {
    std::string type = upper_ascii(std::string(indicator_type.value_or("")));
    std::replace(type.begin(), type.end(), ' ', '_');
    const auto& a = appearance;
    if (type == "EMA") return {a.ema_color};
    if (type == "SMA") return {a.sma_color};
    if (type == "VWAP") return {a.vwap_color};
    if (type == "BOLLINGER_BANDS" || type == "BOLLINGER") return {a.bollinger_upper_color, a.bollinger_lower_color};
    if (type == "ICHIMOKU") return {a.ichimoku_fast_color, a.ichimoku_slow_color};
    if (type == "KELTNER_CHANNEL" || type == "KELTNER") return {a.keltner_upper_color, a.keltner_lower_color};
    if (type == "DONCHIAN_CHANNEL" || type == "DONCHIAN") return {a.donchian_upper_color, a.donchian_lower_color};
    return {};
}

}  // namespace tav::ovt_engine
