// app/WorkspaceChartDrawings.hpp
//
// The drawing tools as the trading workspace's chart handlers reach them:
// the drawing controllers' press, move and release, cancelling a drawing in
// creation, finishing a path, opening a drawing's properties on a double
// click, and the chart's drawing context menus (the chart menu, the
// single-drawing menu and the several-drawings menu). Every change the menus
// make to drawings is an undoable command of the drawing history: property
// changes are state commands recorded as already applied (one undo step per
// drawing), z-order moves are reorder commands, removals are scene commands.
//
// Menus are plain entry lists run by a menu runner (Qt's modal menu at the
// pointer in production); the chosen entry's text decides the action.
//
// GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

namespace tav::controllers {
class DrawingCreationController;
class DrawingDragController;
}  // namespace tav::controllers
namespace tav::drawing {
class DrawingCommandDispatcher;
class DrawingObjectManager;
class DrawingScene;
class DrawingToolRegistry;
class DrawingToolUI;
}  // namespace tav::drawing

namespace tav::app {

class WorkspaceDrawingTools;

// Drawing property command labels.
inline const std::string HIDE_DRAWING_LABEL = "Hide Drawing";
inline const std::string SHOW_DRAWING_LABEL = "Show Drawing";
inline const std::string LOCK_DRAWING_LABEL = "Lock Drawing";
inline const std::string UNLOCK_DRAWING_LABEL = "Unlock Drawing";
inline const std::string DELETE_PATH_ANCHOR_LABEL = "Delete Path Anchor";

//! The drawing type ids whose properties a double click opens.
[[nodiscard]] bool drawing_type_opens_on_double_click(std::string_view type_id);

class WorkspaceChartDrawings final : public trading_ui::DrawingToolsPort {
public:
    using MenuRunner = std::function<std::optional<std::string>(const std::vector<trading_ui::MenuEntry>&)>;

    //! The collaborators; a null pointer is the process-wide one (tools: none).
    struct Services {
        //! The window's drawing tools (the per-family services, the manager panel),
        //! asked for each time; unset or null: none.
        std::function<WorkspaceDrawingTools*()> tools;
        controllers::DrawingCreationController* creation = nullptr;
        controllers::DrawingDragController* drag = nullptr;
        drawing::DrawingObjectManager* objects = nullptr;
        drawing::DrawingCommandDispatcher* dispatcher = nullptr;
        const drawing::DrawingToolRegistry* registry = nullptr;
        //! Null: the object manager's scene.
        drawing::DrawingScene* scene = nullptr;
    };
    //! What the workspace window does for the menus; unset ones do nothing.
    struct WindowActions {
        std::function<bool()> has_window;
        MenuRunner run_menu;
        //! "Clear Drawings" / "Remove all drawings?" with Yes and No; true for Yes.
        std::function<bool(const std::string& title, const std::string& text)> ask_yes_no;
        //! Activates a tool in the workspace (toolbar mark, chart focus).
        std::function<bool(const std::string& tool_id)> activate_tool;
        std::function<void()> show_drawing_manager;
        std::function<void()> open_chart_properties;
        //! The rename dialog, recorded as an undoable rename.
        std::function<bool(const drawing::DrawingObjectPtr& item)> rename;
        std::function<void()> repaint;
        //! The UI profiler has a drag profile running.
        std::function<bool()> drag_profile_running;
    };

    WorkspaceChartDrawings(Services services, WindowActions actions);

    void set_actions(WindowActions actions) { actions_ = std::move(actions); }

    // ---- the trading workspace's drawing port ----
    [[nodiscard]] bool drawing_mode_active() const override;
    [[nodiscard]] bool has_selection() const override;
    [[nodiscard]] std::string drawing_mode() const override;
    void set_drawing_mode(const std::string& mode) override;
    void stop_drawing_in_progress() override;
    bool handle_escape() override;
    void deselect_all() override;
    [[nodiscard]] bool path_in_creation() const override;
    bool finish_path() override;
    bool undo() override;
    bool redo() override;
    bool copy_selection() override;
    bool paste() override;
    bool duplicate_selection() override;
    void delete_selection() override;
    void chart_pressed(double x, double y, std::string_view button) override;
    void chart_moved(double x, double y) override;
    void chart_released() override;
    //! Ends the drag controller's pan of a right press that was not dragged (a right click).
    void end_right_press();
    [[nodiscard]] bool drag_profile_running() const override;
    bool open_drawing_properties_at(double x, double y) override;
    bool show_drawing_context_menu(double x, double y, const trading_ui::PendingDraftStarter& start_draft) override;

    //! An unconsumed left press: the creation controller's click handler.
    void chart_clicked(double x, double y);

    // ---- the menus ----
    //! The chart menu; true.
    bool show_canvas_drawing_context_menu(std::optional<double> entry_price,
                                          const trading_ui::PendingDraftStarter& start_draft = {});
    //! The single-drawing menu; true.
    bool show_selected_drawing_context_menu(const drawing::DrawingObjectPtr& item, std::optional<double> x = std::nullopt,
                                            std::optional<double> y = std::nullopt,
                                            const trading_ui::PendingDraftStarter& start_draft = {});
    //! The several-drawings menu; true.
    bool show_multi_drawing_context_menu(const std::vector<drawing::DrawingObjectPtr>& items);
    //! "Pending Orders" with "Buy Limit", "Buy Stop", a separator, "Sell Limit", "Sell Stop".
    [[nodiscard]] static trading_ui::MenuEntry pending_orders_context_submenu();
    //! Runs the chosen pending-order entry; false when the text is none of them.
    static bool run_pending_order_entry(const std::string& chosen, double entry_price,
                                        const trading_ui::PendingDraftStarter& start_draft);
    //! One attribute ("visible" or "locked") as one undoable change.
    void set_drawing_property(const drawing::DrawingObjectPtr& item, std::string_view name, bool value,
                              const std::string& label);
    //! "Bring to Front", "Bring Forward", "Send Backward" or "Send to Back" as one reorder step.
    void move_drawing_order(const drawing::DrawingObjectPtr& item, std::string_view action);

    [[nodiscard]] drawing::DrawingScene& scene() const;
    [[nodiscard]] drawing::DrawingObjectManager& objects() const { return *objects_; }
    [[nodiscard]] drawing::DrawingCommandDispatcher& dispatcher() const { return *dispatcher_; }

private:
    [[nodiscard]] drawing::DrawingToolUI* active_service() const;
    [[nodiscard]] drawing::DrawingToolUI* service_for(const drawing::DrawingObjectPtr& item) const;
    [[nodiscard]] std::optional<std::string> run(const std::vector<trading_ui::MenuEntry>& menu) const;
    void repaint() const;
    void remove_drawing(const drawing::DrawingObjectPtr& item);

    [[nodiscard]] WorkspaceDrawingTools* tools() const { return tools_ ? tools_() : nullptr; }

    std::function<WorkspaceDrawingTools*()> tools_;
    controllers::DrawingCreationController* creation_;
    controllers::DrawingDragController* drag_;
    drawing::DrawingObjectManager* objects_;
    drawing::DrawingCommandDispatcher* dispatcher_;
    const drawing::DrawingToolRegistry* registry_;
    drawing::DrawingScene* scene_;
    WindowActions actions_;
};

}  // namespace tav::app
