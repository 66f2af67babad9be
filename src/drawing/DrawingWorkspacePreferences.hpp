// drawing/DrawingWorkspacePreferences.hpp
//
// The few choices of the drawing workspace toolbar remembered between runs:
// collapsed or not, its side, icons only, and the user's order of favourite
// tools, in "drawing_workspace.json". Not part of any saved simulation.
//
// Every setter that changes something saves, then tells the subscribers; a
// subscriber lapses with its owner. A damaged or wrongly typed file loads as
// the defaults. GUI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/GuardedCallback.hpp"

namespace tav::drawing {

inline constexpr std::string_view DRAWING_WORKSPACE_FILE_NAME = "drawing_workspace.json";

struct DrawingWorkspacePreferences {
    std::string dock_position = "left";  //!< "left" or "right"
    bool collapsed = false;
    bool icon_only = true;
    std::vector<std::string> favorite_order;  //!< activation ids

    bool operator==(const DrawingWorkspacePreferences&) const = default;
};

//! <application root>/workspace/Config/drawing_workspace.json.
[[nodiscard]] const std::filesystem::path& default_drawing_workspace_path();

class DrawingWorkspacePreferenceStore {
public:
    //! Loads at once, after removing the temporary file of a save a killed
    //! process left; without a path the store keeps the defaults and never writes.
    explicit DrawingWorkspacePreferenceStore(std::optional<std::filesystem::path> path = default_drawing_workspace_path());

    //! Re-reads the file; anything missing, unreadable or of the wrong type is the default.
    const DrawingWorkspacePreferences& load();
    //! Writes the file atomically and durably. OsError when it cannot be written.
    void save() const;

    [[nodiscard]] const DrawingWorkspacePreferences& preferences() const noexcept { return preferences_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& path() const noexcept { return path_; }

    bool set_collapsed(bool collapsed);
    //! Anything but "left" and "right" is "left".
    bool set_dock_position(std::string_view dock_position);
    //! Duplicates dropped, the first occurrence kept.
    bool set_favorite_order(const std::vector<std::string>& favorite_ids);

    void subscribe(std::weak_ptr<const void> owner, std::function<void()> callback) {
        subscribers_.subscribe(std::move(owner), std::move(callback));
    }
    void _notify() { subscribers_.notify(); }
    [[nodiscard]] std::size_t subscriber_count() const noexcept { return subscribers_.size(); }

private:
    void store_and_notify();

    std::optional<std::filesystem::path> path_;
    DrawingWorkspacePreferences preferences_;
    core::WeakSubscribers subscribers_;
};

//! The process-wide store over the default file, loaded on first use.
[[nodiscard]] DrawingWorkspacePreferenceStore& drawing_workspace_preferences();

//! Publishes `text` as `path` through "<name>.tmp", creating the folder first,
//! synced to disk before and after the rename.
void write_preference_file(const std::filesystem::path& path, const std::string& text);

//! Removes the "<name>.tmp" that writes of `path` a killed process left.
void remove_stale_preference_temporaries(const std::filesystem::path& path);

}  // namespace tav::drawing
