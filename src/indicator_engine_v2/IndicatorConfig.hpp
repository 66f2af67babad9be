// indicator_engine_v2/IndicatorConfig.hpp
//
// One indicator instance the user added: the only thing the engine persists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "indicator_engine_v2/IndicatorDefinition.hpp"

namespace tav::indicator_engine_v2 {

struct IndicatorConfig {
    //! 32 lower-case hexadecimal digits of a random version-4 UUID.
    std::string indicator_id;
    std::string indicator_type;
    std::string namespace_name = "ovt";
    //! An object of setting values, in insertion order.
    SettingValue settings = SettingValue::object();
    bool visible = true;
    bool enabled = true;
    std::int64_t order = 0;
    std::optional<std::string> pane_id;

    bool operator==(const IndicatorConfig&) const = default;

    //! A configuration with a fresh identifier and its own copy of `settings`
    //! (null or a non-object gives an empty map).
    [[nodiscard]] static IndicatorConfig create(std::string indicator_type, std::string namespace_name = "ovt",
                                                const SettingValue& settings = SettingValue::object(),
                                                bool visible = true, bool enabled = true, std::int64_t order = 0,
                                                std::optional<std::string> pane_id = std::nullopt);
};

//! A new identifier: a version-4 UUID without its hyphens.
[[nodiscard]] std::string new_indicator_id();

}  // namespace tav::indicator_engine_v2
