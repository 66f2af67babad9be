// Indicators as the workspace chart shows them on a day that falls all day
// long: the VWAP of the day lies far above the latest candles and the
// on-balance volume deep below zero. The automatic price window fits the VWAP
// too, so its line is drawn in the pane, and the OBV pane reads in volumes,
// not with a price's five decimals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>

#include "ReplayWorkspaceRig.hpp"
#include "ScreenShots.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "indicator_engine_v2/ui/WorkspaceIndicatorGlue.hpp"
#include "ovt_engine/renderers/IndicatorRenderer.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {
namespace {

using namespace test_support;

//! Two pips down every minute: by midnight the day's VWAP is some 140 pips above the price.
MinuteRow falling(int i) {
    const double open = 1.1000 - 0.00002 * i;
    return {FIRST_MINUTE + std::chrono::minutes{i}, open, open + 0.0001, open - 0.0001, open - 0.00002};
}

class IndicatorScale : public ReplayWorkspaceRig {
protected:
    //! Adds the indicator as the Indicators menu does, its settings dialog accepted as it opens.
    void add(const std::string& type) {
        QTimer accept;
        accept.setInterval(10);
        QObject::connect(&accept, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
        });
        accept.start();
        shell().replay_runtime->indicators()->glue().add_indicator(type);
        accept.stop();
    }
    static const ovt_engine::IndicatorData* published(const ovt_engine::OVTChartWidget& chart, const char* type) {
        if (!chart.indicator_data()) return nullptr;
        for (const ovt_engine::IndicatorData& data : *chart.indicator_data()) {
            if (data.indicator_type == type) return &data;
        }
        return nullptr;
    }
};

TEST_F(IndicatorScale, TheVwapStaysInThePriceWindowAndTheObvReadsInVolumes) {
    write_minute_csv(candle_folder() / "EURUSD_2024-03-04_2024-03-06_M1.csv", 3, falling);
    ASSERT_TRUE(start_application());
    ReplayWorkspaceWindow* window = open_workspace(QStringLiteral("M1"), QDate(2024, 3, 5));
    ASSERT_NE(window, nullptr) << (messages.empty() ? "" : messages.front());
    window->resize(1280, 720);
    QApplication::processEvents();
    add("VWAP");
    add("OBV");
    ovt_engine::OVTChartWidget& chart = *window->chart();
    ASSERT_TRUE(wait_until([&] { return published(chart, "VWAP") != nullptr && published(chart, "OBV") != nullptr; }));
    const QImage image = chart.grab().toImage();

    // The VWAP over the visible candles of the previous day.
    const ovt_engine::IndicatorData& vwap = *published(chart, "VWAP");
    std::optional<double> highest;
    const auto last = std::min<std::int64_t>(static_cast<std::int64_t>(chart.camera.visible_end),
                                             static_cast<std::int64_t>(vwap.values.size()) - 1);
    for (auto i = static_cast<std::int64_t>(std::max(0.0, chart.camera.visible_start)); i <= last; ++i) {
        if (const auto value = vwap.values.finite_at(i)) highest = std::max(highest.value_or(*value), *value);
    }
    ASSERT_TRUE(highest.has_value());
    EXPECT_GT(*highest, chart.model.candles().back().high + 0.01) << "the day's VWAP is far above the price";
    EXPECT_LE(*highest, chart.camera.price_max) << "the price window holds the VWAP";

    // Its cyan line is painted inside the price plot, where its value lies.
    const std::int64_t index = last - 20;
    const std::optional<double> value = vwap.values.finite_at(index);
    ASSERT_TRUE(value.has_value());
    ovt_engine::CoordinateMapper mapper = chart.coordinate_mapper();
    const int x = static_cast<int>(mapper.logical_to_screen_x(static_cast<double>(index)));
    const int y = static_cast<int>(mapper.price_to_screen_y(*value));
    const ovt_engine::Viewport& viewport = chart.viewport_state;
    EXPECT_TRUE(y >= viewport.plot_top() && y <= viewport.plot_bottom()) << "row " << y;
    const qreal ratio = image.devicePixelRatio();
    bool line_painted = false;
    for (int dy = -3; dy <= 3 && !line_painted; ++dy) {
        const QPoint at(static_cast<int>(x * ratio), static_cast<int>((y + dy) * ratio));
        if (!image.rect().contains(at)) continue;
        const QColor colour = image.pixelColor(at);
        line_painted = colour.red() < 110 && colour.green() > 150 && colour.blue() > 170;
    }
    EXPECT_TRUE(line_painted) << "the VWAP line shows in the pane";

    // The OBV pane reads a whole volume, as the volumes are.
    const std::string label = ovt_engine::IndicatorRenderer::pane_label(*published(chart, "OBV"));
    EXPECT_TRUE(std::regex_match(label, std::regex("OBV -[0-9]+"))) << label;
    save_screen_shots(*window, "vwap_in_the_price_window_obv_in_volumes");
}

}  // namespace
}  // namespace tav::app
