// Reopening a saved simulation: the conversion context, the load's two
// halves over a small candle library, the restore sequence over real trading
// models, and a save, restore and continue compared with an uninterrupted run.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instruments/AccountConversionContext.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/InternalForexConversionStore.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationCapture.hpp"
#include "setup/SimulationFixtures.hpp"
#include "setup/SimulationRestore.hpp"
#include "setup/SimulationWorld.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/TempFolder.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using core::Json;
using storage::testing::TempFolder;
using testing::SimulationWorld;

core::UtcTime utc(int y, unsigned m, unsigned d, int h = 0, int minute = 0, int second = 0) {
    return core::UtcTime{sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{minute} + seconds{second}};
}

// ---- the conversion context ----------------------------------------------------------

struct ConversionRig {
    ConversionRig()
        : graph(instruments::FxcpBinder::default_canonical_symbols()),
          preflight(graph, instruments::InternalForexConversionStore(folder.path() / "internal")),
          binder(instruments::FxcpStore(folder.path() / "internal")) {
        services.binder = &binder;
        services.preflight = &preflight;
        services.now = [] { return utc(2024, 3, 4, 12); };
    }
    TempFolder folder;
    instruments::ForexCurrencyGraph graph;
    instruments::ForexConversionPreflight preflight;
    instruments::FxcpBinder binder;
    RestoredConversionServices services;
};

TEST(RestoredConversion, LegacyPairsNonPairsAndTheManifestInterval) {
    ConversionRig rig;
    EXPECT_EQ(restored_pair_symbol(Json{{"symbol", " eur/usd "}}), std::optional<std::string>("EURUSD"));
    EXPECT_EQ(restored_pair_symbol(Json{{"symbol", "US500"}}), std::nullopt);
    EXPECT_EQ(restored_pair_symbol(Json{{"symbol", "EUR_US1"}}), std::nullopt);

    // A non-pair needs no context, with or without a manifest.
    EXPECT_EQ(prepare_restored_forex_conversion_context(Json{{"symbol", "US500"}}, rig.services), nullptr);
    EXPECT_EQ(prepare_restored_forex_conversion_context(
                  Json{{"symbol", "US500"}, {"forex_conversion_manifest", Json{{"fxcp_version", 1}}}}, rig.services),
              nullptr);

    // Legacy files: a cross pair is refused, a pair quoted in the account currency prepares offline.
    try {
        (void)prepare_restored_forex_conversion_context(Json{{"symbol", "EURGBP"}, {"account_currency", "usd"}},
                                                        rig.services);
        ADD_FAILURE() << "EURGBP without a manifest must be refused";
    } catch (const instruments::ConversionCoverageUnavailable& error) {
        EXPECT_STREQ(error.what(), "This legacy saved session has no frozen historical conversion manifest.");
    }
    auto legacy = prepare_restored_forex_conversion_context(
        Json{{"symbol", "EURUSD"}, {"replay_current_timestamp", "2024-03-04T10:00:00+00:00"}}, rig.services);
    ASSERT_NE(legacy, nullptr);
    legacy->close();

    // A frozen manifest: its replay interval bounds the saved position, both ends inclusive.
    auto bound = rig.binder.bind("EURUSD", "USD", core::UtcTimeNs{utc(2024, 3, 4)}, core::UtcTimeNs{utc(2024, 3, 5)},
                                 "dukascopy");
    const Json manifest = bound->manifest().to_json();
    bound->close();
    const auto with_position = [&](const std::string& at, std::string symbol = "EURUSD") {
        return Json{{"symbol", std::move(symbol)}, {"account_currency", "USD"},
                    {"forex_conversion_manifest", manifest}, {"replay_current_timestamp", at}};
    };
    auto at_end = prepare_restored_forex_conversion_context(with_position("2024-03-05T00:00:00+00:00"), rig.services);
    ASSERT_NE(at_end, nullptr);
    at_end->close();
    struct Refusal {
        Json document;
        std::string message;
    };
    const std::vector<Refusal> refusals{
        {with_position("2024-03-05T00:00:01+00:00"), "The saved replay position is outside its frozen conversion interval."},
        {with_position("2024-03-03T23:59:59Z"), "The saved replay position is outside its frozen conversion interval."},
        {with_position("2024-03-04T10:00:00Z", "GBPUSD"),
         "The saved conversion manifest does not match the saved instrument/account."},
    };
    for (const Refusal& refusal : refusals) {
        try {
            (void)prepare_restored_forex_conversion_context(refusal.document, rig.services);
            ADD_FAILURE() << refusal.document.dump();
        } catch (const instruments::ConversionContextError& error) {
            EXPECT_EQ(error.what(), refusal.message);
        }
    }
}

TEST(RestoredPositions, CandleBarAndTickIndexAreKeptInRange) {
    EXPECT_EQ(restored_candle_bar(Json{{"replay_current_index", 0}}, 7, 100), 1);
    EXPECT_EQ(restored_candle_bar(Json{{"replay_current_index", 250}}, 7, 100), 100);
    EXPECT_EQ(restored_candle_bar(Json{{"replay_current_index", 42}}, 7, 100), 42);
    EXPECT_EQ(restored_candle_bar(Json::object(), 7, 100), 7);
    EXPECT_EQ(restored_candle_bar(Json{{"replay_current_index", 5}}, 7, 0), 0);
    EXPECT_EQ(restored_tick_start_index(Json{{"current_tick_index", -1}}), 0);
    EXPECT_EQ(restored_tick_start_index(Json{{"current_tick_index", 12}}), 12);
    EXPECT_EQ(restored_tick_start_index(Json::object()), 0);
}

TEST(RestoreConfiguration, DefaultsOlderKeysAndTheFrameStart) {
    SimulationWorld world;
    world.leverage.set_leverage(core::Json(200));
    const SimulationEngines engines{&world.leverage, &world.margin, &world.stop_out, &world.commission,
                                    &world.swap,     &world.spread, &world.slippage};
    RestoreConfigurationInputs inputs{"GBPUSD", "Realistic Mode", "Candle Replay", "/ticks.csv", utc(2024, 3, 4, 9),
                                      &engines};
    const SimulationConfig bare = restore_configuration(Json::object(), inputs);
    EXPECT_EQ(bare.symbol, "GBPUSD");
    EXPECT_EQ(bare.timeframe, "M1");
    EXPECT_EQ(std::get<core::UtcTime>(bare.start_datetime), utc(2024, 3, 4, 9));
    EXPECT_EQ(bare.mode, "Realistic Mode");
    EXPECT_EQ(bare.source_label, "Local CSV");
    EXPECT_EQ(bare.initial_balance.to_double(), 10000.0);
    EXPECT_EQ(bare.tick_path, "/ticks.csv");
    EXPECT_EQ(bare.replay_timezone, "UTC");
    EXPECT_EQ(bare.account_leverage, 200);
    EXPECT_EQ(bare.account_currency, "USD");
    EXPECT_EQ(bare.spread_mode, "Variable");
    EXPECT_EQ(bare.slippage_mode, "Fixed");
    EXPECT_EQ(bare.news_notification_history_size, 100);
    EXPECT_TRUE(bare.show_news_markers);

    const SimulationConfig saved = restore_configuration(
        Json{{"symbol", "EURUSD"}, {"selected_timeframe", "H1"}, {"replay_current_timestamp", "2024-03-05T10:30:00+02:00"},
             {"initial_deposit", 2500.0}, {"replay_timezone", ""}, {"spread", 1.5}, {"slippage_mode", ""},
             {"news_notification_history_size", ""}, {"data_source", "Dukascopy"}},
        inputs);
    EXPECT_EQ(saved.symbol, "EURUSD");
    EXPECT_EQ(saved.timeframe, "H1");
    EXPECT_EQ(std::get<core::UtcTime>(saved.start_datetime), utc(2024, 3, 5, 8, 30));
    EXPECT_EQ(saved.initial_balance.to_double(), 2500.0);
    EXPECT_EQ(saved.replay_timezone, "UTC");
    EXPECT_EQ(saved.fixed_spread.to_double(), 1.5);
    EXPECT_EQ(saved.slippage_mode, "Fixed");
    EXPECT_EQ(saved.news_notification_history_size, 0);
    EXPECT_EQ(saved.source_label, "Dukascopy");
}

// ---- the restore sequence over real trading models ------------------------------------------

//! The running simulation as a restore sees it: a SimulationWorld that step 6
//! replaces with a fresh one, and the calls in order.
class WorldSteps final : public SessionRestoreSteps {
public:
    explicit WorldSteps(std::unique_ptr<SimulationWorld> world) : world(std::move(world)) {}

    void stop_live_work(std::string_view reason) override { calls.push_back("stop:" + std::string(reason)); }
    void set_modes(const std::string& timeframe, const std::string& trading, const std::string& replay) override {
        calls.push_back("modes:" + timeframe + "|" + trading + "|" + replay);
    }
    void set_auto_follow(bool follow) override { calls.push_back(follow ? "follow:on" : "follow:off"); }
    SimulationEngines engines() override {
        return {&world->leverage, &world->margin, &world->stop_out, &world->commission,
                &world->swap,     &world->spread, &world->slippage};
    }
    std::string data_symbol() const override { return "EURUSD"; }
    std::string selected_tick_path() const override { return tick_path; }
    RestoredTradingTargets replace_account(double deposit, const std::string& currency) override {
        calls.push_back(fmt::format("account:{}:{}", deposit, currency));
        world->account.restore(deposit, deposit, deposit, 0.0);
        return {&world->account, &world->positions, &world->orders, &world->history, &world->ids, &world->margin,
                nullptr, nullptr};
    }
    std::optional<core::UtcTime> first_source_time() const override { return utc(2024, 3, 4); }
    void position_tick_replay(const SimulationConfig& config, std::int64_t index, int bars) override {
        calls.push_back(fmt::format("tick:{}:{}:{}", config.tick_path, index, bars));
    }
    void position_candle_replay(const std::string& timeframe, const Json& document) override {
        bar = restored_candle_bar(document, bar, 1000);
        calls.push_back(fmt::format("candle:{}:{}", timeframe, bar));
    }
    void set_replay_speed(const Json& speed) override { calls.push_back("speed:" + speed.dump()); }
    void restore_indicators(const Json& document) override {
        calls.push_back("indicators:" + std::to_string(document.value("indicators", Json::array()).size()));
    }
    void set_journal_logs(std::vector<std::string> lines) override { world->journal_lines = std::move(lines); }
    std::optional<core::UtcTime> first_projected_time() const override { return utc(2024, 3, 4); }
    void open_restored_workspace(const Json&, const SimulationConfig& config) override {
        calls.push_back("workspace:" + config.symbol + ":" + config.timeframe);
        opened = config;
    }

    std::unique_ptr<SimulationWorld> world;
    std::vector<std::string> calls;
    std::int64_t bar = 1;
    std::string tick_path;
    SimulationConfig opened;
};

//! One minute of a deterministic price path.
struct Minute {
    core::UtcTime time;
    double high, low, close;
};
Minute minute_at(int i) {
    const double mid = 1.1000 + 0.0004 * ((i * 7) % 13) - 0.0002 * (i % 5);
    return {utc(2024, 3, 4) + minutes{i}, mid + 0.0006, mid - 0.0006, mid};
}

//! The script every run follows: a trade is opened every fifth minute with
//! stop and target; each minute the levels are checked and the rest revalued.
void run_minutes(SimulationWorld& world, int from, int to) {
    for (int i = from; i < to; ++i) {
        const Minute m = minute_at(i);
        (void)world.positions.check_exit_levels(m.time, m.high, m.low);
        if (i % 5 == 0) {
            trading::OpenPositionOptions options;
            options.lot_size = 0.1;
            const bool buy = (i / 5) % 2 == 0;
            options.stop_loss = buy ? m.close - 0.0045 : m.close + 0.0045;
            options.take_profit = buy ? m.close + 0.0050 : m.close - 0.0050;
            (void)world.positions.open_position(buy ? "BUY" : "SELL", m.time, m.close, options);
        }
        (void)world.positions.update_floating_pnl(m.close);
    }
}

//! Each trade as one comparable line, in entry order (identities are fresh uuids per run,
//! and the bare models number nothing until a restore migrates the visible numbers).
std::vector<std::string> outcomes(const SimulationWorld& world) {
    std::vector<std::string> list;
    for (const auto& trade : world.positions.get_trades()) {
        list.push_back(fmt::format("{} {} {:.5f} {} {:.5f} {:.2f}", trade->entry_time.time_since_epoch().count(),
                                   trade->direction, trade->entry_price, trade->status,
                                   trade->close_price.value_or(0.0), trade->status == "OPEN" ? 0.0 : trade->profit));
    }
    std::sort(list.begin(), list.end());
    return list;
}

class RestoreRoundTrip : public ::testing::Test {
protected:
    Json capture(SimulationWorld& world, int minute) {
        SimulationCaptureInputs inputs = world.inputs();
        inputs.replay.current_index = minute;
        inputs.replay.speed = 20;
        inputs.replay.current_timestamp = minute_at(minute - 1).time;
        inputs.contributors.indicators = [] { return Json::array({Json{{"id", "ema_1"}, {"type", "EMA"}}}); };
        inputs.contributors.auto_follow = [] { return false; };
        return collect_workspace_state(inputs);
    }

    TempFolder folder;
    SessionManager sessions{folder.path() / "Sessions"};
};

TEST_F(RestoreRoundTrip, SaveRestoreAndContinueMatchesAnUninterruptedRun) {
    constexpr int SAVE_AT = 53;
    constexpr int END = 160;
    SimulationWorld uninterrupted;
    run_minutes(uninterrupted, 0, END);

    SimulationWorld before;
    before.leverage.set_leverage(core::Json(500));
    run_minutes(before, 0, SAVE_AT);
    ASSERT_GT(before.positions.open_position_count(), 0u);
    ASSERT_LT(before.positions.open_position_count(), before.positions.get_trades().size());
    before.orders.add(trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, 1.05, 0.2,
                                                    "2024-03-04T00:30:00Z"));
    before.journal_lines = {"00:10:00 Simulation started"};
    const fs::path file = sessions.save_session(folder.path() / "run.simulation.json", capture(before, SAVE_AT));

    WorldSteps steps(std::make_unique<SimulationWorld>());
    steps.world->leverage.set_leverage(core::Json(20));  // what a later simulation left behind
    const SimulationConfig config = restore_loaded_session(sessions.load_session(file), sessions, steps);

    SimulationWorld& after = *steps.world;
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"stop:workspace_restore", "modes:M1|Training Mode|Candle Replay",
                                                     "follow:off", "account:10000:USD",
                                                     fmt::format("candle:M1:{}", SAVE_AT), "speed:20", "indicators:1",
                                                     "workspace:EURUSD:M1"}));
    EXPECT_EQ(after.leverage.current_leverage(), 500);
    EXPECT_EQ(config.account_leverage, 500);
    EXPECT_EQ(std::get<core::UtcTime>(config.start_datetime), minute_at(SAVE_AT - 1).time);
    EXPECT_DOUBLE_EQ(after.account.balance(), before.account.balance());
    EXPECT_DOUBLE_EQ(after.account.equity(), before.account.equity());
    EXPECT_EQ(outcomes(after), outcomes(before));
    EXPECT_EQ(after.positions.open_position_count(), before.positions.open_position_count());
    ASSERT_EQ(after.orders.all_orders().size(), 1u);
    EXPECT_DOUBLE_EQ(after.orders.all_orders()[0]->entry_price, 1.05);
    EXPECT_EQ(after.journal_lines, before.journal_lines);

    // Continuing from the restored state gives the uninterrupted run's trades and balances.
    run_minutes(after, SAVE_AT, END);
    ASSERT_GT(after.positions.get_trades().size() - after.positions.open_position_count(),
              before.positions.get_trades().size() - before.positions.open_position_count());
    EXPECT_EQ(outcomes(after), outcomes(uninterrupted));
    EXPECT_DOUBLE_EQ(after.account.balance(), uninterrupted.account.balance());
    EXPECT_DOUBLE_EQ(after.account.equity(), uninterrupted.account.equity());
}

TEST_F(RestoreRoundTrip, TickDocumentsPositionTheTickReplayAndAnInvalidDocumentChangesNothing) {
    Json document = testing::valid_document();
    document["replay_mode"] = "Tick Replay";
    document["tick_csv_path"] = "/data/EURUSD_ticks.csv";
    document["current_tick_index"] = -1;
    document["replay_current_index"] = 400;
    WorldSteps steps(std::make_unique<SimulationWorld>());
    steps.tick_path = "/data/EURUSD_ticks.csv";
    (void)restore_loaded_session(document, sessions, steps);
    EXPECT_EQ(steps.calls[4], "tick:/data/EURUSD_ticks.csv:0:399");

    Json broken = document;
    broken.erase("session_version");
    WorldSteps untouched(std::make_unique<SimulationWorld>());
    EXPECT_THROW((void)restore_loaded_session(broken, sessions, untouched), SimulationPersistenceError);
    EXPECT_TRUE(untouched.calls.empty());
}

// ---- the load ---------------------------------------------------------------------------------

class RecordingRuntime final : public ReplayRuntimePort {
public:
    std::shared_ptr<storage::TickStore> tick_store;
    void set_tick_store(std::shared_ptr<storage::TickStore> store) override { tick_store = std::move(store); }
};

class SimulationRestoreTestRecordingFeedback final : public SimulationLoadFeedback {
public:
    std::optional<fs::path> answer;
    std::vector<std::string> events;
    std::vector<std::string> texts;
    std::optional<fs::path> choose_simulation_file(std::string_view title, std::string_view filter) override {
        events.push_back("dialog:" + std::string(title));
        EXPECT_EQ(filter, "Simulation Files (*.simulation.json *.session.json *.json);;JSON Files (*.json);;All Files (*)");
        return answer;
    }
    void begin_busy(std::string_view status) override { events.push_back("busy:" + std::string(status)); }
    void end_busy() override { events.emplace_back("idle"); }
    void show_critical(std::string_view title, const std::string& text) override {
        events.push_back("critical:" + std::string(title));
        texts.push_back(text);
    }
    void record_telemetry(std::string_view event, const Json& fields) override {
        events.push_back(std::string(event) + ":" + fields["result"].get<std::string>());
    }
};

class RecordingHost final : public SimulationLoadHost {
public:
    std::vector<std::string> events;
    bool fail_restore = false;
    bool tick_replay = true;
    instruments::AccountConversionContext* active = nullptr;
    std::unique_ptr<instruments::AccountConversionContext> owned;

    bool tick_replay_available() const override { return tick_replay; }
    void activate_conversion_context(std::unique_ptr<instruments::AccountConversionContext> context) override {
        if (owned) owned->close();
        owned = std::move(context);
        events.push_back(owned ? "context" : "context:none");
    }
    void restore_loaded_session(const ValidatedSimulationDocument&) override {
        events.emplace_back("restore");
        if (fail_restore) throw std::runtime_error("a stored record the history cannot take");
    }
    void reset_session_state_for_new_simulation() override { events.emplace_back("reset"); }
    void set_current_simulation_path(const fs::path& path) override { events.push_back("path:" + path.filename().string()); }
    void show_launcher() override { events.emplace_back("launcher"); }
};

class SavedSimulationLoad : public ::testing::Test {
protected:
    static std::string format_date(sys_days day) {
        const year_month_day ymd{day};
        return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                           static_cast<unsigned>(ymd.day()));
    }
    void SetUp() override {
        fs::create_directories(candle_dir);
        write(candle_file, candle_csv(0, 200));
        services.sessions = &sessions;
        services.repository = &repository;
        services.data_manager = &data_manager;
        services.selection = &selection;
        services.loader = &loader;
        services.runtime = &runtime;
        services.resolve_path = [](std::string_view saved) { return std::string(saved); };
        services.conversion = rig.services;
        services.tick_directory = root / "workspace" / "Data" / "Tick";
        // What the running session had selected before the load.
        selection.selected_csv_path = "previous.csv";
        core::CandleSeries previous;
        for (int i = 0; i < 30; ++i) previous.append(utc(2023, 1, 2) + minutes{i}, 1.25, 1.26, 1.24, 1.255, 1.0);
        data_manager.set_dataframe(previous, "GBPUSD");
        loader.set_active_replay_instrument_context(instruments::ReplayInstrumentContext::legacy_forex("GBPUSD"));
        previous_context = selection.active_replay_instrument_context;
    }
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string candle_csv(int first, int count) {
        std::string text = "time,open,high,low,close,volume\n";
        for (int i = first; i < first + count; ++i) {
            const auto t = utc(2024, 3, 4) + minutes{i};
            const auto day = floor<days>(t);
            const hh_mm_ss clock{t - day};
            text += fmt::format("{} {:02}:{:02}:00,1.1,1.2,1.0,1.15,1\n", format_date(day), clock.hours().count(),
                                clock.minutes().count());
        }
        return text;
    }
    //! A saved candle simulation over `dataset` with the cursor at `index`.
    fs::path save_document(const fs::path& dataset, long long index, std::string mode = "Candle Replay") {
        SimulationWorld world;
        world.selection.selected_csv_path = mode == "Tick Replay" ? std::string() : dataset.string();
        world.selection.selected_tick_path = mode == "Tick Replay" ? dataset.string() : std::string();
        SimulationCaptureInputs inputs = world.inputs();
        inputs.replay.mode = mode;
        inputs.replay.current_index = index;
        inputs.replay.current_timestamp = utc(2024, 3, 4, 1);
        inputs.portable_path = [](const fs::path& path) { return path.string(); };
        return sessions.save_session(folder.path() / "saved.simulation.json", collect_workspace_state(inputs));
    }
    bool load(const std::optional<fs::path>& path) {
        SavedSimulationLoader loader_under_test(services, feedback, host);
        return loader_under_test.load_saved_simulation(path);
    }
    void expect_selection_unchanged() {
        EXPECT_EQ(selection.selected_csv_path, "previous.csv");
        EXPECT_EQ(data_manager.symbol, "GBPUSD");
        EXPECT_EQ(data_manager.source_df().size(), 30u);
        EXPECT_EQ(selection.active_replay_instrument_context, previous_context);
        EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "restore"), 0);
    }

    TempFolder folder;
    fs::path root = folder.path() / "app";
    fs::path candle_dir = root / "workspace" / "Data" / "Candle";
    fs::path candle_file = candle_dir / "EURUSD_2024-03-04_2024-03-04_M1.csv";
    ConversionRig rig;
    SessionManager sessions{folder.path() / "Sessions"};
    storage::DataRepository repository{storage::testing::settings_on(root), storage::testing::fake_context_form};
    storage::DataManager data_manager;
    ReplayDataSelection selection;
    RecordingRuntime runtime;
    ReplayDataLoader loader{repository, data_manager, selection, runtime};
    SavedSimulationLoader::Services services;
    SimulationRestoreTestRecordingFeedback feedback;
    RecordingHost host;
    std::optional<instruments::ReplayInstrumentContext> previous_context;
};

TEST_F(SavedSimulationLoad, ACancelledDialogShowsNoBusyStateAndChangesNothing) {
    EXPECT_FALSE(load(std::nullopt));
    EXPECT_EQ(feedback.events, std::vector<std::string>{"dialog:Load Simulation"});
    expect_selection_unchanged();
}

TEST_F(SavedSimulationLoad, ACandleDocumentRestoresThenSetsThePathAndInfersTheTickFile) {
    const fs::path tick_file = root / "workspace" / "Data" / "Tick" / "EURUSD_2024-03-04_2024-03-04_ticks.csv";
    write(tick_file, "time,bid,ask\n");
    feedback.answer = save_document(candle_file, 60);
    ASSERT_TRUE(load(std::nullopt));
    EXPECT_EQ(feedback.events, (std::vector<std::string>{"dialog:Load Simulation", "busy:Restoring saved replay\u2026",
                                                         "SESSION_LOAD:ok", "idle"}));
    // The path is set only after the restore completed.
    EXPECT_EQ(host.events, (std::vector<std::string>{"context", "restore", "path:saved.simulation.json"}));
    EXPECT_EQ(selection.selected_csv_path, candle_file.string());
    EXPECT_EQ(selection.selected_tick_path, tick_file.string());
    EXPECT_EQ(data_manager.source_df().size(), 200u);
    EXPECT_EQ(data_manager.symbol, "EURUSD");
    ASSERT_TRUE(selection.active_replay_instrument_context.has_value());
}

TEST_F(SavedSimulationLoad, FirstHalfFailuresShowTheirBoxAndLeaveTheSessionUnchanged) {
    const fs::path saved = save_document(candle_file, 60);
    struct Case {
        std::string name;
        std::function<void()> bend;
        std::string title;
        std::string text_start;
    };
    const std::vector<Case> cases{
        {"replaced dataset", [&] { write(candle_file, candle_csv(0, 201)); }, "Load Session Failed",
         "Required dataset fingerprint does not match"},
        {"missing dataset", [&] { fs::remove(candle_file); }, "Load Session Failed", "Required dataset is unavailable"},
        {"not json", [&] { write(saved, "{ not json"); }, "Load Session Failed",
         "The simulation could not be validated and restored."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(candle_file, candle_csv(0, 200));
        (void)save_document(candle_file, 60);
        c.bend();
        feedback.events.clear();
        feedback.texts.clear();
        EXPECT_FALSE(load(saved));
        EXPECT_EQ(feedback.events, (std::vector<std::string>{"busy:Restoring saved replay\u2026", "critical:" + c.title,
                                                             "idle"}));
        ASSERT_EQ(feedback.texts.size(), 1u);
        EXPECT_EQ(feedback.texts[0].rfind(c.text_start, 0), 0u) << feedback.texts[0];
        expect_selection_unchanged();
    }

    // The saved cursor beyond the file: the shape check refuses it after the read, before any change.
    write(candle_file, candle_csv(0, 200));
    feedback.texts.clear();
    EXPECT_FALSE(load(save_document(candle_file, 500)));
    ASSERT_EQ(feedback.texts.size(), 1u);
    EXPECT_NE(feedback.texts[0].find("does not contain saved replay cursor 500"), std::string::npos) << feedback.texts[0];
    expect_selection_unchanged();
}

TEST_F(SavedSimulationLoad, AFailedSecondHalfResetsAndNeverSetsThePath) {
    host.fail_restore = true;
    EXPECT_FALSE(load(save_document(candle_file, 60)));
    EXPECT_EQ(host.events, (std::vector<std::string>{"context", "restore", "reset", "context:none", "launcher"}));
    EXPECT_EQ(feedback.events, (std::vector<std::string>{"busy:Restoring saved replay\u2026",
                                                         "critical:Session Data Load Failed", "idle"}));
    // The running session is gone by now: the text must not say it was kept.
    ASSERT_EQ(feedback.texts.size(), 1u);
    EXPECT_EQ(feedback.texts[0], RESTORE_ABANDONED_TEXT);
    EXPECT_EQ(feedback.texts[0].find("was not changed"), std::string::npos);
}

TEST_F(SavedSimulationLoad, ATickCsvSavedAsTheCandleFileRestoresAsMinuteCandles) {
    const fs::path ticks = folder.path() / "local" / "EURUSD_ticks.csv";
    std::string text = "time,bid,ask\n";
    for (int i = 0; i < 270; ++i) {
        const int minute = i / 3;
        text += fmt::format("2024-03-04 {:02}:{:02}:{:02},1.1000,1.1002\n", minute / 60, minute % 60, (i % 3) * 20);
    }
    write(ticks, text);
    ASSERT_TRUE(load(save_document(ticks, 60))) << (feedback.texts.empty() ? "" : feedback.texts[0]);
    EXPECT_EQ(data_manager.source_df().size(), 90u);
    EXPECT_NE(runtime.tick_store, nullptr);
    EXPECT_EQ(selection.selected_csv_path, ticks.string());
}

TEST_F(SavedSimulationLoad, ACandleDatasetThatCannotBeInstalledPutsThePreviousSelectionBack) {
    const fs::path ticks = folder.path() / "local" / "EURUSD_ticks.csv";
    std::string text = "time,bid,ask\n";
    for (int i = 0; i < 90; ++i) text += fmt::format("2024-03-04 {:02}:{:02}:00,1.1000,1.1002\n", i / 60, i % 60);
    write(ticks, text);
    // The saved zone cannot read the file's wall-clock times: the market context
    // was already activated when the install fails.
    const fs::path saved = save_document(ticks, 60);
    Json document = sessions.load_session(saved);
    document["replay_timezone"] = "Nowhere/Atlantis";
    (void)sessions.save_session(saved, document);
    EXPECT_FALSE(load(saved));
    EXPECT_EQ(feedback.events[1], "critical:Session Data Load Failed");
    EXPECT_EQ(feedback.texts[0], "The saved replay dataset could not be validated.\n\nThe current session was not changed.");
    expect_selection_unchanged();
    EXPECT_EQ(runtime.tick_store, nullptr);
}

TEST_F(SavedSimulationLoad, AMergedLibraryDatasetRestoresOverAllItsComponents) {
    write(candle_dir / "EURUSD_2024-03-04_2024-03-04_M1.csv", candle_csv(0, 100));
    write(candle_dir / "EURUSD_2024-03-05_2024-03-05_M1.csv", candle_csv(1440, 100));
    const std::vector<storage::MarketDatasetInfo> datasets = repository.downloaded_datasets();
    ASSERT_EQ(datasets.size(), 1u);
    ASSERT_EQ(datasets[0].component_paths.size(), 2u);
    // A cursor in the second component: a single-file read would refuse it.
    ASSERT_TRUE(load(save_document(datasets[0].path, 150))) << (feedback.texts.empty() ? "" : feedback.texts[0]);
    EXPECT_EQ(data_manager.source_df().size(), 200u);
}

TEST_F(SavedSimulationLoad, ATickFileThatCannotBeReadPutsThePreviousSelectionBack) {
    const fs::path vaza = folder.path() / "EURUSD_2024-03-04_2024-03-04_ticks.vaza";
    write(vaza, "not a tick file");
    const fs::path saved = save_document(vaza, 10, "Tick Replay");
    EXPECT_FALSE(load(saved));
    EXPECT_EQ(feedback.events.back(), "idle");
    EXPECT_EQ(feedback.events[1], "critical:Session Data Load Failed");
    expect_selection_unchanged();
    EXPECT_TRUE(selection.selected_tick_path.empty());

    // Without tick replay in the running program the document is refused before anything changes.
    host.tick_replay = false;
    feedback.events.clear();
    EXPECT_FALSE(load(saved));
    EXPECT_EQ(feedback.events[1], "critical:Session Data Load Failed");
    expect_selection_unchanged();
}

// ---- the teardown before a new simulation ------------------------------------------------------

class RecordingReset final : public NewSimulationResetSteps {
public:
    std::vector<std::string> calls;
    void supersede_background_work(std::string_view reason) override { calls.push_back("supersede:" + std::string(reason)); }
    void stop_live_work(std::string_view reason) override { calls.push_back("stop:" + std::string(reason)); }
    void reset_drawing_controller() override { calls.emplace_back("drawing"); }
    void clear_trade_lines_and_pending_orders() override { calls.emplace_back("lines"); }
    void clear_indicators() override { calls.emplace_back("indicators"); }
    void clear_chart_candle_cache() override { calls.emplace_back("cache"); }
    void close_workspace_window() override { calls.emplace_back("window"); }
    void reset_account() override { calls.emplace_back("account"); }
    void reset_journals() override { calls.emplace_back("journals"); }
    void clear_current_simulation_path() override { calls.emplace_back("path"); }
    void reset_replay() override { calls.emplace_back("replay"); }
    void sync_runtime_references() override { calls.emplace_back("sync"); }
};

TEST(NewSimulationReset, RunsItsTwelveStepsInOrder) {
    RecordingReset steps;
    reset_session_state_for_new_simulation(steps);
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"supersede:new_replay", "stop:session_reset", "drawing", "lines",
                                                     "indicators", "cache", "window", "account", "journals", "path",
                                                     "replay", "sync"}));
}

}  // namespace
}  // namespace tav::setup
