// The replay commands end to end over candle replay: every command in every
// situation the controls can show, the panel's play/pause against Space, the
// scheduler's Home and End, tick replay's refusals, and the speed selectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CandleReplayFixtures.hpp"
#include "replay/ReplayShell.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::replay {
namespace {

using testing::CandleRig;
using testing::FakeTimer;

struct ShellRig {
    ShellRig() : rig(600, "H1") {
        executor = rig.step->make_unit_executor();
        rig.playback->set_executor_provider([this] { return executor.get(); });
        rig.step->rebuild_projection_for_source_cursor(61, CandlePublicationMode::REPLACE, true);

        ReplayShellPorts ports;
        ports.can_step_forward = [this] {
            return !rig.playback->is_running() && !shell->navigation().active() &&
                   rig.step->source_cursor_bar() < rig.context->source_length();
        };
        ports.engine_available = [] { return true; };
        ports.make_navigation_scheduler = [this](ReplayNavigationOperations operations) {
            auto timer = std::make_unique<FakeTimer>();
            navigation_timer = timer.get();
            return std::make_unique<ReplayNavigationScheduler>(std::move(operations), std::move(timer),
                                                               ReplayNavigationSchedulerOptions{}, &rig.clock);
        };
        ports.refresh_terminal_tables = [this] { ++terminal_refreshes; };
        ports.begin_next_candle = [this] { ++next_candles_begun; };
        ports.time_next_bar = [this](std::string_view timeframe, const std::function<void()>& body) {
            timed.emplace_back(timeframe);
            body();
        };
        ports.tick_mode_step = [this] {
            ++tick_steps;
            return std::optional<ReplayWorkResult>(ReplayWorkResult{});
        };
        ports.tick_next_bar = [this] {
            ++tick_next_bars;
            tick_next_bar_running = true;
        };
        ports.tick_next_bar_running = [this] { return tick_next_bar_running; };
        ports.cancel_tick_next_bar = [this] {
            if (tick_next_bar_running) {
                ++tick_cancels;
                tick_next_bar_running = false;
            }
        };
        ports.tick_candles_present = [this] { return tick_candles; };
        ports.change_timeframe = [this](const std::string& timeframe) { timeframes.push_back(timeframe); };
        ports.sync_simulation_runtime_references = [this] { ++runtime_syncs; };

        CandleReplayCoordinatorOptions options;
        options.chunk_budget_ms = CANDLE_REPLAY_CHUNK_BUDGET_MS;
        options.max_events_per_chunk = CANDLE_REPLAY_MAX_EVENTS_PER_CHUNK;
        options.clock = &rig.clock;
        options.cpu_clock = &rig.cpu;
        shell = std::make_unique<ReplayShell>(
            *rig.step, [this](std::function<void()> callback) { rig.scheduled.push_back(std::move(callback)); },
            std::move(ports), options);
    }

    void enter_tick_replay() {
        shell->set_replay_mode(std::string(TICK_REPLAY_MODE));
        shell->state().tick_replay_engine = &engine;
        rig.context->tick_replay = true;
    }

    //! Runs the armed navigation drain; false when none was armed.
    bool drain() {
        if (navigation_timer == nullptr || !navigation_timer->is_active()) {
            return false;
        }
        navigation_timer->fire();
        return true;
    }

    CandleRig rig;
    std::unique_ptr<CandleReplayUnitExecutor> executor;
    TickReplayEngine engine;
    std::unique_ptr<ReplayShell> shell;
    FakeTimer* navigation_timer = nullptr;
    bool tick_next_bar_running = false;
    bool tick_candles = true;
    int terminal_refreshes = 0;
    int next_candles_begun = 0;
    int tick_steps = 0;
    int tick_next_bars = 0;
    int tick_cancels = 0;
    int runtime_syncs = 0;
    std::vector<std::string> timed;
    std::vector<std::string> timeframes;
};

enum class Situation { PAUSED, PLAYING, CANDLE_NAVIGATION, TICK_NEXT_BAR, AT_END };
enum class Command { PLAY, PAUSE, STOP, NEXT_BAR, HOME, END, SPEED };
enum class Outcome {
    STARTS,             //!< playback starts
    KEEPS_RUNNING,      //!< already running: nothing changes
    FORCED_PUBLICATION, //!< stays stopped, one forced publication
    STOPS,              //!< playback stops
    RUNS,               //!< a Next Candle request runs
    REFUSED,            //!< nothing changes
    QUEUED,             //!< the absolute request waits for the drain, playback stopped
    CANCELS_PUBLISHES,  //!< the candle navigation is cancelled and the projection published
    CANCELS_QUEUED,     //!< the candle navigation is cancelled and the request queued
    CANCELS_TICK,       //!< the tick next-bar is cancelled (it published itself)
    SEEK_REFUSED,       //!< tick replay: refused with the status message
    STORED,             //!< the speed is stored, nothing runs
    REPACED,            //!< the speed is stored and playback re-armed under a new generation
};

struct Seen {
    bool running = false;
    std::uint64_t generation = 0;
    std::int64_t publications = 0;
    bool navigation_active = false;
    std::int64_t cancelled = 0;
    std::int64_t pending = 0;
    ReplaySpeedValue speed;
    std::size_t cursor = 0;
    std::vector<std::string> statuses;
    int tick_cancels = 0;
};

Seen seen(ShellRig& r) {
    Seen s;
    s.running = r.rig.playback->is_running();
    s.generation = r.rig.playback->generation();
    s.publications = r.rig.playback->metrics().publication_count;
    s.navigation_active = r.shell->navigation().active();
    s.cancelled = r.shell->navigation().coordinator().metrics().requests_cancelled;
    s.pending = r.shell->controller().state().navigation_pending;
    s.speed = r.rig.playback->speed();
    s.cursor = r.rig.step->source_cursor_bar();
    s.statuses = r.rig.statuses;
    s.tick_cancels = r.tick_cancels;
    return s;
}

void enter(ShellRig& r, Situation situation) {
    switch (situation) {
        case Situation::PAUSED:
            break;
        case Situation::PLAYING:
            r.shell->play();
            ASSERT_TRUE(r.rig.playback->is_running());
            break;
        case Situation::CANDLE_NAVIGATION:
            r.shell->next_candle();
            ASSERT_TRUE(r.shell->navigation().active());
            break;
        case Situation::TICK_NEXT_BAR:
            r.enter_tick_replay();
            r.tick_next_bar_running = true;
            break;
        case Situation::AT_END:
            r.rig.step->rebuild_projection_for_source_cursor(r.rig.context->source_length(),
                                                             CandlePublicationMode::REPLACE, true);
            break;
    }
}

void issue(ShellRig& r, Command command) {
    switch (command) {
        case Command::PLAY: r.shell->controller().play(); break;
        case Command::PAUSE: r.shell->controller().pause(); break;
        case Command::STOP: r.shell->controller().stop(); break;
        case Command::NEXT_BAR: r.shell->next_candle(); break;
        case Command::HOME: r.shell->replay_home(); break;
        case Command::END: r.shell->replay_end(); break;
        case Command::SPEED: EXPECT_TRUE(r.shell->change_replay_speed("5x")); break;
    }
}

void expect(const Seen& before, const Seen& after, Outcome outcome) {
    const auto same_motion = [&] {
        EXPECT_EQ(after.cursor, before.cursor);
        EXPECT_EQ(after.pending, before.pending);
        EXPECT_EQ(after.navigation_active, before.navigation_active);
    };
    switch (outcome) {
        case Outcome::STARTS:
            EXPECT_TRUE(after.running);
            EXPECT_GT(after.generation, before.generation);
            break;
        case Outcome::KEEPS_RUNNING:
            EXPECT_TRUE(after.running);
            EXPECT_EQ(after.generation, before.generation);
            same_motion();
            break;
        case Outcome::FORCED_PUBLICATION:
            EXPECT_FALSE(after.running);
            EXPECT_EQ(after.publications, before.publications + 1);
            EXPECT_EQ(after.cursor, before.cursor);
            break;
        case Outcome::STOPS:
            EXPECT_TRUE(before.running);
            EXPECT_FALSE(after.running);
            break;
        case Outcome::RUNS:
            EXPECT_TRUE(after.navigation_active);
            EXPECT_FALSE(after.running);
            break;
        case Outcome::REFUSED:
            EXPECT_EQ(after.running, before.running);
            EXPECT_EQ(after.generation, before.generation);
            EXPECT_EQ(after.statuses, before.statuses);
            same_motion();
            break;
        case Outcome::QUEUED:
            EXPECT_FALSE(after.running);
            EXPECT_EQ(after.pending, 1);
            EXPECT_EQ(after.cursor, before.cursor) << "the jump waits for the drain";
            break;
        case Outcome::CANCELS_PUBLISHES:
            EXPECT_FALSE(after.navigation_active);
            EXPECT_EQ(after.cancelled, before.cancelled + 1);
            EXPECT_EQ(after.publications, before.publications + 1);
            EXPECT_FALSE(after.running);
            break;
        case Outcome::CANCELS_QUEUED:
            EXPECT_FALSE(after.navigation_active);
            EXPECT_EQ(after.cancelled, before.cancelled + 1);
            EXPECT_EQ(after.pending, 1);
            break;
        case Outcome::CANCELS_TICK:
            EXPECT_EQ(after.tick_cancels, before.tick_cancels + 1);
            EXPECT_FALSE(after.running);
            EXPECT_EQ(after.publications, before.publications) << "the next-bar published what it had";
            break;
        case Outcome::SEEK_REFUSED:
            EXPECT_EQ(after.running, before.running);
            EXPECT_EQ(after.pending, 0);
            ASSERT_FALSE(after.statuses.empty());
            EXPECT_EQ(after.statuses.back(), TICK_REPLAY_SEEK_UNAVAILABLE_MESSAGE);
            break;
        case Outcome::STORED:
            EXPECT_EQ(after.speed, ReplaySpeedValue{std::int64_t{5}});
            EXPECT_FALSE(after.running);
            EXPECT_EQ(after.navigation_active, before.navigation_active);
            break;
        case Outcome::REPACED:
            EXPECT_EQ(after.speed, ReplaySpeedValue{std::int64_t{5}});
            EXPECT_TRUE(after.running);
            EXPECT_GT(after.generation, before.generation);
            break;
    }
}

TEST(ReplayShell, EveryCommandInEverySituation) {
    using S = Situation;
    using C = Command;
    using O = Outcome;
    struct Case {
        Situation situation;
        Command command;
        Outcome outcome;
    };
    const std::vector<Case> cases{
        {S::PAUSED, C::PLAY, O::STARTS},
        {S::PAUSED, C::PAUSE, O::FORCED_PUBLICATION},
        {S::PAUSED, C::NEXT_BAR, O::RUNS},
        {S::PAUSED, C::HOME, O::QUEUED},
        {S::PAUSED, C::END, O::QUEUED},
        {S::PAUSED, C::SPEED, O::STORED},
        {S::PLAYING, C::PLAY, O::KEEPS_RUNNING},
        {S::PLAYING, C::PAUSE, O::STOPS},
        {S::PLAYING, C::STOP, O::STOPS},
        {S::PLAYING, C::NEXT_BAR, O::REFUSED},
        {S::PLAYING, C::HOME, O::QUEUED},
        {S::PLAYING, C::SPEED, O::REPACED},
        {S::CANDLE_NAVIGATION, C::PLAY, O::REFUSED},
        {S::CANDLE_NAVIGATION, C::PAUSE, O::CANCELS_PUBLISHES},
        {S::CANDLE_NAVIGATION, C::NEXT_BAR, O::REFUSED},
        {S::CANDLE_NAVIGATION, C::HOME, O::CANCELS_QUEUED},
        {S::CANDLE_NAVIGATION, C::SPEED, O::STORED},
        {S::TICK_NEXT_BAR, C::PLAY, O::STARTS},
        {S::TICK_NEXT_BAR, C::PAUSE, O::CANCELS_TICK},
        {S::TICK_NEXT_BAR, C::NEXT_BAR, O::REFUSED},
        {S::TICK_NEXT_BAR, C::HOME, O::SEEK_REFUSED},
        {S::TICK_NEXT_BAR, C::END, O::SEEK_REFUSED},
        {S::TICK_NEXT_BAR, C::SPEED, O::STORED},
        {S::AT_END, C::PLAY, O::STARTS},
        {S::AT_END, C::STOP, O::FORCED_PUBLICATION},
        {S::AT_END, C::NEXT_BAR, O::REFUSED},
        {S::AT_END, C::HOME, O::QUEUED},
        {S::AT_END, C::SPEED, O::STORED},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        ShellRig r;
        enter(r, cases[k].situation);
        const auto before = seen(r);
        issue(r, cases[k].command);
        expect(before, seen(r), cases[k].outcome);
    }
}

TEST(ReplayShell, QueuedJumpsAndPlaybackFinishAsTheControlsPromise) {
    {  // Home then End within one drain interval runs only End.
        ShellRig r;
        r.shell->replay_home();
        r.shell->replay_end();
        EXPECT_EQ(r.runtime_syncs, 1) << "the scheduler is registered when first made";
        const auto replacements = r.rig.chart.replacements;
        ASSERT_TRUE(r.drain());
        EXPECT_FALSE(r.drain());
        EXPECT_EQ(r.rig.step->source_cursor_bar(), r.rig.context->source_length());
        EXPECT_EQ(r.rig.chart.replacements, replacements + 1);
        EXPECT_EQ(r.shell->navigation_scheduler()->stats().executed, 1);
    }
    {  // Home drains to the first source row; Restart goes there at once and plays.
        ShellRig r;
        r.shell->replay_home();
        ASSERT_TRUE(r.drain());
        EXPECT_EQ(r.rig.step->source_cursor_bar(), 1U);
        r.rig.step->rebuild_projection_for_source_cursor(300, CandlePublicationMode::REPLACE, true);
        r.shell->controller().restart();
        EXPECT_EQ(r.rig.step->source_cursor_bar(), 1U);
        EXPECT_TRUE(r.rig.playback->is_running());
    }
    {  // Play at the end starts and the first slice stops it.
        ShellRig r;
        enter(r, Situation::AT_END);
        r.shell->play();
        r.rig.clock.advance_ms(1000.0);  // one unit of credit at speed 1
        r.rig.timer->fire();
        EXPECT_FALSE(r.rig.playback->is_running());
    }
    {  // Next Candle runs to the next H1 boundary, timed under the timeframe's name.
        ShellRig r;
        r.shell->next_candle();
        r.rig.run_scheduled();
        EXPECT_EQ(r.rig.step->source_cursor_bar(), 121U);
        EXPECT_EQ(r.timed, (std::vector<std::string>{"H1"}));
        EXPECT_EQ(r.next_candles_begun, 1);
    }
}

TEST(ReplayShell, PanelPlayPauseCancelsANavigationWhileSpaceDoesNot) {
    ShellRig r;
    r.shell->next_candle();
    ASSERT_TRUE(r.shell->navigation().active());
    r.shell->controller().toggle();  // Space asks to play, which a navigation refuses
    EXPECT_TRUE(r.shell->navigation().active());
    EXPECT_FALSE(r.rig.playback->is_running());

    const auto publications = r.rig.playback->metrics().publication_count;
    r.shell->toggle_replay_from_panel();
    EXPECT_FALSE(r.shell->navigation().active());
    EXPECT_EQ(r.rig.playback->metrics().publication_count, publications + 1);
    EXPECT_EQ(r.rig.chart_candles(), r.rig.projection_candles()) << "the projection reached so far is shown";
    EXPECT_EQ(r.terminal_refreshes, 1);

    r.shell->toggle_replay_from_panel();  // no navigation now: plays
    EXPECT_TRUE(r.rig.playback->is_running());
    r.shell->controller().toggle();
    EXPECT_FALSE(r.rig.playback->is_running());
}

TEST(ReplayShell, TickReplayStepsThroughPortsAndRefusesSeeks) {
    ShellRig r;
    EXPECT_EQ(r.shell->controller().next_tick(), std::nullopt) << "candle replay has no tick step";
    EXPECT_EQ(r.shell->controller().state().tick_position, std::nullopt);
    EXPECT_TRUE(r.shell->tick_seek_available());

    r.enter_tick_replay();
    EXPECT_FALSE(r.shell->tick_seek_available());
    const auto state = r.shell->controller().state();
    EXPECT_EQ(state.mode, TICK_REPLAY_MODE);
    EXPECT_EQ(state.tick_position, -1);
    ASSERT_TRUE(r.shell->controller().next_tick());
    EXPECT_EQ(r.tick_steps, 1);

    // Next Bar queues one step; the drain starts the tick next-bar, and a
    // second Next while it runs is refused.
    r.shell->next_candle();
    EXPECT_EQ(r.shell->controller().state().navigation_pending, 1);
    ASSERT_TRUE(r.drain());
    EXPECT_EQ(r.tick_next_bars, 1);
    r.shell->next_candle();
    EXPECT_EQ(r.shell->controller().state().navigation_pending, 0);
    EXPECT_EQ(r.tick_next_bars, 1);
    EXPECT_EQ(r.next_candles_begun, 0) << "the large-candle diagnostic is candle replay's";

    // Home, End and Restart leave the tick cursor, builders and chart alone.
    const auto cursor = r.rig.step->source_cursor_bar();
    const auto replacements = r.rig.chart.replacements;
    r.rig.statuses.clear();
    r.shell->replay_home();
    r.shell->replay_end();
    r.shell->controller().restart();
    EXPECT_EQ(r.rig.statuses, std::vector<std::string>(3, std::string(TICK_REPLAY_SEEK_UNAVAILABLE_MESSAGE)));
    EXPECT_EQ(r.rig.step->source_cursor_bar(), cursor);
    EXPECT_EQ(r.rig.chart.replacements, replacements);
    EXPECT_FALSE(r.rig.playback->is_running());

    // Play in tick replay goes by the tick replay's own candles, not by the candle projection.
    ShellRig play;
    play.enter_tick_replay();
    play.tick_candles = false;
    play.shell->play();
    EXPECT_FALSE(play.rig.playback->is_running());
    play.rig.context->active_df.reset();
    play.tick_candles = true;
    play.shell->play();
    EXPECT_TRUE(play.rig.playback->is_running());

    // A jump queued in candle replay and drained after the switch is refused too.
    ShellRig late;
    late.shell->replay_end();
    late.enter_tick_replay();
    const auto before = late.rig.step->source_cursor_bar();
    ASSERT_TRUE(late.drain());
    EXPECT_EQ(late.rig.step->source_cursor_bar(), before);
    EXPECT_EQ(late.rig.statuses.back(), TICK_REPLAY_SEEK_UNAVAILABLE_MESSAGE);
}

TEST(ReplayShell, SpeedTextsKeepTheCurrentSpeedWhenUnsupported) {
    struct Case {
        std::string text;
        bool accepted;
        ReplaySpeedValue speed;
        std::string status;
    };
    const std::vector<Case> cases{
        {"20x", true, std::int64_t{20}, ""},
        {"\u26A1 MAX", true, ReplaySpeedPreset::MAX, ""},
        {"", true, std::int64_t{1}, ""},
        {"speed 50", true, std::int64_t{50}, ""},
        {"3x", false, std::int64_t{10}, "Unsupported replay speed: 3"},
        {"99999999999999999999x", false, std::int64_t{10}, "Unsupported replay speed: '99999999999999999999x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ShellRig r;
        r.rig.playback->set_speed(std::int64_t{10});
        const auto syncs = r.rig.control_syncs;
        EXPECT_EQ(r.shell->change_replay_speed(c.text), c.accepted);
        EXPECT_EQ(r.rig.playback->speed(), c.speed);
        EXPECT_EQ(r.rig.control_syncs, syncs + 1) << "the selectors show the speed in force";
        EXPECT_EQ(r.rig.statuses.empty() ? std::string() : r.rig.statuses.back(), c.status);
    }
    // Other callers of the executor still hear the coordinator's refusal.
    ShellRig r;
    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [&] { r.shell->controller().set_speed(std::string("fast")); }),
              "Unsupported replay speed: 'fast'");
}

TEST(ReplayShell, ControllerObservesAndForwards) {
    ShellRig r;
    auto state = r.shell->controller().state();
    EXPECT_EQ(state.mode, CANDLE_REPLAY_MODE);
    EXPECT_EQ(state.current_position, r.rig.manager->current_bar());
    EXPECT_EQ(state.navigation_pending, 0) << "no scheduler yet";
    EXPECT_EQ(r.shell->controller().navigation_scheduler(), nullptr);
    EXPECT_TRUE(state.engine_available);
    EXPECT_FALSE(state.is_running);

    r.rig.statuses.clear();
    r.shell->previous_candle();
    EXPECT_EQ(r.rig.statuses, std::vector<std::string>{std::string(PREVIOUS_BAR_DISABLED_MESSAGE)});
    r.shell->controller().change_timeframe("M15");
    EXPECT_EQ(r.timeframes, std::vector<std::string>{"M15"});

    r.shell->next_candle();
    EXPECT_EQ(r.shell->controller().set_mode("Tick Replay"), "Tick Replay");
    EXPECT_FALSE(r.shell->navigation().active()) << "a mode change cancels the navigation";

    r.shell->play();
    r.shell->controller().reset();
    EXPECT_FALSE(r.rig.playback->is_running());
    EXPECT_EQ(r.rig.manager->current_bar(), r.rig.manager->warmup_bars());

    ReplayApplicationControllerBindings empty;
    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [&] { ReplayApplicationController controller(*r.rig.manager, empty); }),
              "ReplayApplicationController requires replay_engine");
}

}  // namespace
}  // namespace tav::replay
