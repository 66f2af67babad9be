// drawing/ToolPropertyFramework.hpp
//
// The one property framework engine behind every built-in tool. What differs
// between tools is data: the descriptor list, which record fields sit under
// which keys, the tool's geometry rule and a few switches. The engine does the
// rest once for all of them: the metadata and visibility keys, conversion and
// checks, the merge of a draft over the current values, the geometry check,
// the write-back in a fixed order, the overrides map, the update time and the
// undo record.
//
// Fibonacci levels: a draft's "enabled_levels" is parsed and stored in its
// normalised text; the drawing's ratios are rewritten only when the draft held
// that key, so editing a colour never sends the levels through their text form.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drawing/PropertyFramework.hpp"

namespace tav::drawing {

enum class FibonacciLevelTool { RETRACEMENT, EXTENSION };

//! Everything a tool contributes to its framework.
struct PropertyToolBinding {
    std::string tool_name;      //!< names the tool in a TypeError for a foreign drawing
    std::string default_label;  //!< the undo label of `apply`
    PropertyDescriptors schema;
    //! Colours are stored upper case (the rectangle).
    bool upper_case_colors = false;
    //! The drawing is unlocked while its geometry is restored (the risk/reward tool).
    bool unlock_around_geometry = false;
    //! The tool carries Fibonacci levels under "enabled_levels".
    std::optional<FibonacciLevelTool> levels{};

    std::function<bool(const DrawingObject&)> accepts;
    //! Adds the tool's own keys (appearance, labels, geometry, levels,
    //! measurements) with their current values; the engine adds metadata and
    //! visibility and puts everything in schema order.
    std::function<void(const DrawingObject&, PropertyValues&)> read;
    //! The message of the tool's geometry rule over the merged values, or "".
    std::function<std::string(const DrawingObject&, const PropertyValues&)> geometry_error;
    //! Replaces the appearance (and label) records from the merged values.
    std::function<void(DrawingObject&, const PropertyValues&)> write_records;
    //! Restores the geometry from the merged values; empty when the tool's
    //! geometry is not editable here.
    std::function<void(DrawingObject&, const PropertyValues&)> write_geometry;
    //! Sets the enabled levels (Fibonacci tools only).
    std::function<void(DrawingObject&, const std::vector<double>&)> write_levels;
};

class ToolPropertyFramework : public PropertyFramework {
public:
    explicit ToolPropertyFramework(PropertyToolBinding binding);

    [[nodiscard]] const PropertyDescriptors& schema() const override { return binding_.schema; }
    [[nodiscard]] const std::string& default_label() const override { return binding_.default_label; }
    [[nodiscard]] bool accepts(const DrawingObject& item) const override { return binding_.accepts(item); }

    [[nodiscard]] PropertyValues values(const DrawingObject& item) const override;
    [[nodiscard]] PropertyValues validate(const DrawingObject& item, const PropertyValues& draft) const override;
    bool apply(DrawingObject& item, const PropertyValues& draft, std::optional<std::string> label = std::nullopt,
               bool record_command = true) const override;

private:
    void require_tool(const DrawingObject& item) const;

    PropertyToolBinding binding_;
};

//! The list "a, b, c" of a text split at ",", each part trimmed, empty parts dropped.
[[nodiscard]] std::vector<std::string> split_property_list(const std::string& text);
//! The parts joined with ", ".
[[nodiscard]] std::string join_property_list(const std::vector<std::string>& parts);

}  // namespace tav::drawing
