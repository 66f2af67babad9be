// ovt_engine/renderers/AxisRenderer.hpp
//
// The axis layer: the price scale in the right gutter, the time scale in the
// bottom gutter, dashed day separators across the plot, the current price
// line, and the boxes that mark horizontal and vertical line drawings on the
// scales.
//
// The label layout lives in the frame's `TextCache`. The cache step compares
// a price key and a time key with the ones of the last rebuild and rebuilds
// only the part whose key changed or that the widget invalidated; during a
// pan the last layout stays and is only shifted by the pixel offset. Label
// and separator x positions are kept without the camera's pixel offset,
// which the painting adds, so a layout built mid-drag stays in place. The
// current price line and the separators, semi-transparent dashed lines, are
// composited from raster copies while they and the device hold (see
// RasterCopy.hpp). A label whose text cannot reach the device's system clip
// (a repaint region, a kept base's damage) is not drawn at all.
//
// Times are shown in the chart settings' replay time zone. Bars outside the
// data get timestamps continued by the timeframe (MN1 by calendar months);
// a bar whose time cannot be found gives an empty label, never a failure.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLineF>
#include <QString>

#include "core/UtcTime.hpp"
#include "instruments/ZoneClock.hpp"
#include "ovt_engine/renderers/RasterCopy.hpp"
#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class DrawingAxisLabelRenderer;

class AxisRenderer : public Renderer {
public:
    static constexpr double PRICE_LABEL_PITCH = 72.0;
    static constexpr double TIME_LABEL_PITCH = 80.0;
    static constexpr std::int64_t MIN_TIME_LABEL_STEP = 8;
    //! A day separator's own label needs this much room from every time label's centre.
    static constexpr double SEPARATOR_LABEL_CLEARANCE = 32.0;
    //! Neighbouring time label texts stay at least this far apart, in pixels.
    static constexpr double MIN_TIME_LABEL_GAP = 6.0;
    //! Views of more bars than this label every few bars without looking at their times.
    static constexpr std::int64_t MAX_CALENDAR_LABEL_WALK = 200'000;

    AxisRenderer();
    ~AxisRenderer() override;

    [[nodiscard]] std::string_view name() const override { return "axis"; }
    void rebuild_cache(const FrameContext& context) override;
    void render(const FrameContext& context) override;

    //! The timestamp of bar `index`, also outside the data; reads only the context's model.
    [[nodiscard]] std::optional<core::UtcTime> projected_timestamp(const FrameContext& context,
                                                                   std::int64_t index) const;
    //! The same for a model alone (the widget's crosshair time label uses it).
    [[nodiscard]] static std::optional<core::UtcTime> projected_timestamp(const ChartModel& model,
                                                                          std::int64_t index);
    //! The candle interval at `index` in days (86400 s), picking the label level; 0.0 when unknown.
    [[nodiscard]] static double interval_days(const ChartModel& model, std::int64_t index);
    //! The fixed interval of a timeframe code (M1 .. W1, trimmed, any case), else absent.
    [[nodiscard]] static std::optional<core::Microseconds> timeframe_interval(std::string_view timeframe);

    //! The wall-clock time of an instant in the context's replay time zone (UTC without settings).
    [[nodiscard]] core::LocalTime display_time(const FrameContext& context, core::UtcTime instant) const;

    //! `font`, or a copy narrowed just enough that `text` fits `width` pixels on
    //! `device`: a long price keeps its last digits inside the price scale.
    [[nodiscard]] static QFont fitted_label_font(const QFont& font, const QString& text, double width,
                                                 QPaintDevice* device);

    //! The day-month text: day without leading zero, a blank, the English month ("5 Jan").
    [[nodiscard]] static QString day_month_text(core::LocalTime local);
    //! The time-scale text of bar `index` (Algorithms of the time labels); empty when unknown.
    [[nodiscard]] QString time_label_text(const FrameContext& context, std::int64_t index) const;

    [[nodiscard]] const DrawingAxisLabelRenderer& drawing_label_renderer() const noexcept { return *drawing_labels_; }
    //! Whether the last frame composited the day separators' raster copy (see RasterCopy.hpp).
    [[nodiscard]] bool separators_composited() const noexcept { return separators_composited_; }

private:
    //! The widths of texts in one font on one device, each measured once (measuring lays the
    //! text out, most of the cost of a time-axis layout otherwise).
    class TextWidths {
    public:
        //! Measures in `font` on `device` (the default screen without one) from now on.
        void use(const QFont& font, const QPaintDevice* device);
        [[nodiscard]] double of(const QString& text);

    private:
        QFont font_;
        int dpi_x_ = -1;
        int dpi_y_ = -1;
        std::optional<QFontMetricsF> metrics_;
        QHash<QString, double> widths_;
    };

    void rebuild_price_labels(const FrameContext& context, TextCache& cache) const;
    void rebuild_time_labels(const FrameContext& context, TextCache& cache) const;
    void lay_out_time_labels(const FrameContext& context, TextCache& cache) const;
    //! Takes the display time of bars [first, last], which `display_of` then answers from.
    void remember_bar_times(const FrameContext& context, std::int64_t first, std::int64_t last) const;
    //! Puts the time labels on round times for the bars' length (see the .cpp); false, adding
    //! none, where the bars give no such times (daily bars, unknown or odd intervals).
    bool add_calendar_time_labels(const FrameContext& context, std::int64_t min_step, TextWidths& widths,
                                  const std::function<void(std::int64_t)>& add_label) const;
    [[nodiscard]] const instruments::ZoneClock& clock_for(const FrameContext& context) const;
    //! The display time of bar `index`, from the layout's own table while one runs.
    [[nodiscard]] std::optional<core::LocalTime> display_of(const FrameContext& context, std::int64_t index) const;
    [[nodiscard]] std::optional<core::LocalTime> local_time_of(const FrameContext& context, std::int64_t index) const;

    std::unique_ptr<DrawingAxisLabelRenderer> drawing_labels_;
    LineCopy price_line_;
    LineCopy separators_;
    std::vector<QLineF> separator_lines_;
    bool separators_composited_ = false;
    // The clock of the last zone name seen; looked up again only when the name changes.
    mutable std::string clock_zone_name_;
    mutable instruments::ZoneClock clock_;
    mutable bool clock_ready_ = false;
    mutable TextWidths text_widths_;
    // The display times of the bars a time-axis layout walks, while it runs.
    mutable std::vector<std::optional<core::LocalTime>> bar_times_;
    mutable std::int64_t bar_times_first_ = 0;
};

}  // namespace tav::ovt_engine
