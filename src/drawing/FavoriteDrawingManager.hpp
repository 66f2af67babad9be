// drawing/FavoriteDrawingManager.hpp
//
// Which drawing tools the user pinned as favourites, in the user's order, kept
// in "drawing_favorites.json". Ids the registry no longer knows stay in the
// list and the file but are never shown. Each change saves, then tells the
// subscribers; a damaged or wrongly typed file loads as the defaults: the
// catalogue's default favourites in catalogue order. GUI thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/DrawingWorkspacePreferences.hpp"

namespace tav::drawing {

class DrawingToolRegistry;

inline constexpr std::string_view DRAWING_FAVORITES_FILE_NAME = "drawing_favorites.json";

//! <application root>/workspace/Config/drawing_favorites.json.
[[nodiscard]] const std::filesystem::path& default_favorites_path();

class FavoriteDrawingManager {
public:
    //! Loads at once, after removing the temporary file of a save a killed
    //! process left; without a path nothing is ever written.
    explicit FavoriteDrawingManager(DrawingToolRegistry& registry,
                                    std::optional<std::filesystem::path> path = default_favorites_path());

    void load();
    void save() const;

    //! The favourites the catalogue knows, in order; `available_only` also drops unavailable tools.
    [[nodiscard]] std::vector<std::string> favorite_ids(bool available_only = true) const;
    //! Whether the id is pinned, known to the registry or not.
    [[nodiscard]] bool is_favorite(std::string_view tool_id) const;
    //! Pins (appending) or unpins a tool. LookupError "unknown drawing
    //! activation: <id>" for an id the registry does not know, before anything changes.
    bool set_favorite(std::string_view tool_id, bool favorite);
    //! Moves a favourite to `index`, clamped to the list; false when not a favourite or already there.
    bool move(std::string_view tool_id, std::ptrdiff_t index);

    //! Every pinned id, unknown ones included.
    [[nodiscard]] const std::vector<std::string>& all_ids() const noexcept { return ids_; }
    [[nodiscard]] std::vector<std::string> default_ids() const;
    [[nodiscard]] DrawingToolRegistry& registry() const noexcept { return *registry_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& path() const noexcept { return path_; }

    void subscribe(std::weak_ptr<const void> owner, std::function<void()> callback) {
        subscribers_.subscribe(std::move(owner), std::move(callback));
    }
    void _notify() { subscribers_.notify(); }
    [[nodiscard]] std::size_t subscriber_count() const noexcept { return subscribers_.size(); }

private:
    DrawingToolRegistry* registry_;
    std::optional<std::filesystem::path> path_;
    std::vector<std::string> ids_;
    core::WeakSubscribers subscribers_;
};

//! The process-wide manager over the default file and the process-wide registry.
[[nodiscard]] FavoriteDrawingManager& favorite_drawing_manager();

//! Walks the stored order from its first position to its last and moves each
//! id that is still a favourite to its position there; ids no longer pinned
//! are skipped but keep their positions counted.
void reapply_favorite_order(FavoriteDrawingManager& favorites, const std::vector<std::string>& stored_order);

}  // namespace tav::drawing
