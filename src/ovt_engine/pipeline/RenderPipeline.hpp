// ovt_engine/pipeline/RenderPipeline.hpp
//
// Paints a frame as twelve layers in one fixed order, one renderer each.
// By default every layer runs on every frame and Qt's repaint region bounds
// what reaches the screen, with two exceptions that keep the ten layers under
// the crosshair in a base image of the device's own size and format. While
// the crosshair is shown, a frame whose only change is the crosshair
// composites that image and runs just CROSSHAIR and OVERLAY (counted as
// reuses of the other ten). A frame that comes with its damage (the context's
// `base_damage`: a forming candle's column and the price line's rows)
// repaints the base only there, rectangle by rectangle with each as the base's
// system clip (a plain rectangle keeps Qt's compositing on its fast paths),
// and composites the whole base. Once a frame has used the base, later frames keep painting
// through it until BASE_IDLE_FRAMES frames in a row had no use for it. The
// base is kept only where it gives exactly the device's pixels: the built-in,
// opaque background under a plain raster image. Otherwise a frame bounded by
// a repaint region repaints the base within that region.
// With OVT_ENABLE_RETAINED_RENDERING=1 at
// construction, each layer's output is kept (a QPicture, or for CANDLES a
// premultiplied QImage at device resolution) and replayed on later frames
// whose dirty flags leave the layer alone.
//
// A renderer's exception leaves `render` after the painter of a recording is
// ended; the failed layer's counters and retained output are left alone, and
// the last executed/reused lists keep the previous completed frame's.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <QImage>
#include <QPicture>
#include <QRegion>
#include <QTransform>

#include "ovt_engine/core/DirtyFlag.hpp"
#include "ovt_engine/pipeline/FrameContext.hpp"
#include "ovt_engine/pipeline/RenderLayer.hpp"
#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

inline constexpr std::string_view OVT_ENABLE_RETAINED_RENDERING = "OVT_ENABLE_RETAINED_RENDERING";
inline constexpr std::string_view OVT_EXPERIMENTAL_HISTORY_LAYER = "OVT_EXPERIMENTAL_HISTORY_LAYER";

struct PipelineOptions {
    bool retained = false;
    bool history_layer = false;
    //! Both switches on only when their variable is exactly "1".
    [[nodiscard]] static PipelineOptions from_environment();
};

//! A set of layers, one bit per declaration slot.
class LayerSet {
public:
    void add(RenderLayer layer) noexcept { bits_.set(layer_slot(layer)); }
    [[nodiscard]] bool contains(RenderLayer layer) const noexcept { return bits_.test(layer_slot(layer)); }
    [[nodiscard]] std::size_t size() const noexcept { return bits_.count(); }
    [[nodiscard]] bool empty() const noexcept { return bits_.none(); }
    //! The members in paint order.
    [[nodiscard]] std::vector<RenderLayer> in_paint_order() const;
    [[nodiscard]] static LayerSet all() noexcept {
        LayerSet set;
        set.bits_.set();
        return set;
    }
    friend bool operator==(const LayerSet&, const LayerSet&) = default;

private:
    std::bitset<RENDER_LAYER_COUNT> bits_;
};

class RenderPipeline {
public:
    //! Frames in a row without a crosshair or a damage region after which the base is let go.
    static constexpr int BASE_IDLE_FRAMES = 8;

    RenderPipeline();
    explicit RenderPipeline(PipelineOptions options);
    ~RenderPipeline();
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    void render(const FrameContext& context, DirtyFlag dirty_flags = DirtyFlag::FULL);
    //! Every layer through the context's painter; no retained output, no counters.
    void render_direct(const FrameContext& context);

    //! The layers the flags invalidate. Without a context VIEWPORT means every layer.
    [[nodiscard]] static LayerSet layers_for_dirty_flags(DirtyFlag flags, const FrameContext* context = nullptr);

    //! Drops retained output and renderer caches of one layer, or of all.
    void invalidate(std::optional<RenderLayer> layer = std::nullopt);
    [[nodiscard]] std::int64_t retained_output_bytes() const;

    [[nodiscard]] bool retained_enabled() const noexcept { return options_.retained; }
    [[nodiscard]] Renderer& renderer(RenderLayer layer) noexcept { return *renderers_[layer_slot(layer)]; }
    [[nodiscard]] const Renderer& renderer(RenderLayer layer) const noexcept {
        return *renderers_[layer_slot(layer)];
    }
    //! Puts another renderer in a layer's slot (tools and tests); gives the old one back.
    std::unique_ptr<Renderer> replace_renderer(RenderLayer layer, std::unique_ptr<Renderer> renderer);

    [[nodiscard]] std::int64_t execution_count(RenderLayer layer) const noexcept {
        return execution_counts_[layer_slot(layer)];
    }
    [[nodiscard]] std::int64_t reuse_count(RenderLayer layer) const noexcept {
        return reuse_counts_[layer_slot(layer)];
    }
    [[nodiscard]] const std::vector<RenderLayer>& last_executed_layers() const noexcept { return last_executed_; }
    [[nodiscard]] const std::vector<RenderLayer>& last_reused_layers() const noexcept { return last_reused_; }
    //! Whether the last frame repainted the kept base only within the context's damage.
    [[nodiscard]] bool last_frame_repainted_damage() const noexcept { return last_frame_repainted_damage_; }
    [[nodiscard]] bool has_retained_output(RenderLayer layer) const noexcept {
        return !std::holds_alternative<std::monostate>(retained_[layer_slot(layer)]);
    }

private:
    using RetainedOutput = std::variant<std::monostate, QPicture, QImage>;

    void paint_layer(RenderLayer layer, const FrameContext& context);
    //! Whether this frame keeps the base image under the crosshair.
    [[nodiscard]] bool keeps_base(const FrameContext& context) const;
    void render_over_base(const FrameContext& context, DirtyFlag dirty_flags);
    void paint_base(const FrameContext& context);
    //! The ten layers into the base within `bound`, in its device pixels (everywhere when empty).
    void paint_base_layers(const FrameContext& context, const QRegion& bound);
    void release_base() noexcept;
    void render_retained(const FrameContext& context, DirtyFlag dirty_flags);
    [[nodiscard]] RetainedOutput record_layer(RenderLayer layer, const FrameContext& context);

    PipelineOptions options_;
    std::array<std::unique_ptr<Renderer>, RENDER_LAYER_COUNT> renderers_;  // by declaration slot
    std::array<RetainedOutput, RENDER_LAYER_COUNT> retained_;
    std::array<std::int64_t, RENDER_LAYER_COUNT> execution_counts_{};
    std::array<std::int64_t, RENDER_LAYER_COUNT> reuse_counts_{};
    std::vector<RenderLayer> last_executed_;
    std::vector<RenderLayer> last_reused_;
    // The layers under the crosshair as the device shows them, and the mapping they were painted with.
    QImage base_;
    QTransform base_mapping_;
    bool base_valid_ = false;
    int base_idle_frames_ = 0;
    bool last_frame_repainted_damage_ = false;
};

}  // namespace tav::ovt_engine
