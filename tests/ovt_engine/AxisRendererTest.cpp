// The axis layer: price and time label layout, bar times outside the data,
// day separators, the text cache's keys and the boxes of line drawings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPicture>

#include "ovt_engine/renderers/AxisRenderer.hpp"
#include "ovt_engine/renderers/DrawingAxisLabelRenderer.hpp"

namespace tav::ovt_engine {
namespace {

using namespace std::chrono;

core::UtcTime at(int y, unsigned m, unsigned d, int hh = 0, int mm = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm};
}

std::vector<Candle> series(core::UtcTime first, core::Microseconds interval, int count) {
    std::vector<Candle> candles;
    for (int i = 0; i < count; ++i) {
        const double price = 1.1 + 0.001 * (i % 7);
        candles.push_back(Candle{i, first + interval * i, price, price + 0.002, price - 0.002, price + 0.001, 1.0});
    }
    return candles;
}

std::vector<Candle> monthly(int first_year, int count) {
    std::vector<Candle> candles;
    for (int i = 0; i < count; ++i) {
        const year_month ym = year_month{year{first_year} / January} + months{i};
        candles.push_back(Candle{i, sys_days{ym / 1}, 1.0, 1.1, 0.9, 1.05, std::nullopt});
    }
    return candles;
}

class LineItem : public ChartDrawingItem {
public:
    LineItem(std::string type, double value, std::optional<std::string> color = std::nullopt)
        : type_(std::move(type)), value_(value), color_(std::move(color)) {}
    std::string_view type_id() const override { return type_; }
    std::string_view object_id() const override { return "line"; }
    bool visible() const override { return visible_; }
    std::optional<double> price() const override {
        return type_ == "annotation.horizontal_line" ? std::optional<double>(value_) : std::nullopt;
    }
    std::optional<double> time() const override {
        return type_ == "annotation.vertical_line" ? std::optional<double>(value_) : std::nullopt;
    }
    std::optional<std::string> line_color() const override { return color_; }
    bool visible_ = true;

private:
    std::string type_;
    double value_;
    std::optional<std::string> color_;
};

class AxisFrame : public ::testing::Test {
protected:
    void SetUp() override {
        viewport.width = 800;  // plot 0..728
        viewport.height = 332;  // plot 0..300, workspace bottom 300
        camera.candle_spacing = 8.0;
        camera.visible_start = 0.0;
        camera.visible_end = 91.0;
        camera.price_min = 1.1;
        camera.price_max = 1.3;
        camera.price_center = 1.2;
        camera.price_scale = 300.0 / 0.2;
    }
    FrameContext context(QPainter* painter = nullptr) {
        FrameContext frame;
        frame.painter = painter;
        frame.camera = &camera;
        frame.viewport = &viewport;
        frame.model = &model;
        frame.settings = &settings;
        frame.text_cache = &cache;
        frame.profiler = &profiler;
        frame.drawing_items = std::make_shared<DrawingItemsSnapshot>(snapshot);
        frame.appearance = std::make_shared<const ChartAppearance>();
        return frame;
    }
    void load(const std::vector<Candle>& candles, std::string timeframe) {
        model.set_candles(std::span<const Candle>(candles), "EURUSD", std::move(timeframe), "test");
    }
    std::vector<std::string> time_texts() const {
        std::vector<std::string> texts;
        for (const AxisLabel& label : cache.time_labels()) {
            texts.push_back(label.text.toStdString());
        }
        return texts;
    }
    //! The logical index a label's rectangle is centred on.
    double label_index(const AxisLabel& label) const {
        return camera.visible_start + label.rect.center().x() / camera.candle_spacing;
    }

    Camera camera;
    Viewport viewport;
    ChartModel model;
    OVTSettings settings;
    TextCache cache;
    PerformanceProfiler profiler;
    DrawingItemsSnapshot snapshot;
    AxisRenderer axis;
};

TEST_F(AxisFrame, PriceLabelsDivideTheRangeEvenly) {
    model.set_price_precision(2);
    axis.rebuild_cache(context());
    const std::vector<std::pair<std::string, double>> expected = {
        {"1.30", 0.0}, {"1.25", 75.0}, {"1.20", 150.0}, {"1.15", 225.0}, {"1.10", 300.0}};
    ASSERT_EQ(cache.price_labels().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const AxisLabel& label = cache.price_labels()[i];
        EXPECT_EQ(label.text.toStdString(), expected[i].first);
        // The top label sits just inside the widget instead of being cut in half by its edge.
        const double top = std::max(0.0, expected[i].second - 8.0);
        EXPECT_EQ(label.rect, QRectF(734.0, top, 62.0, 16.0));
    }
}

// A price wider than the scale's label box ("1210.0386" in a 62 px box) is
// drawn narrower so its last digit stays on the scale; a price that fits
// keeps the scale's font.
TEST_F(AxisFrame, ALongPriceIsNarrowedToFitTheScale) {
    QImage image(800, 332, QImage::Format_ARGB32_Premultiplied);
    QFont font;
    font.setPointSizeF(11.0);
    for (const char* text : {"1210.0386", "61210.03865", "1.08456"}) {
        const QString price = QString::fromLatin1(text);
        const QFont fitted = AxisRenderer::fitted_label_font(font, price, 62.0, &image);
        EXPECT_LE(QFontMetricsF(fitted, &image).horizontalAdvance(price), 62.0) << text;
        if (QFontMetricsF(font, &image).horizontalAdvance(price) <= 62.0) {
            EXPECT_EQ(fitted, font) << text << " fits as it is";
        }
    }
    ASSERT_GT(QFontMetricsF(font, &image).horizontalAdvance("1210.0386"), 62.0) << "the case that was cut";
}

TEST_F(AxisFrame, PriceLabelCountFollowsPlotHeight) {
    for (const auto& [plot_height, labels] : std::vector<std::pair<int, std::size_t>>{
             {143, 3}, {720, 11}, {40, 3}, {144, 3}, {216, 4}}) {
        viewport.height = plot_height + viewport.bottom_axis_height;
        cache.invalidate();
        axis.rebuild_cache(context());
        EXPECT_EQ(cache.price_labels().size(), labels) << "plot height " << plot_height;
    }
}

TEST_F(AxisFrame, SeparatorCopyGivesThePixelsOfDrawingEachSeparator) {
    load(series(at(2024, 1, 2, 20, 0), minutes{15}, 300), "M15");
    camera.visible_end = 300.0;
    camera.candle_spacing = 728.0 / 300.0;
    for (const auto& [offset, ratio] : std::vector<std::pair<double, double>>{{0.0, 1.0}, {5.5, 1.0}, {-3.25, 2.0}}) {
        camera.pixel_offset_x = offset;
        const auto blank = [ratio = ratio] {
            QImage image(QSize(800, 332) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(QColor(23, 29, 41));
            return image;
        };
        // Drawn call by call: recorded into a picture and replayed onto the image.
        QPicture picture;
        {
            QPainter painter(&picture);
            axis.rebuild_cache(context(&painter));
            axis.render(context(&painter));
        }
        EXPECT_FALSE(axis.separators_composited());
        ASSERT_GE(cache.time_separators().size(), 2U);
        QImage expected = blank();
        {
            QPainter painter(&expected);
            painter.drawPicture(0, 0, picture);
        }
        const QRect plot(0, 0, static_cast<int>(viewport.plot_right() * ratio),
                         static_cast<int>(viewport.workspace_bottom() * ratio));
        for (int frame = 0; frame < 2; ++frame) {
            QImage image = blank();
            {
                QPainter painter(&image);
                axis.render(context(&painter));
            }
            EXPECT_TRUE(axis.separators_composited());
            EXPECT_TRUE(image.copy(plot) == expected.copy(plot)) << "offset " << offset << " ratio " << ratio;
        }
    }
}

TEST_F(AxisFrame, MinuteLabelsSitOnRoundTenMinutesWithDayChanges) {
    // The data starts at 23:15; labels are ten candles apart on whole ten minutes, and
    // candle 45 (midnight) opens 3 Jan, so its label reads the date and its separator adds none.
    load(series(at(2024, 1, 2, 23, 15), minutes{1}, 300), "M1");
    axis.rebuild_cache(context());
    std::vector<std::pair<double, std::string>> seen;
    for (const AxisLabel& label : cache.time_labels()) {
        seen.emplace_back(label_index(label), label.text.toStdString());
    }
    const std::vector<std::pair<double, std::string>> expected = {
        {5.0, "23:20"},  {15.0, "23:30"}, {25.0, "23:40"}, {35.0, "23:50"}, {45.0, "3 Jan"},
        {55.0, "00:10"}, {65.0, "00:20"}, {75.0, "00:30"}, {85.0, "00:40"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(cache.time_separators(), std::vector<double>{45.0 * 8.0});
}

TEST_F(AxisFrame, LabelOnTheFirstCandleOfADayReadsTheDateAndCrowdedSeparatorsStayUnlabelled) {
    // Candle 40 opens 3 Jan, so the regular label there reads the date; a separator at
    // 42 (16 px from that label) adds none of its own.
    for (const auto& [first, separator, count] : std::vector<std::tuple<core::UtcTime, double, std::size_t>>{
             {at(2024, 1, 2, 23, 20), 40.0, 10U}, {at(2024, 1, 2, 23, 18), 42.0, 9U}}) {
        load(series(first, minutes{1}, 300), "M1");
        cache.invalidate();
        axis.rebuild_cache(context());
        EXPECT_EQ(cache.time_separators(), std::vector<double>{separator * 8.0});
        std::size_t labelled = 0;
        for (const AxisLabel& label : cache.time_labels()) {
            if (label_index(label) == separator) {
                EXPECT_EQ(label.text.toStdString(), "3 Jan");
            }
            ++labelled;
        }
        EXPECT_EQ(labelled, count);
    }
}

TEST_F(AxisFrame, CoarseTimeframesPickTheirLevel) {
    struct Case {
        std::vector<Candle> candles;
        std::string timeframe;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {series(at(2024, 1, 1), days{1}, 100), "D1",
         {"1 Jan", "11 Jan", "21 Jan", "31 Jan", "10 Feb", "20 Feb", "1 Mar", "11 Mar", "21 Mar", "31 Mar"}},
        // Week 50 is 6 Jan 2025 and week 49 still 2024: that label reads the year.
        // Every third month's first week, the year at each January.
        {series(at(2024, 1, 22), days{7}, 100), "W1", {"Apr", "Jul", "Oct", "2025", "Apr", "Jul", "Oct"}},
        // Each year once.
        {monthly(2000, 100), "MN1", {"2000", "2001", "2002", "2003", "2004", "2005", "2006", "2007"}},
    };
    for (const Case& item : cases) {
        load(item.candles, item.timeframe);
        cache.invalidate();
        axis.rebuild_cache(context());
        EXPECT_EQ(time_texts(), item.texts) << item.timeframe;
        EXPECT_TRUE(cache.time_separators().empty()) << item.timeframe;
    }
}

TEST_F(AxisFrame, TimeLabelsKeepRoundTimesWhateverTheZoom) {
    // A zoom that asks for a label every 9 candles (as a restored view can) still labels
    // whole ten minutes; coarser zooms take whole hours, and daily labels for hour bars.
    struct Case {
        std::vector<Candle> candles;
        std::string timeframe;
        double spacing;
        std::vector<std::string> first_texts;
    };
    const std::vector<Case> cases = {
        {series(at(2024, 1, 2, 10, 3), minutes{1}, 300), "M1", 8.5, {"10:10", "10:20", "10:30", "10:40"}},
        {series(at(2024, 1, 2, 10, 3), minutes{1}, 600), "M1", 2.0, {"11:00", "12:00", "13:00", "14:00"}},
        {series(at(2024, 1, 2, 10, 0), minutes{5}, 300), "M5", 8.0, {"10:00", "11:00", "12:00", "13:00"}},
        {series(at(2024, 1, 2, 7, 0), hours{1}, 300), "H1", 8.0, {"12:00", "3 Jan", "12:00", "4 Jan"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.timeframe + " at " + std::to_string(item.spacing));
        load(item.candles, item.timeframe);
        camera.candle_spacing = item.spacing;
        camera.visible_end = 728.0 / item.spacing;
        cache.invalidate();
        axis.rebuild_cache(context());
        std::vector<std::string> texts = time_texts();
        texts.resize(std::min(texts.size(), item.first_texts.size()));
        EXPECT_EQ(texts, item.first_texts);
    }
}

TEST_F(AxisFrame, BarTimesOutsideTheDataFollowTheTimeframe) {
    load(series(at(2024, 1, 2, 10, 0), minutes{1}, 50), "m1 ");
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, 49), at(2024, 1, 2, 10, 49));
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, 60), at(2024, 1, 2, 11, 0));
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, -10), at(2024, 1, 2, 9, 50));

    std::vector<Candle> months_data = monthly(2024, 3);
    for (Candle& candle : months_data) {
        candle.timestamp += days{14} + hours{6};  // mid-month, 06:00
    }
    load(months_data, "MN1");
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, 3), at(2024, 4, 1, 6, 0));
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, 13), at(2025, 2, 1, 6, 0));
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, -1), at(2023, 12, 1, 6, 0));

    // A timeframe outside the table falls back to the observed interval ...
    load(series(at(2024, 1, 2), minutes{2}, 10), "M2");
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, 10), at(2024, 1, 2, 0, 20));
    // ... which one candle does not have: labels outside the data are empty.
    load(series(at(2024, 1, 2), minutes{2}, 1), "M2");
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, 1), std::nullopt);
    axis.rebuild_cache(context());
    const std::vector<std::string> texts = time_texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "00:00");
    for (std::size_t i = 1; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], "");
    }
    // Far beyond the supported years nothing is projected, and no frame fails.
    load(series(at(2024, 1, 2), minutes{1}, 5), "W1");
    EXPECT_EQ(AxisRenderer::projected_timestamp(model, 4'000'000'000'000LL), std::nullopt);
}

TEST_F(AxisFrame, LabelsContinueBeyondTheDataAndIntoPastSpace) {
    load(series(at(2024, 1, 2, 10, 0), minutes{1}, 50), "M1");
    camera.visible_start = -25.5;  // labels stay on multiples of the step in past space
    camera.visible_end = 65.5;
    axis.rebuild_cache(context());
    std::vector<std::pair<double, std::string>> seen;
    for (const AxisLabel& label : cache.time_labels()) {
        seen.emplace_back(label_index(label), label.text.toStdString());
    }
    const std::vector<std::pair<double, std::string>> expected = {
        {-20.0, "09:40"}, {-10.0, "09:50"}, {0.0, "10:00"}, {10.0, "10:10"}, {20.0, "10:20"},
        {30.0, "10:30"},  {40.0, "10:40"},  {50.0, "10:50"}, {60.0, "11:00"}};
    EXPECT_EQ(seen, expected);
}

TEST_F(AxisFrame, ReplayZoneDecidesTextsAndDates) {
    load(series(at(2024, 1, 2, 18, 0), minutes{1}, 300), "M1");
    settings.replay_timezone = "Asia/Kolkata";  // 18:30 UTC is midnight there
    axis.rebuild_cache(context());
    EXPECT_EQ(time_texts().front(), "23:30");
    EXPECT_EQ(cache.time_separators(), std::vector<double>{30.0 * 8.0});
    settings.replay_timezone = "America/New_York";
    cache.invalidate_time_axis();
    axis.rebuild_cache(context());
    EXPECT_EQ(time_texts().front(), "13:00");
    EXPECT_TRUE(cache.time_separators().empty());
}

TEST_F(AxisFrame, PartsRebuildOnlyForTheirOwnKeys) {
    load(series(at(2024, 1, 2), minutes{1}, 300), "M1");
    axis.rebuild_cache(context());
    ASSERT_TRUE(cache.valid);
    const auto price_rebuilds = cache.price_axis.rebuild_count;
    const auto time_rebuilds = cache.time_axis.rebuild_count;
    const auto whole_rebuilds = cache.rebuild_count;

    axis.rebuild_cache(context());  // nothing changed
    EXPECT_EQ(cache.rebuild_count, whole_rebuilds);

    camera.price_max = 1.31;  // vertical rescale: time labels stay
    axis.rebuild_cache(context());
    EXPECT_EQ(cache.price_axis.rebuild_count, price_rebuilds + 1);
    EXPECT_EQ(cache.time_axis.rebuild_count, time_rebuilds);

    camera.visible_start += 0.4;  // same whole start: no rebuild
    camera.visible_end += 0.4;
    axis.rebuild_cache(context());
    EXPECT_EQ(cache.time_axis.rebuild_count, time_rebuilds);
    camera.visible_start += 1.0;
    camera.visible_end += 1.0;
    axis.rebuild_cache(context());
    EXPECT_EQ(cache.time_axis.rebuild_count, time_rebuilds + 1);
    EXPECT_EQ(cache.price_axis.rebuild_count, price_rebuilds + 1);

    // A forming candle that keeps its time changes nothing; an appended one relabels.
    Candle forming = *model.latest_candle();
    forming.close += 0.01;
    model.update_latest_candle(forming);
    axis.rebuild_cache(context());
    EXPECT_EQ(cache.time_axis.rebuild_count, time_rebuilds + 1);
    Candle next = forming;
    next.index += 1;
    next.timestamp += minutes{1};
    model.append_candle(next);
    axis.rebuild_cache(context());
    EXPECT_EQ(cache.time_axis.rebuild_count, time_rebuilds + 2);

    // During a drag a valid layout is kept even though the keys moved.
    camera.is_panning = true;
    camera.visible_start += 5.0;
    camera.visible_end += 5.0;
    camera.price_min -= 0.1;
    const auto before_drag = cache.rebuild_count;
    axis.rebuild_cache(context());
    EXPECT_EQ(cache.rebuild_count, before_drag);
    camera.is_panning = false;
    axis.rebuild_cache(context());
    EXPECT_EQ(cache.rebuild_count, before_drag + 1);
    EXPECT_TRUE(cache.valid);
}

TEST_F(AxisFrame, InvalidationMarksWithoutEmptying) {
    load(series(at(2024, 1, 2), minutes{1}, 300), "M1");
    axis.rebuild_cache(context());
    const std::size_t labels = cache.time_labels().size();
    cache.invalidate_time_axis();
    EXPECT_FALSE(cache.valid);
    EXPECT_TRUE(cache.price_axis.valid);
    EXPECT_EQ(cache.time_labels().size(), labels);
    cache.invalidate();
    EXPECT_FALSE(cache.price_axis.valid);
    cache.rebuild_price_axis();
    EXPECT_FALSE(cache.valid);
    cache.rebuild_time_axis();
    EXPECT_TRUE(cache.valid);
}

TEST_F(AxisFrame, HorizontalLineBoxIsPinnedTenPixelsInsideOrHidden) {
    const double price_per_pixel = 0.2 / 300.0;
    const auto box_at = [&](double pixels_above_top) {
        return PriceAxisLabelRenderer::box_for(context(), 1.3 + pixels_above_top * price_per_pixel);
    };
    ASSERT_TRUE(box_at(5.0));
    EXPECT_EQ(*box_at(5.0), QRectF(732.0, 0.0, 64.0, 20.0));
    EXPECT_FALSE(box_at(11.0));
    EXPECT_NEAR(box_at(-150.0)->center().y(), 150.0, 1e-6);
    EXPECT_NEAR(box_at(-305.0)->center().y(), 290.0, 1e-6);
    EXPECT_FALSE(box_at(-311.0));
}

TEST_F(AxisFrame, VerticalLineBoxStaysInsideTheWidget) {
    const auto near_right = TimeAxisLabelRenderer::box_for(context(), 727.0 / 8.0, 200.0);
    ASSERT_TRUE(near_right);
    EXPECT_DOUBLE_EQ(near_right->right(), 798.0);
    EXPECT_DOUBLE_EQ(near_right->width(), 214.0);
    EXPECT_DOUBLE_EQ(TimeAxisLabelRenderer::box_for(context(), 700.0 / 8.0, 10.0)->left(), 654.0);
    EXPECT_EQ(near_right->top(), 305.0);
    EXPECT_EQ(near_right->height(), 24.0);
    EXPECT_DOUBLE_EQ(TimeAxisLabelRenderer::box_for(context(), 0.0, 10.0)->left(), 2.0);
    EXPECT_DOUBLE_EQ(TimeAxisLabelRenderer::box_for(context(), 0.0, 10.0)->width(), 92.0);
    EXPECT_FALSE(TimeAxisLabelRenderer::box_for(context(), 729.5 / 8.0, 10.0));
}

TEST_F(AxisFrame, VerticalLineTextInterpolatesBetweenBars) {
    load(series(at(2024, 1, 2, 10, 0), minutes{2}, 10), "M2");
    const TimeAxisLabelRenderer& labels = axis.drawing_label_renderer().time_labels();
    EXPECT_EQ(labels.text_for(context(), 3.0).toStdString(), "2024-01-02 10:06");
    EXPECT_EQ(labels.text_for(context(), 3.5).toStdString(), "2024-01-02 10:07");
    EXPECT_EQ(labels.text_for(context(), 12.0).toStdString(), "2024-01-02 10:24");
    settings.replay_timezone = "Asia/Kolkata";
    EXPECT_EQ(labels.text_for(context(), 0.0).toStdString(), "2024-01-02 15:30");
    model.clear();
    EXPECT_EQ(labels.text_for(context(), 3.25).toStdString(), "3.25");
}

TEST_F(AxisFrame, PaintsScalesPriceLineAndDrawingBoxes) {
    load(series(at(2024, 1, 2), minutes{1}, 300), "M1");
    auto horizontal = std::make_shared<LineItem>("annotation.horizontal_line", 1.2, "#FF0000");
    auto hidden = std::make_shared<LineItem>("annotation.horizontal_line", 1.15, "#00FF00");
    hidden->visible_ = false;
    snapshot.objects = {horizontal, hidden};
    QImage image(800, 332, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    FrameContext frame = context();
    frame.painter = &painter;
    profiler.enabled = true;
    profiler.begin_frame();
    axis.rebuild_cache(frame);
    axis.render(frame);
    profiler.end_frame();
    painter.end();

    const ChartAppearance appearance;
    EXPECT_EQ(image.pixelColor(760, 100), QColor(QString::fromStdString(appearance.price_scale_background)));
    EXPECT_EQ(image.pixelColor(400, 325), QColor(QString::fromStdString(appearance.time_scale_background)));
    // The horizontal line's box: red fill at its left edge, the hidden line gets none.
    const QColor box = image.pixelColor(734, 150);
    EXPECT_GT(box.red(), 200);
    EXPECT_LT(box.green(), 40);
    const double hidden_y = 225.0;
    const QColor no_box = image.pixelColor(734, static_cast<int>(hidden_y) - 9);
    EXPECT_LT(no_box.green(), 100);
    // The last close is on screen, so the dashed price line crosses the plot at its row.
    const double close = model.latest_candle()->close;
    const int row = static_cast<int>(std::lround(150.0 - (close - 1.2) * camera.price_scale));
    int lit = 0;
    for (int x = 0; x < 728; ++x) {
        lit += image.pixelColor(x, row) != QColor(Qt::black) ? 1 : 0;
    }
    EXPECT_GT(lit, 200);
    EXPECT_LT(lit, 728);  // dashed
    // Lines, labels and the box, plus four.
    const auto labels = static_cast<std::int64_t>(cache.price_labels().size() + cache.time_labels().size() +
                                                  cache.time_separators().size());
    EXPECT_EQ(profiler.draw_calls(), 1 + 2 + 2 + labels + 1 + 4);
}

}  // namespace
}  // namespace tav::ovt_engine
