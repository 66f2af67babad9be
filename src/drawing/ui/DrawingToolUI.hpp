// drawing/ui/DrawingToolUI.hpp
//
// The per-family drawing UI services: plain objects bound to the chart widget
// and the drawing scene that carry out the editing operations on the one
// selected drawing of their family - properties, copy to the clipboard,
// paste as a new drawing, duplicate and delete. Paste and delete are
// recorded in the drawing undo history as scene-membership commands.
//
// The clipboard entry carries the drawing's record as JSON text twice: under
// the family's format name and as plain text. Pasting reads only the
// family's format and goes through `drawing_from_clipboard`, which refuses
// oversized, too deeply nested or invalid data; a refused paste changes
// nothing. The risk/reward service keeps its own last copy and pastes it
// when the clipboard holds no risk/reward data.
//
// The trend-line and risk/reward services own a floating toolbar, a hidden
// child of the chart that is shown only while `toolbar_enabled` is set and a
// drawing of the family is selected.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "drawing/DrawingObject.hpp"
#include "drawing/PropertyValue.hpp"
#include "drawing/drawing_clipboard.hpp"
#include "drawing/ui/RRFloatingToolbar.hpp"
#include "drawing/ui/TrendlineFloatingToolbar.hpp"

#include <QWidget>

class QDialog;

namespace tav::drawing {

class DrawingCommandDispatcher;
class DrawingObjectManager;
class DrawingScene;
class PropertyFramework;

//! Where a service finds its collaborators; unset ones are the process-wide instances.
struct DrawingToolUIContext {
    DrawingObjectManager* object_manager = nullptr;
    DrawingCommandDispatcher* dispatcher = nullptr;
};

class DrawingToolUI {
public:
    using ChangedCallback = std::function<void()>;
    //! Runs a properties dialog modally (default: `exec`).
    using DialogRunner = std::function<void(QDialog&)>;

    virtual ~DrawingToolUI();
    DrawingToolUI(const DrawingToolUI&) = delete;
    DrawingToolUI& operator=(const DrawingToolUI&) = delete;

    //! The current drawing becomes `item` when it is of the family, else none.
    virtual void selection_changed(const DrawingObjectPtr& item);
    //! Selects `item`, then opens the properties dialog for it modally.
    void open_properties(const DrawingObjectPtr& item);
    //! Puts the current drawing on the clipboard; false without one.
    bool copy();
    //! A new drawing from the clipboard, added, recorded and selected; nullptr when none.
    DrawingObjectPtr paste();
    //! `copy` then `paste`.
    DrawingObjectPtr duplicate();
    //! Removes the current drawing undoably; false without one or when it is locked.
    bool delete_drawing();
    //! `delete_drawing` for `item` when it is of the family; false otherwise,
    //! leaving the current drawing as it was.
    bool delete_if_selected(const DrawingObjectPtr& item);

    [[nodiscard]] DrawingFamily family() const noexcept { return family_; }
    [[nodiscard]] const QString& mime() const noexcept { return mime_; }
    [[nodiscard]] const DrawingObjectPtr& item() const noexcept { return item_; }
    [[nodiscard]] QWidget* chart() const noexcept { return chart_; }
    [[nodiscard]] DrawingScene& scene() const noexcept { return scene_; }
    [[nodiscard]] const PropertyFramework& framework() const;
    //! Calls the repaint callback.
    void changed();

    DialogRunner dialog_runner;

protected:
    DrawingToolUI(DrawingFamily family, QWidget* chart, DrawingScene& scene, ChangedCallback changed,
                  DrawingToolUIContext context);

    [[nodiscard]] bool accepts(const DrawingObjectPtr& item) const;
    [[nodiscard]] DrawingObjectManager& object_manager() const;
    [[nodiscard]] DrawingCommandDispatcher& dispatcher() const;
    //! The bytes a paste reads, or nullopt when there are none.
    [[nodiscard]] virtual std::optional<QByteArray> clipboard_data() const;
    //! Told of every text this service copied.
    virtual void copied(const QByteArray& text) { (void)text; }

    DrawingObjectPtr item_;

private:
    DrawingFamily family_;
    QString mime_;
    QPointer<QWidget> chart_;
    DrawingScene& scene_;
    ChangedCallback changed_;
    DrawingToolUIContext context_;
    //! Expires with the service, so the history never calls into a gone one.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

//! A family with a floating toolbar: the toolbar follows the selection and,
//! after every edit it makes, shows the drawing's real values.
template <class Toolbar>
class ToolbarDrawingUI : public DrawingToolUI {
public:
    //! The toolbar calls back into this service; it goes first.
    ~ToolbarDrawingUI() override;

    void selection_changed(const DrawingObjectPtr& item) override;

    bool toolbar_enabled = true;
    [[nodiscard]] Toolbar* toolbar() const noexcept { return toolbar_; }

protected:
    ToolbarDrawingUI(DrawingFamily family, QWidget* chart, DrawingScene& scene, ChangedCallback changed,
                     bool toolbar_enabled, DrawingToolUIContext context);

    //! Applies `values` to the current drawing through the family's
    //! framework; a refused edit is logged as `what`. The editors are bound
    //! again also after a refusal.
    void apply_values(const PropertyValues& values, const char* what);
    //! A toolbar button on the current drawing: "properties" (`show_properties`),
    //! "lock", "hide" (with `deselect_on_hide`, the selection is cleared too),
    //! "duplicate" or "delete"; edits are logged as `what` when refused.
    void run_action(const std::string& name, const char* what, bool deselect_on_hide);
    virtual void show_properties() = 0;

    QPointer<Toolbar> toolbar_;
};

class TrendlineDrawingUI final : public ToolbarDrawingUI<TrendlineFloatingToolbar> {
public:
    TrendlineDrawingUI(QWidget* chart, DrawingScene& scene, ChangedCallback changed = {},
                       bool toolbar_enabled = true, DrawingToolUIContext context = {});

    void _apply(const PropertyValues& values);
    void _action(const std::string& name);

private:
    void show_properties() override;
};

class RRDrawingUI final : public ToolbarDrawingUI<RRFloatingToolbar> {
public:
    RRDrawingUI(QWidget* chart, DrawingScene& scene, ChangedCallback changed = {}, bool toolbar_enabled = true,
                DrawingToolUIContext context = {});

    void _apply(const PropertyValues& values);
    void _action(const std::string& name);

    //! The text of the last risk/reward copy; empty before the first.
    [[nodiscard]] const QByteArray& own_copy() const noexcept { return own_copy_; }

protected:
    [[nodiscard]] std::optional<QByteArray> clipboard_data() const override;
    void copied(const QByteArray& text) override { own_copy_ = text; }

private:
    void show_properties() override;

    QByteArray own_copy_;
};

//! The six families without a toolbar.
template <DrawingFamily F>
class SimpleDrawingUI final : public DrawingToolUI {
public:
    SimpleDrawingUI(QWidget* chart, DrawingScene& scene, ChangedCallback changed = {},
                    DrawingToolUIContext context = {})
        : DrawingToolUI(F, chart, scene, std::move(changed), context) {}
};

using HorizontalLineDrawingUI = SimpleDrawingUI<DrawingFamily::HORIZONTAL_LINE>;
using VerticalLineDrawingUI = SimpleDrawingUI<DrawingFamily::VERTICAL_LINE>;
using RectangleDrawingUI = SimpleDrawingUI<DrawingFamily::RECTANGLE>;
using PathDrawingUI = SimpleDrawingUI<DrawingFamily::PATH>;
using FibonacciRetracementDrawingUI = SimpleDrawingUI<DrawingFamily::FIBONACCI_RETRACEMENT>;
using FibonacciExtensionDrawingUI = SimpleDrawingUI<DrawingFamily::FIBONACCI_EXTENSION>;

//! The toolbar position on a chart `chart_width` px wide: x = max(8, (chart − toolbar) / 2 rounded down), y = 12.
[[nodiscard]] QPoint floating_toolbar_position(int chart_width, int toolbar_width);

}  // namespace tav::drawing
