// controllers/ChartDrawingSceneAdapter.hpp
//
// The drawing tools' scene as the chart reads it. `ChartDrawingObject` shows
// one drawing object through the chart's `ChartDrawingItem`: its geometry
// is read from the object at every call (a drag moves it without a scene
// event), its appearance is read once per item from the object's saved form,
// and its selection and hover come from the selection the adapter is given.
// `ChartDrawingSceneAdapter` builds one snapshot of such items, back to
// front, per scene revision and forwards every scene event to the chart.
//
// A scene destroyed before the adapter reads as empty; the subscriptions the
// adapter hands out may be cancelled at any time, twice, or after the scene
// is gone. GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"
#include "ovt_engine/scene/ChartDrawingScene.hpp"
#include "ovt_engine/scene/DrawingItems.hpp"

namespace tav::drawing {
class DrawingScene;
class SelectionManager;
}  // namespace tav::drawing

namespace tav::controllers {

class ChartDrawingObject final : public ovt_engine::ChartDrawingItem {
public:
    //! `selection` unset: the process-wide selection.
    explicit ChartDrawingObject(drawing::DrawingObjectPtr object, const drawing::SelectionManager* selection = nullptr);

    [[nodiscard]] std::string_view type_id() const override;
    [[nodiscard]] std::string_view object_id() const override;
    [[nodiscard]] bool visible() const override { return object_->visible; }
    [[nodiscard]] bool is_interactive_preview() const override { return object_->counts_as_interactive_preview(); }

    [[nodiscard]] std::optional<double> price() const override;
    [[nodiscard]] std::optional<double> y() const override { return price(); }
    [[nodiscard]] std::optional<double> time() const override;
    [[nodiscard]] std::optional<double> x() const override { return time(); }
    [[nodiscard]] std::optional<std::string> line_color() const override { return appearance_text("line_color"); }

    [[nodiscard]] bool selected() const override;
    [[nodiscard]] bool locked() const override { return object_->locked; }
    [[nodiscard]] bool hovered() const override;
    [[nodiscard]] std::optional<double> appearance_number(std::string_view key) const override;
    [[nodiscard]] std::optional<bool> appearance_flag(std::string_view key) const override;
    [[nodiscard]] std::optional<std::string> appearance_text(std::string_view key) const override;

    [[nodiscard]] std::optional<ovt_engine::DrawingLinePoints> line_points() const override;
    [[nodiscard]] std::optional<ovt_engine::DrawingExtensionPoints> extension_points() const override;
    [[nodiscard]] std::optional<ovt_engine::DrawingRectangleGeometry> rectangle() const override;
    [[nodiscard]] std::optional<ovt_engine::DrawingRiskRewardGeometry> risk_reward() const override;
    [[nodiscard]] std::optional<ovt_engine::DrawingRiskRewardLabels> risk_reward_labels() const override;
    [[nodiscard]] std::optional<ovt_engine::DrawingRiskRewardTexts> risk_reward_texts() const override;
    //! Valid until the next call on this item.
    [[nodiscard]] std::span<const ovt_engine::DrawingPathPoint> path_anchors() const override;
    //! In ascending ratio order; valid until the next call on this item.
    [[nodiscard]] std::span<const ovt_engine::DrawingDerivedLevel> derived_levels() const override;
    [[nodiscard]] std::optional<ovt_engine::DrawingBounds> bounds() const override;
    //! Point, segment and area regions; valid until the next call on this item.
    [[nodiscard]] const std::vector<ovt_engine::DrawingHitRegion>* hit_regions() const override;

    [[nodiscard]] const drawing::DrawingObjectPtr& object() const noexcept { return object_; }

private:
    [[nodiscard]] const core::Json* appearance_value(std::string_view key) const;

    drawing::DrawingObjectPtr object_;
    const drawing::SelectionManager* selection_;
    mutable std::optional<core::Json> appearance_;
    mutable std::vector<ovt_engine::DrawingPathPoint> anchors_;
    mutable std::vector<ovt_engine::DrawingDerivedLevel> levels_;
    mutable std::vector<ovt_engine::DrawingHitRegion> regions_;
};

class ChartDrawingSceneAdapter final : public ovt_engine::ChartDrawingScene {
public:
    //! `selection` unset: the process-wide selection.
    explicit ChartDrawingSceneAdapter(drawing::DrawingScene& scene,
                                      const drawing::SelectionManager* selection = nullptr);

    [[nodiscard]] ovt_engine::DrawingItemsSnapshotPtr snapshot() const override;
    [[nodiscard]] std::vector<ovt_engine::ChartDrawingItemPtr> visible() const override;
    [[nodiscard]] Unsubscribe subscribe(Listener listener) override;

private:
    drawing::DrawingScene* scene_;
    std::weak_ptr<const void> scene_alive_;
    const drawing::SelectionManager* selection_;
    mutable ovt_engine::DrawingItemsSnapshotPtr cached_;
};

}  // namespace tav::controllers
