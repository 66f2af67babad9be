// Market-session presets: normaliser, preset manager, saved form, model and chart bridge.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "EngineFixtures.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
#include "indicator_engine_v2/session_chart_bridge.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::indicator_engine_v2 {
namespace {

namespace fs = std::filesystem;
using SessionPresetState = IndicatorLifecycleState;
using test_support::message_of;
using Ranges = std::vector<IndexRange>;

class RecordingPort final : public SessionOverlayPort {
public:
    void set_session_overlay_data(const std::vector<SessionOverlayData>& overlays) override {
        received.push_back(overlays);
    }
    std::vector<std::vector<SessionOverlayData>> received;
};

IndicatorRegistry preset_session_registry() {
    IndicatorRegistry registry;
    register_session_v2(registry);
    return registry;
}

ContextData candle_context(const std::shared_ptr<core::CandleSeries>& table, std::optional<int> current_bar) {
    ContextData data{{"dataframe", std::shared_ptr<const core::CandleSeries>(table)},
                     {"time", std::shared_ptr<const core::CandleSeries>(table)}};
    if (current_bar) data.emplace_back("current_bar", core::Json(*current_bar));
    return data;
}

core::UtcTime at(int hour, int minute) {
    using namespace std::chrono;
    return sys_days{year{2024} / March / 5} + hours(hour) + minutes(minute) + seconds(42);
}

class SessionPresetTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tav_v2_sessions_" + new_indicator_id());
        path_ = folder_ / IndicatorV2Persistence::FILE_NAME;
    }
    void TearDown() override { fs::remove_all(folder_); }

    //! Refreshes the way the workspace does: full calculation, publication, bridge, port.
    SessionChartBridgeResult refresh(IndicatorEngineV2Manager& manager, int hours, std::optional<int> current_bar) {
        (void)manager.calculate(++revision_, candle_context(test::hourly_candles(hours), current_bar),
                                DirtyInputSet::full());
        auto bridged = session_publications_to_chart(manager.publish_visible());
        port_.set_session_overlay_data(bridged.overlays);
        return bridged;
    }

    fs::path folder_;
    fs::path path_;
    RecordingPort port_;
    int revision_ = 0;
};

TEST(SessionTime, NormalisesOrRejects) {
    struct Case { core::Json value; const char* expected; };
    for (const Case& c : {Case{"7:5", "07:05"}, Case{" 09:30 ", "09:30"}, Case{"23: 59", "23:59"},
                          Case{"0:00", "00:00"}}) {
        EXPECT_EQ(normalize_session_time(c.value), c.expected) << c.value;
    }
    struct Bad { core::Json value; const char* message; };
    for (const Bad& c : {Bad{"24:00", "Invalid session time: '24:00'"}, Bad{"07:00:00", "Invalid session time: '07:00:00'"},
                         Bad{"7", "Invalid session time: '7'"}, Bad{"12:60", "Invalid session time: '12:60'"},
                         Bad{"ab:cd", "Invalid session time: 'ab:cd'"}, Bad{7, "Invalid session time: 7"}}) {
        EXPECT_EQ(message_of<core::ValueError>([&] { (void)normalize_session_time(c.value); }), c.message);
    }
    EXPECT_EQ(session_preset("  London ").session_id, "london");
    EXPECT_EQ(message_of<core::KeyError>([] { (void)session_preset("sydney"); }), "Unknown session preset: sydney");
    EXPECT_EQ(core::dump_json(session_preset("tokyo").settings()),
              R"({"session_id": "tokyo", "color": "#22C55E", "alpha": 42, "start_time": "00:00", "end_time": "09:00", )"
              R"("border_visible": true, "background_visible": true, "label_visible": true, "name": "Tokyo"})");
}

TEST_F(SessionPresetTest, EnablingLondonThenRefreshingGivesOneOverlay) {
    IndicatorEngineV2Manager manager(preset_session_registry(), IndicatorV2Persistence(path_));
    SessionPresetManager presets(manager);
    const auto london = presets.enable("london");
    EXPECT_EQ(presets.enable("London").indicator_id, london.indicator_id);
    EXPECT_EQ(presets.configured().size(), 1u);
    EXPECT_EQ(presets.disable("tokyo"), std::nullopt);
    EXPECT_EQ(presets.configured().size(), 1u);

    const auto bridged = refresh(manager, 48, 35);
    ASSERT_EQ(port_.received.size(), 1u);
    ASSERT_EQ(port_.received[0].size(), 1u);
    const SessionOverlayData expected{"London", "#3B82F6", 42, Ranges{{7, 15}, {31, 34}}, true, true, true};
    EXPECT_EQ(port_.received[0][0], expected);
    EXPECT_EQ(bridged.publication_count, 1u);
    EXPECT_EQ(bridged.primitive_counts,
              (std::vector<std::pair<std::string, std::size_t>>{{"SessionBoxPrimitive", 1},
                                                                {"BackgroundFillPrimitive", 1},
                                                                {"VerticalBoundaryPrimitive", 1},
                                                                {"SessionLabelPrimitive", 1}}));
    const auto* cached = manager.output_cache().get(london.indicator_id);
    ASSERT_NE(cached, nullptr);
    const auto& boundaries = std::get<VerticalBoundaryPrimitive>(*cached->outputs.find_primitive("boundaries"));
    EXPECT_EQ(boundaries.boundaries, (std::vector<std::int64_t>{7, 15, 31, 34}));
    const auto& labels = std::get<SessionLabelPrimitive>(*cached->outputs.find_primitive("labels"));
    EXPECT_EQ(std::get<0>(labels.labels[1]), "London");

    // Without "current_bar" every candle counts; over-midnight sessions wrap.
    presets.enable("tokyo");
    presets.configure("tokyo", {{"start_time", "22:00"}, {"end_time", "2:00"}});
    const auto full = refresh(manager, 48, std::nullopt);
    ASSERT_EQ(full.overlays.size(), 2u);
    EXPECT_EQ(full.overlays[0].ranges, (Ranges{{7, 15}, {31, 39}}));
    EXPECT_EQ(full.overlays[1].ranges, (Ranges{{0, 1}, {22, 25}, {46, 47}}));

    presets.disable("london");
    EXPECT_EQ(refresh(manager, 48, 48).overlays.size(), 1u) << "a disabled session gives no overlay";
}

TEST_F(SessionPresetTest, FlagsEmptyWindowsAndTheFirstBar) {
    IndicatorEngineV2Manager manager(preset_session_registry(), IndicatorV2Persistence(path_));
    SessionPresetManager presets(manager);
    presets.configure("london", {{"background_visible", false}, {"color", "#ABCDEF"}, {"alpha", 300}});
    auto bridged = refresh(manager, 5, std::nullopt);  // 00:00-04:00: no candle in the London window
    ASSERT_EQ(bridged.overlays.size(), 1u);
    EXPECT_TRUE(bridged.overlays[0].ranges.empty());
    EXPECT_FALSE(bridged.overlays[0].background_visible);
    EXPECT_TRUE(bridged.overlays[0].border_visible && bridged.overlays[0].label_visible);
    EXPECT_EQ(bridged.overlays[0].alpha, 255);

    bridged = refresh(manager, 48, 0);
    ASSERT_EQ(bridged.overlays.size(), 1u);
    EXPECT_TRUE(bridged.overlays[0].ranges.empty());
    EXPECT_EQ(bridged.overlays[0].name, "London");
    EXPECT_EQ(bridged.overlays[0].color, "#ABCDEF");
    const auto id = presets.config_for("london")->indicator_id;
    EXPECT_EQ(manager.output_cache().get(id)->outputs.size(), 4u);

    presets.configure("london", {{"visible", false}});
    presets.configure("london", {{"visible", false}, {"alpha", 10}});  // the dialog repeats unchanged fields
    EXPECT_EQ(manager.runtime().lifecycle().state(id), SessionPresetState::HIDDEN);
    EXPECT_TRUE(refresh(manager, 48, 10).overlays.empty());

    ContextData no_table{{"current_bar", core::Json(3)}};
    EXPECT_THROW((void)manager.calculate(99, no_table, DirtyInputSet::full()), core::KeyError);
}

TEST_F(SessionPresetTest, ConfigureValidatesBeforeChanging) {
    IndicatorEngineV2Manager manager(preset_session_registry(), IndicatorV2Persistence(path_));
    SessionPresetManager presets(manager);
    const auto london = presets.configure("london", {{"start_time", "8:0"}});
    EXPECT_EQ(london.settings["start_time"], "08:00");
    EXPECT_TRUE(london.enabled);
    EXPECT_EQ(message_of<core::ValueError>([&] { presets.configure("london", {{"name", "X"}, {"zeta", 1}, {"alpha", 1}}); }),
              "Unsupported built-in session setting(s): name, zeta");
    EXPECT_THROW(presets.configure("tokyo", {{"end_time", "25:00"}}), core::ValueError);
    EXPECT_EQ(presets.configured().size(), 1u);
    EXPECT_EQ(presets.config_for("london")->settings, london.settings);
    EXPECT_THROW(presets.enable("sydney"), core::KeyError);
}

TEST_F(SessionPresetTest, SavedFormRoundTrips) {
    IndicatorEngineV2Manager manager(preset_session_registry(), IndicatorV2Persistence(path_));
    SessionPresetManager presets(manager);
    presets.enable("london");
    EXPECT_EQ(core::dump_json(presets.export_state()),
              R"({"version": 2, "sessions": [{"session_id": "london", "enabled": true, "visible": true, )"
              R"("start_time": "07:00", "end_time": "16:00", "color": "#3B82F6", "alpha": 42, )"
              R"("border_visible": true, "background_visible": true, "label_visible": true}]})");

    presets.configure("new_york", {{"color", "#111111"}, {"visible", false}, {"label_visible", false}});
    presets.disable("new_york");
    const core::Json saved = presets.export_state();
    presets.restore_state(core::Json());
    EXPECT_TRUE(presets.configured().empty());
    presets.restore_state(saved);
    EXPECT_EQ(presets.export_state(), saved);
    const auto new_york = presets.config_for("new_york");
    EXPECT_EQ(manager.runtime().lifecycle().state(new_york->indicator_id), SessionPresetState::DISABLED);
    EXPECT_EQ(new_york->settings["name"], "New York");

    core::Json odd = core::Json::parse(R"({"sessions": [
        {"session_id": "tokyo", "start_time": "99:99", "alpha": null},
        {"session_id": "sydney", "enabled": true},
        "not a map",
        {"session_id": " LONDON ", "enabled": true, "end_time": "17:5"},
        {"session_id": "london", "enabled": false}
    ]})");
    presets.restore_state(odd);
    const auto configured = presets.configured();
    ASSERT_EQ(configured.size(), 3u);
    EXPECT_FALSE(configured[0].enabled);
    EXPECT_EQ(configured[0].settings["start_time"], "00:00");
    EXPECT_EQ(configured[0].settings["alpha"], 42);
    EXPECT_EQ(presets.config_for("london")->indicator_id, configured[1].indicator_id) << "lookups find the first";
    EXPECT_TRUE(configured[1].enabled);
    EXPECT_EQ(configured[1].settings["end_time"], "17:05");
    EXPECT_FALSE(configured[2].enabled) << "the duplicate's own flag is applied to the duplicate";

    presets.restore_state(core::Json::parse(R"({"sessions": {"london": 1}})"));
    EXPECT_TRUE(presets.configured().empty());
}

TEST_F(SessionPresetTest, StartUpBringsDisabledSessionsToTheDisabledState) {
    {
        IndicatorEngineV2Manager manager(preset_session_registry(), IndicatorV2Persistence(path_));
        SessionPresetManager presets(manager);
        presets.enable("tokyo");
        presets.disable("tokyo");
        presets.enable("london");
    }
    IndicatorEngineV2Manager manager(preset_session_registry(), IndicatorV2Persistence(path_));
    manager.load();
    SessionPresetManager presets(manager);
    EXPECT_EQ(manager.runtime().lifecycle().state(presets.config_for("tokyo")->indicator_id), SessionPresetState::DISABLED);
    EXPECT_EQ(manager.runtime().lifecycle().state(presets.config_for("london")->indicator_id), SessionPresetState::INITIALIZED);
    EXPECT_EQ(refresh(manager, 24, std::nullopt).overlays.size(), 1u);
}

TEST_F(SessionPresetTest, ActiveDisplayNames) {
    IndicatorEngineV2Manager manager(preset_session_registry(), std::nullopt);
    SessionPresetManager presets(manager);
    EXPECT_EQ(presets.active_display_name(std::nullopt), "\u2014");
    struct Case { int hour; int minute; const char* names; };
    for (const Case& c : {Case{8, 0, "London / Tokyo"}, Case{14, 30, "London / New York"}, Case{16, 0, "New York"},
                          Case{23, 0, "Off Session"}, Case{6, 59, "Tokyo"}}) {
        EXPECT_EQ(presets.active_display_name(at(c.hour, c.minute)), c.names) << c.hour << ":" << c.minute;
    }
    EXPECT_EQ(presets.active_display_name(core::LocalTime(at(16, 0).time_since_epoch())), "New York")
        << "a time without a zone counts as UTC";
    presets.enable("tokyo");
    presets.disable("tokyo");
    EXPECT_EQ(presets.active_display_name(at(8, 0)), "London") << "a configured, disabled session does not count";
    presets.configure("london", {{"start_time", "22:00"}, {"end_time", "01:00"}});
    EXPECT_EQ(presets.active_display_name(at(0, 30)), "London");
    EXPECT_EQ(presets.active_display_name(at(8, 0)), "Off Session");
}

}  // namespace
}  // namespace tav::indicator_engine_v2
