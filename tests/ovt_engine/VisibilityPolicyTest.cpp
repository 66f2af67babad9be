// Tests of the replay and chart-space visibility policies.
#include <gtest/gtest.h>

#include <vector>

#include "ovt_engine/visibility/ChartSpaceVisibilityPolicy.hpp"
#include "ovt_engine/visibility/VisibilityPolicy.hpp"

namespace tav::ovt_engine {
namespace {

Camera view(double start, double end) {
    Camera camera;
    camera.visible_start = start;
    camera.visible_end = end;
    return camera;
}

RenderRange history(std::int64_t start, std::int64_t end) {
    RenderRange range;
    range.history_start = start;
    range.history_end = end;
    return range;
}

TEST(VisibilityPolicy, ReplayWindowEndsAtTheHistoryEnd) {
    const VisibilityPolicy policy(view(100.0, 200.0), history(0, 150));
    EXPECT_EQ(policy.viewport_left(), 100.0);
    EXPECT_EQ(policy.viewport_right(), 200.0);
    EXPECT_EQ(policy.replay_boundary(), 150.0);
    EXPECT_EQ(policy.visible_left_boundary(), 100.0);
    EXPECT_EQ(policy.visible_right_boundary(), 150.0);

    struct Case {
        double left;
        double right;
        bool visible;
        bool partial;
    };
    const Case cases[] = {
        {140.0, 170.0, true, true},
        {151.0, 160.0, false, false},
        {110.0, 140.0, true, false},
        {150.0, 150.0, true, false},  // a vertical line exactly on the boundary
        {50.0, 250.0, true, true},    // beyond both sides
        {170.0, 140.0, true, true},   // given right to left
        {60.0, 100.0, true, true},    // touching the left edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " .. " << c.right);
        const VisibilityResult result = policy.evaluate_span(c.left, c.right);
        EXPECT_EQ(result.visible, c.visible);
        EXPECT_EQ(result.interactable, c.visible);
        EXPECT_EQ(result.partially_visible, c.partial);
        EXPECT_EQ(result.replay_boundary, 150.0);
        EXPECT_EQ(result.visible_left_boundary, 100.0);
        EXPECT_EQ(result.visible_right_boundary, 150.0);
    }
    EXPECT_TRUE(policy.is_logical_x_visible(150.0));
    EXPECT_FALSE(policy.is_logical_x_visible(150.5));
}

TEST(VisibilityPolicy, HandlesAreJudgedByTheirOwnX) {
    const VisibilityPolicy policy(view(100.0, 200.0), history(0, 150));
    const std::vector<HandlePosition> handles{
        {HandleType::START, 120.0}, {HandleType::END, 150.5}, {HandleType::ENTRY, 90.0},
        {HandleType::ENTRY, 150.0}, {HandleType::TARGET, 300.0},
    };
    const VisibilityResult result = policy.evaluate_span(120.0, 150.5, handles);
    EXPECT_TRUE(result.visible);
    EXPECT_EQ(result.visible_handles, (HandleList{HandleType::START, HandleType::ENTRY}));
    EXPECT_EQ(result.hidden_handles, (HandleList{HandleType::END, HandleType::ENTRY, HandleType::TARGET}));
    EXPECT_TRUE(result.is_handle_visible(HandleType::START));
    EXPECT_TRUE(result.is_handle_visible(HandleType::ENTRY));  // one of its two positions is in view
    EXPECT_FALSE(result.is_handle_visible(HandleType::END));
    EXPECT_FALSE(result.is_handle_visible(HandleType::BODY));

    // An invisible drawing reports every handle hidden.
    const VisibilityResult gone = policy.evaluate_span(160.0, 180.0, std::vector<HandlePosition>{
                                                                         {HandleType::LEFT, 160.0},
                                                                         {HandleType::RIGHT, 180.0}});
    EXPECT_FALSE(gone.visible);
    EXPECT_TRUE(gone.visible_handles.empty());
    EXPECT_EQ(gone.hidden_handles, (HandleList{HandleType::LEFT, HandleType::RIGHT}));
}

TEST(VisibilityPolicy, ViewOutsideTheHistoryShowsNothing) {
    const VisibilityPolicy policy(view(100.0, 200.0), history(250, 400));
    EXPECT_GT(policy.visible_left_boundary(), policy.visible_right_boundary());
    for (const double x : {100.0, 150.0, 200.0, 250.0, 300.0}) {
        EXPECT_FALSE(policy.is_logical_x_visible(x)) << x;
    }
    const HandlePosition handle{HandleType::START, 250.0};
    const VisibilityResult result = policy.evaluate_span(0.0, 1000.0, {&handle, 1});
    // The span test still runs on the boundaries as they stand: 1000 >= 250 and 0 <= 200.
    EXPECT_TRUE(result.visible);
    EXPECT_TRUE(result.visible_handles.empty());
    EXPECT_FALSE(policy.evaluate_span(210.0, 240.0).visible);
}

TEST(VisibilityPolicy, ChartSpacePolicyReachesIntoReservedSpace) {
    ChartSpace space;
    space.market_end = 1000.0;
    space.logical_start = -10.0;
    space.logical_end = 1200.0;
    space.set_visible_chart_range(-20.0, 80.0);
    Camera camera = view(-20.0, 80.0);
    camera.price_center = 42.0;

    const ChartSpaceVisibilityPolicy policy(camera, space);
    camera.visible_start = 500.0;  // later moves are not seen
    EXPECT_EQ(policy.camera().price_center, 42.0);
    EXPECT_EQ(policy.camera().visible_start, -20.0);
    EXPECT_EQ(policy.chart_left(), -10.0);
    EXPECT_EQ(policy.chart_right(), 1200.0);
    EXPECT_EQ(policy.replay_boundary(), 1200.0);
    EXPECT_EQ(policy.viewport_left(), -20.0);
    EXPECT_EQ(policy.viewport_right(), 80.0);
    EXPECT_EQ(policy.visible_left_boundary(), -10.0);
    EXPECT_EQ(policy.visible_right_boundary(), 80.0);

    const VisibilityResult touching = policy.evaluate_span(80.0, 90.0);
    EXPECT_TRUE(touching.visible);
    EXPECT_TRUE(touching.partially_visible);
    EXPECT_FALSE(policy.evaluate_span(-30.0, -11.0).visible);

    // Right of the replay cursor but inside the chart space: still visible under this policy.
    space.set_visible_chart_range(1000.0, 1300.0);
    const ChartSpaceVisibilityPolicy future(camera, space);
    EXPECT_TRUE(future.evaluate_span(1100.0, 1150.0).visible);
    EXPECT_FALSE(future.evaluate_span(future.chart_right() + 1.0, future.chart_right() + 5.0).visible);
    EXPECT_TRUE(future.is_logical_x_visible(1200.0));
    EXPECT_FALSE(future.is_logical_x_visible(1200.5));
}

}  // namespace
}  // namespace tav::ovt_engine
