// drawing/DrawingScene.cpp
#include "drawing/DrawingScene.hpp"

#include <algorithm>
#include <iterator>

#include "core/Uuid.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"

namespace tav::drawing {

namespace {

// The drawings of `order`, bottom first, whose `flag` is set.
std::vector<DrawingObjectPtr> with_flag(const std::vector<DrawingObjectPtr>& order, bool DrawingObject::*flag) {
    std::vector<DrawingObjectPtr> result;
    std::copy_if(order.begin(), order.end(), std::back_inserter(result),
                 [flag](const DrawingObjectPtr& item) { return (*item).*flag; });
    return result;
}

}  // namespace

struct Subscription::Registry {
    struct Entry {
        std::uint64_t id = 0;
        bool owned = false;
        std::weak_ptr<const void> owner;
        DrawingSceneCallback callback;
    };
    std::vector<std::shared_ptr<const Entry>> entries;
    std::uint64_t next_id = 1;

    void erase(std::uint64_t id) {
        std::erase_if(entries, [id](const auto& entry) { return entry->id == id; });
    }
};

void Subscription::unsubscribe() {
    if (auto registry = registry_.lock()) {
        registry->erase(id_);
    }
    registry_.reset();
}

bool Subscription::active() const {
    auto registry = registry_.lock();
    if (!registry) {
        return false;
    }
    return std::any_of(registry->entries.begin(), registry->entries.end(),
                       [this](const auto& entry) { return entry->id == id_; });
}

DrawingSceneSnapshot::DrawingSceneSnapshot(std::string scene_id, DrawingSceneScope scope,
                                           std::shared_ptr<const std::vector<DrawingObjectPtr>> objects,
                                           std::shared_ptr<const DrawingObjectMap> objects_by_id,
                                           std::uint64_t revision, std::uint64_t geometry_revision,
                                           std::uint64_t presentation_revision)
    : scene_id_(std::move(scene_id)),
      scope_(std::move(scope)),
      objects_(objects ? std::move(objects) : std::make_shared<const std::vector<DrawingObjectPtr>>()),
      objects_by_id_(objects_by_id ? std::move(objects_by_id) : std::make_shared<const DrawingObjectMap>()),
      revision_(revision),
      geometry_revision_(geometry_revision),
      presentation_revision_(presentation_revision) {}

DrawingObjectPtr DrawingSceneSnapshot::by_id(std::string_view object_id) const {
    auto found = objects_by_id_->find(object_id);
    return found == objects_by_id_->end() ? nullptr : found->second;
}

DrawingScene::DrawingScene(std::optional<std::string> scene_id, std::optional<DrawingSceneScope> scope,
                           const DrawingToolRegistry* registry)
    : scene_id_(scene_id ? std::move(*scene_id) : core::random_uuid4()),
      scope_(scope ? std::move(*scope) : DrawingSceneScope{}),
      registry_(registry),
      subscribers_(std::make_shared<Subscription::Registry>()) {}

DrawingScene::~DrawingScene() {
    // Objects outlive the scene in undo histories; they must not point at it.
    for (const auto& item : order_) {
        release_mark(*item);
    }
}

const std::string& DrawingScene::object_id(DrawingObject& item) {
    if (item.object_id().empty()) {
        item.set_object_id(core::random_uuid4());
    }
    return item.object_id();
}

const std::string& DrawingScene::type_id(const DrawingObject& item) {
    const std::string& type = item.type_id();
    if (type.empty()) {
        throw ValueError("drawing object does not expose V2 type_id: " + item.debug_repr());
    }
    return type;
}

bool DrawingScene::contains(std::string_view object_id) const { return objects_.find(object_id) != objects_.end(); }

bool DrawingScene::contains(DrawingObject& item) const { return contains(object_id(item)); }

DrawingObjectPtr DrawingScene::get(std::string_view object_id) const {
    auto found = objects_.find(object_id);
    return found == objects_.end() ? nullptr : found->second;
}

std::vector<DrawingObjectPtr> DrawingScene::ordered(bool front_to_back) const {
    std::vector<DrawingObjectPtr> result = order_;
    if (front_to_back) {
        std::reverse(result.begin(), result.end());
    }
    return result;
}

std::vector<DrawingObjectPtr> DrawingScene::by_type(std::string_view type) const {
    std::vector<DrawingObjectPtr> result;
    for (const auto& item : order_) {
        if (type_id(*item) == type) {
            result.push_back(item);
        }
    }
    return result;
}

std::vector<DrawingObjectPtr> DrawingScene::by_capability(std::string_view capability) const {
    const DrawingToolRegistry& registry = registry_ ? *registry_ : drawing_tool_registry();
    std::vector<DrawingObjectPtr> result;
    for (const auto& item : order_) {
        const std::set<std::string>* capabilities = &item->capabilities();
        if (capabilities->empty()) {
            const DrawingToolDefinition* definition = registry.find_definition(type_id(*item));
            if (definition == nullptr) {
                continue;
            }
            capabilities = &definition->capabilities();
        }
        if (capabilities->find(std::string(capability)) != capabilities->end()) {
            result.push_back(item);
        }
    }
    return result;
}

std::vector<DrawingObjectPtr> DrawingScene::visible() const { return with_flag(order_, &DrawingObject::visible); }

std::vector<DrawingObjectPtr> DrawingScene::locked() const { return with_flag(order_, &DrawingObject::locked); }

std::vector<DrawingObjectPtr> DrawingScene::selected(const std::vector<std::string>& selected_ids) const {
    std::vector<DrawingObjectPtr> result;
    if (selected_ids.empty()) {
        return result;
    }
    for (const auto& item : order_) {
        if (std::find(selected_ids.begin(), selected_ids.end(), item->object_id()) != selected_ids.end()) {
            result.push_back(item);
        }
    }
    return result;
}

std::size_t DrawingScene::position_of(std::string_view object_id) const {
    auto found = std::find_if(order_.begin(), order_.end(),
                              [object_id](const auto& item) { return item->object_id() == object_id; });
    if (found == order_.end()) {
        throw ValueError("drawing " + std::string(object_id) + " is not in the scene");
    }
    return static_cast<std::size_t>(found - order_.begin());
}

std::size_t DrawingScene::index_of(std::string_view object_id) const { return position_of(object_id); }

std::size_t DrawingScene::index_of(DrawingObject& item) const { return position_of(object_id(item)); }

DrawingSceneSnapshotPtr DrawingScene::snapshot() const {
    if (snapshot_) {
        return snapshot_;
    }
    if (!frozen_order_) {
        frozen_order_ = std::make_shared<const std::vector<DrawingObjectPtr>>(order_);
    }
    if (!frozen_map_) {
        frozen_map_ = std::make_shared<const DrawingObjectMap>(objects_);
    }
    snapshot_ = std::make_shared<const DrawingSceneSnapshot>(scene_id_, scope_, frozen_order_, frozen_map_, revision_,
                                                             geometry_revision_, presentation_revision_);
    return snapshot_;
}

void DrawingScene::refuse_preview(const DrawingObject& item) const {
    if (item.counts_as_interactive_preview()) {
        throw ValueError("interactive drawing previews cannot be committed to a scene");
    }
}

void DrawingScene::release_mark(DrawingObject& item) {
    if (item.drawing_scene_ == this) {
        item.drawing_scene_ = nullptr;
    }
}

void DrawingScene::membership_changed() {
    frozen_order_.reset();
    frozen_map_.reset();
}

std::string DrawingScene::add(const DrawingObjectPtr& item, std::optional<std::ptrdiff_t> index) {
    if (!item) {
        throw ValueError("drawing object is required");
    }
    refuse_preview(*item);
    std::string id = object_id(*item);
    if (auto found = objects_.find(id); found != objects_.end()) {
        if (found->second == item) {
            return id;
        }
        throw ValueError("duplicate drawing object_id: " + id);
    }
    if (item->drawing_scene_ != nullptr && item->drawing_scene_ != this) {
        throw ValueError("drawing " + id + " is already owned by another scene");
    }
    std::size_t position = order_.size();
    if (index) {
        position = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(*index, 0, static_cast<std::ptrdiff_t>(order_.size())));
    }
    objects_.emplace(id, item);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position), item);
    membership_changed();
    item->drawing_scene_ = this;
    notify(OBJECT_ADDED, {id}, true, true);
    return id;
}

DrawingObjectPtr DrawingScene::remove(std::string_view object_id) {
    auto found = objects_.find(object_id);
    if (found == objects_.end()) {
        return nullptr;
    }
    DrawingObjectPtr item = found->second;
    std::string id = found->first;
    objects_.erase(found);
    std::erase(order_, item);
    membership_changed();
    release_mark(*item);
    notify(OBJECT_REMOVED, {std::move(id)}, true, true);
    return item;
}

DrawingObjectPtr DrawingScene::remove(DrawingObject& item) { return remove(std::string(object_id(item))); }

std::vector<DrawingObjectPtr> DrawingScene::clear() {
    std::vector<DrawingObjectPtr> removed = std::move(order_);
    order_.clear();
    objects_.clear();
    std::vector<std::string> ids;
    ids.reserve(removed.size());
    for (const auto& item : removed) {
        release_mark(*item);
        ids.push_back(item->object_id());
    }
    if (!removed.empty()) {
        membership_changed();
        notify(SCENE_RESET, std::move(ids), true, true);
    }
    return removed;
}

void DrawingScene::replace(std::string_view object_id_text, const DrawingObjectPtr& item, bool geometry,
                           bool presentation) {
    if (!item) {
        throw ValueError("drawing object is required");
    }
    refuse_preview(*item);
    auto found = objects_.find(object_id_text);
    if (found == objects_.end()) {
        throw LookupError(std::string(object_id_text));
    }
    if (object_id(*item) != object_id_text) {
        throw ValueError("replacement must preserve object_id");
    }
    if (item->drawing_scene_ != nullptr && item->drawing_scene_ != this) {
        throw ValueError("drawing " + item->object_id() + " is already owned by another scene");
    }
    DrawingObjectPtr displaced = found->second;
    if (displaced != item) {
        release_mark(*displaced);
        found->second = item;
        *std::find(order_.begin(), order_.end(), displaced) = item;
        membership_changed();
    }
    item->drawing_scene_ = this;
    notify(OBJECT_REPLACED, {item->object_id()}, geometry, presentation);
}

void DrawingScene::mark_changed(std::string_view object_id, bool geometry, bool presentation) {
    auto found = objects_.find(object_id);
    if (found == objects_.end()) {
        return;
    }
    notify(OBJECT_REPLACED, {found->first}, geometry, presentation);
}

void DrawingScene::mark_changed(DrawingObject& item, bool geometry, bool presentation) {
    mark_changed(std::string(object_id(item)), geometry, presentation);
}

void DrawingScene::mark_all_geometry_changed() {
    if (order_.empty()) {
        return;
    }
    std::vector<std::string> ids;
    ids.reserve(order_.size());
    for (const auto& item : order_) {
        ids.push_back(item->object_id());
    }
    notify(GEOMETRY_REMAPPED, std::move(ids), true, false);
}

void DrawingScene::move(std::string_view object_id, std::size_t index) {
    std::size_t current = position_of(object_id);
    std::size_t target = std::min(index, order_.size() - 1);
    if (current == target) {
        return;
    }
    DrawingObjectPtr item = order_[current];
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(current));
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(target), item);
    frozen_order_.reset();
    notify(ORDER_CHANGED, {item->object_id()}, false, false);
}

void DrawingScene::move(DrawingObject& item, std::size_t index) { move(std::string(object_id(item)), index); }

void DrawingScene::bring_to_front(std::string_view id) {
    static_cast<void>(position_of(id));  // refuses an object not in the scene first
    move(id, order_.size() - 1);
}

void DrawingScene::send_to_back(std::string_view id) { move(id, 0); }

void DrawingScene::bring_forward(std::string_view id) { move(id, std::min(position_of(id) + 1, order_.size() - 1)); }

void DrawingScene::send_backward(std::string_view id) {
    std::size_t current = position_of(id);
    move(id, current == 0 ? 0 : current - 1);
}

void DrawingScene::bring_to_front(DrawingObject& item) { bring_to_front(std::string(object_id(item))); }
void DrawingScene::send_to_back(DrawingObject& item) { send_to_back(std::string(object_id(item))); }
void DrawingScene::bring_forward(DrawingObject& item) { bring_forward(std::string(object_id(item))); }
void DrawingScene::send_backward(DrawingObject& item) { send_backward(std::string(object_id(item))); }

Subscription DrawingScene::subscribe(DrawingSceneCallback callback) {
    auto entry = std::make_shared<Subscription::Registry::Entry>();
    entry->id = subscribers_->next_id++;
    entry->callback = std::move(callback);
    subscribers_->entries.push_back(entry);
    return Subscription(subscribers_, entry->id);
}

Subscription DrawingScene::subscribe(std::weak_ptr<const void> owner, DrawingSceneCallback callback) {
    auto entry = std::make_shared<Subscription::Registry::Entry>();
    entry->id = subscribers_->next_id++;
    entry->owned = true;
    entry->owner = std::move(owner);
    entry->callback = std::move(callback);
    subscribers_->entries.push_back(entry);
    return Subscription(subscribers_, entry->id);
}

std::weak_ptr<const void> DrawingScene::lifetime() const { return subscribers_; }

void DrawingScene::notify(std::string_view kind, std::vector<std::string> ids, bool geometry, bool presentation) {
    snapshot_.reset();
    ++revision_;
    if (geometry) {
        ++geometry_revision_;
    }
    if (presentation) {
        ++presentation_revision_;
    }
    const DrawingSceneEvent event{std::string(kind), std::move(ids), revision_};
    // The registry may be emptied or the scene destroyed by a callback; the
    // copy and the shared registry keep this walk valid either way.
    std::shared_ptr<Subscription::Registry> registry = subscribers_;
    const auto entries = registry->entries;
    for (const auto& entry : entries) {
        if (entry->owned) {
            std::shared_ptr<const void> owner = entry->owner.lock();
            if (!owner) {
                registry->erase(entry->id);
                continue;
            }
            entry->callback(event);
        } else {
            entry->callback(event);
        }
    }
}

DrawingScene& drawing_scene() {
    static DrawingScene scene("workspace-drawings");
    return scene;
}

}  // namespace tav::drawing
