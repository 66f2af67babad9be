// drawing/DrawingScene.hpp
//
// The one authoritative owner of a chart's committed drawings. The scene keeps
// the objects, their stacking order (position 0 is painted first, the last
// position is the front), three revision counters and a cached snapshot, and
// tells its subscribers synchronously about every change. It never draws,
// hit-tests or edits an object; objects edited in place are announced with
// `mark_changed`.
//
// Delivery walks a copy of the subscriber list taken when the change happens,
// so a callback may read or change the scene (a nested notification completes
// before the outer delivery goes on) and may subscribe or unsubscribe without
// disturbing the delivery under way. A subscriber that throws stops delivery;
// the change itself stays applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

class DrawingToolRegistry;

//! The context a scene belongs to.
struct DrawingSceneScope {
    std::string workspace_id = "default";
    std::string symbol;
    bool operator==(const DrawingSceneScope&) const = default;
};

struct DrawingIdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
};

using DrawingObjectMap = std::unordered_map<std::string, DrawingObjectPtr, DrawingIdHash, std::equal_to<>>;

//! The read-only view of one scene revision. The sequence and the map are
//! frozen; the objects in them are the live objects.
class DrawingSceneSnapshot {
public:
    DrawingSceneSnapshot(std::string scene_id, DrawingSceneScope scope,
                         std::shared_ptr<const std::vector<DrawingObjectPtr>> objects,
                         std::shared_ptr<const DrawingObjectMap> objects_by_id, std::uint64_t revision,
                         std::uint64_t geometry_revision, std::uint64_t presentation_revision);

    [[nodiscard]] const std::string& scene_id() const noexcept { return scene_id_; }
    [[nodiscard]] const DrawingSceneScope& scope() const noexcept { return scope_; }
    //! Back to front.
    [[nodiscard]] const std::vector<DrawingObjectPtr>& objects() const noexcept { return *objects_; }
    [[nodiscard]] const DrawingObjectMap& objects_by_id() const noexcept { return *objects_by_id_; }
    [[nodiscard]] std::uint64_t revision() const noexcept { return revision_; }
    [[nodiscard]] std::uint64_t geometry_revision() const noexcept { return geometry_revision_; }
    [[nodiscard]] std::uint64_t presentation_revision() const noexcept { return presentation_revision_; }
    //! The object with that id, or nullptr.
    [[nodiscard]] DrawingObjectPtr by_id(std::string_view object_id) const;

private:
    std::string scene_id_;
    DrawingSceneScope scope_;
    std::shared_ptr<const std::vector<DrawingObjectPtr>> objects_;
    std::shared_ptr<const DrawingObjectMap> objects_by_id_;
    std::uint64_t revision_;
    std::uint64_t geometry_revision_;
    std::uint64_t presentation_revision_;
};

using DrawingSceneSnapshotPtr = std::shared_ptr<const DrawingSceneSnapshot>;

// Event kinds.
inline constexpr std::string_view OBJECT_ADDED = "ObjectAdded";
inline constexpr std::string_view OBJECT_REMOVED = "ObjectRemoved";
inline constexpr std::string_view SCENE_RESET = "SceneReset";
inline constexpr std::string_view OBJECT_REPLACED = "ObjectReplaced";
inline constexpr std::string_view GEOMETRY_REMAPPED = "GeometryRemapped";
inline constexpr std::string_view ORDER_CHANGED = "OrderChanged";

//! One change notification.
struct DrawingSceneEvent {
    std::string kind;
    std::vector<std::string> object_ids;
    std::uint64_t revision = 0;
};

using DrawingSceneCallback = std::function<void(const DrawingSceneEvent&)>;

//! The handle of one subscription. Move-only; `unsubscribe()` (or calling the
//! handle) ends the subscription if it is still present and is harmless
//! afterwards, even once the scene is gone. Dropping the handle does not end
//! it: a closure stays subscribed until its handle is called.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&&) noexcept = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void unsubscribe();
    void operator()() { unsubscribe(); }
    //! True while the subscription is still held by a live scene.
    [[nodiscard]] bool active() const;

private:
    friend class DrawingScene;
    struct Registry;
    Subscription(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}

    std::weak_ptr<Registry> registry_;
    std::uint64_t id_ = 0;
};

class DrawingScene {
public:
    //! An empty scene; no id gives a fresh UUID. `registry` answers
    //! `by_capability` for objects without their own capabilities (default:
    //! the process-wide registry).
    explicit DrawingScene(std::optional<std::string> scene_id = std::nullopt,
                          std::optional<DrawingSceneScope> scope = std::nullopt,
                          const DrawingToolRegistry* registry = nullptr);
    ~DrawingScene();
    DrawingScene(const DrawingScene&) = delete;
    DrawingScene& operator=(const DrawingScene&) = delete;

    // Identity of objects as the scene reads it.
    //! The object's id; an object without one is given a new UUID first.
    static const std::string& object_id(DrawingObject& item);
    //! The object's type id; ValueError when it has none.
    static const std::string& type_id(const DrawingObject& item);

    [[nodiscard]] const std::string& scene_id() const noexcept { return scene_id_; }
    [[nodiscard]] const DrawingSceneScope& scope() const noexcept { return scope_; }
    [[nodiscard]] std::uint64_t revision() const noexcept { return revision_; }
    [[nodiscard]] std::uint64_t geometry_revision() const noexcept { return geometry_revision_; }
    [[nodiscard]] std::uint64_t presentation_revision() const noexcept { return presentation_revision_; }

    // Reading.
    [[nodiscard]] std::size_t size() const noexcept { return order_.size(); }
    [[nodiscard]] bool empty() const noexcept { return order_.empty(); }
    [[nodiscard]] bool contains(std::string_view object_id) const;
    [[nodiscard]] bool contains(DrawingObject& item) const;
    [[nodiscard]] DrawingObjectPtr get(std::string_view object_id) const;
    [[nodiscard]] std::vector<DrawingObjectPtr> ordered(bool front_to_back = false) const;
    [[nodiscard]] std::vector<DrawingObjectPtr> by_type(std::string_view type_id) const;
    [[nodiscard]] std::vector<DrawingObjectPtr> by_capability(std::string_view capability) const;
    [[nodiscard]] std::vector<DrawingObjectPtr> visible() const;
    [[nodiscard]] std::vector<DrawingObjectPtr> locked() const;
    //! The scene's objects among `selected_ids`, in scene order; unknown ids ignored.
    [[nodiscard]] std::vector<DrawingObjectPtr> selected(const std::vector<std::string>& selected_ids) const;
    //! Position back to front; ValueError when the object is not in the scene.
    [[nodiscard]] std::size_t index_of(std::string_view object_id) const;
    [[nodiscard]] std::size_t index_of(DrawingObject& item) const;
    //! The cached snapshot; the same one until the next change.
    [[nodiscard]] DrawingSceneSnapshotPtr snapshot() const;

    // Changing.
    //! Adds at the front, or at `index` clamped to 0 … size. Returns the id.
    std::string add(const DrawingObjectPtr& item, std::optional<std::ptrdiff_t> index = std::nullopt);
    DrawingObjectPtr remove(std::string_view object_id);
    DrawingObjectPtr remove(DrawingObject& item);
    //! Removes everything; returns the former objects back to front.
    std::vector<DrawingObjectPtr> clear();
    void replace(std::string_view object_id, const DrawingObjectPtr& item, bool geometry = true,
                 bool presentation = true);
    void mark_changed(std::string_view object_id, bool geometry = true, bool presentation = true);
    void mark_changed(DrawingObject& item, bool geometry = true, bool presentation = true);
    void mark_all_geometry_changed();

    // Z order.
    void bring_to_front(std::string_view object_id);
    void send_to_back(std::string_view object_id);
    void bring_forward(std::string_view object_id);
    void send_backward(std::string_view object_id);
    void bring_to_front(DrawingObject& item);
    void send_to_back(DrawingObject& item);
    void bring_forward(DrawingObject& item);
    void send_backward(DrawingObject& item);
    //! The reorder primitive: moves the object to `index` (clamped to the order).
    void move(std::string_view object_id, std::size_t index);
    void move(DrawingObject& item, std::size_t index);

    // Observing.
    Subscription subscribe(DrawingSceneCallback callback);
    //! A subscription that lapses once `owner` is gone; it is dropped when
    //! next reached and never called after that.
    Subscription subscribe(std::weak_ptr<const void> owner, DrawingSceneCallback callback);

    //! A token that expires with the scene (for holders of a non-owning pointer).
    [[nodiscard]] std::weak_ptr<const void> lifetime() const;

private:
    void notify(std::string_view kind, std::vector<std::string> ids, bool geometry, bool presentation);
    void refuse_preview(const DrawingObject& item) const;
    void release_mark(DrawingObject& item);
    [[nodiscard]] std::size_t position_of(std::string_view object_id) const;
    void membership_changed();

    std::string scene_id_;
    DrawingSceneScope scope_;
    const DrawingToolRegistry* registry_;
    DrawingObjectMap objects_;
    std::vector<DrawingObjectPtr> order_;
    std::uint64_t revision_ = 0;
    std::uint64_t geometry_revision_ = 0;
    std::uint64_t presentation_revision_ = 0;
    std::shared_ptr<Subscription::Registry> subscribers_;
    // Frozen copies of the membership, shared by every snapshot until the
    // order or the membership changes, so a counter-only change costs no copy.
    mutable std::shared_ptr<const std::vector<DrawingObjectPtr>> frozen_order_;
    mutable std::shared_ptr<const DrawingObjectMap> frozen_map_;
    mutable DrawingSceneSnapshotPtr snapshot_;
};

//! The process-wide scene, "workspace-drawings" with the default scope.
[[nodiscard]] DrawingScene& drawing_scene();

}  // namespace tav::drawing
