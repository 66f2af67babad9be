// drawing/SelectionManager.cpp
#include "drawing/SelectionManager.hpp"

#include <algorithm>

#include "drawing/DrawingErrors.hpp"

namespace tav::drawing {

SelectionManager::SelectionManager() : lifetime_(std::make_shared<char>(0)) {}

SelectionManager::~SelectionManager() { subscription_.unsubscribe(); }

DrawingScene* SelectionManager::scene() const noexcept { return scene_alive_.expired() ? nullptr : scene_; }

void SelectionManager::bind_scene(DrawingScene* scene) {
    subscription_.unsubscribe();
    scene_ = scene;
    scene_alive_.reset();
    if (scene != nullptr) {
        scene_alive_ = scene->lifetime();
        subscription_ = scene->subscribe(std::weak_ptr<const void>(lifetime_),
                                         [this](const DrawingSceneEvent& event) { on_scene_event(event); });
    }
    prune();
}

bool SelectionManager::unknown(std::string_view object_id) const {
    const DrawingScene* bound = scene();
    return bound != nullptr && !bound->contains(object_id);
}

void SelectionManager::select_only(std::string_view object_id) {
    if (DrawingScene* bound = scene()) {
        DrawingObjectPtr item = bound->get(object_id);
        if (!item) {
            throw LookupError("drawing is not owned by the active scene: " + std::string(object_id));
        }
        if (!item->visible) {
            throw ValueError("hidden drawings cannot be selected");
        }
    }
    if (selected_ids_.size() == 1 && selected_ids_.front() == object_id && primary_id_ == object_id) {
        return;
    }
    selected_ids_.assign(1, std::string(object_id));
    primary_id_ = std::string(object_id);
    ++revision_;
}

void SelectionManager::clear() {
    if (selected_ids_.empty() && !primary_id_) {
        return;
    }
    selected_ids_.clear();
    primary_id_.reset();
    ++revision_;
}

void SelectionManager::add(std::string_view object_id, bool primary) {
    if (unknown(object_id)) {
        throw LookupError("drawing is not owned by the active scene: " + std::string(object_id));
    }
    const bool present = is_selected(object_id);
    const bool changed = !present || (primary && primary_id_ != object_id);
    if (!present) {
        selected_ids_.emplace_back(object_id);
    }
    if (primary) {
        primary_id_ = std::string(object_id);
    }
    if (changed) {
        ++revision_;
    }
}

void SelectionManager::toggle(std::string_view object_id) {
    if (is_selected(object_id)) {
        remove(object_id);
    } else {
        add(object_id, true);
    }
}

void SelectionManager::select_many(const std::vector<std::string>& object_ids) {
    if (const DrawingScene* bound = scene()) {
        for (const auto& id : object_ids) {
            if (!bound->contains(id)) {
                throw LookupError("selection contains a drawing outside the active scene");
            }
        }
    }
    std::vector<std::string> unique;
    for (const auto& id : object_ids) {
        if (std::find(unique.begin(), unique.end(), id) == unique.end()) {
            unique.push_back(id);
        }
    }
    std::optional<std::string> primary;
    if (!unique.empty()) {
        primary = unique.back();
    }
    if (unique == selected_ids_ && primary == primary_id_) {
        return;
    }
    selected_ids_ = std::move(unique);
    primary_id_ = std::move(primary);
    ++revision_;
}

void SelectionManager::remove(std::string_view object_id) {
    auto found = std::find(selected_ids_.begin(), selected_ids_.end(), object_id);
    if (found == selected_ids_.end()) {
        return;
    }
    selected_ids_.erase(found);
    if (selected_ids_.empty()) {
        primary_id_.reset();
    } else {
        primary_id_ = selected_ids_.back();
    }
    ++revision_;
}

void SelectionManager::set_hovered(std::optional<std::string> object_id) {
    if (object_id == hovered_id_) {
        return;
    }
    hovered_id_ = std::move(object_id);
    ++revision_;
}

bool SelectionManager::is_selected(std::string_view object_id) const {
    return std::find(selected_ids_.begin(), selected_ids_.end(), object_id) != selected_ids_.end();
}

bool SelectionManager::is_primary(std::string_view object_id) const { return primary_id_ == object_id; }

bool SelectionManager::is_hovered(std::string_view object_id) const { return hovered_id_ == object_id; }

DrawingInteractionSnapshot SelectionManager::snapshot() {
    prune();
    return {selected_ids_, primary_id_, hovered_id_};
}

std::vector<DrawingObjectPtr> SelectionManager::selected_objects() const {
    const DrawingScene* bound = scene();
    return bound == nullptr ? std::vector<DrawingObjectPtr>{} : bound->selected(selected_ids_);
}

DrawingObjectPtr SelectionManager::primary_object() const {
    const DrawingScene* bound = scene();
    if (bound == nullptr || !primary_id_) {
        return nullptr;
    }
    return bound->get(*primary_id_);
}

void SelectionManager::on_scene_event(const DrawingSceneEvent&) { prune(); }

void SelectionManager::prune() {
    const DrawingScene* bound = scene();
    if (bound == nullptr) {
        return;
    }
    auto shown = [bound](const std::string& id) {
        DrawingObjectPtr item = bound->get(id);
        return item && item->visible;
    };
    std::vector<std::string> retained;
    retained.reserve(selected_ids_.size());
    for (const auto& id : selected_ids_) {
        if (shown(id)) {
            retained.push_back(id);
        }
    }
    std::optional<std::string> hovered = hovered_id_ && shown(*hovered_id_) ? hovered_id_ : std::nullopt;
    std::optional<std::string> primary;
    if (primary_id_ && std::find(retained.begin(), retained.end(), *primary_id_) != retained.end()) {
        primary = primary_id_;
    } else if (!retained.empty()) {
        primary = retained.back();
    }
    if (retained == selected_ids_ && hovered == hovered_id_ && primary == primary_id_) {
        return;
    }
    selected_ids_ = std::move(retained);
    hovered_id_ = std::move(hovered);
    primary_id_ = std::move(primary);
    ++revision_;
}

SelectionManager& selection_manager() {
    static SelectionManager selection;
    return selection;
}

}  // namespace tav::drawing
