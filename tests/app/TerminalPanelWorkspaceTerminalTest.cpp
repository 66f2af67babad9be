// The terminal panel in the workspace window's terminal seam and behind the
// trading workspace's terminal port, and the saved-tab mapping.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>

#include <cmath>
#include <limits>
#include <map>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::app {
namespace {

class MemoryBackend final : public ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString& key) const override {
        const auto found = values.find(key);
        return found == values.end() ? QVariant() : found->second;
    }
    void set_value(const QString& key, const QVariant& value) override { values[key] = value; }
    void clear() override { values.clear(); }
    void sync() override {}
    std::map<QString, QVariant> values;
};

TEST(RestoredTerminalTab, NamesWinOverOldIndexes) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::int64_t> index;
        int expected;
    };
    for (const Case& c : {Case{"History", 7, 1}, Case{"", 5, 2}, Case{"", 1, 1}, Case{"", 4, 0}, Case{"Journal", 3, 0},
                          Case{"News", std::nullopt, 2}, Case{std::nullopt, std::nullopt, 0}}) {
        EXPECT_EQ(restored_terminal_tab_index(c.name, c.index), c.expected)
            << c.name.value_or("<none>") << "/" << c.index.value_or(-1);
    }
}

TEST(TerminalPanelWorkspaceTerminal, FillsTheWindowsTabsAndForwardsThePort) {
    ui::ProductionUISettings settings(std::make_shared<MemoryBackend>());
    journal::TerminalPanelOptions options;
    options.ui_settings = &settings;
    int full_refreshes = 0;
    TerminalPanelWorkspaceTerminal terminal(nullptr, options, [&] { ++full_refreshes; });
    ASSERT_EQ(terminal.count(), 3);
    EXPECT_EQ(terminal.tabText(0), "Trades");
    EXPECT_EQ(terminal.tabText(2), "News");
    EXPECT_EQ(terminal.panel().tabs(), &terminal);
    terminal.refresh_terminal_tables();
    EXPECT_EQ(full_refreshes, 1);

    // The workspace's records become the panel's input; a NaN figure never stops a refresh.
    auto trade = std::make_shared<trading::Trade>();
    trade->trade_id = "t1";
    trade->direction = "SELL";
    trade->profit = std::numeric_limits<double>::quiet_NaN();
    trading_ui::TerminalRefresh refresh;
    refresh.open_positions = {trade};
    refresh.account_summary.margin_level = std::numeric_limits<double>::infinity();
    refresh.account_summary.equity = std::numeric_limits<double>::quiet_NaN();
    refresh.session_statistics = [] {
        trading_ui::SessionStatistics statistics;
        statistics.trades_today = 3;
        return statistics;
    };
    trading_ui::JournalEntryView entry;
    entry.trade_id = "t0";
    entry.setup_tag = "Breakout";
    refresh.journal_entries = [entry] { return std::vector<trading_ui::JournalEntryView>{entry}; };
    terminal.port().refresh(refresh);
    const journal::TerminalPanel& panel = terminal.panel();
    ASSERT_EQ(panel.trade_table()->rowCount(), 1);
    EXPECT_EQ(panel.trade_table()->item(0, 8)->text(), "—");
    EXPECT_EQ(panel.statistics()["trades_today"], 3);
    EXPECT_EQ(panel.all_journal_entries().at(0).setup_tag, "Breakout");
    const core::Json& figures = std::get<core::Json>(*panel.last_account_summary());
    EXPECT_EQ(figures["account_currency"], "USD");
    EXPECT_TRUE(std::isinf(figures["margin_level"].get<double>()));

    terminal.port().refresh_open_trades_only({}, {}, {});
    EXPECT_EQ(panel.trade_table()->rowCount(), 0);
    terminal.setCurrentIndex(1);
    terminal.reset_ui_preferences();
    EXPECT_EQ(terminal.currentIndex(), 0);
}

TEST(TerminalPanelWorkspaceTerminal, TheWindowPlacesItBelowTheChart) {
    ui::ProductionUISettings settings(std::make_shared<MemoryBackend>());
    journal::TerminalPanelOptions options;
    options.ui_settings = &settings;
    int full_refreshes = 0;
    TerminalPanelWorkspaceTerminal* built = nullptr;
    ShellContext context;
    context.terminal_factory = terminal_panel_factory(
        options, [&] { ++full_refreshes; }, [&](TerminalPanelWorkspaceTerminal& terminal) { built = &terminal; });
    setup::SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "H1";
    config.mode = "Training Mode";
    config.replay_timezone = "UTC";
    {
        ReplayWorkspaceWindow window(context, config);
        context.workspace_window = &window;
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(window.terminal_panel(), built);
        built->setCurrentIndex(2);  // a tab change asks for a full refresh
        EXPECT_GE(full_refreshes, 1);
        window.close();
    }
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tav::app
