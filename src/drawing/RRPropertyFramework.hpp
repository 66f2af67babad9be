// drawing/RRPropertyFramework.hpp
//
// The property framework of the risk/reward tool. Beyond the common protocol
// it answers `resolve`: where one value of a drawing comes from when engine,
// theme, tool and template layers are laid over the tool's defaults.
//
// Its descriptor list is RR_PROPERTY_SCHEMA; the tool registry's table of
// the same purpose (rr_property_schema in RRTool.hpp) is a different table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

extern const PropertyDescriptors RR_PROPERTY_SCHEMA;

//! The optional layers of `resolve`, each a map of property key to value.
struct PropertyLayers {
    std::optional<PropertyValues> engine{};
    std::optional<PropertyValues> theme{};
    std::optional<PropertyValues> tool{};
    std::optional<PropertyValues> template_values{};
};

//! A resolved value and its source: "engine", "theme", "tool", "template" or "object".
struct ResolvedProperty {
    PropertyValue value{};
    std::string source{};
    bool operator==(const ResolvedProperty&) const = default;
};

class RRPropertyFramework final : public ToolPropertyFramework {
public:
    RRPropertyFramework();

    //! The descriptor's default ("engine"), replaced by each given non-empty
    //! layer that holds the key in the order engine, theme, tool, template;
    //! then by the drawing's current value when it differs from the default,
    //! and by its applied override, both as "object". LookupError
    //! "unknown property key: <key>" for a key outside the list.
    [[nodiscard]] ResolvedProperty resolve(const DrawingObject& item, std::string_view key,
                                           const PropertyLayers& layers = {}) const;
};

[[nodiscard]] const RRPropertyFramework& rr_property_framework();

}  // namespace tav::drawing
