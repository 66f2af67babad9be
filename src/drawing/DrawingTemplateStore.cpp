// drawing/DrawingTemplateStore.cpp
#include "drawing/DrawingTemplateStore.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "core/StaleTemporaries.hpp"
#include "core/Uuid.hpp"
#include "drawing/drawing_v1_policy.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::drawing {

namespace {

using core::Json;

auto logger() { return core::get_logger("ovt.drawing.templates"); }

std::string now_text() {
    const auto now = std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now());
    return core::format_iso_utc(core::UtcTime{now}, core::IsoPrecision::AUTO);
}

std::string trimmed(std::string_view text) { return std::string(core::trim_ascii(text)); }

Json template_json(const DrawingTemplate& t) {
    Json out = Json::object();
    out["template_id"] = t.template_id;
    out["name"] = t.name;
    out["tool_type_id"] = t.tool_type_id;
    out["values"] = t.values.to_json();
    out["created_at"] = t.created_at;
    out["updated_at"] = t.updated_at;
    out["is_default"] = t.is_default;
    return out;
}

const std::string& required_text(const Json& object, const char* key) {
    const Json* value = core::find_key(object, key);
    if (value == nullptr) {
        throw core::KeyError(std::string("template lacks \"") + key + "\"");
    }
    if (!value->is_string()) {
        throw core::TypeError(std::string("template field \"") + key + "\" must be text");
    }
    return value->get_ref<const std::string&>();
}

//! One template object of the file; throws for one that cannot be read.
DrawingTemplate read_template(const Json& object) {
    if (!object.is_object()) {
        throw core::TypeError("template entry is not a map");
    }
    static constexpr std::string_view FIELDS[] = {"template_id", "name",       "tool_type_id", "values",
                                                  "created_at",  "updated_at", "is_default"};
    for (const auto& [key, value] : object.items()) {
        if (std::find(std::begin(FIELDS), std::end(FIELDS), key) == std::end(FIELDS)) {
            throw core::TypeError("template has an unknown field \"" + key + "\"");
        }
    }
    DrawingTemplate t;
    t.template_id = required_text(object, "template_id");
    t.name = required_text(object, "name");
    t.tool_type_id = required_text(object, "tool_type_id");
    t.created_at = required_text(object, "created_at");
    t.updated_at = required_text(object, "updated_at");
    if (t.template_id.empty()) {
        throw core::ValueError("template has an empty id");
    }
    if (const Json* values = core::find_key(object, "values"); values != nullptr && !values->is_null()) {
        t.values = without_disabled_scope(PropertyValues::from_json(*values));
    }
    if (const Json* flag = core::find_key(object, "is_default"); flag != nullptr && !flag->is_null()) {
        if (!flag->is_boolean()) {
            throw core::TypeError("template field \"is_default\" must be a flag");
        }
        t.is_default = flag->get<bool>();
    }
    return t;
}

std::filesystem::path corrupt_path_for(const std::filesystem::path& file) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string stem = file.stem().string();
    std::filesystem::path candidate = file.parent_path() / (stem + ".corrupt-" + stamp + ".json");
    std::error_code error;
    for (int n = 2; std::filesystem::exists(candidate, error); ++n) {
        candidate = file.parent_path() / (stem + ".corrupt-" + stamp + "-" + std::to_string(n) + ".json");
    }
    return candidate;
}

}  // namespace

const std::filesystem::path& default_drawing_template_path() {
    static const std::filesystem::path path =
        storage::ApplicationLayout::of_running_program().workspace_directory / "Config" /
        std::string(DRAWING_TEMPLATES_FILE_NAME);
    return path;
}

DrawingTemplateStore::DrawingTemplateStore(std::optional<std::filesystem::path> path) : path_(std::move(path)) {
    if (path_) {
        // What saves a killed process left beside the file.
        (void)core::remove_stale_temporaries_of(*path_, core::temp_names::hidden_unique());
    }
    std::error_code error;
    if (path_ && std::filesystem::exists(*path_, error)) {
        load();
    }
}

std::vector<DrawingTemplate> DrawingTemplateStore::list_for(std::string_view tool_type_id) const {
    std::vector<DrawingTemplate> out;
    for (const DrawingTemplate& t : templates_) {
        if (t.tool_type_id == tool_type_id) {
            out.push_back(t);
        }
    }
    return out;
}

std::size_t DrawingTemplateStore::index_of(std::string_view template_id) const {
    for (std::size_t i = 0; i < templates_.size(); ++i) {
        if (templates_[i].template_id == template_id) {
            return i;
        }
    }
    throw core::KeyError("unknown drawing template: " + std::string(template_id));
}

const DrawingTemplate& DrawingTemplateStore::get(std::string_view template_id) const {
    return templates_[index_of(template_id)];
}

void DrawingTemplateStore::clear_default_of(std::string_view tool_type_id) {
    for (DrawingTemplate& t : templates_) {
        if (t.tool_type_id == tool_type_id) {
            t.is_default = false;
        }
    }
}

DrawingTemplate DrawingTemplateStore::save(std::string_view name, std::string_view tool_type_id,
                                           const PropertyValues& values, bool make_default) {
    const std::string now = now_text();
    if (make_default) {
        clear_default_of(tool_type_id);
    }
    DrawingTemplate t;
    t.template_id = core::random_uuid4();
    t.name = trimmed(name);
    if (t.name.empty()) {
        t.name = "Untitled";
    }
    t.tool_type_id = std::string(tool_type_id);
    t.values = without_disabled_scope(values);
    t.created_at = now;
    t.updated_at = now;
    t.is_default = make_default;
    templates_.push_back(t);
    flush();
    return t;
}

DrawingTemplate DrawingTemplateStore::update(std::string_view template_id, std::optional<std::string_view> name,
                                             const std::optional<PropertyValues>& values) {
    const std::size_t index = index_of(template_id);
    DrawingTemplate replacement = templates_[index];
    if (name) {
        std::string given = trimmed(*name);
        if (!given.empty()) {
            replacement.name = std::move(given);
        }
    }
    replacement.values = without_disabled_scope(values ? *values : replacement.values);
    replacement.updated_at = now_text();
    templates_[index] = replacement;
    flush();
    return replacement;
}

void DrawingTemplateStore::remove(std::string_view template_id) {
    const std::size_t index = index_of(template_id);
    templates_.erase(templates_.begin() + static_cast<std::ptrdiff_t>(index));
    flush();
}

void DrawingTemplateStore::set_default(std::string_view template_id) {
    const std::size_t index = index_of(template_id);
    const std::string tool = templates_[index].tool_type_id;
    clear_default_of(tool);
    templates_[index].is_default = true;
    templates_[index].updated_at = now_text();
    flush();
}

std::optional<DrawingTemplate> DrawingTemplateStore::default_for(std::string_view tool_type_id) const {
    for (const DrawingTemplate& t : templates_) {
        if (t.tool_type_id == tool_type_id && t.is_default) {
            return t;
        }
    }
    return std::nullopt;
}

void DrawingTemplateStore::flush() const {
    if (!path_) {
        return;
    }
    Json document = Json::object();
    document["version"] = DRAWING_TEMPLATES_VERSION;
    Json list = Json::array();
    for (const DrawingTemplate& t : templates_) {
        list.push_back(template_json(t));
    }
    document["templates"] = std::move(list);
    const std::string text = core::dump_json(document, core::JsonStyle::indented(2));

    if (const std::filesystem::path folder = path_->parent_path(); !folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            core::throw_os_error("Could not create folder", folder.string(), error.value());
        }
    }
    core::publish_text_atomically(*path_, text);
}

void DrawingTemplateStore::set_damaged_file_aside(const std::string& reason) {
    const std::filesystem::path target = corrupt_path_for(*path_);
    std::error_code error;
    std::filesystem::rename(*path_, target, error);
    if (error) {
        logger()->error("Drawing templates file {} could not be read ({}) nor set aside: {}", path_->string(),
                        reason, error.message());
        return;
    }
    damaged_file_ = target;
    logger()->warn("Drawing templates file {} could not be read ({}); moved to {}", path_->string(), reason,
                   target.string());
}

void DrawingTemplateStore::load() {
    templates_.clear();
    damaged_file_.reset();
    skipped_on_load_ = 0;
    if (!path_) {
        return;
    }
    std::error_code error;
    if (!std::filesystem::exists(*path_, error)) {
        return;
    }

    Json document;
    try {
        document = core::read_json_file(*path_);
    } catch (const core::OsError& failure) {
        // Unreadable, not damaged: leave it where it is.
        logger()->error("Drawing templates file {} could not be read: {}", path_->string(), failure.what());
        return;
    } catch (const std::exception& failure) {
        set_damaged_file_aside(failure.what());
        return;
    }
    if (!document.is_object()) {
        set_damaged_file_aside("not a map");
        return;
    }
    const Json* list = core::find_key(document, "templates");
    if (list == nullptr || list->is_null()) {
        return;
    }
    if (!list->is_array()) {
        set_damaged_file_aside("\"templates\" is not a list");
        return;
    }

    std::size_t position = 0;
    for (const Json& object : *list) {
        ++position;
        try {
            DrawingTemplate t = read_template(object);
            auto same = std::find_if(templates_.begin(), templates_.end(), [&t](const DrawingTemplate& other) {
                return other.template_id == t.template_id;
            });
            if (same != templates_.end()) {
                *same = std::move(t);
            } else {
                templates_.push_back(std::move(t));
            }
        } catch (const std::exception& failure) {
            ++skipped_on_load_;
            logger()->warn("Drawing template {} of {} left out: {}", position, path_->string(), failure.what());
        }
    }
}

DrawingTemplateStore& drawing_template_store() {
    static DrawingTemplateStore store(default_drawing_template_path());
    return store;
}

}  // namespace tav::drawing
