// The indicator sub-pane splitter: clamping as panes and the window change,
// remembered and restored heights, divider hits and drags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovt_engine/indicators/IndicatorPaneLayout.hpp"

namespace tav::ovt_engine {
namespace {

std::vector<std::string> panes(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back("pane-" + std::to_string(i));
    }
    return ids;
}

TEST(IndicatorPaneLayoutTest, HeightsFollowTheAvailableHeightAndPaneCount) {
    struct Case {
        int available;
        int count;
        std::vector<int> heights;
        int reserved;
        int price;
    };
    const std::vector<Case> cases{
        {600, 1, {96}, 102, 498},
        {600, 4, {72, 64, 64, 64}, 288, 312},  // the overflow of 120 comes from the bottom
        {300, 5, {53, 53, 53, 53, 53}, 295, 5},  // below the minimum only when all are at 64
        {600, 0, {}, 0, 600},
    };
    for (const Case& c : cases) {
        IndicatorPaneLayout layout;
        layout.sync(panes(c.count), c.available);
        EXPECT_EQ(layout.heights(), c.heights) << c.available << "/" << c.count;
        EXPECT_EQ(layout.reserved_height(), c.reserved) << c.available << "/" << c.count;
        EXPECT_EQ(layout.price_height(), c.price) << c.available << "/" << c.count;
    }
}

TEST(IndicatorPaneLayoutTest, SyncDropsEmptyAndRepeatedIdsAndReportsOnlyChanges) {
    IndicatorPaneLayout layout;
    EXPECT_TRUE(layout.sync({"rsi", "", "macd", "rsi"}, 600));
    EXPECT_EQ(layout.ids(), (std::vector<std::string>{"rsi", "macd"}));
    const auto revision = layout.revision;
    EXPECT_FALSE(layout.sync({"rsi", "macd"}, 600));
    EXPECT_EQ(layout.revision, revision);
    EXPECT_TRUE(layout.sync({"rsi", "macd"}, 700));
    EXPECT_EQ(layout.revision, revision + 1);
    EXPECT_TRUE(layout.sync({}, 0));
    EXPECT_EQ(layout.available_height(), 1);
    EXPECT_EQ(layout.reserved_height(), 0);
}

TEST(IndicatorPaneLayoutTest, StackingPlacesStripsAndPanesUnderThePricePane) {
    IndicatorPaneLayout layout;
    layout.sync({"a", "b"}, 600);  // 96 + 96 + 12 reserved, price 396
    const auto rects = layout.pane_rects(10.0, 0.0, 800.0);
    ASSERT_EQ(rects.size(), 2U);
    EXPECT_EQ(rects[0], (IndicatorPaneRect{"a", 10.0, 402.0, 800.0, 96.0}));
    EXPECT_EQ(rects[1], (IndicatorPaneRect{"b", 10.0, 504.0, 800.0, 96.0}));
    EXPECT_EQ(layout.handle_positions(), (std::vector<double>{399.0, 501.0}));
    EXPECT_EQ(layout.handle_at(403.0, 4.0), 0);  // inclusive radius
    EXPECT_EQ(layout.handle_at(403.5, 4.0), std::nullopt);
    EXPECT_EQ(layout.handle_at(498.0, 1.0), 1);  // the radius is at least 3
    EXPECT_EQ(layout.handle_at(200.0), std::nullopt);
}

TEST(IndicatorPaneLayoutTest, CrampedDividersWithinReachPickTheUpperOne) {
    IndicatorPaneLayout layout;
    layout.sync(panes(5), 60);  // every pane falls to max(1, 29 / 5) = 5 px
    const auto centres = layout.handle_positions();
    ASSERT_EQ(centres.size(), 5U);
    EXPECT_EQ(layout.handle_at(centres[0] + 6.0, 8.0), 0);
}

TEST(IndicatorPaneLayoutTest, HiddenPaneComesBackWithItsLastHeight) {
    IndicatorPaneLayout layout;
    layout.sync({"rsi", "macd"}, 800);
    ASSERT_TRUE(layout.begin_drag(1, 600.0));
    ASSERT_TRUE(layout.update_drag(620.0));  // the divider between them moves down by 20
    layout.end_drag();
    EXPECT_EQ(layout.heights(), (std::vector<int>{116, 76}));

    layout.sync({"rsi"}, 800);
    EXPECT_EQ(layout.state(), core::Json::parse(R"({"version": 1, "heights": {"rsi": 116}})"));
    layout.sync({"rsi", "macd"}, 800);
    EXPECT_EQ(layout.heights(), (std::vector<int>{116, 76}));
}

TEST(IndicatorPaneLayoutTest, RestoreWaitsForIdsNotYetListed) {
    IndicatorPaneLayout layout;
    layout.sync({"rsi"}, 800);
    const auto revision = layout.revision;
    EXPECT_TRUE(layout.restore(core::Json::parse(R"({"heights": {"macd": 150}})")));
    EXPECT_EQ(layout.revision, revision + 1);
    EXPECT_EQ(layout.heights(), (std::vector<int>{96}));
    EXPECT_EQ(layout.pending_height("macd"), 150);

    layout.sync({"rsi", "macd"}, 800);
    EXPECT_EQ(layout.heights(), (std::vector<int>{96, 150}));
    EXPECT_EQ(layout.pending_height("macd"), std::nullopt);
}

TEST(IndicatorPaneLayoutTest, RestoreConvertsClampsAndRejects) {
    IndicatorPaneLayout layout;
    layout.sync({"a", "b", "c", "d"}, 2000);
    EXPECT_TRUE(layout.restore(core::Json::parse(R"({"version": 7, "heights":
        {"a": 150.9, "b": " 120 ", "c": 10, "d": 9000, "e": "12.5", "f": null, "g": [1]}})")));
    EXPECT_EQ(layout.heights(), (std::vector<int>{150, 120, 64, 320}));
    EXPECT_EQ(layout.pending_height("e"), std::nullopt);

    const auto revision = layout.revision;
    for (const char* text : {R"([1, 2])", R"({"heights": [1]})", R"({"version": 1})",
                             R"({"heights": {"a": "tall", "b": "1e3", "c": null}})", R"({"heights": {}})"}) {
        EXPECT_FALSE(layout.restore(core::Json::parse(text))) << text;
    }
    EXPECT_EQ(layout.revision, revision);
    EXPECT_EQ(layout.heights(), (std::vector<int>{150, 120, 64, 320}));
}

TEST(IndicatorPaneLayoutTest, TopDividerStopsAtThePriceMinimumAndAtTheSmallestPane) {
    IndicatorPaneLayout layout;
    layout.sync({"rsi"}, 600);  // price 498, minimum 312
    ASSERT_TRUE(layout.begin_drag(0, 501.0));
    layout.update_drag(101.0);  // up by 400: pane 0 may only reach 320 (price 274 < 312 first)
    EXPECT_EQ(layout.heights(), (std::vector<int>{282}));
    EXPECT_EQ(layout.price_height(), 312);
    layout.update_drag(700.0);  // down: pane 0 stops at 64
    EXPECT_EQ(layout.heights(), (std::vector<int>{64}));
    layout.end_drag();
    EXPECT_FALSE(layout.active());
    EXPECT_FALSE(layout.update_drag(400.0));
}

TEST(IndicatorPaneLayoutTest, MiddleDividerTradesHeightBetweenItsNeighboursOnly) {
    IndicatorPaneLayout layout;
    layout.sync({"a", "b", "c"}, 1200);
    const int price = layout.price_height();
    ASSERT_TRUE(layout.begin_drag(1, 0.0));
    layout.update_drag(-500.0);  // upper shrinks to 64
    EXPECT_EQ(layout.heights(), (std::vector<int>{64, 128, 96}));
    layout.update_drag(500.0);  // lower shrinks to 64, upper grows by the same
    EXPECT_EQ(layout.heights(), (std::vector<int>{128, 64, 96}));
    EXPECT_EQ(layout.price_height(), price);
    EXPECT_FALSE(layout.begin_drag(3, 0.0));
    EXPECT_FALSE(layout.begin_drag(-1, 0.0));
}

TEST(IndicatorPaneLayoutTest, DragTravelRoundsHalvesToEvenAndNeverDrifts) {
    struct Case {
        double travel;
        int upper;
    };
    for (const Case c : {Case{2.5, 98}, Case{3.5, 100}, Case{-2.5, 94}, Case{0.4, 96}}) {
        IndicatorPaneLayout layout;
        layout.sync({"a", "b"}, 1200);
        ASSERT_TRUE(layout.begin_drag(1, 100.0));
        layout.update_drag(100.0 + c.travel);
        layout.update_drag(100.0 + c.travel);  // repeated moves work from the snapshot
        EXPECT_EQ(layout.heights()[0], c.upper) << c.travel;
        EXPECT_EQ(layout.heights()[0] + layout.heights()[1], 192) << c.travel;
    }
}

}  // namespace
}  // namespace tav::ovt_engine
