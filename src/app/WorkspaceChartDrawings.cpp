// app/WorkspaceChartDrawings.cpp
#include "app/WorkspaceChartDrawings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>

#include "app/WorkspaceDrawingTools.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "controllers/DrawingDragController.hpp"
#include "core/Log.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingOrderCommand.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingSceneCommand.hpp"
#include "drawing/DrawingStateCommand.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/ui/DrawingToolUI.hpp"
#include "drawing/ui/DrawingUIRouter.hpp"

namespace tav::app {

namespace {

using trading_ui::MenuEntry;

constexpr std::array<std::string_view, 8> DOUBLE_CLICK_TYPES{
    "annotation.risk_reward",        "annotation.trend_line",
    "annotation.horizontal_line",    "annotation.vertical_line",
    "annotation.rectangle",          "annotation.path",
    "annotation.fibonacci_retracement", "annotation.fibonacci_extension",
};

std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string json_text(const core::Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool drawing_type_opens_on_double_click(std::string_view type_id) {
    return std::find(DOUBLE_CLICK_TYPES.begin(), DOUBLE_CLICK_TYPES.end(), type_id) != DOUBLE_CLICK_TYPES.end();
}

WorkspaceChartDrawings::WorkspaceChartDrawings(Services services, WindowActions actions)
    : tools_(std::move(services.tools)),
      creation_(services.creation != nullptr ? services.creation : &controllers::drawing_controller()),
      drag_(services.drag != nullptr ? services.drag : &controllers::drag_controller()),
      objects_(services.objects != nullptr ? services.objects : &drawing::object_manager()),
      dispatcher_(services.dispatcher != nullptr ? services.dispatcher : &drawing::drawing_command_dispatcher()),
      registry_(services.registry != nullptr ? services.registry : &drawing::drawing_tool_registry()),
      scene_(services.scene),
      actions_(std::move(actions)) {}

drawing::DrawingScene& WorkspaceChartDrawings::scene() const {
    if (scene_ != nullptr) return *scene_;
    if (drawing::DrawingScene* bound = objects_->scene()) return *bound;
    return drawing::drawing_scene();
}

void WorkspaceChartDrawings::repaint() const {
    if (actions_.repaint) actions_.repaint();
}

std::optional<std::string> WorkspaceChartDrawings::run(const std::vector<MenuEntry>& menu) const {
    if (!actions_.run_menu) return std::nullopt;
    return actions_.run_menu(menu);
}

drawing::DrawingToolUI* WorkspaceChartDrawings::active_service() const {
    WorkspaceDrawingTools* window_tools = tools();
    return window_tools != nullptr ? window_tools->active_drawing_ui() : nullptr;
}

drawing::DrawingToolUI* WorkspaceChartDrawings::service_for(const drawing::DrawingObjectPtr& item) const {
    WorkspaceDrawingTools* window_tools = tools();
    if (window_tools == nullptr || !item) return nullptr;
    return drawing::active_drawing_ui(window_tools->tool_uis(), item);
}

// ---- the trading workspace's drawing port -----------------------------------------------------

bool WorkspaceChartDrawings::drawing_mode_active() const { return creation_->armed(); }

bool WorkspaceChartDrawings::has_selection() const { return !objects_->selection().selected_ids().empty(); }

std::string WorkspaceChartDrawings::drawing_mode() const { return creation_->drawing_mode.value_or(std::string()); }

void WorkspaceChartDrawings::set_drawing_mode(const std::string& mode) {
    if (mode.empty()) {
        creation_->drawing_mode.reset();
    } else {
        creation_->drawing_mode = mode;
    }
}

void WorkspaceChartDrawings::stop_drawing_in_progress() {
    creation_->cancel_current_creation();
    creation_->drawing_mode.reset();
    creation_->click_point_1.reset();
    creation_->click_point_2.reset();
    creation_->rr_entry.reset();
    creation_->rr_stop.reset();
    creation_->rr_target.reset();
    repaint();
}

bool WorkspaceChartDrawings::handle_escape() { return creation_->handle_escape(); }

void WorkspaceChartDrawings::deselect_all() {
    objects_->deselect_objects(true);
    repaint();
}

bool WorkspaceChartDrawings::path_in_creation() const {
    return creation_->mode_is(controllers::MODE_PATH) && !creation_->path_points.empty();
}

bool WorkspaceChartDrawings::finish_path() { return creation_->finish_path_creation(); }

bool WorkspaceChartDrawings::undo() {
    const bool changed = dispatcher_->undo();
    if (changed) repaint();
    return changed;
}

bool WorkspaceChartDrawings::redo() {
    const bool changed = dispatcher_->redo();
    if (changed) repaint();
    return changed;
}

bool WorkspaceChartDrawings::copy_selection() {
    drawing::DrawingToolUI* service = active_service();
    return service != nullptr && service->copy();
}

bool WorkspaceChartDrawings::paste() {
    drawing::DrawingToolUI* service = active_service();
    return service != nullptr && service->paste() != nullptr;
}

bool WorkspaceChartDrawings::duplicate_selection() {
    drawing::DrawingToolUI* service = active_service();
    return service != nullptr && service->duplicate() != nullptr;
}

void WorkspaceChartDrawings::delete_selection() {
    if (WorkspaceDrawingTools* window_tools = tools()) {
        window_tools->delete_selected();
    } else {
        (void)objects_->delete_last();
    }
    repaint();
}

void WorkspaceChartDrawings::chart_pressed(double x, double y, std::string_view button) {
    drag_->chart_pressed(x, y, button);
}

void WorkspaceChartDrawings::chart_clicked(double x, double y) { creation_->chart_clicked(x, y); }

void WorkspaceChartDrawings::chart_moved(double x, double y) { drag_->chart_moved(x, y); }

void WorkspaceChartDrawings::chart_released() { drag_->chart_released(); }

void WorkspaceChartDrawings::end_right_press() {
    if (drag_->panning) drag_->chart_released();
}

bool WorkspaceChartDrawings::drag_profile_running() const {
    return actions_.drag_profile_running && actions_.drag_profile_running();
}

bool WorkspaceChartDrawings::open_drawing_properties_at(double x, double y) {
    const auto candidate = objects_->resolve_at(x, y);
    if (!candidate || !candidate->item) return false;
    const drawing::DrawingObjectPtr item = candidate->item;
    if (!drawing_type_opens_on_double_click(item->type_id())) return false;
    drawing::DrawingToolUI* service = service_for(item);
    if (service == nullptr) return false;
    (void)objects_->select_item(item);
    service->open_properties(item);
    repaint();
    return true;
}

bool WorkspaceChartDrawings::show_drawing_context_menu(double x, double y,
                                                       const trading_ui::PendingDraftStarter& start_draft) {
    if (!actions_.has_window || !actions_.has_window()) return false;
    const drawing::DrawingObjectPtr hit = objects_->select_at(x, y, false);
    repaint();
    if (!hit) return show_canvas_drawing_context_menu(y, start_draft);
    const auto selected = objects_->selection().selected_objects();
    if (selected.size() > 1) return show_multi_drawing_context_menu(selected);
    return show_selected_drawing_context_menu(hit, x, y, start_draft);
}

// ---- the menus ----------------------------------------------------------------------------------

MenuEntry WorkspaceChartDrawings::pending_orders_context_submenu() {
    return MenuEntry::submenu("Pending Orders", {MenuEntry{"Buy Limit"}, MenuEntry{"Buy Stop"}, MenuEntry::line(),
                                                 MenuEntry{"Sell Limit"}, MenuEntry{"Sell Stop"}});
}

bool WorkspaceChartDrawings::run_pending_order_entry(const std::string& chosen, double entry_price,
                                                     const trading_ui::PendingDraftStarter& start_draft) {
    static const std::map<std::string, trading::PendingOrderType, std::less<>> types{
        {"Buy Limit", trading::PendingOrderType::BUY_LIMIT},
        {"Buy Stop", trading::PendingOrderType::BUY_STOP},
        {"Sell Limit", trading::PendingOrderType::SELL_LIMIT},
        {"Sell Stop", trading::PendingOrderType::SELL_STOP},
    };
    const auto it = types.find(chosen);
    if (it == types.end()) return false;
    if (start_draft) start_draft(it->second, entry_price);
    return true;
}

bool WorkspaceChartDrawings::show_canvas_drawing_context_menu(std::optional<double> entry_price,
                                                              const trading_ui::PendingDraftStarter& start_draft) {
    // "Add Drawing": one submenu per category (case-insensitive order), tools in catalogue order.
    std::map<std::string, std::pair<std::string, std::vector<MenuEntry>>> categories;
    std::map<std::string, std::string, std::less<>> tool_by_text;
    for (const auto& record : registry_->catalogue(false)) {
        const std::string category = json_text(record, "category");
        const std::string text = json_text(record, "icon") + "  " + json_text(record, "display_name");
        auto& slot = categories[folded(category)];
        if (slot.first.empty()) slot.first = category;
        slot.second.emplace_back(text);
        tool_by_text.emplace(text, json_text(record, "tool_id"));
    }
    std::vector<MenuEntry> add_drawing;
    for (auto& [key, slot] : categories) add_drawing.push_back(MenuEntry::submenu(slot.first, std::move(slot.second)));

    std::vector<MenuEntry> menu;
    if (entry_price) {
        menu.push_back(pending_orders_context_submenu());
        menu.push_back(MenuEntry::line());
    }
    menu.push_back(MenuEntry::submenu("Add Drawing", std::move(add_drawing)));
    menu.emplace_back("Paste Drawing");
    menu.push_back(MenuEntry::line());
    menu.emplace_back("Select All Visible Drawings");
    menu.emplace_back("Drawing Manager");
    menu.push_back(MenuEntry::line());
    menu.emplace_back("Hide All Drawings");
    menu.emplace_back("Show All Drawings");
    menu.emplace_back("Lock All Drawings");
    menu.emplace_back("Unlock All Drawings");
    menu.push_back(MenuEntry::line());
    menu.emplace_back("Clear All Drawings...");
    menu.push_back(MenuEntry::line());
    menu.emplace_back("Chart Properties...");

    const auto chosen = run(menu);
    if (!chosen) return true;
    if (entry_price && run_pending_order_entry(*chosen, *entry_price, start_draft)) return true;
    if (const auto tool = tool_by_text.find(*chosen); tool != tool_by_text.end()) {
        if (actions_.activate_tool) (void)actions_.activate_tool(tool->second);
        return true;
    }
    drawing::DrawingScene& shown = scene();
    if (*chosen == "Paste Drawing") {
        (void)paste();
    } else if (*chosen == "Select All Visible Drawings") {
        std::vector<std::string> ids;
        for (const auto& item : shown.visible()) ids.push_back(item->object_id());
        objects_->selection().select_many(ids);
        objects_->notify_selection_changed();
    } else if (*chosen == "Drawing Manager") {
        if (WorkspaceDrawingTools* window_tools = tools()) window_tools->refresh_manager();
        if (actions_.show_drawing_manager) actions_.show_drawing_manager();
    } else if (*chosen == "Hide All Drawings") {
        for (const auto& item : shown.visible()) set_drawing_property(item, "visible", false, HIDE_DRAWING_LABEL);
    } else if (*chosen == "Show All Drawings") {
        for (const auto& item : shown.ordered()) set_drawing_property(item, "visible", true, SHOW_DRAWING_LABEL);
    } else if (*chosen == "Lock All Drawings") {
        for (const auto& item : shown.ordered()) set_drawing_property(item, "locked", true, LOCK_DRAWING_LABEL);
    } else if (*chosen == "Unlock All Drawings") {
        for (const auto& item : shown.ordered()) set_drawing_property(item, "locked", false, UNLOCK_DRAWING_LABEL);
    } else if (*chosen == "Clear All Drawings...") {
        if (actions_.ask_yes_no && actions_.ask_yes_no("Clear Drawings", "Remove all drawings?")) {
            for (const auto& item : shown.ordered()) remove_drawing(item);
        }
    } else if (*chosen == "Chart Properties...") {
        if (actions_.open_chart_properties) actions_.open_chart_properties();
    }
    repaint();
    return true;
}

bool WorkspaceChartDrawings::show_selected_drawing_context_menu(const drawing::DrawingObjectPtr& item,
                                                                std::optional<double> x, std::optional<double> y,
                                                                const trading_ui::PendingDraftStarter& start_draft) {
    if (!item) return true;
    drawing::DrawingToolUI* service = service_for(item);
    std::optional<std::string> region;
    if (x && y) region = objects_->hit_test_item(*item, *x, *y);
    auto* path = dynamic_cast<drawing::PathTool*>(item.get());
    const bool anchor_deletable = item->type_id() == "annotation.path" && path != nullptr && region &&
                                  region->rfind("anchor_", 0) == 0 && path->anchors().size() > 2;

    std::vector<MenuEntry> menu;
    if (y) {
        menu.push_back(pending_orders_context_submenu());
        menu.push_back(MenuEntry::line());
    }
    for (const char* text : {"Properties...", "Rename", "", "Copy", "Duplicate", "", "Bring to Front", "Bring Forward",
                             "Send Backward", "Send to Back", ""}) {
        menu.emplace_back(text);
    }
    menu.emplace_back(item->locked ? "Unlock" : "Lock");
    menu.emplace_back("Hide");
    if (anchor_deletable) menu.emplace_back("Delete Anchor");
    menu.push_back(MenuEntry::line());
    menu.emplace_back("Delete");

    const auto chosen = run(menu);
    if (!chosen) return true;
    if (y && run_pending_order_entry(*chosen, *y, start_draft)) return true;
    if (*chosen == "Properties...") {
        if (service != nullptr) service->open_properties(item);
    } else if (*chosen == "Rename") {
        if (actions_.rename) (void)actions_.rename(item);
    } else if (*chosen == "Copy") {
        if (service != nullptr) (void)service->copy();
    } else if (*chosen == "Duplicate") {
        if (service != nullptr) (void)service->duplicate();
    } else if (*chosen == "Bring to Front" || *chosen == "Bring Forward" || *chosen == "Send Backward" ||
               *chosen == "Send to Back") {
        move_drawing_order(item, *chosen);
    } else if (*chosen == "Lock" || *chosen == "Unlock") {
        set_drawing_property(item, "locked", !item->locked, LOCK_DRAWING_LABEL);
    } else if (*chosen == "Hide") {
        set_drawing_property(item, "visible", false, HIDE_DRAWING_LABEL);
    } else if (*chosen == "Delete Anchor" && anchor_deletable) {
        const core::Json before = item->to_dict();
        if (path->delete_anchor(std::string_view(*region))) {
            (void)dispatcher_->execute(
                std::make_shared<drawing::DrawingStateCommand>(item, before, item->to_dict(), DELETE_PATH_ANCHOR_LABEL),
                true);
        }
    } else if (*chosen == "Delete") {
        if (WorkspaceDrawingTools* window_tools = tools()) {
            window_tools->delete_selected();
        } else {
            (void)objects_->delete_last();
        }
    }
    repaint();
    return true;
}

bool WorkspaceChartDrawings::show_multi_drawing_context_menu(const std::vector<drawing::DrawingObjectPtr>& items) {
    const std::vector<MenuEntry> menu{MenuEntry{"Copy"},           MenuEntry::line(),
                                      MenuEntry{"Bring to Front"}, MenuEntry{"Send to Back"},
                                      MenuEntry::line(),           MenuEntry{"Lock Selection"},
                                      MenuEntry{"Unlock Selection"}, MenuEntry{"Hide Selection"},
                                      MenuEntry::line(),           MenuEntry{"Delete Unlocked"}};
    const auto chosen = run(menu);
    if (!chosen) return true;
    if (*chosen == "Copy") {
        (void)copy_selection();
    } else if (*chosen == "Bring to Front" || *chosen == "Send to Back") {
        for (const auto& item : items) move_drawing_order(item, *chosen);
    } else if (*chosen == "Lock Selection") {
        for (const auto& item : items) set_drawing_property(item, "locked", true, LOCK_DRAWING_LABEL);
    } else if (*chosen == "Unlock Selection") {
        for (const auto& item : items) set_drawing_property(item, "locked", false, UNLOCK_DRAWING_LABEL);
    } else if (*chosen == "Hide Selection") {
        for (const auto& item : items) set_drawing_property(item, "visible", false, HIDE_DRAWING_LABEL);
    } else if (*chosen == "Delete Unlocked") {
        for (const auto& item : items) {
            if (item && !item->locked) remove_drawing(item);
        }
    }
    repaint();
    return true;
}

void WorkspaceChartDrawings::set_drawing_property(const drawing::DrawingObjectPtr& item, std::string_view name,
                                                  bool value, const std::string& label) {
    if (!item) return;
    const core::Json before = item->to_dict();
    if (name == "visible") {
        item->visible = value;
    } else if (name == "locked") {
        item->locked = value;
    } else {
        return;
    }
    const core::Json after = item->to_dict();
    // Recorded as already applied: one undo step per drawing whose form changed.
    (void)dispatcher_->execute(std::make_shared<drawing::DrawingStateCommand>(item, before, after, label), true);
}

void WorkspaceChartDrawings::move_drawing_order(const drawing::DrawingObjectPtr& item, std::string_view action) {
    drawing::DrawingScene& shown = scene();
    if (!item || !shown.contains(item->object_id())) return;
    const std::size_t index = shown.index_of(item->object_id());
    const std::size_t last = shown.size() - 1;
    std::size_t target = index;
    if (action == "Bring to Front") {
        target = last;
    } else if (action == "Bring Forward") {
        target = std::min(index + 1, last);
    } else if (action == "Send Backward") {
        target = index == 0 ? 0 : index - 1;
    } else if (action == "Send to Back") {
        target = 0;
    } else {
        return;
    }
    (void)dispatcher_->execute(std::make_shared<drawing::DrawingOrderCommand>(
        shown, item->object_id(), index, target, drawing::DRAWING_ORDER_COMMAND_LABEL));
}

void WorkspaceChartDrawings::remove_drawing(const drawing::DrawingObjectPtr& item) {
    if (!item) return;
    (void)dispatcher_->execute(std::make_shared<drawing::DrawingSceneCommand>(item, scene(), true, false,
                                                                              drawing::DELETE_DRAWING_LABEL));
}

}  // namespace tav::app
