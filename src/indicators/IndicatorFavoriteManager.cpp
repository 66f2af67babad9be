// indicators/IndicatorFavoriteManager.cpp
#include "indicators/IndicatorFavoriteManager.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/AtomicFile.hpp"
#include "core/Json.hpp"
#include "core/StaleTemporaries.hpp"

namespace tav::indicators {

namespace fs = std::filesystem;

fs::path indicator_favorites_path(const fs::path& config_directory) {
    return config_directory / std::string(INDICATOR_FAVORITES_FILE_NAME);
}

IndicatorFavoriteManager::IndicatorFavoriteManager(const IndicatorLibraryRegistry& registry,
                                                   std::optional<fs::path> path)
    : registry_(&registry), path_(std::move(path)) {
    if (path_) {
        // What saves a killed process left beside the file.
        (void)core::remove_stale_temporaries_of(*path_, core::temp_names::suffix(".tmp"));
    }
    load();
}

bool IndicatorFavoriteManager::is_favorite(std::string_view indicator_type) const noexcept {
    return std::find(favorites_.begin(), favorites_.end(), indicator_type) != favorites_.end();
}

bool IndicatorFavoriteManager::set_favorite(std::string_view indicator_type, bool favorite) {
    (void)registry_->entry(indicator_type);  // KeyError for an unknown type
    const auto found = std::find(favorites_.begin(), favorites_.end(), indicator_type);
    const bool present = found != favorites_.end();
    if (present == favorite) return false;
    std::vector<std::string> previous = favorites_;
    if (favorite) {
        favorites_.emplace_back(indicator_type);
    } else {
        favorites_.erase(found);
    }
    try {
        save();
    } catch (...) {
        favorites_ = std::move(previous);
        throw;
    }
    subscribers_.notify();
    return true;
}

bool IndicatorFavoriteManager::toggle(std::string_view indicator_type) {
    (void)set_favorite(indicator_type, !is_favorite(indicator_type));
    return is_favorite(indicator_type);
}

void IndicatorFavoriteManager::load() {
    favorites_.clear();
    if (!path_) return;
    std::error_code error;
    if (!fs::exists(*path_, error)) return;
    core::Json document;
    try {
        document = core::read_json_file(*path_);
    } catch (const std::exception&) {
        return;
    }
    const core::Json* ids = core::find_key(document, "favorite_indicator_ids");
    if (ids == nullptr || !ids->is_array()) return;
    for (const core::Json& value : *ids) {
        if (!value.is_string()) continue;
        const auto& type = value.get_ref<const std::string&>();
        if (registry_->find_visible(type) == nullptr || is_favorite(type)) continue;
        favorites_.push_back(type);
    }
}

void IndicatorFavoriteManager::save() const {
    if (!path_) return;
    core::Json document = core::Json::object();
    document["version"] = 1;
    document["favorite_indicator_ids"] = favorites_;
    if (path_->has_parent_path()) fs::create_directories(path_->parent_path());
    core::JsonStyle style = core::JsonStyle::indented(2);
    style.ensure_ascii = false;
    core::publish_text_atomically(
        *path_, core::dump_json(document, style),
        core::AtomicFileOptions{}.with_temp_name(core::temp_names::suffix(".tmp")).with_sync(true));
}

void IndicatorFavoriteManager::subscribe(std::weak_ptr<const void> owner, std::function<void()> callback) {
    subscribers_.subscribe(std::move(owner), std::move(callback));
}

}  // namespace tav::indicators
