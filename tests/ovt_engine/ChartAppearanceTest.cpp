// The appearance record, its normaliser, its stored form and its manager.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "ovt_engine/appearance/AppearanceProperty.hpp"
#include "ovt_engine/appearance/ChartAppearance.hpp"
#include "ovt_engine/appearance/ChartAppearanceManager.hpp"

namespace tav::ovt_engine {
namespace {

using core::Json;

class MemoryStore : public AppearanceSettingsStore {
public:
    std::optional<std::string> read_text(std::string_view key) override {
        const auto found = values.find(std::string(key));
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void write_text(std::string_view key, const std::string& text) override {
        values[std::string(key)] = text;
        ++writes;
    }
    std::string sync() override { return sync_problem; }

    std::map<std::string, std::string> values;
    int writes = 0;
    std::string sync_problem;
};

const std::string KEY(ChartAppearanceManager::SETTINGS_KEY);

TEST(ChartAppearance, MetadataCoversEveryEditableFieldOnce) {
    std::set<std::string_view> keys;
    for (const auto& row : APPEARANCE_PROPERTIES) {
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    }
    const auto& fields = chart_appearance_fields();
    EXPECT_EQ(keys.size() + 2, fields.size());
    for (const auto field : fields) {
        EXPECT_EQ(keys.count(field), field == "preset_id" || field == "schema_version" ? 0U : 1U) << field;
    }
    std::size_t rows = 0;
    for (const auto& [category, group] : categorized_properties()) {
        rows += group.size();
    }
    EXPECT_EQ(rows, 60U);
    EXPECT_EQ(properties_for("Subpanels").size(), 5U);
    EXPECT_EQ(properties_for("Candles").back().key, "wick_width");
    EXPECT_TRUE(properties_for("Nope").empty());
}

TEST(ChartAppearance, StoredFormHasAllKeysSortedWithFloatFractions) {
    const std::string text = appearance_stored_text(ChartAppearance{});
    EXPECT_TRUE(text.starts_with(R"({"antialiasing": false, "axis_color": "#2A3242", "axis_text_color": )")) << text;
    EXPECT_NE(text.find(R"("minimum_body_width": 1.0, )"), std::string::npos);
    EXPECT_NE(text.find(R"("grid_opacity": 0.58, )"), std::string::npos);
    EXPECT_NE(text.find(R"("overlay_line_width": 2, )"), std::string::npos);
    EXPECT_NE(text.find(R"("schema_version": 4, )"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(core::parse_json(text).size(), 62U);
    EXPECT_EQ(ChartAppearance::from_dict(core::parse_json(text)), ChartAppearance{});

    const std::string exported = appearance_export_text(ChartAppearance{});
    EXPECT_EQ(exported.substr(0, 27), "{\n  \"antialiasing\": false,\n");
}

TEST(ChartAppearance, NormalisesNumbersChoicesPresetsAndBooleans) {
    struct Case {
        Json updates;
        std::string key;
        Json expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {{{"grid_opacity", 1.7}}, "grid_opacity", 1.0},
        {{{"grid_opacity", -0.2}}, "grid_opacity", 0.0},
        {{{"grid_opacity", nan}}, "grid_opacity", 0.58},  // NaN falls back to the default
        {{{"overlay_line_width", 2.5}}, "overlay_line_width", 2},
        {{{"overlay_line_width", 3.5}}, "overlay_line_width", 4},
        {{{"overlay_line_width", 9}}, "overlay_line_width", 5},
        {{{"overlay_line_width", nan}}, "overlay_line_width", 2},
        {{{"overlay_opacity", 0.0}}, "overlay_opacity", 0.1},
        {{{"cloud_opacity", "0.5"}}, "cloud_opacity", 0.5},
        {{{"wick_width", 3}}, "wick_width", 3.0},
        {{{"crosshair_style", "Dotted"}}, "crosshair_style", "solid"},
        {{{"crosshair_style", "wavy"}}, "crosshair_style", "solid"},
        {{{"draft_line_style", "dotted"}}, "draft_line_style", "dotted"},
        {{{"preset_id", "no_such_theme"}}, "preset_id", "custom"},
        {{{"preset_id", "slate_dark"}}, "preset_id", "slate_dark"},
        {{{"grid_color", "#abcdef"}}, "grid_color", "#ABCDEF"},
        {{{"grid_visible", 0}}, "grid_visible", false},
        {{{"grid_visible", ""}}, "grid_visible", false},
        {{{"grid_visible", nullptr}}, "grid_visible", false},
        {{{"antialiasing", "no"}}, "antialiasing", true},
        {{{"antialiasing", Json::array({0})}}, "antialiasing", true},
    };
    for (const auto& c : cases) {
        const Json result = ChartAppearance{}.with_updates(c.updates).to_dict();
        EXPECT_EQ(result.at(c.key), c.expected) << c.updates.dump();
        EXPECT_EQ(result.at(c.key).type(), c.expected.type()) << c.updates.dump();
    }
}

TEST(ChartAppearance, BadColoursAndNonNumbersFailAndChangeNothing) {
    for (const Json& colour : {Json("#FFF"), Json("white"), Json("#FFFFFF80"), Json("#GGHHII"), Json(123),
                               Json(nullptr)}) {
        try {
            (void)ChartAppearance{}.with_updates({{"background_color", colour}});
            ADD_FAILURE() << colour.dump();
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), "background_color must be a #RRGGBB color");
        }
    }
    EXPECT_THROW((void)ChartAppearance{}.with_updates({{"grid_opacity", "a lot"}}), core::ValueError);
    EXPECT_THROW((void)ChartAppearance{}.with_updates({{"grid_opacity", Json::array()}}), core::ValueError);
    EXPECT_THROW((void)ChartAppearance{}.with_updates({{"no_such_field", 1}}), core::ValueError);

    ChartAppearance hand_made;
    hand_made.grid_color = "#12345";
    EXPECT_THROW((void)validate_appearance(hand_made), core::ValueError);
}

TEST(ChartAppearance, WithUpdatesAlwaysMarksTheLookCustomUnlessItNamesAPreset) {
    const ChartAppearance& slate = *find_theme_preset("slate_dark");
    const auto same = slate.with_updates({{"grid_visible", slate.grid_visible}});
    EXPECT_EQ(same.preset_id, "custom");
    EXPECT_EQ(same.background_color, slate.background_color);
    EXPECT_EQ(slate.with_updates({{"preset_id", "high_contrast"}}).preset_id, "high_contrast");
}

TEST(ChartAppearance, FromDictMigratesPartialObjects) {
    const auto old = ChartAppearance::from_dict(
        {{"schema_version", 2}, {"background_color", "#ffffff"}, {"legacy_toolbar", true}});
    ChartAppearance expected;
    expected.background_color = "#FFFFFF";
    EXPECT_EQ(old, expected);
    EXPECT_EQ(old.schema_version, 4);

    // Missing fields take the record defaults, not the named preset's values.
    const auto named = ChartAppearance::from_dict({{"preset_id", "light_professional"}});
    EXPECT_EQ(named.preset_id, "light_professional");
    EXPECT_EQ(named.background_color, "#131722");

    EXPECT_THROW((void)ChartAppearance::from_dict(Json::array()), core::TypeError);
}

TEST(ChartAppearance, PresetsAndOverlayColours) {
    ASSERT_EQ(theme_presets().size(), 4U);
    EXPECT_EQ(*find_theme_preset("dark_professional"), ChartAppearance{});
    const auto& light = *find_theme_preset("light_professional");
    EXPECT_EQ(light.preset_id, "light_professional");
    EXPECT_EQ(light.grid_opacity, 0.85);
    EXPECT_EQ(light.bull_border_color, "#00695C");
    EXPECT_EQ(light.trading_label_text, "#172033");
    EXPECT_EQ(light.selection_color, "#4E8CFF");  // not listed: keeps the default
    const auto& contrast = *find_theme_preset("high_contrast");
    EXPECT_EQ(contrast.replay_price_line_color, "#00D9FF");
    EXPECT_EQ(contrast.trading_label_background, "#121722");
    EXPECT_EQ(find_theme_preset("custom"), nullptr);

    const ChartAppearance a;
    EXPECT_EQ(overlay_colors(a, "bollinger bands"), (std::vector<std::string>{"#A78BFA", "#C4B5FD"}));
    EXPECT_EQ(overlay_colors(a, "Keltner"), (std::vector<std::string>{"#FBBF24", "#F59E0B"}));
    EXPECT_EQ(overlay_colors(a, "ema"), (std::vector<std::string>{"#F59E0B"}));
    EXPECT_TRUE(overlay_colors(a, "RSI").empty());
    EXPECT_TRUE(overlay_colors(a, std::nullopt).empty());
}

TEST(ChartAppearanceManager, LoadsDefaultsRepairsPartialObjectsAndKeepsLookOnBadText) {
    MemoryStore store;
    EXPECT_EQ(*ChartAppearanceManager(&store).appearance(), ChartAppearance{});
    EXPECT_EQ(store.writes, 0);

    store.values[KEY] = R"({"schema_version": 2, "background_color": "#ffffff", "toolbar": 1})";
    ChartAppearanceManager repaired(&store);
    EXPECT_EQ(repaired.appearance()->background_color, "#FFFFFF");
    EXPECT_EQ(repaired.appearance()->preset_id, "dark_professional");
    EXPECT_EQ(repaired.appearance()->schema_version, 4);
    ASSERT_TRUE(repaired.save());
    const Json stored = core::parse_json(store.values[KEY]);
    EXPECT_EQ(stored.size(), 62U);
    EXPECT_FALSE(stored.contains("toolbar"));
    EXPECT_EQ(stored.at("background_color"), "#FFFFFF");

    ChartAppearance initial;
    initial.grid_visible = false;
    for (const std::string bad : {"[1, 2]", "7", "not json", "", R"({"grid_color": "red"})"}) {
        store.values[KEY] = bad;
        EXPECT_EQ(*ChartAppearanceManager(&store, initial).appearance(), initial) << bad;
    }
}

TEST(ChartAppearanceManager, SetAppearanceSavesAndNotifiesOnlyOnChange) {
    MemoryStore store;
    ChartAppearanceManager manager(&store);
    std::vector<std::string> seen;
    auto unsubscribe = manager.subscribe([&](const AppearancePtr& a) { seen.push_back(a->preset_id); });

    manager.set_appearance(ChartAppearance{});  // equal: no save, no notification
    EXPECT_EQ(store.writes, 0);
    EXPECT_TRUE(seen.empty());

    manager.apply_preset("slate_dark", false);  // preview: notified, not stored
    EXPECT_EQ(seen, std::vector<std::string>{"slate_dark"});
    EXPECT_EQ(store.writes, 0);

    manager.update({{"grid_visible", true}});  // same value, but the look turns custom
    EXPECT_EQ(seen.back(), "custom");
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(ChartAppearanceManager(&store).appearance()->preset_id, "custom");

    const auto before = manager.appearance();
    try {
        manager.apply_preset("custom");
        ADD_FAILURE();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "unknown chart appearance preset: custom");
    }
    EXPECT_THROW(manager.update({{"grid_color", "grey"}}), core::ValueError);
    EXPECT_EQ(manager.appearance(), before);
    EXPECT_EQ(seen.size(), 2U);

    unsubscribe();
    unsubscribe();
    manager.apply_preset("high_contrast");
    EXPECT_EQ(seen.size(), 2U);
}

TEST(ChartAppearanceManager, ListenerUnsubscribingDuringARoundDoesNotStopOthers) {
    ChartAppearanceManager manager;
    std::vector<int> calls;
    AppearanceUnsubscribe second;
    auto first = manager.subscribe([&](const AppearancePtr&) {
        calls.push_back(1);
        second();  // removes another listener mid-round
    });
    second = manager.subscribe([&](const AppearancePtr&) { calls.push_back(2); });
    const AppearanceListener shared = [&](const AppearancePtr&) { calls.push_back(3); };
    auto third_a = manager.subscribe(shared);
    auto third_b = manager.subscribe(shared);
    manager.apply_preset("slate_dark");
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 3}));
    calls.clear();
    third_a();
    manager.apply_preset("high_contrast");
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    EXPECT_NE(manager.export_json().find("\n  \"preset_id\": \"high_contrast\",\n"), std::string::npos);
}

TEST(ChartAppearanceManager, RefusedWriteIsLoggedAndReported) {
    MemoryStore store;
    store.sync_problem = "access denied";
    ChartAppearanceManager manager(&store);
    int notified = 0;
    auto handle = manager.subscribe([&](const AppearancePtr&) { ++notified; });
    core::LogCapture capture;
    manager.apply_preset("light_professional");
    EXPECT_EQ(notified, 1);  // the look still changes for this session
    EXPECT_EQ(capture.count_containing("WARNING:ovt.chart_appearance:Chart appearance could not be saved: "
                                       "access denied"),
              1U);
    EXPECT_FALSE(manager.save());
    EXPECT_TRUE(ChartAppearanceManager().save());
}

}  // namespace
}  // namespace tav::ovt_engine
