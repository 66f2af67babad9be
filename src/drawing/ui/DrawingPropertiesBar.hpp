// drawing/ui/DrawingPropertiesBar.hpp
//
// The compact floating toolbar shown over the chart while a drawing of any
// built-in family is selected. It is built from the drawing's property
// descriptors, not per family: colour swatches, a width preset box, a line
// style box and an opacity slider for the descriptors that carry a toolbar
// role, then lock, duplicate, delete and more-properties buttons. Every edit
// goes through the drawing property model, so it lands in the undo history.
//
// It is a FloatingInspector with the id "drawing": draggable by its handle,
// kept inside the chart, and Escape asks for the selection to be cleared
// (the action "deselect").
//
// An editor only offers what the drawing accepts: the width box lists the
// presets inside the descriptor's range and the style box the descriptor's
// choices. Should the framework still refuse an edit, the editor is bound
// back to the drawing's real value, so it never shows a value the drawing
// does not have.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>

#include "drawing/DrawingObject.hpp"
#include "drawing/PropertyDescriptor.hpp"
#include "drawing/PropertyValue.hpp"
#include "drawing/ui/FloatingInspector.hpp"

class QToolButton;

namespace tav::drawing {

inline constexpr int DRAWING_PROPERTIES_BAR_HEIGHT = 40;

class DrawingPropertiesBar : public FloatingInspector {
    Q_OBJECT
public:
    using ChangedCallback = std::function<void()>;
    using ActionCallback = std::function<void(const std::string& name)>;

    //! `chart` hosts the bar; `changed` defaults to the chart's repaint.
    explicit DrawingPropertiesBar(QWidget* chart, ChangedCallback changed = {}, ActionCallback action = {});

    //! Shows the bar for a drawing with editable descriptors, hides it otherwise.
    void selection_changed(const DrawingObjectPtr& item);
    //! "lock" toggles the lock; any other name goes to the action callback.
    //! Nothing happens without a drawing.
    void _action(const std::string& name);
    //! Rebuilds the editors for the current drawing.
    void _rebuild();
    //! Applies an edit through the property model; ignored while binding or
    //! without a drawing.
    void _apply(const PropertyValues& values);
    //! The suggested position in chart pixels: above the drawing, else below
    //! it, else the top centre.
    [[nodiscard]] QPoint _position();

    [[nodiscard]] const DrawingObjectPtr& item() const noexcept { return item_; }
    [[nodiscard]] QWidget* chart() const noexcept { return chart_; }
    //! The editors of the last rebuild, in bar order, with their property keys.
    [[nodiscard]] const std::vector<std::pair<std::string, QWidget*>>& editors() const noexcept { return editors_; }
    [[nodiscard]] QToolButton* lock_button() const noexcept { return lock_button_; }

    //! The rank of a toolbar role; 99 for any other.
    [[nodiscard]] static int role_rank(const std::string& role);
    //! The tooltip of a role ("Line color", ...; others from the key's last part).
    [[nodiscard]] static std::string _label_for(const std::string& role);

private:
    QWidget* _editor_for(const PropertyDescriptor& descriptor, const PropertyValue& current);
    //! Shows the drawing's real value of `key` in its editor, without signalling.
    void rebind_editor(const std::string& key);
    [[nodiscard]] QPoint fallback_position() const;

    QPointer<QWidget> chart_;
    ChangedCallback changed_;
    ActionCallback action_;
    DrawingObjectPtr item_;
    bool _binding = false;
    QPointer<QToolButton> lock_button_;
    std::vector<std::pair<std::string, QWidget*>> editors_;
    std::map<std::string, std::function<void(const PropertyValue&)>> rebinders_;
};

}  // namespace tav::drawing
