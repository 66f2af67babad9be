// indicators/IndicatorFavoriteManager.hpp
//
// The favourite indicator types of the library menu, in the order they became
// favourites, kept in "indicator_favorites.json" of the workspace's Config
// folder: {"version": 1, "favorite_indicator_ids": [...]}, two-space indent.
// The file is read once, when the store is made, and written whole after every
// change through a ".tmp" file beside it and one rename.
//
// Safe form chosen: when the file cannot be written, the in-memory list goes
// back to what it was (so memory and file agree), subscribers are not told and
// the write error reaches the caller, whose command boundary reports it.
// Subscribers are held weakly: one whose owner is gone is dropped at the next
// notification and never keeps its owner alive.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/GuardedCallback.hpp"
#include "indicators/IndicatorLibraryRegistry.hpp"

namespace tav::indicators {

inline constexpr std::string_view INDICATOR_FAVORITES_FILE_NAME = "indicator_favorites.json";
//! The favourites file of a workspace whose Config folder is `config_directory`.
[[nodiscard]] std::filesystem::path indicator_favorites_path(const std::filesystem::path& config_directory);

class IndicatorFavoriteManager {
public:
    //! Loads at once, after removing the temporary files of saves a killed
    //! process left; without a path nothing is persisted. The registry must
    //! outlive the store.
    IndicatorFavoriteManager(const IndicatorLibraryRegistry& registry, std::optional<std::filesystem::path> path);

    [[nodiscard]] const std::vector<std::string>& favorite_ids() const noexcept { return favorites_; }
    [[nodiscard]] bool is_favorite(std::string_view indicator_type) const noexcept;
    //! KeyError for an unregistered type (nothing changes). Saves and notifies
    //! only when the list changed; gives whether it did.
    bool set_favorite(std::string_view indicator_type, bool favorite);
    //! Flips the type's state; gives the new state.
    bool toggle(std::string_view indicator_type);

    //! Replaces the list from the file; a missing, unreadable or malformed file gives an empty list.
    void load();
    //! Writes the whole list; nothing without a path. Write failures reach the caller.
    void save() const;

    //! `callback` runs after every change while `owner` lives.
    void subscribe(std::weak_ptr<const void> owner, std::function<void()> callback);
    [[nodiscard]] std::size_t subscriber_count() const noexcept { return subscribers_.size(); }

    [[nodiscard]] const std::optional<std::filesystem::path>& path() const noexcept { return path_; }
    [[nodiscard]] const IndicatorLibraryRegistry& registry() const noexcept { return *registry_; }

private:
    const IndicatorLibraryRegistry* registry_;
    std::optional<std::filesystem::path> path_;
    std::vector<std::string> favorites_;
    core::WeakSubscribers subscribers_;
};

}  // namespace tav::indicators
