// indicator_engine_v2/IndicatorDefinition.hpp
//
// What an indicator type is, stated once: its inputs, outputs, editable
// properties, dependencies, placement and origin, and the factory that builds
// its model for one configuration. Definitions are values; two of them are
// equal when every field but the factory is equal (a factory cannot be
// compared, and two registrations of the same type must still compare equal).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::indicator_engine_v2 {

class IndicatorBaseModel;
struct IndicatorConfig;
struct IndicatorDefinition;

//! Setting values are JSON-compatible values; maps of them keep insertion order.
using SettingValue = core::Json;

enum class IndicatorPlacement { OVERLAY, PANE, SESSION };
enum class IndicatorOrigin { BUILT_IN, CUSTOM, IMPORTED, GENERATED };

//! "overlay", "pane", "session".
[[nodiscard]] std::string_view to_text(IndicatorPlacement placement) noexcept;
//! "built_in", "custom", "imported", "generated".
[[nodiscard]] std::string_view to_text(IndicatorOrigin origin) noexcept;

struct IndicatorInput {
    std::string key;
    bool required = true;
    bool operator==(const IndicatorInput&) const = default;
};

struct IndicatorDependency {
    std::string key;
    //! "indicator" names another instance by bare or qualified type; anything
    //! else names a source input.
    std::string dependency_type = "source";
    bool required = true;
    bool operator==(const IndicatorDependency&) const = default;
};

struct IndicatorOutput {
    std::string key;
    //! Describes the output only; the engine never checks what the model returns against it.
    std::string primitive;
    bool visible_by_default = true;
    bool operator==(const IndicatorOutput&) const = default;
};

struct IndicatorProperty {
    std::string key;
    std::string label;
    std::string value_type;
    SettingValue default_value;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::vector<SettingValue> choices;
    bool operator==(const IndicatorProperty&) const = default;
};

using IndicatorModelFactory =
    std::function<std::unique_ptr<IndicatorBaseModel>(const IndicatorDefinition&, const IndicatorConfig&)>;

struct IndicatorDefinition {
    std::string indicator_type;
    std::string display_name;
    IndicatorPlacement placement = IndicatorPlacement::OVERLAY;
    std::vector<IndicatorInput> inputs;
    std::vector<IndicatorOutput> outputs;
    std::vector<IndicatorProperty> properties;
    std::vector<IndicatorDependency> dependencies;
    std::vector<std::string> tags;
    bool supports_incremental = false;
    IndicatorOrigin origin = IndicatorOrigin::BUILT_IN;
    std::string namespace_name = "ovt";
    std::string version = "1.0";
    SettingValue style_defaults = SettingValue::object();
    SettingValue execution_requirements = SettingValue::object();
    IndicatorModelFactory factory;

    //! The keys of every input and every dependency.
    [[nodiscard]] std::set<std::string> dependency_keys() const;
    //! namespace ":" type, the definition's registry key ("ovt:Session").
    [[nodiscard]] std::string qualified_type() const;

    //! Every field but `factory`.
    [[nodiscard]] bool operator==(const IndicatorDefinition& other) const;
};

//! The registry key of a lookup: a type holding ":" is the whole key already.
[[nodiscard]] std::string registry_key(std::string_view indicator_type, std::string_view namespace_name = "ovt");

}  // namespace tav::indicator_engine_v2
