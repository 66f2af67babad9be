#include "app/WorkspaceDrawingTools.hpp"

#include <QMenu>
#include <optional>

#include "controllers/ChartDrawingSceneAdapter.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/DrawingWorkspacePreferences.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "drawing/ui/DrawingLibraryMenuController.hpp"
#include "drawing/ui/DrawingManagerPanel.hpp"
#include "drawing/ui/DrawingPropertiesBar.hpp"
#include "drawing/ui/DrawingToolUI.hpp"
#include "drawing/ui/DrawingUIRouter.hpp"
#include "drawing/ui/DrawingWorkspaceToolbar.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ui/guarded.hpp"

namespace tav::app {

WorkspaceDrawingTools::WorkspaceDrawingTools(Services services)
    : registry_(services.registry != nullptr ? services.registry : &drawing::drawing_tool_registry()),
      favorites_(services.favorites != nullptr ? services.favorites : &drawing::favorite_drawing_manager()),
      preferences_(services.preferences != nullptr ? services.preferences : &drawing::drawing_workspace_preferences()),
      controller_(services.controller != nullptr ? services.controller : &controllers::drawing_controller()),
      objects_(services.objects != nullptr ? services.objects : &drawing::object_manager()),
      scene_(services.scene) {}

WorkspaceDrawingTools::WorkspaceDrawingTools() : WorkspaceDrawingTools(Services{}) {}

WorkspaceDrawingTools::~WorkspaceDrawingTools() = default;

drawing::DrawingScene& WorkspaceDrawingTools::scene() const {
    if (scene_ != nullptr) {
        return *scene_;
    }
    drawing::DrawingScene* bound = objects_->scene();
    return bound != nullptr ? *bound : drawing::drawing_scene();
}

void WorkspaceDrawingTools::clear_drawings() {
    (void)scene().clear();
    objects_->deselect_objects(true);
    repaint_chart();
}

void WorkspaceDrawingTools::reset_drawing_controller() { controller_->cancel_current_creation(); }

void WorkspaceDrawingTools::repaint_chart() const {
    if (chart_) {
        chart_->update();
    }
}

// --- toolbar and menu -------------------------------------------------------------------------------

QWidget* WorkspaceDrawingTools::create_toolbar(QWidget* parent, const WorkspaceDrawingActions& actions) {
    drawing::register_builtin_drawing_tools(*registry_);
    // The favourites manager keeps the pins; the toolbar's saved order lives in the preferences.
    drawing::reapply_favorite_order(*favorites_, preferences_->preferences().favorite_order);
    drawing::DrawingToolActivator activate = [activate = actions.activate, this](const std::string& tool_id) {
        return std::optional<bool>(activate ? activate(tool_id) : activate_tool(tool_id));
    };
    const auto or_nothing = [](const std::function<void()>& action) {
        return action ? action : std::function<void()>([] {});
    };
    controllers::DrawingCreationController* controller = controller_;
    toolbar_ = new drawing::DrawingWorkspaceToolbar(
        *registry_, *favorites_, *preferences_, std::move(activate), [controller] { controller->set_cursor(); },
        or_nothing(actions.delete_selected), or_nothing(actions.show_manager), parent);
    return toolbar_;
}

void WorkspaceDrawingTools::fill_drawings_menu(QMenu& menu, std::function<bool(const std::string&)> activate) {
    drawing::register_builtin_drawing_tools(*registry_);
    library_menu_ = new drawing::DrawingLibraryMenuController(
        &menu, *registry_, *favorites_,
        [activate = std::move(activate)](const std::string& tool_id) {
            if (activate) {
                (void)activate(tool_id);
            }
        },
        &menu);
}

bool WorkspaceDrawingTools::activate_tool(const std::string& tool_id) {
    if (registry_->find_activation(tool_id) == nullptr) {
        return false;
    }
    if (!controller_->activate_registered_tool(tool_id)) {
        return false;
    }
    if (toolbar_) {
        toolbar_->set_active_tool(tool_id);
    }
    return true;
}

bool WorkspaceDrawingTools::drawing_mode_active() const { return controller_->armed(); }

void WorkspaceDrawingTools::toggle_toolbar_collapsed() {
    if (toolbar_) {
        toolbar_->toggle_collapsed();
    } else {
        preferences_->set_collapsed(!preferences_->preferences().collapsed);
    }
}

bool WorkspaceDrawingTools::toolbar_collapsed() const { return preferences_->preferences().collapsed; }

// --- manager panel and deletion -------------------------------------------------------------------

QWidget* WorkspaceDrawingTools::create_manager_panel(QWidget* parent) {
    drawing::register_builtin_drawing_tools(*registry_);
    manager_panel_ = new drawing::DrawingManagerPanel(*registry_, scene(), parent, &objects_->selection());
    return manager_panel_;
}

void WorkspaceDrawingTools::refresh_manager() {
    if (manager_panel_) {
        manager_panel_->refresh();
    }
}

std::vector<drawing::DrawingToolUI*> WorkspaceDrawingTools::tool_uis() const {
    std::vector<drawing::DrawingToolUI*> services;
    services.reserve(tool_uis_.size());
    for (const auto& service : tool_uis_) {
        services.push_back(service.get());
    }
    return services;
}

void WorkspaceDrawingTools::delete_selected() {
    if (drawing::delete_selected_drawing(tool_uis(), *objects_)) {
        repaint_chart();
    }
}

// --- chart binding ----------------------------------------------------------------------------------

void WorkspaceDrawingTools::attach_chart(ovt_engine::OVTChartWidget& chart) {
    chart_ = &chart;
    // The creation controller is the program's one and outlives the window
    // whose tool armed it: a new window's chart starts with the pointer, as
    // its toolbar shows, and not with a tool armed in a window that is gone.
    controller_->set_cursor();
    drawing::DrawingScene& shown = scene();
    chart_scene_ = std::make_shared<controllers::ChartDrawingSceneAdapter>(shown, &objects_->selection());
    chart.bind_drawing_scene(chart_scene_);
    const drawing::DrawingToolUIContext context{objects_, nullptr};
    const auto changed = [this] { repaint_chart(); };
    tool_uis_.clear();
    // The per-family services, in the order deletion offers them the selection. The
    // risk/reward and trend-line services keep their own toolbars hidden: the
    // properties bar is the one editor shown for a selected drawing.
    tool_uis_.push_back(std::make_unique<drawing::RRDrawingUI>(&chart, shown, changed, false, context));
    tool_uis_.push_back(std::make_unique<drawing::HorizontalLineDrawingUI>(&chart, shown, changed, context));
    tool_uis_.push_back(std::make_unique<drawing::VerticalLineDrawingUI>(&chart, shown, changed, context));
    tool_uis_.push_back(std::make_unique<drawing::RectangleDrawingUI>(&chart, shown, changed, context));
    tool_uis_.push_back(std::make_unique<drawing::TrendlineDrawingUI>(&chart, shown, changed, false, context));
    tool_uis_.push_back(std::make_unique<drawing::PathDrawingUI>(&chart, shown, changed, context));
    tool_uis_.push_back(std::make_unique<drawing::FibonacciRetracementDrawingUI>(&chart, shown, changed, context));
    tool_uis_.push_back(std::make_unique<drawing::FibonacciExtensionDrawingUI>(&chart, shown, changed, context));

    delete properties_bar_.data();
    properties_bar_ = new drawing::DrawingPropertiesBar(&chart, changed, [this](const std::string& action) {
        tav::ui::run_guarded("WorkspaceDrawingTools.drawing_bar_action", [this, &action] { drawing_bar_action(action); });
    });

    std::vector<drawing::DrawingUIRouter::Target> targets;
    targets.push_back(drawing::DrawingUIRouter::target(*properties_bar_));
    for (const auto& service : tool_uis_) {
        targets.push_back(drawing::DrawingUIRouter::target(*service));
    }
    router_ = std::make_unique<drawing::DrawingUIRouter>(std::move(targets));
    // A selected drawing that leaves the scene or hides (an undone creation, a
    // redone delete) leaves the selection through the selection's own prune,
    // which tells no listener: the editors shown for it are told here.
    scene_subscription_.unsubscribe();
    scene_subscription_ =
        shown.subscribe(std::weak_ptr<const void>(alive_), [this, &shown](const drawing::DrawingSceneEvent&) {
            tav::ui::run_guarded("WorkspaceDrawingTools.scene_changed", [this, &shown] {
                const drawing::DrawingObjectPtr edited = properties_bar_ ? properties_bar_->item() : nullptr;
                if (edited && (!shown.contains(*edited) || !edited->visible)) {
                    objects_->notify_selection_changed();
                }
            });
        });
    objects_->set_selection_changed_callback(drawing::DrawingObjectManager::SelectionListener(
        std::weak_ptr<const void>(alive_), [this](const drawing::DrawingObjectPtr& item) {
            // The bar lives with the chart; a router outliving it hands the selection to no one.
            if (router_ && properties_bar_) {
                router_->selection_changed(item);
            }
        }));
}

drawing::DrawingToolUI* WorkspaceDrawingTools::active_drawing_ui() const {
    return drawing::active_drawing_ui(tool_uis(), objects_->selected_item());
}

void WorkspaceDrawingTools::drawing_bar_action(const std::string& action) {
    if (action == "deselect") {
        objects_->deselect_objects(true);
        repaint_chart();
        return;
    }
    const drawing::DrawingObjectPtr selected = objects_->selected_item();
    drawing::DrawingToolUI* service = active_drawing_ui();
    if (!selected || service == nullptr) {
        return;
    }
    if (action == "duplicate") {
        (void)service->duplicate();
    } else if (action == "delete") {
        delete_selected();
    } else if (action == "more") {
        service->open_properties(selected);
    }
}

}  // namespace tav::app
