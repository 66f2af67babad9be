// drawing/FavoriteDrawingManager.cpp
#include "drawing/FavoriteDrawingManager.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "core/Json.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::drawing {

using core::Json;

const std::filesystem::path& default_favorites_path() {
    static const std::filesystem::path path = storage::ApplicationLayout::of_running_program().workspace_directory /
                                              "Config" / std::string(DRAWING_FAVORITES_FILE_NAME);
    return path;
}

FavoriteDrawingManager::FavoriteDrawingManager(DrawingToolRegistry& registry,
                                               std::optional<std::filesystem::path> path)
    : registry_(&registry), path_(std::move(path)) {
    if (path_) remove_stale_preference_temporaries(*path_);
    load();
}

std::vector<std::string> FavoriteDrawingManager::default_ids() const {
    std::vector<std::string> ids;
    for (const Json& entry : registry_->catalogue(true)) {
        if (entry.value("default_favorite", false)) ids.push_back(entry.value("tool_id", std::string()));
    }
    return ids;
}

void FavoriteDrawingManager::load() {
    ids_ = default_ids();
    std::error_code error;
    if (!path_ || !std::filesystem::exists(*path_, error)) return;
    Json document;
    try {
        document = core::read_json_file(*path_);
    } catch (const std::exception&) {
        return;
    }
    // A document that is not an object, or a list that is not all texts, keeps the defaults.
    if (!document.is_object()) return;
    const Json* stored = core::find_key(document, "favorite_tool_ids");
    if (stored == nullptr) {
        ids_.clear();
        return;
    }
    if (!stored->is_array() || !std::all_of(stored->begin(), stored->end(), [](const Json& v) { return v.is_string(); })) {
        return;
    }
    ids_.clear();
    std::unordered_set<std::string> seen;
    for (const Json& entry : *stored) {
        std::string id = entry.get<std::string>();
        if (seen.insert(id).second) ids_.push_back(std::move(id));
    }
}

void FavoriteDrawingManager::save() const {
    if (!path_) return;
    Json document = Json::object();
    document["version"] = 1;
    document["favorite_tool_ids"] = ids_;
    write_preference_file(*path_, core::dump_json(document, core::JsonStyle::indented(2)));
}

std::vector<std::string> FavoriteDrawingManager::favorite_ids(bool available_only) const {
    std::vector<std::string> ids;
    for (const std::string& id : ids_) {
        const DrawingToolActivation* activation = registry_->find_activation(id);
        if (activation != nullptr && (!available_only || activation->available())) ids.push_back(id);
    }
    return ids;
}

bool FavoriteDrawingManager::is_favorite(std::string_view tool_id) const {
    return std::find(ids_.begin(), ids_.end(), tool_id) != ids_.end();
}

bool FavoriteDrawingManager::set_favorite(std::string_view tool_id, bool favorite) {
    (void)registry_->activation(tool_id);  // an unknown id is refused before anything changes
    const auto found = std::find(ids_.begin(), ids_.end(), tool_id);
    if (favorite == (found != ids_.end())) return false;
    if (favorite) {
        ids_.emplace_back(tool_id);
    } else {
        ids_.erase(found);
    }
    save();
    _notify();
    return true;
}

bool FavoriteDrawingManager::move(std::string_view tool_id, std::ptrdiff_t index) {
    const auto found = std::find(ids_.begin(), ids_.end(), tool_id);
    if (found == ids_.end()) return false;
    const auto current = found - ids_.begin();
    const auto target = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(ids_.size()) - 1);
    if (target == current) return false;
    std::string id = std::move(*found);
    ids_.erase(found);
    ids_.insert(ids_.begin() + target, std::move(id));
    save();
    _notify();
    return true;
}

FavoriteDrawingManager& favorite_drawing_manager() {
    static FavoriteDrawingManager manager(drawing_tool_registry());
    return manager;
}

void reapply_favorite_order(FavoriteDrawingManager& favorites, const std::vector<std::string>& stored_order) {
    for (std::size_t i = 0; i < stored_order.size(); ++i) {
        if (favorites.is_favorite(stored_order[i])) (void)favorites.move(stored_order[i], static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace tav::drawing
