// drawing/PropertyFramework.hpp
//
// The protocol every drawing tool's property framework offers: its ordered
// descriptor list, the drawing's current values under their property keys,
// the values a template keeps, and the all-or-nothing validation and
// application of a draft as one undoable edit. Frameworks hold no state; all
// state lives in the drawing and in the undo history.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "drawing/DrawingObject.hpp"
#include "drawing/PropertyDescriptor.hpp"
#include "drawing/PropertyValue.hpp"

namespace tav::drawing {

class PropertyFramework {
public:
    virtual ~PropertyFramework() = default;
    PropertyFramework(const PropertyFramework&) = delete;
    PropertyFramework& operator=(const PropertyFramework&) = delete;

    //! The tool's descriptor list in schema order.
    [[nodiscard]] virtual const PropertyDescriptors& schema() const = 0;
    //! The label `apply` records its undo entry under when none is given.
    [[nodiscard]] virtual const std::string& default_label() const = 0;
    //! True when `item` is a drawing of this framework's tool.
    [[nodiscard]] virtual bool accepts(const DrawingObject& item) const = 0;

    //! The descriptors in schema order; with a category, only those of it.
    [[nodiscard]] PropertyDescriptors descriptors(std::optional<std::string_view> category = std::nullopt) const;
    //! The descriptor of `key`, or nullptr.
    [[nodiscard]] const PropertyDescriptor* descriptor(std::string_view key) const;

    //! Every descriptor key with the drawing's current value, in schema order.
    //! TypeError when the drawing is not of this tool.
    [[nodiscard]] virtual PropertyValues values(const DrawingObject& item) const = 0;
    //! The template-eligible keys with their current values, in schema order.
    [[nodiscard]] PropertyValues template_values(const DrawingObject& item) const;
    //! The clean draft: accepted keys with converted values, in draft order.
    //! PropertyValidationError when a value or the merged geometry fails.
    //! Changes nothing.
    [[nodiscard]] virtual PropertyValues validate(const DrawingObject& item, const PropertyValues& draft) const = 0;
    //! Applies a draft as one edit: true when the drawing changed. With
    //! `record_command` the edit goes onto the process-wide undo history as
    //! already applied. PropertyValidationError before anything changes.
    virtual bool apply(DrawingObject& item, const PropertyValues& draft,
                       std::optional<std::string> label = std::nullopt, bool record_command = true) const = 0;

protected:
    PropertyFramework() = default;
};

}  // namespace tav::drawing
