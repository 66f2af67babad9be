// drawing/SelectionManager.hpp
//
// The transient interaction state of the drawings: which are selected, which
// one is primary and which one the pointer hovers. It lives outside the
// objects so a drawing's saved form never carries selection. Bound to a
// scene, it checks ids against it and forgets drawings that leave the scene or
// become hidden (the prune). `revision` moves by exactly one on every call
// that changes anything. A failing call changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/DrawingScene.hpp"

namespace tav::drawing {

struct DrawingInteractionSnapshot {
    std::vector<std::string> selected_ids;
    std::optional<std::string> primary_id;
    std::optional<std::string> hovered_id;
    bool operator==(const DrawingInteractionSnapshot&) const = default;
};

class SelectionManager {
public:
    SelectionManager();
    ~SelectionManager();
    SelectionManager(const SelectionManager&) = delete;
    SelectionManager& operator=(const SelectionManager&) = delete;

    //! Ends the previous binding, binds `scene` (nullptr unbinds) and prunes.
    //! The subscription lapses with this selection; a scene destroyed while
    //! bound counts as unbound.
    void bind_scene(DrawingScene* scene);
    [[nodiscard]] DrawingScene* scene() const noexcept;

    [[nodiscard]] std::uint64_t revision() const noexcept { return revision_; }
    [[nodiscard]] const std::optional<std::string>& primary_id() const noexcept { return primary_id_; }
    [[nodiscard]] const std::optional<std::string>& hovered_id() const noexcept { return hovered_id_; }
    [[nodiscard]] const std::vector<std::string>& selected_ids() const noexcept { return selected_ids_; }

    //! LookupError "drawing is not owned by the active scene: <id>",
    //! ValueError "hidden drawings cannot be selected".
    void select_only(std::string_view object_id);
    void clear();
    //! LookupError as `select_only`; hidden drawings are accepted (the next prune drops them).
    void add(std::string_view object_id, bool primary = true);
    void toggle(std::string_view object_id);
    //! LookupError "selection contains a drawing outside the active scene".
    void select_many(const std::vector<std::string>& object_ids);
    void remove(std::string_view object_id);
    void set_hovered(std::optional<std::string> object_id);

    [[nodiscard]] bool is_selected(std::string_view object_id) const;
    [[nodiscard]] bool is_primary(std::string_view object_id) const;
    [[nodiscard]] bool is_hovered(std::string_view object_id) const;

    //! The state after a prune.
    [[nodiscard]] DrawingInteractionSnapshot snapshot();
    //! The selected objects of the bound scene in scene order; empty when unbound.
    [[nodiscard]] std::vector<DrawingObjectPtr> selected_objects() const;
    [[nodiscard]] DrawingObjectPtr primary_object() const;

private:
    void on_scene_event(const DrawingSceneEvent& event);
    void prune();
    [[nodiscard]] bool unknown(std::string_view object_id) const;

    std::vector<std::string> selected_ids_;
    std::optional<std::string> primary_id_;
    std::optional<std::string> hovered_id_;
    std::uint64_t revision_ = 0;
    DrawingScene* scene_ = nullptr;
    std::weak_ptr<const void> scene_alive_;
    Subscription subscription_;
    std::shared_ptr<char> lifetime_;
};

//! The process-wide selection, created unbound.
[[nodiscard]] SelectionManager& selection_manager();

}  // namespace tav::drawing
