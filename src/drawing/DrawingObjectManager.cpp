// drawing/DrawingObjectManager.cpp
#include "drawing/DrawingObjectManager.hpp"

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingSceneCommand.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/SelectionManager.hpp"

namespace tav::drawing {

namespace {

// A candidate found without the chart's ranking carries no rank; its cursor
// follows the one rule such charts know.
DrawingHitCandidate legacy_candidate(DrawingObjectPtr item, std::string region, std::size_t z_order) {
    DrawingHitCandidate candidate;
    candidate.kind = region_interaction_kind(region, *item);
    candidate.hard = candidate.kind != DrawingInteractionKind::BODY;
    candidate.z_order = z_order;
    candidate.cursor = std::string(region == "rr_body" ? CURSOR_DEFAULT : CURSOR_MOVE);
    candidate.region = std::move(region);
    candidate.item = std::move(item);
    return candidate;
}

}  // namespace

DrawingObjectManager::DrawingObjectManager(SelectionManager* selection, DrawingCommandDispatcher* dispatcher)
    : selection_(selection != nullptr ? selection : &selection_manager()),
      dispatcher_(dispatcher != nullptr ? dispatcher : &drawing_command_dispatcher()),
      scene_(&drawing_scene()),
      scene_alive_(drawing_scene().lifetime()) {}

DrawingScene* DrawingObjectManager::scene() const noexcept { return scene_alive_.expired() ? nullptr : scene_; }

void DrawingObjectManager::configure(const std::shared_ptr<DrawingChartPort>& chart, DrawingScene* scene) {
    chart_ = chart;
    scene_ = scene != nullptr ? scene : &drawing_scene();
    scene_alive_ = scene_->lifetime();
    selection_->bind_scene(scene_);
    selected_item_ = selection_->primary_object();
    hovered_item_.reset();
    hovered_candidate_.reset();
}

void DrawingObjectManager::set_selection_changed_callback(SelectionListener callback) {
    listener_ = std::move(callback);
}

std::optional<std::string> DrawingObjectManager::hit_test_item(const DrawingObject& item, double x, double y) const {
    std::shared_ptr<DrawingChartPort> chart = chart_.lock();
    if (!chart) {
        return std::nullopt;
    }
    if (std::shared_ptr<const DrawingHitTester> tester = chart->drawing_hit_tester()) {
        return tester->hit_test(item, x, y);
    }
    if (std::optional<DrawingView> view = chart->drawing_view()) {
        return RegionHitTester(*view, selection_).hit_test(item, x, y);
    }
    return std::nullopt;
}

std::optional<DrawingHitCandidate> DrawingObjectManager::resolve_at(double x, double y) const {
    DrawingScene* current = scene();
    std::shared_ptr<DrawingChartPort> chart = chart_.lock();
    if (current == nullptr || !chart) {
        return std::nullopt;
    }
    if (std::shared_ptr<const DrawingHitTester> tester = chart->drawing_hit_tester()) {
        return tester->resolve_scene(*current->snapshot(), x, y);
    }
    std::optional<DrawingView> view = chart->drawing_view();
    if (!view) {
        return std::nullopt;
    }
    const RegionHitTester tester(*view, selection_);
    const DrawingSceneSnapshotPtr snapshot = current->snapshot();
    const auto& objects = snapshot->objects();
    for (std::size_t z = objects.size(); z-- > 0;) {
        if (std::optional<std::string> region = tester.hit_test(*objects[z], x, y)) {
            return legacy_candidate(objects[z], std::move(*region), z);
        }
    }
    return std::nullopt;
}

bool DrawingObjectManager::select_item(const DrawingObjectPtr& item) {
    DrawingScene* current = scene();
    if (!item || current == nullptr || !current->contains(*item) || !item->visible) {
        return false;
    }
    deselect_objects(false);
    selection_->select_only(item->object_id());
    selected_item_ = item;
    notify_selection_changed();
    invalidate();
    return true;
}

DrawingObjectPtr DrawingObjectManager::select_at(double x, double y, std::optional<bool> additive) {
    std::optional<DrawingHitCandidate> candidate = resolve_at(x, y);
    if (!additive) {
        std::shared_ptr<DrawingChartPort> chart = chart_.lock();
        additive = chart && chart->drawing_multi_select_modifier();
    }
    if (!candidate) {
        deselect_objects(true);
        return nullptr;
    }
    DrawingObjectPtr item = candidate->item;
    if (*additive) {
        selection_->toggle(item->object_id());
        selected_item_ = selection_->primary_object();
        notify_selection_changed();
        invalidate();
        return item;
    }
    select_item(item);
    return item;
}

DrawingObjectPtr DrawingObjectManager::hover_at(double x, double y) {
    std::optional<DrawingHitCandidate> candidate = resolve_at(x, y);
    DrawingObjectPtr item = candidate ? candidate->item : nullptr;
    if (item == hovered_item_ &&
        (!candidate || (hovered_candidate_ && candidate->region == hovered_candidate_->region))) {
        return item;
    }
    hovered_item_ = item;
    hovered_candidate_ = std::move(candidate);
    selection_->set_hovered(item ? std::optional<std::string>(item->object_id()) : std::nullopt);
    invalidate();
    return item;
}

void DrawingObjectManager::deselect_objects(bool notify) {
    selection_->clear();
    selected_item_.reset();
    if (notify) {
        notify_selection_changed();
    }
    invalidate();
}

bool DrawingObjectManager::delete_last() {
    DrawingObjectPtr item = selection_->primary_object();
    DrawingScene* current = scene();
    if (!item || item->locked || current == nullptr) {
        return false;
    }
    auto command = std::make_shared<DrawingSceneCommand>(item, *current, true, false, DELETE_DRAWING_LABEL,
                                                         chart_repaint_callback(chart_.lock()));
    dispatcher_->execute(command, false);
    selection_->remove(item->object_id());
    selected_item_.reset();
    notify_selection_changed();
    invalidate();
    return true;
}

void DrawingObjectManager::notify_selection_changed() {
    selected_item_ = selection_->primary_object();
    listener_(selected_item_);
}

void DrawingObjectManager::deselect_rectangles() {
    DrawingScene* current = scene();
    if (current == nullptr) {
        return;
    }
    for (const DrawingObjectPtr& item : current->by_type(RECTANGLE_TYPE_ID)) {
        selection_->remove(item->object_id());
    }
}

void DrawingObjectManager::clear_hover() {
    hovered_item_.reset();
    hovered_candidate_.reset();
    selection_->set_hovered(std::nullopt);
}

void DrawingObjectManager::invalidate() const {
    if (std::shared_ptr<DrawingChartPort> chart = chart_.lock()) {
        chart->mark_drawings_dirty();
        chart->update();
    }
}

DrawingObjectManager& object_manager() {
    static DrawingObjectManager manager;
    return manager;
}

}  // namespace tav::drawing
