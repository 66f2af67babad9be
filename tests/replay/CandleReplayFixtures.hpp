// replay/CandleReplayFixtures.hpp
//
// Candle replay end to end over fakes: a one-minute source, the real
// timeframe manager and publisher, a chart that is only a chart model, a
// hand-fired playback timer, a hand-run continuation queue and trading hooks
// scripted by source cursor (close a trade, trigger or reject an order, or
// fail, at a given event), recording the order of their calls.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PlaybackFakes.hpp"
#include "TimeframeFixtures.hpp"
#include "core/Errors.hpp"
#include "replay/CandleReplayNavigation.hpp"
#include "replay/ReplayManager.hpp"

namespace tav::replay::testing {

//! A chart model that also records batches and frame requests.
class RecordingChart final : public CandleChartPort {
public:
    [[nodiscard]] const ovt_engine::ChartModel& model() const override { return model_; }
    void append_replay_candle(const ovt_engine::Candle& candle) override { model_.append_candle(candle); }
    void update_latest_replay_candle(const ovt_engine::Candle& candle) override { model_.update_latest_candle(candle); }
    void replace_replay_candles(std::span<const ovt_engine::Candle> candles, std::int64_t, const std::string& symbol,
                                const std::string& timeframe, const std::string& source) override {
        model_.set_candles(candles, symbol, timeframe, source);
        ++replacements;
    }
    void replace_replay_candle_list(ovt_engine::CandleList candles, std::int64_t, const std::string& symbol,
                                    const std::string& timeframe, const std::string& source) override {
        model_.set_candles(std::move(candles), symbol, timeframe, source);
        ++replacements;
    }
    [[nodiscard]] bool offers_publication_batch() const override { return true; }
    void begin_publication_batch() override { ++depth; }
    void end_publication_batch() override {
        if (depth == 0) {
            throw core::RuntimeError("chart publication batch is not active");
        }
        --depth;
    }
    bool publish_replay_frame(bool force) override {
        if (depth > 0) {
            throw core::RuntimeError("cannot publish while a chart batch is active");
        }
        frames.push_back(force);
        return true;
    }
    [[nodiscard]] bool offers_replay_state() const override { return true; }
    void set_replay_state(const ChartReplayState& state) override { states.push_back(state); }

    // A viewport only when `viewport` is set: capture answers `view`, the memory keeps
    // only views the user shaped, restores are recorded with their anchoring.
    [[nodiscard]] bool offers_replay_viewport_capture() const override { return viewport; }
    [[nodiscard]] std::optional<core::Json> capture_replay_viewport_state() override { return view; }
    [[nodiscard]] bool offers_replay_viewport_restore() const override { return viewport; }
    bool restore_replay_viewport_state(const core::Json& state, bool anchor) override {
        restores.emplace_back(state, anchor);
        return true;
    }
    void remember_replay_viewport(std::string_view timeframe, const std::optional<core::Json>& state) override {
        if (state && (state->value("manual_view", false) || state->value("user_modified_horizontal_view", false))) {
            memory[std::string(timeframe)] = *state;
        }
    }
    [[nodiscard]] std::optional<core::Json> remembered_replay_viewport(std::string_view timeframe) const override {
        const auto found = memory.find(std::string(timeframe));
        return found != memory.end() ? std::optional<core::Json>(found->second) : std::nullopt;
    }
    [[nodiscard]] std::optional<bool> camera_auto_scale() const override {
        return viewport ? std::optional<bool>(auto_scale) : std::nullopt;
    }
    void autoscale_visible_prices_now() override { ++autoscales; }

    ovt_engine::ChartModel model_;
    int depth = 0;
    int replacements = 0;
    std::vector<bool> frames;
    std::vector<ChartReplayState> states;
    bool viewport = false;
    bool auto_scale = false;
    core::Json view = core::Json{{"version", 1}};
    std::map<std::string, core::Json> memory;
    std::vector<std::pair<core::Json, bool>> restores;
    int autoscales = 0;
};

struct CandleRig {
    explicit CandleRig(std::size_t minutes = 600, std::string_view timeframe = "H1") {
        auto owned = std::make_unique<FakeTimer>();
        timer = owned.get();
        ReplayPlaybackClocks clocks;
        clocks.clock = &clock;
        clocks.cpu_clock = &cpu;
        clocks.memory_sampler = &memory;
        ReplayPlaybackCoordinatorOptions playback_options;
        playback_options.burst_config = ReplayBurstSchedulerConfig{};
        playback = std::make_unique<ReplayPlaybackCoordinator>(std::move(owned), playback_options, clocks);
        manager = std::make_unique<ReplayManager>(*playback);
        timeframes.set_current_timeframe(timeframe);
        context = std::make_unique<CandleReplayContext>(timeframes, *manager);
        const auto start = utc(2024, 3, 4, 0, 0);
        context->source = std::make_shared<const core::CandleSeries>(
            minute_rows(every_minute(start, start + std::chrono::minutes{static_cast<int>(minutes)})));
        context->symbol = "EURUSD";
        context->market = "Forex";
        context->chart = &chart;
        context->publication_gate = &gate;
        publisher = std::make_unique<CandleProjectionPublisher>(*context);
        step = std::make_unique<CandleReplayStep>(*context, *publisher, trading_hooks(), workspace_hooks());
        CandleReplayCoordinatorOptions options;
        options.chunk_budget_ms = CANDLE_REPLAY_CHUNK_BUDGET_MS;
        options.max_events_per_chunk = CANDLE_REPLAY_MAX_EVENTS_PER_CHUNK;
        options.clock = &clock;
        options.cpu_clock = &cpu;
        navigation = std::make_unique<CandleReplayNavigation>(
            *step, [this](std::function<void()> callback) { scheduled.push_back(std::move(callback)); },
            CandleReplayNavigationHooks{}, options);
    }

    CandleReplayTradingHooks trading_hooks() {
        CandleReplayTradingHooks hooks;
        hooks.has_pending_orders = [this] { return pending_orders > 0; };
        hooks.requires_account_evaluation = [this] { return open_positions > 0; };
        hooks.has_open_positions = [this] { return open_positions > 0; };
        hooks.evaluate_pending_orders = [this](const CandleReplayMarketSnapshot& snapshot, bool defer) {
            calls.push_back("pending");
            last_snapshot = snapshot;
            std::vector<PendingOrderResult> results;
            const auto cursor = step->source_cursor_bar();
            if (trigger_at.count(cursor) != 0) {
                results.push_back(PendingOrderResult{true, false});
                --pending_orders;
                ++open_positions;
                if (defer) {
                    step->mark_deferred_trade_ui_dirty();
                }
            }
            if (reject_at.count(cursor) != 0) {
                results.push_back(PendingOrderResult{false, true});
                --pending_orders;
            }
            return results;
        };
        hooks.prepare_trade_replay_step = [this](const CandleReplayMarketSnapshot& snapshot) {
            calls.push_back("prepare");
            return std::any(snapshot.close);
        };
        hooks.evaluate_open_trade_exit = [this](const std::any& context_value, bool defer) {
            calls.push_back("exit");
            (void)std::any_cast<double>(context_value);
            const auto cursor = step->source_cursor_bar();
            if (fail_at.count(cursor) != 0) {
                throw core::RuntimeError("boom");
            }
            if (close_at.count(cursor) != 0 && open_positions > 0) {
                --open_positions;
                if (defer) {
                    step->mark_deferred_trade_ui_dirty();
                }
                return true;
            }
            return false;
        };
        hooks.refresh_trade_market_state = [this](const std::any&) { calls.push_back("market"); };
        hooks.reactivate_active_trade = [this] { ++reactivations; };
        return hooks;
    }

    CandleReplayWorkspaceHooks workspace_hooks() {
        CandleReplayWorkspaceHooks hooks;
        hooks.show_status_message = [this](const std::string& text) { statuses.push_back(text); };
        hooks.sync_replay_controls = [this] { ++control_syncs; };
        return hooks;
    }

    //! Runs queued continuations (and the ones they queue) until none is left.
    int run_scheduled() {
        int runs = 0;
        while (!scheduled.empty()) {
            auto callback = std::move(scheduled.front());
            scheduled.pop_front();
            callback();
            ++runs;
        }
        return runs;
    }

    [[nodiscard]] std::vector<ovt_engine::Candle> chart_candles() const {
        const auto& list = chart.model().candles();
        return {list.begin(), list.end()};
    }
    [[nodiscard]] std::vector<ovt_engine::Candle> projection_candles() const {
        return context->active_df ? chart_candles_of(*context->active_df) : std::vector<ovt_engine::Candle>{};
    }
    [[nodiscard]] std::vector<std::string> operations() const {
        const auto& ops = publisher->last_operations();
        return {ops.begin(), ops.end()};
    }

    FakeClock clock;
    FakeClock cpu;
    FakeMemory memory;
    FakeTimer* timer = nullptr;
    std::unique_ptr<ReplayPlaybackCoordinator> playback;
    std::unique_ptr<ReplayManager> manager;
    TimeframeManager timeframes;
    RecordingChart chart;
    TimeframePublicationGate gate;
    std::unique_ptr<CandleReplayContext> context;
    std::unique_ptr<CandleProjectionPublisher> publisher;
    std::unique_ptr<CandleReplayStep> step;
    std::unique_ptr<CandleReplayNavigation> navigation;
    std::deque<std::function<void()>> scheduled;

    int open_positions = 0;
    int pending_orders = 0;
    std::set<std::size_t> close_at;
    std::set<std::size_t> trigger_at;
    std::set<std::size_t> reject_at;
    std::set<std::size_t> fail_at;
    std::vector<std::string> calls;
    std::optional<CandleReplayMarketSnapshot> last_snapshot;
    std::vector<std::string> statuses;
    int control_syncs = 0;
    int reactivations = 0;
};

}  // namespace tav::replay::testing
