// The workspace indicator glue over real managers: the add flow and its file,
// counts and routing of library selections, the two session refresh paths
// with their signatures, the tick candle source and the replay-time now.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include <QMenu>
#include <QWidget>

#include "core/Json.hpp"
#include "indicator_engine_v2/IndicatorRegistry.hpp"
#include "indicator_engine_v2/IndicatorV2Persistence.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
#include "indicator_engine_v2/ui/WorkspaceIndicatorGlue.hpp"
#include "indicator_engine_v2/ui/WorkspaceIndicatorMenu.hpp"
#include "indicators/IndicatorLibraryRegistry.hpp"
#include "indicators/default_indicator_settings.hpp"

namespace tav::indicator_engine_v2 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

std::shared_ptr<const core::CandleSeries> minute_candles(int rows, core::UtcTime start) {
    auto table = std::make_shared<core::CandleSeries>();
    for (int i = 0; i < rows; ++i) table->append(start + minutes(i * 60), 1.0 + i * 0.01, 1.5 + i * 0.01, 0.5, 1.2);
    return table;
}

struct Host : WorkspaceIndicatorHost {
    std::optional<std::uint64_t> chart = 7;
    std::shared_ptr<const core::CandleSeries> table;
    std::int64_t bar = 0;
    bool tick = false;
    const ovt_engine::ChartModel* model = nullptr;
    std::optional<std::int64_t> cursor;
    std::optional<core::UtcTime> tick_time, cursor_time, start;
    QWidget* window = nullptr;
    std::vector<std::string> statuses;
    std::vector<QString> warnings;
    std::vector<std::vector<SessionOverlayData>> overlays;
    int repaints = 0;

    std::optional<std::uint64_t> chart_identity() const override { return chart; }
    bool set_session_overlay_data(const std::vector<SessionOverlayData>& given) override {
        overlays.push_back(given);
        return true;
    }
    void repaint_chart() override { ++repaints; }
    bool tick_replay() const override { return tick; }
    const ovt_engine::ChartModel* tick_chart_model() const override { return model; }
    std::shared_ptr<const core::CandleSeries> active_df() const override { return table; }
    std::int64_t current_bar() const override { return bar; }
    std::optional<std::int64_t> chart_replay_cursor() const override { return cursor; }
    std::optional<core::UtcTime> current_tick_time() const override { return tick_time; }
    std::optional<core::UtcTime> candle_cursor_time() const override { return cursor_time; }
    QWidget* workspace_window() const override { return window; }
    std::optional<core::UtcTime> configured_start() const override { return start; }
    void show_status_message(std::string_view text) override { statuses.emplace_back(text); }
    void show_warning(const QString& text) override { warnings.push_back(text); }
};

struct Chart : indicators::IndicatorChartTarget {
    std::vector<ovt_engine::IndicatorDataList> published;
    bool fail = false;
    bool is_ovt_engine() const noexcept override { return true; }
    void set_indicator_data(ovt_engine::IndicatorDataList data) override {
        if (fail) throw std::runtime_error("chart gone");
        published.push_back(std::move(data));
    }
};

IndicatorRegistry workspace_indicator_glue_test_session_registry() {
    IndicatorRegistry registry;
    register_session_v2(registry);
    return registry;
}

const core::UtcTime DAY = sys_days{year{2024} / January / 2};

class WorkspaceIndicatorGlueTest : public ::testing::Test {
protected:
    WorkspaceIndicatorGlueTest()
        : folder_(fs::temp_directory_path() / ("tav_glue_" + std::to_string(std::random_device{}()))),
          indicators_(indicators::indicator_config_path(folder_ / "Config"), false),
          v2_(workspace_indicator_glue_test_session_registry(), IndicatorV2Persistence(folder_ / "Sessions" / IndicatorV2Persistence::FILE_NAME)),
          presets_(v2_),
          glue_(host_, indicators_, session_, presets_) {
        indicators_.set_chart(&chart_);
        host_.table = minute_candles(48, DAY);
        host_.bar = 48;
        glue_.set_settings_dialog_runner([this](const std::string& type, const core::Json& settings, QWidget* parent) {
            dialog_calls_.emplace_back(type, settings);
            EXPECT_EQ(parent, host_.window);
            return answer_ ? std::optional<core::Json>(settings) : std::nullopt;
        });
    }
    ~WorkspaceIndicatorGlueTest() override {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    const indicators::IndicatorLibraryEntry& entry(const char* type) {
        return indicators::indicator_library_registry().entry(type);
    }

    fs::path folder_;
    Host host_;
    Chart chart_;
    indicators::IndicatorManager indicators_;
    indicators::SessionIndicator session_;
    IndicatorEngineV2Manager v2_;
    SessionPresetManager presets_;
    WorkspaceIndicatorGlue glue_;
    QWidget window_;
    bool answer_ = true;
    std::vector<std::pair<std::string, core::Json>> dialog_calls_;
};

TEST_F(WorkspaceIndicatorGlueTest, AddingEmaPublishesItRewritesTheFileAndSaysSo) {
    host_.window = &window_;
    glue_.activate_indicator_library_entry(entry("EMA"));
    ASSERT_EQ(dialog_calls_.size(), 1u);
    EXPECT_EQ(dialog_calls_[0].second, indicators::default_indicator_settings("EMA"));
    ASSERT_EQ(indicators_.indicators().size(), 1u);
    EXPECT_EQ(host_.statuses, (std::vector<std::string>{"EMA (20) added"}));
    const core::Json saved = core::read_json_file(indicators_.path());
    EXPECT_EQ(saved.at("indicators").at(0).at("type"), "EMA");
    ASSERT_FALSE(chart_.published.empty());
    ASSERT_EQ(chart_.published.back()->size(), 1u);
}

TEST_F(WorkspaceIndicatorGlueTest, CancelledOrWindowlessAddsWriteNothing) {
    glue_.add_indicator("EMA");  // no window yet
    EXPECT_TRUE(dialog_calls_.empty());
    host_.window = &window_;
    answer_ = false;
    glue_.add_indicator("EMA");
    EXPECT_EQ(dialog_calls_.size(), 1u);
    EXPECT_TRUE(indicators_.indicators().empty());
    EXPECT_FALSE(fs::exists(indicators_.path()));
    EXPECT_TRUE(host_.statuses.empty());
}

TEST_F(WorkspaceIndicatorGlueTest, TheManagerDialogOpensOverTheWindowOnly) {
    int shown = 0;
    glue_.set_manager_dialog_runner([&shown, this](indicators::IndicatorManagerDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &window_);
        ++shown;
    });
    glue_.open_indicator_manager_dialog();
    EXPECT_EQ(shown, 0);
    host_.window = &window_;
    glue_.open_indicator_manager_dialog();
    EXPECT_EQ(shown, 1);
}

TEST_F(WorkspaceIndicatorGlueTest, AnUnwritableSettingsFileKeepsTheIndicatorAndWarns) {
    host_.window = &window_;
    fs::create_directories(folder_);
    std::ofstream(folder_ / "Config") << "a file where the folder should be";
    glue_.add_indicator("RSI");
    EXPECT_EQ(indicators_.indicators().size(), 1u);
    EXPECT_EQ(host_.warnings, (std::vector<QString>{INDICATOR_ADD_SAVE_FAILED}));
    EXPECT_TRUE(host_.statuses.empty());
    EXPECT_EQ(chart_.published.back()->size(), 1u);
}

TEST_F(WorkspaceIndicatorGlueTest, AFailingBackgroundRefreshKeepsTheLastPublication) {
    (void)indicators_.add_indicator("EMA");
    glue_.refresh_indicators();
    ASSERT_EQ(chart_.published.size(), 1u);
    chart_.fail = true;
    host_.bar = 20;
    EXPECT_NO_THROW(glue_.refresh_indicators());
    EXPECT_EQ(chart_.published.size(), 1u);
    host_.chart.reset();  // no chart: nothing at all
    chart_.fail = false;
    glue_.refresh_indicators();
    EXPECT_EQ(chart_.published.size(), 1u);
}

TEST_F(WorkspaceIndicatorGlueTest, CountsAndSessionRoutingThroughTheMenus) {
    QMenu menu("Indicators");
    host_.window = &window_;
    WorkspaceIndicatorMenu installed(&menu, glue_, std::nullopt, [] { return std::string("UTC"); }, &window_);
    ASSERT_NE(glue_.session_menu_controller(), nullptr);
    (void)indicators_.add_indicator("EMA");
    (void)indicators_.add_indicator("EMA");
    // Through the library menu, which refreshes its labels after the activation.
    installed.library_controller()->search_action("SESSION_NEW_YORK")->trigger();
    const indicators::IndicatorCounts counts = glue_.active_indicator_library_counts();
    EXPECT_EQ(counts, (indicators::IndicatorCounts{
                          {"EMA", 2}, {"SESSION_LONDON", 0}, {"SESSION_NEW_YORK", 1}, {"SESSION_TOKYO", 0}}));
    EXPECT_EQ(installed.library_controller()->family_menu("Trend")->actions().front()->text(), "☆  E  EMA (2)");
    EXPECT_EQ(installed.library_controller()->search_action("SESSION_NEW_YORK")->text(), "☆  N  New York Session ✓");

    // Choosing Tokyo twice leaves it on.
    glue_.activate_indicator_library_entry(entry("SESSION_TOKYO"));
    glue_.activate_indicator_library_entry(entry("SESSION_TOKYO"));
    EXPECT_TRUE(presets_.config_for("tokyo")->enabled);
    EXPECT_TRUE(glue_.session_menu_controller()->action("tokyo")->isChecked());
    EXPECT_FALSE(host_.overlays.empty());

    int dialogs = 0;
    glue_.session_menu_controller()->set_dialog_runner([&dialogs](ManageSessionsDialog&) { ++dialogs; });
    glue_.activate_indicator_library_entry(entry("CUSTOM_SESSION"));
    EXPECT_EQ(dialogs, 1);

    glue_.activate_indicator_library_entry(entry("REMOVE_SESSION_OVERLAY"));
    EXPECT_FALSE(presets_.config_for("tokyo")->enabled);
    EXPECT_FALSE(presets_.config_for("new_york")->enabled);
    EXPECT_EQ(glue_.active_indicator_library_counts().at("SESSION_TOKYO"), 0);
}

TEST_F(WorkspaceIndicatorGlueTest, PresetPathCalculatesOncePerChangeAndNeverTouchesTheLegacyIndicator) {
    session_.enabled = true;
    (void)presets_.enable("london");
    (void)presets_.disable("london");
    glue_.refresh_session_indicator();
    glue_.refresh_session_indicator();
    EXPECT_EQ(glue_.preset_calculations(), 1u);
    EXPECT_EQ(glue_.legacy_session_updates(), 0u);
    EXPECT_EQ(host_.overlays.size(), 1u);
    EXPECT_TRUE(host_.overlays.back().empty());

    (void)presets_.enable("london");
    glue_.refresh_session_indicator();
    EXPECT_EQ(glue_.preset_calculations(), 2u);
    ASSERT_EQ(host_.overlays.back().size(), 1u);
    host_.cursor = 20;
    glue_.refresh_session_indicator();
    host_.chart = 8;
    glue_.refresh_session_indicator();
    EXPECT_EQ(glue_.preset_calculations(), 4u);
    host_.chart.reset();
    glue_.refresh_session_indicator();
    EXPECT_EQ(glue_.preset_calculations(), 4u);
}

TEST_F(WorkspaceIndicatorGlueTest, LegacyPathSkipsAnUnchangedSignatureUntilInvalidated) {
    session_.enabled = true;
    glue_.refresh_session_indicator();
    glue_.refresh_session_indicator();
    EXPECT_EQ(glue_.legacy_session_updates(), 1u);
    session_.settings.alpha = 90;
    glue_.refresh_session_indicator();
    EXPECT_EQ(glue_.legacy_session_updates(), 2u);
    glue_.invalidate_session_indicator_refresh();
    glue_.refresh_session_indicator();
    EXPECT_EQ(glue_.legacy_session_updates(), 3u);

    session_.enabled = false;
    LegacySessionSignature off;
    off.chart = 7;
    EXPECT_EQ(glue_.session_indicator_refresh_signature(), off);
    EXPECT_EQ(glue_.session_indicator_replay_cursor(), 48);
    host_.cursor = 5;
    EXPECT_EQ(glue_.session_indicator_replay_cursor(), 5);
}

TEST_F(WorkspaceIndicatorGlueTest, TickReplayFeedsTheSameChartModelSourceUntilTheModelChanges) {
    std::vector<ovt_engine::Candle> candles;
    for (int i = 0; i < 30; ++i) {
        ovt_engine::Candle c;
        c.index = i;
        c.timestamp = DAY + minutes(i);
        c.open = c.high = c.low = c.close = 1.0 + i;
        candles.push_back(c);
    }
    ovt_engine::ChartModel first(candles);
    ovt_engine::ChartModel second(candles);
    (void)indicators_.add_indicator("EMA");

    EXPECT_EQ(glue_.indicator_candle_source().table, host_.table);  // candle replay: the active table
    host_.tick = true;
    host_.model = &first;
    ChartModelIndicatorSource* source = glue_.indicator_candle_source().tick_source;
    ASSERT_NE(source, nullptr);
    glue_.refresh_indicators();
    EXPECT_EQ(glue_.indicator_candle_source().tick_source, source);
    EXPECT_EQ(chart_.published.back()->size(), 1u);
    host_.model = &second;
    EXPECT_EQ(&glue_.indicator_candle_source().tick_source->chart_model(), &second);
}

TEST_F(WorkspaceIndicatorGlueTest, ReplayTimeNowTakesTheFirstSourceThatAnswers) {
    host_.table.reset();
    const auto before = system_clock::now();
    const core::UtcTime now = glue_.current_session_reference_datetime();
    EXPECT_GE(now, floor<microseconds>(before) - seconds(1));
    EXPECT_LE(now, system_clock::now());

    host_.start = DAY - hours(24);
    EXPECT_NE(glue_.current_session_reference_datetime(), *host_.start);  // only with a window
    host_.window = &window_;
    EXPECT_EQ(glue_.current_session_reference_datetime(), *host_.start);
    host_.table = minute_candles(10, DAY);
    host_.bar = 3;
    EXPECT_EQ(glue_.current_session_reference_datetime(), DAY + minutes(120));
    host_.bar = 0;
    EXPECT_EQ(glue_.current_session_reference_datetime(), DAY);
    host_.cursor_time = DAY + hours(30);
    EXPECT_EQ(glue_.current_session_reference_datetime(), *host_.cursor_time);
    host_.tick_time = DAY + hours(40);
    EXPECT_EQ(glue_.current_session_reference_datetime(), *host_.cursor_time);
    host_.tick = true;
    EXPECT_EQ(glue_.current_session_reference_datetime(), *host_.tick_time);
}

}  // namespace
}  // namespace tav::indicator_engine_v2
