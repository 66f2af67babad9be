// The simulation's trading workspace as the shell runs it: the replay view
// reads the revealed source row, the candle replay step drives its trade work
// (and learns about deferred UI work), and its trading state reaches the
// chart's overlays until the chart goes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "app/ShellReplayRuntime.hpp"
#include "app/ShellChartKeys.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "core/CandleSeries.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const core::UtcTime FIRST_MINUTE{sys_days{year{2024} / 3 / 4}};

//! Flat at 1.1000 for 40 minutes, then a drop to 1.0950 from minute 40 on.
std::shared_ptr<const core::CandleSeries> minutes_with_a_drop() {
    auto series = std::make_shared<core::CandleSeries>();
    for (int i = 0; i < 60; ++i) {
        const double price = i < 40 ? 1.1000 + 0.00001 * (i % 3) : 1.0950;
        series->append(FIRST_MINUTE + minutes{i}, price, price + 0.0001, price - 0.0001, price);
    }
    return series;
}

class ShellTradingWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = minutes_with_a_drop();
        runtime.load_source(source, "EURUSD", "Forex", "", "Training Mode");
        runtime.position_candle_replay("M1", FIRST_MINUTE + minutes{10});
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.account_currency = "usd";
        const fs::path root(folder.path().toStdString());
        runtime.start_trading_workspace(config, root, root / "Journal");
        ASSERT_NE(runtime.trading(), nullptr);
    }

    trading_ui::TradePtr open_buy(std::optional<double> stop_loss) {
        trading::MarketTradeOptions options;
        options.lot_size = 1.0;
        options.stop_loss = stop_loss;
        auto event = runtime.trading()->workspace().current_trade_adapter().open_market_trade("BUY", options);
        EXPECT_TRUE(event && event->trade) << (event ? event->rejection_reason : std::string("no event"));
        return event ? event->trade : nullptr;
    }

    QTemporaryDir folder;
    ShellReplayRuntime runtime;
    std::shared_ptr<const core::CandleSeries> source;
    setup::SimulationConfig config;
};

TEST_F(ShellTradingWorkspaceTest, ReplayViewReadsTheRevealedSourceRowAndTheFreshAccount) {
    ShellTradingWorkspace& trading = *runtime.trading();
    const std::size_t cursor = runtime.candle_step->source_cursor_bar();
    ASSERT_GT(cursor, 0u);
    EXPECT_EQ(trading.replay_view().cursor_candle(), source->row(cursor - 1));
    EXPECT_EQ(trading.replay_view().dataset_symbol(), "EURUSD");
    EXPECT_EQ(trading.replay_view().current_timeframe(), "M1");
    EXPECT_TRUE(trading.replay_view().replay_engine_available());

    const auto snapshot = trading.workspace().current_replay_market_snapshot();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(trading.workspace().account_manager().account_currency(), std::optional<std::string>("USD"));
    EXPECT_DOUBLE_EQ(trading.workspace().account_manager().balance(), 10000.0);

    // One more step: the view follows the cursor.
    (void)runtime.candle_step->step_to_source_cursor(cursor + 3);
    EXPECT_EQ(trading.replay_view().cursor_candle(), source->row(cursor + 2));
}

TEST_F(ShellTradingWorkspaceTest, ReplayStepsRunTheTradeWorkAndMarkDeferredUi) {
    trading_ui::TradingWorkspace& workspace = runtime.trading()->workspace();
    ASSERT_NE(open_buy(1.0980), nullptr);
    EXPECT_FALSE(runtime.candle_step->home_end_allowed()) << "the step sees the open position";

    // Quiet minutes keep the position; the drop at minute 40 hits the stop loss.
    (void)runtime.candle_step->step_to_source_cursor(30);
    EXPECT_EQ(workspace.position_manager().open_position_count(), 1u);
    const auto result = runtime.candle_step->step_to_source_cursor(45, true, false);
    EXPECT_EQ(workspace.position_manager().open_position_count(), 0u);
    EXPECT_TRUE(result.terminal_event);
    EXPECT_TRUE(runtime.candle_step->deferred_trade_ui_dirty()) << "a deferred close tells the step";
    ASSERT_EQ(workspace.history()->records().size(), 1u);
    EXPECT_EQ(workspace.history()->path().filename(), "history.json");

    // A new simulation replaces the workspace; the step talks to the new one.
    runtime.start_trading_workspace(config, fs::path(folder.path().toStdString()), {});
    EXPECT_EQ(runtime.trading()->workspace().position_manager().open_position_count(), 0u);
    EXPECT_TRUE(runtime.candle_step->home_end_allowed());
}

TEST_F(ShellTradingWorkspaceTest, TradingStateReachesTheChartOverlaysUntilTheChartGoes) {
    auto chart = std::make_unique<ovt_engine::OVTChartWidget>();
    chart->resize(800, 500);
    runtime.attach_chart(*chart);
    ShellTradingWorkspace& trading = *runtime.trading();
    EXPECT_EQ(trading.chart_port().chart(), chart.get());

    const auto trade = open_buy(1.0980);
    ASSERT_NE(trade, nullptr);
    trading.workspace().refresh_trade_visuals();
    ASSERT_EQ(chart->trade_overlays().size(), 1u);
    EXPECT_EQ(chart->trade_overlays()[0].trade_id, trade->trade_id);
    EXPECT_EQ(chart->trade_overlays()[0].direction, "BUY");
    EXPECT_EQ(chart->trade_overlays()[0].stop_loss, std::optional(1.0980));
    EXPECT_TRUE(trading.chart_port().is_ovt_engine());
    EXPECT_GT(trading.chart_port().plot_height(), 0.0);
    EXPECT_FALSE(trading.chart_port().viewport_policy().empty());

    trading.chart_port().set_draft_stop_loss(1.0970);
    EXPECT_EQ(chart->draft_stop_loss(), std::optional(1.0970));

    // The chart goes without the close sequence: the port answers "nothing there".
    chart.reset();
    EXPECT_EQ(trading.chart_port().chart(), nullptr);
    EXPECT_FALSE(trading.chart_port().view_price_range().has_value());
    EXPECT_TRUE(trading.chart_port().grab().isNull());
    trading.workspace().refresh_trade_visuals();
    EXPECT_FALSE(trading.services().has_window());
    EXPECT_EQ(trading.services().control_panel(), nullptr);
}

}  // namespace
}  // namespace tav::app

namespace tav::app {
namespace {

TEST_F(ShellTradingWorkspaceTest, TheShellPanelPreselectsTheReplayAndDrivesItsCommands) {
    runtime.replay_application_controller().set_speed(std::int64_t{10});
    WorkspaceTradingPanel wrapper("Training Mode", shell_trading_panel_options(runtime));
    trading_ui::FloatingControlPanel& panel = wrapper.panel();
    EXPECT_EQ(panel.timeframe_selector()->currentText(), "M1");
    EXPECT_EQ(panel.speed_selector()->currentText(), "10x");
    EXPECT_FALSE(panel.tick_next_button()->isEnabled());

    panel.speed_selector()->setCurrentText("5x");
    EXPECT_EQ(runtime.replay_playback_coordinator->numeric_speed(), 5);
    panel.play_button()->click();
    EXPECT_TRUE(runtime.replay_playback_coordinator->is_running());
    panel.play_button()->click();
    EXPECT_FALSE(runtime.replay_playback_coordinator->is_running());
}

}  // namespace
}  // namespace tav::app

namespace tav::app {
namespace {

TEST_F(ShellTradingWorkspaceTest, ChartKeysReachTheTradingWorkspaceFirst) {
    ovt_engine::ChartCallbacks callbacks;
    bind_chart_key_callback(callbacks, runtime);
    ASSERT_TRUE(callbacks.key_callback);
    const std::size_t before = runtime.candle_step->source_cursor_bar();
    EXPECT_TRUE(callbacks.key_callback(Qt::Key_Left)) << "handled, with no action";
    EXPECT_FALSE(callbacks.key_callback(Qt::Key_A)) << "left to the chart";
    EXPECT_EQ(runtime.candle_step->source_cursor_bar(), before);
}

}  // namespace
}  // namespace tav::app
