// The axis, grid and crosshair layers inside the chart widget: the widget's
// caches reach the frame and its invalidations relabel at the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <QFontMetricsF>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include "ovt_engine/renderers/AxisRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"

namespace tav::ovt_engine {
namespace {

using namespace std::chrono;

class ChartAxesWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<QtAppearanceSettingsStore>(
            std::make_unique<QSettings>(directory.filePath("appearance.ini"), QSettings::IniFormat));
        manager = std::make_unique<ChartAppearanceManager>(store.get());
        widget = std::make_unique<OVTChartWidget>(nullptr, false, ChartCallbacks{}, manager.get(),
                                                  PipelineOptions{false, false});
        widget->resize(1000, 600);
        widget->show();
        std::vector<Candle> candles;
        const core::UtcTime first = sys_days{year{2024} / January / 2} + hours{12};
        for (int i = 0; i < 400; ++i) {
            const double price = 1.1 + 0.0005 * (i % 11);
            candles.push_back(Candle{i, first + minutes{i}, price, price + 0.001, price - 0.001, price, 1.0});
        }
        widget->replace_replay_candles(std::span<const Candle>(candles), 0, "EURUSD", "M1", "test");
    }
    QImage paint() {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        widget->render(&image);
        return image;
    }
    std::vector<QString> time_texts() const {
        std::vector<QString> texts;
        for (const AxisLabel& label : widget->text_cache.time_labels()) {
            texts.push_back(label.text);
        }
        return texts;
    }

    QTemporaryDir directory;
    std::unique_ptr<QtAppearanceSettingsStore> store;
    std::unique_ptr<ChartAppearanceManager> manager;
    std::unique_ptr<OVTChartWidget> widget;
};

TEST_F(ChartAxesWidgetTest, FramesFillAndReuseTheWidgetCaches) {
    const QImage image = paint();
    ASSERT_TRUE(widget->text_cache.valid);
    ASSERT_TRUE(widget->grid_cache.valid);
    EXPECT_FALSE(widget->text_cache.price_labels().empty());
    EXPECT_FALSE(widget->text_cache.time_labels().empty());
    const Viewport& viewport = widget->viewport_state;
    const ChartAppearance& appearance = *widget->appearance;
    EXPECT_EQ(image.pixelColor(viewport.plot_right() + 30, 40),
              QColor(QString::fromStdString(appearance.price_scale_background)));
    const auto rebuilds = widget->text_cache.rebuild_count;
    paint();
    EXPECT_EQ(widget->text_cache.rebuild_count, rebuilds);
}

TEST_F(ChartAxesWidgetTest, SwitchingTheReplayZoneRelabelsAtTheNextFrame) {
    paint();
    const std::vector<QString> utc = time_texts();
    EXPECT_TRUE(widget->text_cache.time_separators().empty());
    widget->set_replay_timezone("Asia/Kolkata");
    EXPECT_FALSE(widget->text_cache.valid);
    paint();
    const std::vector<QString> kolkata = time_texts();
    ASSERT_FALSE(utc.empty());
    ASSERT_FALSE(kolkata.empty());
    EXPECT_NE(utc, kolkata);
    // Midnight in Kolkata is 18:30 UTC: a separator appears that UTC did not have.
    EXPECT_FALSE(widget->text_cache.time_separators().empty());
}

TEST_F(ChartAxesWidgetTest, PricePrecisionRelabelsOnlyThePriceScale) {
    paint();
    const auto time_rebuilds = widget->text_cache.time_axis.rebuild_count;
    widget->set_price_precision(2);
    widget->update();
    paint();
    for (const AxisLabel& label : widget->text_cache.price_labels()) {
        const qsizetype dot = label.text.indexOf(QLatin1Char('.'));
        ASSERT_GE(dot, 0);
        EXPECT_EQ(label.text.size() - dot - 1, 2) << label.text.toStdString();
    }
    EXPECT_EQ(widget->text_cache.time_axis.rebuild_count, time_rebuilds);
}

TEST_F(ChartAxesWidgetTest, HourlyDayLabelsKeepClearOfTheirNeighbours) {
    // On an hourly chart a new day's label can land 32 to 40 px from a regular label,
    // where the two texts used to run together ("4 Jan08:00").
    std::vector<Candle> candles;
    const core::UtcTime first = sys_days{year{2024} / January / 2};
    for (int i = 0; i < 600; ++i) {
        const double price = 1.1 + 0.0005 * (i % 13);
        candles.push_back(Candle{i, first + hours{i}, price, price + 0.001, price - 0.001, price, 1.0});
    }
    widget->replace_replay_candles(std::span<const Candle>(candles), 0, "EURUSD", "H1", "test");
    const QFontMetricsF metrics(widget->font());
    for (const double spacing : {4.0, 3.6, 4.4, 5.0, 6.5, 8.0}) {
        const double shown = widget->viewport_state.plot_width() / spacing;
        widget->camera.candle_spacing = spacing;
        widget->camera.visible_end = 600.0;
        widget->camera.visible_start = 600.0 - shown;
        widget->sync_chart_space_from_camera();
        widget->text_cache.invalidate();
        widget->update();
        paint();
        std::vector<std::pair<double, double>> extents;  // text left and right, in paint order of x
        std::size_t day_labels = 0;
        for (const AxisLabel& label : widget->text_cache.time_labels()) {
            const double half = metrics.horizontalAdvance(label.text) / 2.0;
            extents.emplace_back(label.rect.center().x() - half, label.rect.center().x() + half);
            day_labels += label.text.contains(QLatin1String(" Jan")) ? 1 : 0;
        }
        EXPECT_GE(day_labels, 1U) << "spacing " << spacing;
        std::sort(extents.begin(), extents.end());
        for (std::size_t i = 1; i < extents.size(); ++i) {
            EXPECT_GE(extents[i].first - extents[i - 1].second, AxisRenderer::MIN_TIME_LABEL_GAP)
                << "spacing " << spacing << ", labels at " << extents[i - 1].first << " and " << extents[i].first;
        }
    }
}

}  // namespace
}  // namespace tav::ovt_engine
