// tests/indicators/IndicatorLibraryTest.cpp
// The library registry's listings and ranked search, the favourites store and
// its file, the default settings and the median.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "indicators/IndicatorFavoriteManager.hpp"
#include "indicators/IndicatorLibraryRegistry.hpp"
#include "indicators/default_indicator_settings.hpp"

namespace tav::indicators {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<const IndicatorLibraryEntry*>& entries) {
    std::vector<std::string> out;
    for (const IndicatorLibraryEntry* entry : entries) out.push_back(entry->display_name());
    return out;
}

TEST(IndicatorLibraryRegistryTest, SearchRanksPrefixMatchesFirstAndReadsNoFamilyNames) {
    const IndicatorLibraryRegistry& registry = indicator_library_registry();
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"ma", {"MACD", "EMA", "SMA", "WMA", "VWMA", "London Session", "New York Session", "Asia Session",
                "Custom Session"}},
        {"hours", {"London Session", "New York Session", "Asia Session", "Custom Session"}},
        {"  Asian ", {"Asia Session"}},
        {"clear", {"✕ Remove Session Overlay"}},
        {"trend", {"Supertrend"}},
        {"channel", {"CCI", "Donchian Channel", "Keltner Channel"}},
        {"wr", {"Williams %R"}},
        {"rso", {"✕ Remove Session Overlay"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(registry.search(c.query)), c.expected) << c.query;
    EXPECT_EQ(registry.search("").size(), 24u);
}

TEST(IndicatorLibraryRegistryTest, ListingsFollowOrderAndFamilies) {
    const IndicatorLibraryRegistry& registry = indicator_library_registry();
    EXPECT_EQ(names(registry.entries("Volume")), (std::vector<std::string>{"VWAP", "On Balance Volume", "Money Flow Index"}));
    EXPECT_EQ(names(registry.entries("Trend")).at(4), "VWAP");
    EXPECT_TRUE(registry.entries("Favorites").empty());
    EXPECT_EQ(registry.entry("MFI").acronym(), "mfi");
    EXPECT_EQ(registry.entry("WILLIAMS_R").acronym(), "wr");
    EXPECT_EQ(registry.entry("VWAP").family(), "Trend");
    EXPECT_THROW((void)registry.entry("NOPE"), core::KeyError);
}

TEST(IndicatorLibraryRegistryTest, RefusesDuplicatesAndUnknownFamiliesWithoutRegistering) {
    IndicatorLibraryRegistry registry;
    registry.register_entry(IndicatorLibraryEntry("EMA", "EMA", {"Trend"}));
    try {
        registry.register_entry(IndicatorLibraryEntry("EMA", "Other", {"Trend"}));
        FAIL();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Indicator library entry already registered: EMA");
    }
    try {
        registry.register_entry(IndicatorLibraryEntry("X", "X", {"Trend", "Zeta", "Alpha"}));
        FAIL();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unknown indicator family: ['Alpha', 'Zeta']");
    }
    EXPECT_EQ(registry.size(), 1u);
    registry.register_entry(IndicatorLibraryEntry("HIDDEN", "Hidden", {"Smart Money"}, {}, "", 5, false));
    EXPECT_EQ(registry.search("hidden").size(), 0u);
    EXPECT_EQ(registry.entries().size(), 1u);
}

class FavoritesTest : public ::testing::Test {
protected:
    FavoritesTest() {
        std::random_device device;
        folder_ = fs::temp_directory_path() / ("tav_favorites_" + std::to_string(device()) + std::to_string(device()));
        path_ = indicator_favorites_path(folder_ / "Config");
    }
    ~FavoritesTest() override {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    std::string file_text() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write_file(const std::string& text) {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }

    fs::path folder_;
    fs::path path_;
};

TEST_F(FavoritesTest, ChangesAreWrittenWholeInOrderAndNotifyLiveSubscribers) {
    IndicatorFavoriteManager store(indicator_library_registry(), path_);
    auto owner = std::make_shared<int>(0);
    int calls = 0;
    store.subscribe(owner, [&calls] { ++calls; });
    {
        auto gone = std::make_shared<int>(0);
        store.subscribe(gone, [] { FAIL() << "a lapsed subscriber ran"; });
    }
    EXPECT_TRUE(store.set_favorite("RSI", true));
    EXPECT_FALSE(store.set_favorite("RSI", true));
    EXPECT_TRUE(store.toggle("EMA"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(store.subscriber_count(), 1u);
    EXPECT_EQ(file_text(), "{\n  \"version\": 1,\n  \"favorite_indicator_ids\": [\n    \"RSI\",\n    \"EMA\"\n  ]\n}");
    EXPECT_FALSE(store.toggle("RSI"));
    EXPECT_EQ(store.favorite_ids(), (std::vector<std::string>{"EMA"}));
    EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));

    EXPECT_THROW(store.set_favorite("NOPE", true), core::KeyError);
    EXPECT_EQ(calls, 3);
    IndicatorFavoriteManager reread(indicator_library_registry(), path_);
    EXPECT_EQ(reread.favorite_ids(), (std::vector<std::string>{"EMA"}));
}

TEST_F(FavoritesTest, LoadKeepsKnownTypesOnceAndTreatsBadFilesAsEmpty) {
    write_file(R"({"version": 9, "favorite_indicator_ids": ["NOPE", 3, "MACD", "ATR", "MACD"]})");
    EXPECT_EQ(IndicatorFavoriteManager(indicator_library_registry(), path_).favorite_ids(),
              (std::vector<std::string>{"MACD", "ATR"}));
    for (const char* bad : {"{not json", "[1, 2]", R"({"favorite_indicator_ids": "EMA"})"}) {
        write_file(bad);
        EXPECT_TRUE(IndicatorFavoriteManager(indicator_library_registry(), path_).favorite_ids().empty()) << bad;
    }
    IndicatorFavoriteManager memory_only(indicator_library_registry(), std::nullopt);
    EXPECT_TRUE(memory_only.toggle("ATR"));
}

TEST_F(FavoritesTest, AFailedWriteKeepsMemoryAndFileInStepAndNotifiesNobody) {
    // The Config "folder" is a file, so the write cannot happen.
    fs::create_directories(folder_);
    std::ofstream(folder_ / "Config") << "x";
    IndicatorFavoriteManager store(indicator_library_registry(), path_);
    auto owner = std::make_shared<int>(0);
    int calls = 0;
    store.subscribe(owner, [&calls] { ++calls; });
    EXPECT_ANY_THROW(store.toggle("EMA"));
    EXPECT_TRUE(store.favorite_ids().empty());
    EXPECT_EQ(calls, 0);
}

TEST(DefaultIndicatorSettingsTest, TypesGetTheirParametersColoursAndTheCommonStyle) {
    const core::Json ema = default_indicator_settings("EMA");
    EXPECT_EQ(ema.dump(), R"({"period":20,"color":"#FACC15","width":2,"style":"solid"})");
    const core::Json ichimoku = default_indicator_settings("ICHIMOKU");
    EXPECT_DOUBLE_EQ(ichimoku.at("cloud_opacity").get<double>(), 0.18);
    EXPECT_EQ(ichimoku.at("color"), "#38BDF8");
    EXPECT_EQ(default_indicator_settings("KELTNER_CHANNEL").at("middle_color"), "#FACC15");
    EXPECT_EQ(default_indicator_settings("OBV").dump(), R"({"color":"#A78BFA","width":2,"style":"solid"})");
    EXPECT_EQ(default_indicator_settings("SOMETHING").dump(), R"({"period":20,"color":"#FACC15","width":2,"style":"solid"})");
}

TEST(MedianValueTest, OddEvenAndEmpty) {
    EXPECT_DOUBLE_EQ(median_value({3, 1, 2}), 2.0);
    EXPECT_DOUBLE_EQ(median_value({4, 1, 3, 2}), 2.5);
    EXPECT_DOUBLE_EQ(median_value({}, 7), 7.0);
    EXPECT_DOUBLE_EQ(median_value({}), 0.0);
}

}  // namespace
}  // namespace tav::indicators
