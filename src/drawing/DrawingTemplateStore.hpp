// drawing/DrawingTemplateStore.hpp
//
// All drawing templates of all tools, in one store and one file,
// "drawing_templates.json": {"version": 1, "templates": [...]}, indented by
// two spaces, non-ASCII escaped, templates in store order (the order of
// listing and of the search for a default). Every change writes the whole
// file before it returns, through a temporary file that replaces the old one,
// so a failed write leaves the previous file whole. A store without a path
// keeps its templates in memory only.
//
// A damaged file never stops the program: a file that is not JSON, or whose
// shape is not a template document, is moved aside as
// "drawing_templates.corrupt-<YYYYMMDDTHHMMSSZ>.json" (kept for the user, and
// not overwritten by the next change) and the store starts empty; a template
// object that cannot be read (a missing or mistyped field, an unknown key) is
// left out on its own and the others load.
//
// At most one template per tool is marked default after any change; of a file
// edited by hand that marks several, the first in store order counts.
//
// GUI thread only; no change notifications (dialogs re-list after each call).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/DrawingTemplate.hpp"
#include "drawing/PropertyValue.hpp"

namespace tav::drawing {

inline constexpr std::string_view DRAWING_TEMPLATES_FILE_NAME = "drawing_templates.json";
inline constexpr int DRAWING_TEMPLATES_VERSION = 1;

//! The application root's "workspace/Config/drawing_templates.json", fixed
//! relative to the program.
[[nodiscard]] const std::filesystem::path& default_drawing_template_path();

class DrawingTemplateStore {
public:
    //! Remembers the path, removes the temporary files of saves a killed
    //! process left beside it and loads the file when it exists.
    explicit DrawingTemplateStore(std::optional<std::filesystem::path> path = std::nullopt);

    [[nodiscard]] const std::optional<std::filesystem::path>& path() const noexcept { return path_; }

    //! Every template, in store order.
    [[nodiscard]] const std::vector<DrawingTemplate>& templates() const noexcept { return templates_; }
    //! The templates of one tool, in store order.
    [[nodiscard]] std::vector<DrawingTemplate> list_for(std::string_view tool_type_id) const;
    //! core::KeyError "unknown drawing template: <id>".
    [[nodiscard]] const DrawingTemplate& get(std::string_view template_id) const;

    //! A new template at the end: a fresh id, the name trimmed ("Untitled"
    //! when nothing is left), the values without the scope keys, both times
    //! now; with `make_default` the tool's other templates lose their mark.
    DrawingTemplate save(std::string_view name, std::string_view tool_type_id, const PropertyValues& values,
                         bool make_default = false);
    //! A replacement in place: the given name trimmed (the old one when none
    //! or an empty one is given), the given values or the old ones (without
    //! the scope keys), a new `updated_at`; id, tool, `created_at` and the
    //! default mark kept.
    DrawingTemplate update(std::string_view template_id, std::optional<std::string_view> name = std::nullopt,
                           const std::optional<PropertyValues>& values = std::nullopt);
    void remove(std::string_view template_id);
    //! Makes the template its tool's only default; it gets a new `updated_at`
    //! (the others keep theirs).
    void set_default(std::string_view template_id);
    //! The first template of the tool marked default, or nothing.
    [[nodiscard]] std::optional<DrawingTemplate> default_for(std::string_view tool_type_id) const;

    //! Writes the file, creating its folders; nothing without a path. Throws
    //! the file-system error (the file on disk is then unchanged).
    void flush() const;
    //! Replaces every template with those of the file (none when it is
    //! missing); never throws for what the file holds.
    void load();

    //! Where the last load moved a damaged file, if it did.
    [[nodiscard]] const std::optional<std::filesystem::path>& damaged_file() const noexcept { return damaged_file_; }
    //! How many template objects the last load left out.
    [[nodiscard]] std::size_t skipped_on_load() const noexcept { return skipped_on_load_; }

private:
    [[nodiscard]] std::size_t index_of(std::string_view template_id) const;
    void clear_default_of(std::string_view tool_type_id);
    void set_damaged_file_aside(const std::string& reason);

    std::optional<std::filesystem::path> path_;
    std::vector<DrawingTemplate> templates_;
    std::optional<std::filesystem::path> damaged_file_;
    std::size_t skipped_on_load_ = 0;
};

//! The process-wide store over `default_drawing_template_path()`, built and
//! loaded on first use.
[[nodiscard]] DrawingTemplateStore& drawing_template_store();

}  // namespace tav::drawing
