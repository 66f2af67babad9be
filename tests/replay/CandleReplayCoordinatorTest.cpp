// Next Candle through the coordinator: bounded chunks with yields, early ends
// on trade events, cancellation on a changed context, failures that keep what
// was committed and leave the chart showing it.
#include <gtest/gtest.h>

#include "CandleReplayFixtures.hpp"
#include "core/Log.hpp"

namespace tav::replay {
namespace {

using testing::CandleRig;

//! Starts at the first minute of an hour, so Next Candle on H1 is 60 events ahead.
CandleRig& at_hour_start(CandleRig& rig) {
    rig.step->rebuild_projection_for_source_cursor(61, CandlePublicationMode::REPLACE, true);
    return rig;
}

TEST(CandleReplayCoordinator, HourRequestRunsInFourChunksAndPublishesOnce) {
    CandleRig rig(300, "H1");
    at_hour_start(rig);
    const auto replacements = rig.chart.replacements;
    const auto revision = rig.chart.model().revision();
    ASSERT_TRUE(rig.navigation->request_next_candle());
    EXPECT_TRUE(rig.navigation->active());
    EXPECT_EQ(rig.chart.model().revision(), revision) << "events publish nothing while the request runs";

    std::vector<std::size_t> chunk_ends;
    while (!rig.scheduled.empty()) {
        auto callback = std::move(rig.scheduled.front());
        rig.scheduled.pop_front();
        callback();
        chunk_ends.push_back(rig.step->source_cursor_bar());
    }
    EXPECT_EQ(chunk_ends, (std::vector<std::size_t>{77, 93, 109, 121}));
    auto& coordinator = rig.navigation->coordinator();
    EXPECT_EQ(coordinator.metrics().event_loop_yields, 3);
    EXPECT_EQ(coordinator.metrics().chunks_executed, 4);
    EXPECT_EQ(coordinator.metrics().maximum_transitions_per_chunk, 16);
    ASSERT_TRUE(coordinator.last_completion());
    const auto& completion = *coordinator.last_completion();
    EXPECT_EQ(completion.state, CandleReplayRequestState::COMPLETED);
    EXPECT_EQ(completion.reason, "target boundary reached");
    EXPECT_EQ(completion.transitions_processed, 60U);
    EXPECT_EQ(rig.operations(), (std::vector<std::string>{"update", "append"}));
    EXPECT_EQ(rig.chart.replacements, replacements);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
    EXPECT_EQ(rig.playback->metrics().publication_count, 1);
    EXPECT_EQ(coordinator.snapshot()["state"], "COMPLETED");
}

TEST(CandleReplayCoordinator, EndsEarlyOrRefusesAsThePartsSay) {
    {  // A stop-loss on the 5th event ends the request after it.
        CandleRig rig(300, "H1");
        at_hour_start(rig);
        rig.open_positions = 1;
        rig.close_at = {66};
        rig.navigation->request_next_candle();
        rig.run_scheduled();
        const auto& completion = *rig.navigation->coordinator().last_completion();
        EXPECT_EQ(completion.reason, "terminal market event");
        EXPECT_TRUE(completion.terminal_event);
        EXPECT_EQ(completion.transitions_processed, 5U);
        EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
    }
    {  // At the end of the data: completes at once, published once.
        CandleRig rig(120, "H1");
        rig.step->rebuild_projection_for_source_cursor(120, CandlePublicationMode::REPLACE);
        const auto frames = rig.chart.frames.size();
        EXPECT_TRUE(rig.navigation->request_next_candle());
        EXPECT_TRUE(rig.scheduled.empty());
        const auto& completion = *rig.navigation->coordinator().last_completion();
        EXPECT_EQ(completion.reason, "target already reached");
        EXPECT_TRUE(completion.end_of_stream);
        EXPECT_EQ(rig.chart.frames.size(), frames + 1);
        EXPECT_EQ(rig.playback->metrics().publication_count, 1);
    }
    {  // Without a chart the refresh answers false and no publication is recorded.
        CandleRig rig(300, "H1");
        at_hour_start(rig);
        rig.context->chart = nullptr;
        rig.navigation->request_next_candle();
        rig.run_scheduled();
        EXPECT_EQ(rig.navigation->coordinator().last_completion()->state, CandleReplayRequestState::COMPLETED);
        EXPECT_EQ(rig.step->source_cursor_bar(), 121U);
        EXPECT_EQ(rig.playback->metrics().publication_count, 0);
    }
    {  // A second request while one runs is dropped, not queued.
        CandleRig rig(300, "H1");
        at_hour_start(rig);
        EXPECT_TRUE(rig.navigation->request_next_candle());
        const auto generation = rig.navigation->coordinator().generation();
        EXPECT_FALSE(rig.navigation->request_next_candle());
        EXPECT_FALSE(rig.navigation->coordinator().start(500));
        EXPECT_EQ(rig.navigation->coordinator().generation(), generation);
        EXPECT_EQ(rig.navigation->coordinator().metrics().duplicate_requests_ignored, 1);
        rig.run_scheduled();
        EXPECT_EQ(rig.step->source_cursor_bar(), 121U);
    }
}

TEST(CandleReplayCoordinator, DeferredTradeUiIsAppliedAtCompletion) {
    CandleRig rig(300, "H1");
    at_hour_start(rig);
    rig.pending_orders = 1;
    rig.trigger_at = {70};
    rig.navigation->request_next_candle();
    rig.run_scheduled();
    EXPECT_EQ(rig.navigation->coordinator().last_completion()->reason, "terminal market event");
    EXPECT_EQ(rig.reactivations, 1);
    EXPECT_FALSE(rig.step->deferred_trade_ui_dirty());
}

TEST(CandleReplayCoordinator, ChangedContextCancelsWithoutPublishing) {
    CandleRig rig(300, "H1");
    at_hour_start(rig);
    rig.navigation->request_next_candle();
    rig.scheduled.front()();  // first chunk
    rig.scheduled.pop_front();
    const auto revision = rig.chart.model().revision();
    rig.timeframes.set_current_timeframe("M15");  // switched without cancelling first
    rig.run_scheduled();
    const auto& completion = *rig.navigation->coordinator().last_completion();
    EXPECT_EQ(completion.state, CandleReplayRequestState::CANCELLED);
    EXPECT_EQ(completion.reason, "replay context changed");
    EXPECT_EQ(completion.transitions_processed, 16U);
    EXPECT_EQ(rig.chart.model().revision(), revision);
    EXPECT_EQ(rig.playback->metrics().publication_count, 0);
}

TEST(CandleReplayCoordinator, CancelKeepsCommittedEventsAndDropsStaleContinuations) {
    CandleRig rig(300, "H1");
    at_hour_start(rig);
    auto& coordinator = rig.navigation->coordinator();
    EXPECT_FALSE(rig.navigation->cancel("pause"));
    const auto idle_generation = coordinator.generation();
    EXPECT_FALSE(coordinator.cancel());
    EXPECT_EQ(coordinator.generation(), idle_generation + 1) << "an idle cancel still invalidates";

    rig.navigation->request_next_candle();
    rig.scheduled.front()();
    rig.scheduled.pop_front();
    EXPECT_TRUE(rig.navigation->cancel("pause", true));
    EXPECT_EQ(coordinator.last_completion()->reason, "pause");
    EXPECT_EQ(rig.step->source_cursor_bar(), 77U);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles()) << "pause publishes the current state";
    rig.run_scheduled();
    EXPECT_EQ(coordinator.metrics().stale_callbacks_rejected, 1);
    EXPECT_EQ(rig.step->source_cursor_bar(), 77U);

    rig.navigation->request_next_candle();
    rig.navigation->clear_queue();
    EXPECT_EQ(coordinator.last_completion()->reason, "navigation queue cleared");
    EXPECT_EQ(coordinator.metrics().cancellation_count, 2);
}

TEST(CandleReplayCoordinator, NonAdvancingStepFailsWithTheAtomicStepText) {
    std::size_t cursor = 10;
    ReplayContextToken token;
    std::vector<std::string> errors;
    std::deque<std::function<void()>> queue;
    CandleReplayCoordinatorCallbacks callbacks;
    callbacks.process_one = [] { return ReplayWorkResult{}; };
    callbacks.current_source_cursor_bar = [&] { return cursor; };
    callbacks.context_token = [&]() -> const ReplayContextToken& { return token; };
    callbacks.publish_final = [](const CandleReplayCompletion&) { FAIL() << "a failed request is not published"; };
    callbacks.schedule = [&](std::function<void()> callback) { queue.push_back(std::move(callback)); };
    callbacks.error_handler = [&](std::exception_ptr error, std::uint64_t, std::size_t at) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            errors.push_back(std::string(failure.what()) + " @" + std::to_string(at));
        }
    };
    CandleReplayCoordinator coordinator(callbacks);
    ASSERT_TRUE(coordinator.start(20));
    queue.front()();
    const std::string text = "Candle replay atomic step must advance exactly one M1 event: request=1 before=10 after=10";
    ASSERT_TRUE(coordinator.last_completion());
    EXPECT_EQ(coordinator.last_completion()->state, CandleReplayRequestState::FAILED);
    EXPECT_EQ(coordinator.last_completion()->reason, text);
    EXPECT_EQ(errors, (std::vector<std::string>{text + " @10"}));
    EXPECT_EQ(coordinator.generation(), 2U);
    EXPECT_THROW(CandleReplayCoordinator(CandleReplayCoordinatorCallbacks{}), core::ValueError);
}

TEST(CandleReplayCoordinator, FailedRequestKeepsCommittedEventsAndShowsThem) {
    CandleRig rig(300, "H1");
    at_hour_start(rig);
    rig.open_positions = 1;
    rig.fail_at = {64};
    core::LogCapture capture;
    rig.navigation->request_next_candle();
    rig.run_scheduled();
    const auto& completion = *rig.navigation->coordinator().last_completion();
    EXPECT_EQ(completion.state, CandleReplayRequestState::FAILED);
    EXPECT_EQ(completion.reason, "boom");
    EXPECT_EQ(rig.step->source_cursor_bar(), 64U) << "the failing event's projection stays committed";
    EXPECT_EQ(rig.statuses, (std::vector<std::string>{"Candle replay stopped at source event 64: boom"}));
    // The chart shows the true state once, not the one before the request.
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
    EXPECT_EQ(rig.playback->metrics().publication_count, 1);
}

TEST(CandleReplayCoordinator, FailingFinalPublicationTurnsTheRequestFailed) {
    CandleRig rig(300, "H1");
    at_hour_start(rig);
    int failures = 0;
    auto workspace = rig.step->workspace();
    workspace.follow_replay_cursor = [&] {
        if (failures++ == 0) {
            throw core::RuntimeError("chart gone");
        }
    };
    rig.step->set_workspace_hooks(workspace);
    core::LogCapture capture;
    rig.navigation->request_next_candle();
    rig.run_scheduled();
    auto& coordinator = rig.navigation->coordinator();
    EXPECT_EQ(coordinator.state(), CandleReplayRequestState::FAILED);
    EXPECT_EQ(coordinator.last_completion()->reason, "final publication failed: chart gone");
    EXPECT_EQ(coordinator.metrics().requests_completed, 0);
    EXPECT_EQ(coordinator.metrics().requests_failed, 1);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
}

TEST(CandleReplayCoordinator, FastBoundaryRunsAWholeRequestInOneCall) {
    CandleRig rig(300, "H1");
    at_hour_start(rig);
    const auto result = rig.navigation->execute_fast_boundary_next_candle();
    EXPECT_TRUE(result.processed);
    EXPECT_EQ(rig.step->source_cursor_bar(), 121U);
    const auto& summary = rig.navigation->last_fast_boundary_execution_summary();
    EXPECT_EQ(summary["mode"], "fast_boundary");
    EXPECT_EQ(summary["transitions_processed"], 60);
    EXPECT_EQ(summary["event_profile"]["projection_ms"]["calls"], 60);
    EXPECT_EQ(rig.chart_candles(), rig.projection_candles());
    EXPECT_EQ(rig.playback->metrics().publication_count, 1);

    rig.navigation->request_next_candle();
    EXPECT_FALSE(rig.navigation->execute_fast_boundary_next_candle().processed) << "a coordinated request runs";
}

}  // namespace
}  // namespace tav::replay
