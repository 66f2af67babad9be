// The workspace's indicators over the candle replay: an added indicator is
// published to the bound chart and follows every published replay step; the
// Indicators menu is built over the Config folder's favourites; a bundle that
// goes away leaves the replay stepping on its own.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "app/ShellIndicators.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "core/CandleSeries.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const core::UtcTime SHELL_INDICATORS_TEST_FIRST_MINUTE{sys_days{year{2024} / 3 / 4}};

std::shared_ptr<const core::CandleSeries> rising_minutes(int rows) {
    auto series = std::make_shared<core::CandleSeries>();
    for (int i = 0; i < rows; ++i) {
        const double price = 1.1000 + 0.0001 * i;
        series->append(SHELL_INDICATORS_TEST_FIRST_MINUTE + minutes{i}, price, price + 0.0002, price - 0.0002, price + 0.0001);
    }
    return series;
}

class ShellIndicatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime.load_source(rising_minutes(120), "EURUSD", "Forex", "", "Training Mode");
        runtime.position_candle_replay("M1", SHELL_INDICATORS_TEST_FIRST_MINUTE + minutes{40});
        indicators = std::make_unique<ShellIndicators>(runtime, config());
        chart.resize(800, 500);
        runtime.attach_chart(chart);
        indicators->set_window(&window);
        indicators->glue().set_settings_dialog_runner(
            [](const std::string&, const core::Json& settings, QWidget*) { return std::optional(settings); });
    }
    [[nodiscard]] fs::path config() const { return fs::path(folder.path().toStdString()) / "Config"; }

    QTemporaryDir folder;
    ShellReplayRuntime runtime;
    ovt_engine::OVTChartWidget chart;
    QWidget window;
    std::unique_ptr<ShellIndicators> indicators;
};

TEST_F(ShellIndicatorsTest, AnAddedIndicatorIsPublishedAndFollowsEveryPublishedStep) {
    EXPECT_EQ(runtime.indicators(), indicators.get());
    indicators->glue().add_indicator("EMA");
    ASSERT_EQ(indicators->indicator_manager().indicators().size(), 1u);
    ASSERT_TRUE(chart.indicator_data());
    ASSERT_EQ(chart.indicator_data()->size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(config() / "indicators.json"));

    const std::uint64_t before = indicators->indicator_manager().publication_count();
    const std::size_t cursor = runtime.candle_step->source_cursor_bar();
    (void)runtime.candle_step->step_to_source_cursor(cursor + 5);
    EXPECT_GT(indicators->indicator_manager().publication_count(), before) << "the step republished the indicators";
    ASSERT_TRUE(chart.indicator_data());
    EXPECT_EQ(chart.indicator_data()->size(), 1u);
}

TEST_F(ShellIndicatorsTest, TheMenuIsBuiltOverTheConfigFavouritesAndAGoneBundleLetsGo) {
    QMenu menu;
    indicators->build_menu(menu, window);
    EXPECT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(indicators->favorites_path(), config() / "indicator_favorites.json");

    indicators.reset();
    EXPECT_EQ(runtime.indicators(), nullptr);
    const std::size_t cursor = runtime.candle_step->source_cursor_bar();
    (void)runtime.candle_step->step_to_source_cursor(cursor + 2);
    EXPECT_EQ(runtime.candle_step->source_cursor_bar(), cursor + 2);
}

}  // namespace
}  // namespace tav::app
