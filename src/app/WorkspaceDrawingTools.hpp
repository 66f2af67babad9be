// app/WorkspaceDrawingTools.hpp
//
// The drawing tools as the replay workspace window reaches them: the
// workspace toolbar (built after the stored favourite order is re-applied),
// the "Drawings" library menu, tool activation through the drawing creation
// controller, deleting the selected drawing, the drawing manager panel and the
// toolbar's collapsed flag. Once the window's chart exists, it is bound to
// the drawing scene (so committed drawings paint), and the per-family drawing
// UI services, the drawing properties bar and the selection router are built
// on it.
//
// Every successful activation marks the tool active on the toolbar, whoever
// asked for it (toolbar, library menu or shortcut). An activation id the
// registry does not know is refused (false), never an error.
//
// GUI thread only.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/workspace_ports.hpp"
#include "drawing/DrawingObject.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/ui/DrawingLibraryMenuController.hpp"
#include "drawing/ui/DrawingManagerPanel.hpp"
#include "drawing/ui/DrawingPropertiesBar.hpp"
#include "drawing/ui/DrawingWorkspaceToolbar.hpp"

namespace tav::controllers {
class ChartDrawingSceneAdapter;
class DrawingCreationController;
}
namespace tav::drawing {
class DrawingObjectManager;
class DrawingScene;
class DrawingToolRegistry;
class DrawingToolUI;
class DrawingUIRouter;
class DrawingWorkspacePreferenceStore;
class FavoriteDrawingManager;
}  // namespace tav::drawing

namespace tav::app {

class WorkspaceDrawingTools final : public WorkspaceDrawingPort {
public:
    //! The collaborators; a null member is the process-wide one.
    struct Services {
        drawing::DrawingToolRegistry* registry = nullptr;
        drawing::FavoriteDrawingManager* favorites = nullptr;
        drawing::DrawingWorkspacePreferenceStore* preferences = nullptr;
        controllers::DrawingCreationController* controller = nullptr;
        drawing::DrawingObjectManager* objects = nullptr;
        //! Null: the object manager's scene.
        drawing::DrawingScene* scene = nullptr;
    };

    explicit WorkspaceDrawingTools(Services services);
    WorkspaceDrawingTools();
    ~WorkspaceDrawingTools() override;
    WorkspaceDrawingTools(const WorkspaceDrawingTools&) = delete;
    WorkspaceDrawingTools& operator=(const WorkspaceDrawingTools&) = delete;

    [[nodiscard]] QWidget* create_toolbar(QWidget* parent, const WorkspaceDrawingActions& actions) override;
    [[nodiscard]] QWidget* create_manager_panel(QWidget* parent) override;
    void attach_chart(ovt_engine::OVTChartWidget& chart) override;
    bool activate_tool(const std::string& tool_id) override;
    [[nodiscard]] bool drawing_mode_active() const override;
    void refresh_manager() override;
    void fill_drawings_menu(QMenu& menu, std::function<bool(const std::string&)> activate) override;
    void delete_selected() override;
    void toggle_toolbar_collapsed() override;
    [[nodiscard]] bool toolbar_collapsed() const override;

    //! The drawing properties bar's actions: "deselect", "duplicate", "delete", "more".
    void drawing_bar_action(const std::string& action);
    //! The UI service of the selected drawing's family (told the selection first), or nullptr.
    [[nodiscard]] drawing::DrawingToolUI* active_drawing_ui() const;

    [[nodiscard]] drawing::DrawingWorkspaceToolbar* toolbar() const noexcept { return toolbar_.data(); }
    [[nodiscard]] drawing::DrawingLibraryMenuController* library_menu() const noexcept { return library_menu_.data(); }
    [[nodiscard]] drawing::DrawingManagerPanel* manager_panel() const noexcept { return manager_panel_.data(); }
    [[nodiscard]] drawing::DrawingPropertiesBar* properties_bar() const noexcept { return properties_bar_.data(); }
    [[nodiscard]] std::vector<drawing::DrawingToolUI*> tool_uis() const;
    //! The scene the chart paints (the object manager's unless another was given).
    [[nodiscard]] drawing::DrawingScene& drawing_scene() const { return scene(); }
    //! Empties the scene, clears the object selection and tells the selection listeners.
    void clear_drawings();
    //! No active tool, click points or previews.
    void reset_drawing_controller();

private:
    [[nodiscard]] drawing::DrawingScene& scene() const;
    void repaint_chart() const;

    drawing::DrawingToolRegistry* registry_;
    drawing::FavoriteDrawingManager* favorites_;
    drawing::DrawingWorkspacePreferenceStore* preferences_;
    controllers::DrawingCreationController* controller_;
    drawing::DrawingObjectManager* objects_;
    drawing::DrawingScene* scene_;

    QPointer<drawing::DrawingWorkspaceToolbar> toolbar_;
    QPointer<drawing::DrawingLibraryMenuController> library_menu_;
    QPointer<drawing::DrawingManagerPanel> manager_panel_;
    QPointer<drawing::DrawingPropertiesBar> properties_bar_;
    QPointer<QWidget> chart_;
    std::vector<std::unique_ptr<drawing::DrawingToolUI>> tool_uis_;
    std::unique_ptr<drawing::DrawingUIRouter> router_;
    //! The chart holds the scene weakly; this keeps it alive.
    std::shared_ptr<controllers::ChartDrawingSceneAdapter> chart_scene_;
    //! Tells the selection listeners when the selected drawing leaves the scene.
    drawing::Subscription scene_subscription_;
    //! Lapses with this object, so the object manager never calls a gone router.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tav::app
