#include "controllers/ChartDrawingSceneAdapter.hpp"

#include <algorithm>

#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"

namespace tav::controllers {

namespace {

using namespace tav::ovt_engine;

template <class T>
const T* as(const drawing::DrawingObjectPtr& object) {
    return dynamic_cast<const T*>(object.get());
}

std::vector<DrawingDerivedLevel> chart_levels(const std::vector<drawing::DerivedLevel>& levels) {
    std::vector<DrawingDerivedLevel> shown;
    shown.reserve(levels.size());
    for (const drawing::DerivedLevel& level : levels) {
        shown.push_back({level.key, level.ratio, level.price, level.label, level.visible});
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const DrawingDerivedLevel& a, const DrawingDerivedLevel& b) { return a.ratio < b.ratio; });
    return shown;
}

}  // namespace

// --- one drawing -----------------------------------------------------------------------------------------

ChartDrawingObject::ChartDrawingObject(drawing::DrawingObjectPtr object, const drawing::SelectionManager* selection)
    : object_(std::move(object)), selection_(selection) {}

std::string_view ChartDrawingObject::type_id() const { return object_->type_id(); }

std::string_view ChartDrawingObject::object_id() const { return object_->object_id(); }

bool ChartDrawingObject::selected() const {
    return selection_ != nullptr ? object_->selected(*selection_) : object_->selected();
}

bool ChartDrawingObject::hovered() const {
    return selection_ != nullptr ? object_->hovered(*selection_) : object_->hovered();
}

std::optional<double> ChartDrawingObject::price() const {
    if (const auto* line = as<drawing::HorizontalLine>(object_)) {
        return line->price();
    }
    return std::nullopt;
}

std::optional<double> ChartDrawingObject::time() const {
    if (const auto* line = as<drawing::VerticalLine>(object_)) {
        return line->time();
    }
    return std::nullopt;
}

const core::Json* ChartDrawingObject::appearance_value(std::string_view key) const {
    if (!appearance_) {
        core::Json appearance = core::Json::object();
        try {
            const core::Json form = object_->to_dict();
            if (const core::Json* section = core::find_key(form, "appearance"); section != nullptr && section->is_object()) {
                appearance = *section;
            }
        } catch (const std::exception&) {
            // A drawing without a saved form paints with the renderer's defaults.
        }
        appearance_ = std::move(appearance);
    }
    return core::find_key(*appearance_, key);
}

std::optional<double> ChartDrawingObject::appearance_number(std::string_view key) const {
    const core::Json* value = appearance_value(key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

std::optional<bool> ChartDrawingObject::appearance_flag(std::string_view key) const {
    const core::Json* value = appearance_value(key);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::string> ChartDrawingObject::appearance_text(std::string_view key) const {
    const core::Json* value = appearance_value(key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<DrawingLinePoints> ChartDrawingObject::line_points() const {
    if (const auto* line = as<drawing::TrendLine>(object_)) {
        return DrawingLinePoints{line->x1(), line->y1(), line->x2(), line->y2()};
    }
    if (const auto* fibonacci = as<drawing::FibonacciRetracement>(object_)) {
        return DrawingLinePoints{fibonacci->x1(), fibonacci->y1(), fibonacci->x2(), fibonacci->y2()};
    }
    return std::nullopt;
}

std::optional<DrawingExtensionPoints> ChartDrawingObject::extension_points() const {
    if (const auto* extension = as<drawing::FibonacciExtension>(object_)) {
        const drawing::FibonacciExtensionGeometry& g = extension->geometry();
        return DrawingExtensionPoints{g.anchor_a_time, g.anchor_a_price, g.anchor_b_time,
                                      g.anchor_b_price, g.anchor_c_time, g.anchor_c_price};
    }
    return std::nullopt;
}

std::optional<DrawingRectangleGeometry> ChartDrawingObject::rectangle() const {
    if (const auto* box = as<drawing::Rectangle>(object_)) {
        return DrawingRectangleGeometry{box->x(), box->y(), box->width(), box->height()};
    }
    return std::nullopt;
}

std::optional<DrawingRiskRewardGeometry> ChartDrawingObject::risk_reward() const {
    if (const auto* rr = as<drawing::RRTool>(object_)) {
        return DrawingRiskRewardGeometry{rr->entry_price(), rr->stop_price(), rr->target_price(), rr->left_x(),
                                         rr->right_x()};
    }
    return std::nullopt;
}

std::optional<DrawingRiskRewardLabels> ChartDrawingObject::risk_reward_labels() const {
    const auto* rr = as<drawing::RRTool>(object_);
    if (rr == nullptr) {
        return std::nullopt;
    }
    const drawing::RRLabelSettings& settings = rr->labels();
    DrawingRiskRewardLabels labels;
    labels.show_entry = settings.show_entry;
    labels.show_stop = settings.show_stop;
    labels.show_target = settings.show_target;
    labels.show_risk = settings.show_risk;
    labels.show_reward = settings.show_reward;
    labels.show_ratio = settings.show_ratio;
    labels.show_price_axis_labels = settings.show_price_axis_labels;
    labels.stats_visibility = settings.stats_visibility;
    labels.compact_stats = settings.compact_stats;
    labels.price_precision = settings.price_precision;
    return labels;
}

std::optional<DrawingRiskRewardTexts> ChartDrawingObject::risk_reward_texts() const {
    const auto* rr = as<drawing::RRTool>(object_);
    if (rr == nullptr) {
        return std::nullopt;
    }
    drawing::RRLabelTexts texts = rr->label_texts();
    return DrawingRiskRewardTexts{std::move(texts.entry), std::move(texts.stop),   std::move(texts.target),
                                  std::move(texts.risk),  std::move(texts.reward), std::move(texts.ratio)};
}

std::span<const DrawingPathPoint> ChartDrawingObject::path_anchors() const {
    anchors_.clear();
    if (const auto* path = as<drawing::PathTool>(object_)) {
        for (const drawing::PathAnchor& anchor : path->anchors()) {
            anchors_.push_back({anchor.time, anchor.price});
        }
    }
    return anchors_;
}

std::span<const DrawingDerivedLevel> ChartDrawingObject::derived_levels() const {
    if (const auto* retracement = as<drawing::FibonacciRetracement>(object_)) {
        levels_ = chart_levels(retracement->derived_levels());
    } else if (const auto* extension = as<drawing::FibonacciExtension>(object_)) {
        levels_ = chart_levels(extension->derived_levels());
    } else {
        levels_.clear();
    }
    return levels_;
}

std::optional<ovt_engine::DrawingBounds> ChartDrawingObject::bounds() const {
    const drawing::DrawingBounds b = object_->bounds();
    return ovt_engine::DrawingBounds{b.left, b.right, b.bottom, b.top};
}

const std::vector<DrawingHitRegion>* ChartDrawingObject::hit_regions() const {
    regions_.clear();
    for (const drawing::HitRegion& region : object_->hit_regions()) {
        DrawingHitRegion shown;
        shown.id = region.id;
        shown.kind = region.kind;
        shown.priority = region.priority;
        switch (region.shape) {
            case drawing::HitRegion::Shape::POINT:
                shown.x = region.point.x;
                shown.y = region.point.price;
                break;
            case drawing::HitRegion::Shape::SEGMENT:
                shown.start = std::pair{region.start.x, region.start.price};
                shown.end = std::pair{region.end.x, region.end.price};
                break;
            case drawing::HitRegion::Shape::AREA:
                shown.bounds = {region.area.left, region.area.right, region.area.bottom, region.area.top};
                break;
            default:
                // Lines across the whole chart and named parts have no position the
                // chart could test against; the chart tests those tools by their type.
                continue;
        }
        regions_.push_back(std::move(shown));
    }
    return &regions_;
}

// --- the scene ------------------------------------------------------------------------------------------

ChartDrawingSceneAdapter::ChartDrawingSceneAdapter(drawing::DrawingScene& scene,
                                                   const drawing::SelectionManager* selection)
    : scene_(&scene), scene_alive_(scene.lifetime()), selection_(selection) {}

DrawingItemsSnapshotPtr ChartDrawingSceneAdapter::snapshot() const {
    if (scene_alive_.expired()) {
        if (!cached_ || !cached_->empty()) {
            cached_ = std::make_shared<const DrawingItemsSnapshot>();
        }
        return cached_;
    }
    const drawing::DrawingSceneSnapshotPtr source = scene_->snapshot();
    if (cached_ && cached_->revision == source->revision() && cached_->scene_id == source->scene_id()) {
        return cached_;
    }
    auto built = std::make_shared<DrawingItemsSnapshot>();
    built->scene_id = source->scene_id();
    built->revision = source->revision();
    built->geometry_revision = source->geometry_revision();
    built->presentation_revision = source->presentation_revision();
    built->objects.reserve(source->objects().size());
    for (const drawing::DrawingObjectPtr& object : source->objects()) {
        if (object) {
            built->objects.push_back(std::make_shared<const ChartDrawingObject>(object, selection_));
        }
    }
    cached_ = std::move(built);
    return cached_;
}

std::vector<ChartDrawingItemPtr> ChartDrawingSceneAdapter::visible() const {
    std::vector<ChartDrawingItemPtr> shown;
    for (const ChartDrawingItemPtr& item : snapshot()->objects) {
        if (item->visible()) {
            shown.push_back(item);
        }
    }
    return shown;
}

ChartDrawingScene::Unsubscribe ChartDrawingSceneAdapter::subscribe(Listener listener) {
    if (scene_alive_.expired() || !listener) {
        return [] {};
    }
    auto subscription = std::make_shared<drawing::Subscription>(
        scene_->subscribe([listener = std::move(listener)](const drawing::DrawingSceneEvent& event) {
            listener(DrawingSceneChange{event.kind, event.object_ids, event.revision});
        }));
    return [subscription] { subscription->unsubscribe(); };
}

}  // namespace tav::controllers
