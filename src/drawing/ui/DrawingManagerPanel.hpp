// drawing/ui/DrawingManagerPanel.hpp
//
// The table of every committed drawing of the chart's scene, front-most
// first, where the user shows or hides, locks or unlocks, renames, reorders
// and deletes drawings. It rebuilds only on scene events and on `refresh`,
// finds drawings by the object id every cell carries (never by row), and
// makes every change through an undoable command of the drawing history.
//
// Two guards keep it from reacting to itself: while a rebuild runs, the
// cell and selection signals it emits are ignored; while a user edit is
// applied, scene events are dropped so the table is not rebuilt under the
// cell being edited.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "drawing/DrawingObject.hpp"
#include "drawing/DrawingScene.hpp"

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace tav::drawing {

class DrawingCommandDispatcher;
class DrawingToolRegistry;
class SelectionManager;

inline const QStringList DRAWING_MANAGER_COLUMNS = {"Visible", "Lock", "Name", "Type", "Order"};

class DrawingManagerPanel : public QWidget {
    Q_OBJECT
public:
    enum Column { VISIBLE = 0, LOCK = 1, NAME = 2, TYPE = 3, ORDER = 4 };

    //! Unset selection and dispatcher are the process-wide ones.
    DrawingManagerPanel(const DrawingToolRegistry& registry, DrawingScene& scene, QWidget* parent = nullptr,
                        SelectionManager* selection = nullptr, DrawingCommandDispatcher* dispatcher = nullptr);
    ~DrawingManagerPanel() override;

    //! Rebuilds the table; nothing while a cell edit is being applied.
    void refresh();
    //! The drawings of the selected rows that are still in the scene.
    [[nodiscard]] std::vector<DrawingObjectPtr> selected_objects() const;
    //! One "Bring Drawing to Front" step per selected drawing.
    void bring_to_front();
    //! One "Send Drawing to Back" step per selected drawing.
    void send_to_back();
    //! One "Delete Drawing" step per selected unlocked drawing.
    void delete_selected();

    [[nodiscard]] QTableWidget* table() const noexcept { return table_; }
    [[nodiscard]] QPushButton* front_button() const noexcept { return front_; }
    [[nodiscard]] QPushButton* back_button() const noexcept { return back_; }
    [[nodiscard]] QPushButton* delete_button() const noexcept { return delete_; }
    //! The type name shown for `item`: the registry's display name, else the type id.
    [[nodiscard]] QString type_name(const DrawingObject& item) const;

private:
    void cell_changed(QTableWidgetItem* cell);
    void table_selection_changed();
    [[nodiscard]] DrawingObjectPtr drawing_of(const QTableWidgetItem* cell) const;
    [[nodiscard]] SelectionManager& selection() const;
    [[nodiscard]] DrawingCommandDispatcher& dispatcher() const;

    const DrawingToolRegistry& registry_;
    DrawingScene& scene_;
    SelectionManager* selection_;
    DrawingCommandDispatcher* dispatcher_;
    QTableWidget* table_ = nullptr;
    QPushButton* front_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* delete_ = nullptr;
    bool refreshing_ = false;
    bool editing_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    Subscription subscription_;
};

//! Sets a drawing's name: a copy of its metadata record carrying the name.
void set_drawing_name(DrawingObject& item, const std::string& name);

//! Asks for a text (parent, title, label, current); nullopt when cancelled.
using RenamePrompt = std::function<std::optional<QString>(QWidget*, const QString&, const QString&, const QString&)>;

//! Asks "Rename Drawing" / "Name" pre-filled with the current name and applies
//! the trimmed answer as one "Rename Drawing" step. False when cancelled or
//! when the name did not change.
bool show_rename_dialog(QWidget* parent, const DrawingObjectPtr& item, DrawingCommandDispatcher* dispatcher = nullptr,
                        const RenamePrompt& prompt = {});

}  // namespace tav::drawing
