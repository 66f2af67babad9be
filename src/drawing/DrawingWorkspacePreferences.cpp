// drawing/DrawingWorkspacePreferences.cpp
#include "drawing/DrawingWorkspacePreferences.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/StaleTemporaries.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::drawing {

namespace {

using core::Json;

core::TempNameScheme drawing_preference_temp_name() { return core::temp_names::suffix(".tmp"); }

//! The truth of a stored value as a lenient reader takes it: false, null,
//! zero and empty texts, arrays and objects are false.
bool truth_of(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_null()) return false;
    if (value.is_number_integer()) return value.get<long long>() != 0;
    if (value.is_number_unsigned()) return value.get<unsigned long long>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !value.empty();
}

const Json& preferences_object_or_empty(const Json& parent, std::string_view key) {
    static const Json EMPTY = Json::object();
    const Json* value = core::find_key(parent, key);
    return value != nullptr && value->is_object() ? *value : EMPTY;
}

std::string dock_or_left(std::string_view value) { return value == "right" ? "right" : "left"; }

}  // namespace

void write_preference_file(const std::filesystem::path& path, const std::string& text) {
    if (const std::filesystem::path folder = path.parent_path(); !folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) core::throw_os_error("Could not create folder", folder.string(), error.value());
    }
    core::publish_text_atomically(path, text,
                                  core::AtomicFileOptions{}.with_temp_name(drawing_preference_temp_name()).with_sync(true));
}

void remove_stale_preference_temporaries(const std::filesystem::path& path) {
    (void)core::remove_stale_temporaries_of(path, drawing_preference_temp_name());
}

const std::filesystem::path& default_drawing_workspace_path() {
    static const std::filesystem::path path = storage::ApplicationLayout::of_running_program().workspace_directory /
                                              "Config" / std::string(DRAWING_WORKSPACE_FILE_NAME);
    return path;
}

DrawingWorkspacePreferenceStore::DrawingWorkspacePreferenceStore(std::optional<std::filesystem::path> path)
    : path_(std::move(path)) {
    if (path_) remove_stale_preference_temporaries(*path_);
    load();
}

const DrawingWorkspacePreferences& DrawingWorkspacePreferenceStore::load() {
    preferences_ = DrawingWorkspacePreferences{};
    std::error_code error;
    if (!path_ || !std::filesystem::exists(*path_, error)) return preferences_;
    Json document;
    try {
        document = core::read_json_file(*path_);
    } catch (const std::exception&) {
        return preferences_;
    }
    if (!document.is_object()) return preferences_;
    const Json& toolbar = preferences_object_or_empty(document, "toolbar");
    const Json& favorites = preferences_object_or_empty(document, "favorites");
    if (const Json* dock = core::find_key(toolbar, "dock_position"); dock != nullptr && dock->is_string()) {
        preferences_.dock_position = dock_or_left(dock->get_ref<const std::string&>());
    }
    if (const Json* collapsed = core::find_key(toolbar, "collapsed")) preferences_.collapsed = truth_of(*collapsed);
    if (const Json* icon_only = core::find_key(toolbar, "icon_only")) preferences_.icon_only = truth_of(*icon_only);
    if (const Json* order = core::find_key(favorites, "order"); order != nullptr && order->is_array()) {
        for (const Json& entry : *order) {
            if (entry.is_string()) preferences_.favorite_order.push_back(entry.get<std::string>());
        }
    }
    return preferences_;
}

void DrawingWorkspacePreferenceStore::save() const {
    if (!path_) return;
    Json document = Json::object();
    document["version"] = 1;
    Json toolbar = Json::object();
    toolbar["dock_position"] = preferences_.dock_position;
    toolbar["collapsed"] = preferences_.collapsed;
    toolbar["icon_only"] = preferences_.icon_only;
    document["toolbar"] = std::move(toolbar);
    Json favorites = Json::object();
    favorites["order"] = preferences_.favorite_order;
    document["favorites"] = std::move(favorites);
    write_preference_file(*path_, core::dump_json(document, core::JsonStyle::indented(2)));
}

void DrawingWorkspacePreferenceStore::store_and_notify() {
    save();
    _notify();
}

bool DrawingWorkspacePreferenceStore::set_collapsed(bool collapsed) {
    if (collapsed == preferences_.collapsed) return false;
    preferences_.collapsed = collapsed;
    store_and_notify();
    return true;
}

bool DrawingWorkspacePreferenceStore::set_dock_position(std::string_view dock_position) {
    const std::string value = dock_or_left(dock_position);
    if (value == preferences_.dock_position) return false;
    preferences_.dock_position = value;
    store_and_notify();
    return true;
}

bool DrawingWorkspacePreferenceStore::set_favorite_order(const std::vector<std::string>& favorite_ids) {
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (const std::string& id : favorite_ids) {
        if (seen.insert(id).second) unique.push_back(id);
    }
    if (unique == preferences_.favorite_order) return false;
    preferences_.favorite_order = std::move(unique);
    store_and_notify();
    return true;
}

DrawingWorkspacePreferenceStore& drawing_workspace_preferences() {
    static DrawingWorkspacePreferenceStore store;
    return store;
}

}  // namespace tav::drawing
