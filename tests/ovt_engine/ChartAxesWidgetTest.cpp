// The axis, grid and crosshair layers inside the chart widget: the widget's
// caches reach the frame and its invalidations relabel at the next frame.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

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

}  // namespace
}  // namespace tav::ovt_engine
