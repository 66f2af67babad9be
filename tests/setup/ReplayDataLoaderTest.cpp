// Selecting, validating and loading replay data over a small fixture library,
// with a recording stand-in for the setup window.
#include <gtest/gtest.h>

#include <fstream>

#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/market_data_library.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

struct Message {
    MessageKind kind;
    std::string title;
    std::string text;
};

class FakeView final : public DataSelectionView {
public:
    std::string dataset_path;
    std::string mode = "Candle Replay";
    std::string zone = "UTC";
    std::optional<core::LocalTime> start;
    std::vector<Message> messages;
    std::string file_label, symbol, dataset_type, timeframe, range;
    DatePickers pickers{std::nullopt, 2020y / January / 1, 2020y / January / 1, false};
    bool start_enabled = false;
    std::vector<TickCsvLoadingControls> loading;

    [[nodiscard]] std::string current_dataset_path() const override { return dataset_path; }
    [[nodiscard]] std::string replay_mode() const override { return mode; }
    [[nodiscard]] std::string timezone_name() const override { return zone; }
    void show_timezone(const std::string& name) override { zone = name; }
    [[nodiscard]] std::optional<core::LocalTime> picked_start() const override { return start; }
    void show_message(MessageKind kind, std::string_view title, std::string_view text) override {
        messages.push_back({kind, std::string(title), std::string(text)});
    }
    void show_file_label(const std::string& text) override { file_label = text; }
    void show_symbol(const std::string& text) override { symbol = text; }
    void show_dataset_type(const std::string& text) override { dataset_type = text; }
    void show_timeframe(const std::string& text) override { timeframe = text; }
    void show_range(const std::string& text) override { range = text; }
    [[nodiscard]] DatePickers date_pickers() const override { return pickers; }
    void set_date_pickers(const DatePickers& value) override { pickers = value; }
    void set_start_enabled(bool enabled) override { start_enabled = enabled; }
    void apply_tick_csv_loading(const TickCsvLoadingControls& controls) override { loading.push_back(controls); }
};

class FakeRuntime final : public ReplayRuntimePort {
public:
    bool replayable = true;
    std::vector<std::string> stages;
    std::shared_ptr<storage::TickStore> tick_store;
    std::optional<TickHistoricalContextIdentity> provider;
    int supersedes = 0;

    DatasetHealth dataset_health(const storage::MarketDatasetInfo&) override {
        DatasetHealth health;
        health.replayable = replayable;
        return health;
    }
    void record_handoff_stage(std::string_view stage) override { stages.emplace_back(stage); }
    void set_tick_store(std::shared_ptr<storage::TickStore> store) override { tick_store = std::move(store); }
    void set_tick_historical_context_provider(const std::optional<TickHistoricalContextIdentity>& id) override {
        provider = id;
    }
    void supersede_timeframe_preparation() override { ++supersedes; }
};

void replay_data_loader_test_write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string candle_rows() {
    std::string text = "time,open,high,low,close,volume\n";
    for (int day = 1; day <= 31; day += 10) {
        text += fmt::format("2024-01-{:02} 00:00:00,1.1,1.2,1.0,1.15,{}\n", day, day);
    }
    return text;
}

class ReplayDataLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        replay_data_loader_test_write_file(candle_dir / "EURUSD_2024-01-01_2024-01-31_M1.csv", candle_rows());
        std::vector<storage::VAZATickRecord> ticks;
        for (std::int64_t i = 0; i < 3600; ++i) {
            ticks.push_back({BASE_NS + i * 1'000'000'000LL, 1.1, 1.1002, 1.0});
        }
        fs::create_directories(tick_dir);
        storage::OVTBinaryWriter writer(tick_dir / "EURUSD_2024-01-02_2024-01-02_ticks.vaza",
                                        core::Json{{"symbol", "EURUSD"}, {"provider", "Dukascopy"}, {"timeframe", "Tick"}},
                                        400);
        writer.open();
        writer.write_records(ticks);
        writer.close();
        for (const auto& dataset : repository.downloaded_datasets()) {
            (dataset.dataset_type == "tick" ? tick_path : candle_path) = dataset.path;
            // Scanned files know no instrument type; a downloaded pair's metadata says it.
            const fs::path meta = repository.metadata_path(dataset.path);
            core::Json form = core::read_json_file(meta);
            form["instrument_type"] = "currency_pair";
            storage::write_json_atomically(meta, form);
        }
        loader.set_view(&view);
    }

    [[nodiscard]] const Message& last_message() const { return view.messages.back(); }

    static constexpr std::int64_t BASE_NS = 1'704'153'600'000'000'000LL;  // 2024-01-02T00:00:00Z
    storage::testing::TempFolder temp;
    fs::path root = temp.path() / "app";
    fs::path candle_dir = root / "workspace" / "Data" / "Candle";
    fs::path tick_dir = root / "workspace" / "Data" / "Tick";
    storage::DataRepository repository{storage::testing::settings_on(root), storage::testing::fake_context_form};
    storage::DataManager data_manager;
    ReplayDataSelection selection;
    FakeRuntime runtime;
    storage::DatasetSourceCoordinator coordinator;
    FakeView view;
    ReplayDataLoader loader{repository, data_manager, selection, runtime, &coordinator};
    std::string candle_path;
    std::string tick_path;
};

TEST_F(ReplayDataLoaderTest, FailuresShowTheirTextsAndKeepThePreviousSelection) {
    EXPECT_FALSE(loader.load_selected_library_data());
    EXPECT_EQ(last_message().kind, MessageKind::INFORMATION);
    EXPECT_EQ(last_message().title, "Historical Data");
    EXPECT_EQ(last_message().text, "Open Historical Data and download market data before starting a simulation.");

    view.dataset_path = candle_path;
    ASSERT_TRUE(loader.load_selected_library_data());

    struct Case {
        std::string path;
        std::string mode;
        bool replayable;
        std::string text;
    };
    const std::vector<Case> cases{
        {"/nowhere/x.csv", "Candle Replay", true, "Downloaded dataset was not found: /nowhere/x.csv"},
        {candle_path, "Tick Replay", true, "Candle Data is not compatible with Tick Replay."},
        {tick_path, "Candle Replay", true, "Tick Data is not compatible with Candle Replay."},
        {candle_path, "Candle Replay", false,
         "The selected dataset is not replay-ready. Open Historical Data Manager to verify it and review repair or "
         "reacquisition guidance."},
    };
    for (const Case& c : cases) {
        view.dataset_path = c.path;
        view.mode = c.mode;
        runtime.replayable = c.replayable;
        EXPECT_FALSE(loader.load_selected_library_data()) << c.text;
        EXPECT_EQ(last_message().kind, MessageKind::CRITICAL);
        EXPECT_EQ(last_message().title, "Dataset Validation Failed");
        EXPECT_EQ(last_message().text, c.text);
        ASSERT_TRUE(selection.selected_dataset_info.has_value());
        EXPECT_EQ(selection.selected_dataset_info->path, candle_path);
        EXPECT_EQ(selection.selected_csv_path, candle_path);
    }
}

TEST_F(ReplayDataLoaderTest, CandleSelectionBoundsThePickersAndLoadsAtTheStart) {
    view.dataset_path = candle_path;
    view.pickers.start = 2024y / January / 20;  // inside: kept
    ASSERT_TRUE(loader.load_selected_library_data());
    EXPECT_EQ(view.pickers.range, (DateBounds{2024y / January / 1, 2024y / January / 31}));
    EXPECT_EQ(view.pickers.start, 2024y / January / 20);
    EXPECT_EQ(view.pickers.end, 2024y / January / 31);
    EXPECT_TRUE(view.pickers.enabled);
    EXPECT_TRUE(view.start_enabled);
    EXPECT_EQ(view.dataset_type, "Candle Data");
    EXPECT_EQ(view.range, "2024-01-01 to 2024-01-31");
    EXPECT_TRUE(data_manager.source_df().empty()) << "candles are read only at the simulation start";
    EXPECT_TRUE(selection.selected_tick_path.empty());
    ASSERT_TRUE(selection.active_replay_instrument_context.has_value());
    EXPECT_EQ(selection.active_trading_product->product_id(), "FOREX_STANDARD");

    view.pickers.start = 2023y / June / 1;  // outside: moved to the first date
    ASSERT_TRUE(loader.load_selected_library_data());
    EXPECT_EQ(view.pickers.start, 2024y / January / 1);

    ASSERT_TRUE(loader.load_selected_dataset_file());
    loader.finish_data_load(false);
    EXPECT_EQ(data_manager.source_df().size(), 4U);
    EXPECT_EQ(data_manager.symbol, "EURUSD");
    EXPECT_EQ(view.range, "2024-01-01 to 2024-01-31");
}

TEST_F(ReplayDataLoaderTest, TickSelectionShowsM1AndLoadsABoundedContext) {
    view.dataset_path = tick_path;
    view.mode = "Tick Replay";
    view.pickers.start = 2024y / January / 2;
    ASSERT_TRUE(loader.load_selected_library_data());
    EXPECT_EQ(view.timeframe, "M1");
    EXPECT_EQ(view.dataset_type, "Tick Data");
    EXPECT_EQ(selection.selected_tick_path, tick_path);
    EXPECT_TRUE(selection.selected_csv_path.empty());

    const core::UtcTime mid{microseconds{(BASE_NS + 1800'000'000'000LL) / 1000}};
    core::LogCapture logs;
    ASSERT_TRUE(loader.load_selected_dataset_file(mid, "M1"));
    EXPECT_EQ(data_manager.source_df().size(), 30U);
    EXPECT_EQ(logs.count_containing("Indexed Tick bootstrap symbol=EURUSD total_ticks=3600 chunks=9 seek_chunk=4"), 1U);
    EXPECT_EQ(instant_attribute(data_manager.source_df(), TICK_BOOTSTRAP_REPLAY_START_ATTRIBUTE), mid);
    ASSERT_TRUE(runtime.provider.has_value());
    EXPECT_EQ(runtime.provider->replay_start, mid);
    EXPECT_EQ(runtime.provider->symbol, "EURUSD");
    EXPECT_EQ(runtime.provider->timezone_name, "UTC");
    EXPECT_EQ(runtime.supersedes, 1);
    EXPECT_EQ(coordinator.session_generation(), 1);
    EXPECT_EQ(runtime.stages, (std::vector<std::string>{"bootstrap_result", "launch_context"}));
}

TEST_F(ReplayDataLoaderTest, StartOnTheFirstTickStartsEmptyWithPickersOverTheIndex) {
    view.dataset_path = tick_path;
    view.mode = "Tick Replay";
    ASSERT_TRUE(loader.load_selected_library_data());
    view.pickers.start = 2024y / January / 2;
    view.pickers.end = 2024y / January / 2;

    ASSERT_TRUE(loader.load_selected_dataset_file(core::UtcTime{microseconds{BASE_NS / 1000}}, "M1"));
    EXPECT_TRUE(data_manager.source_df().empty());
    EXPECT_NO_THROW(loader.finish_data_load(false));
    EXPECT_EQ(view.pickers.range, (DateBounds{2024y / January / 2, 2024y / January / 2}));
    EXPECT_EQ(view.pickers.start, 2024y / January / 2);
    EXPECT_EQ(runtime.stages.back(), "finish_data_load_coverage");
    // With defaults initialised an empty table is no bounded bootstrap.
    try {
        loader.finish_data_load(true);
        FAIL();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "No valid candle rows were found.");
    }
}

TEST_F(ReplayDataLoaderTest, TickStartIsRequiredWithoutThePickedStart) {
    loader.set_view(nullptr);
    try {
        (void)loader.build_tick_replay_market_context(tick_path);
        FAIL();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Tick replay bootstrap requires a replay start when Replay Setup is not open.");
    }
}

TEST_F(ReplayDataLoaderTest, LocalCsvLoadsCandlesWithTheirTickFileOrTicksAsMinutes) {
    const fs::path local = temp.path() / "local" / "EURUSD_2024-01-01_2024-03-31_M1.csv";
    replay_data_loader_test_write_file(local, candle_rows());
    replay_data_loader_test_write_file(tick_dir / "EURUSD_2024-01-01_2024-03-31_ticks.csv", "time,bid,ask\n");
    loader.browse_csv(std::nullopt);
    EXPECT_TRUE(selection.selected_csv_path.empty());
    loader.browse_csv(local);
    EXPECT_EQ(data_manager.source_df().size(), 4U);
    EXPECT_EQ(selection.selected_tick_path, (tick_dir / "EURUSD_2024-01-01_2024-03-31_ticks.csv").string());
    EXPECT_EQ(view.pickers.start, 2024y / January / 1);
    EXPECT_EQ(view.pickers.end, 2024y / January / 31);

    const fs::path ticks = temp.path() / "local" / "gbpusd_sample.csv";
    replay_data_loader_test_write_file(ticks,
               " Time , Bid, ASK,bid_volume,ask_volume\n"
               "2024-02-01 10:00:05,1.2000,1.2002,1,2\n"
               "2024-02-01 10:00:50,1.2010,1.2012,3,4\n"
               "2024-02-01 10:03:00,1.1990,1.1992,5,5\n");
    loader.browse_csv(ticks);
    ASSERT_EQ(data_manager.source_df().size(), 2U) << "the minutes without ticks have no candle";
    EXPECT_EQ(data_manager.symbol, "GBPUSD");
    EXPECT_DOUBLE_EQ(data_manager.source_df().volumes()[0], 10.0);
    EXPECT_DOUBLE_EQ(data_manager.source_df().row(0).close, 1.2011);
    EXPECT_EQ(selection.selected_tick_path, ticks.string());
    ASSERT_TRUE(runtime.tick_store);
    EXPECT_EQ(runtime.tick_store->tick_count(), 3);
    EXPECT_FALSE(view.loading.back().progress_busy);
    EXPECT_TRUE(view.loading.back().start_enabled);
    EXPECT_EQ(view.pickers.start, 2024y / February / 1);

    const fs::path broken = temp.path() / "local" / "XAUUSD_bad.csv";
    replay_data_loader_test_write_file(broken, "time,open\n2024-01-01,1\n");
    const std::size_t before = view.messages.size();
    loader.browse_csv(broken);
    ASSERT_EQ(view.messages.size(), before + 1);
    EXPECT_EQ(last_message().title, "CSV Load Failed");
    EXPECT_EQ(last_message().text,
              "Tavrello could not load the selected dataset.\n\nCheck that the file still exists and is readable, or "
              "run Historical Data Manager Verification, then try again.");
    EXPECT_EQ(selection.selected_csv_path, broken.string());
    EXPECT_EQ(data_manager.source_df().size(), 2U) << "the previous candles stay";
}

TEST_F(ReplayDataLoaderTest, TickCsvWorkerErrorsAndApplyFailuresReturnToIdle) {
    loader.on_tick_csv_load_error(TICK_CSV_LOAD_ERROR_MESSAGE);
    EXPECT_EQ(view.file_label, "No CSV selected");
    EXPECT_EQ(last_message().text, std::string{TICK_CSV_LOAD_ERROR_MESSAGE});
    EXPECT_FALSE(view.loading.back().start_enabled) << "no earlier candles";
    EXPECT_FALSE(view.loading.back().load_selected_enabled) << "the placeholder entry is current";

    loader.set_tick_csv_loading_state(true);
    EXPECT_EQ(view.loading.back(), (TickCsvLoadingControls{false, false, true, std::string{"Loading tick data..."}}));

    TickCsvLoadResult empty;
    empty.path = "/x/EURUSD_ticks.csv";
    empty.tick_store = std::make_shared<storage::TickStore>();
    loader.on_tick_csv_load_finished(std::move(empty));
    EXPECT_EQ(last_message().title, "CSV Load Failed");
    EXPECT_EQ(last_message().text,
              "Tavrello loaded the selected file but could not prepare it for replay.\n\nRun Historical Data Manager "
              "Verification for this dataset and try again.");
    EXPECT_FALSE(view.loading.back().progress_busy);
    EXPECT_TRUE(runtime.tick_store) << "the data source manager keeps the new store";

    const fs::path missing = temp.path() / "EURUSD_missing.csv";
    EXPECT_THROW((void)run_tick_csv_load(missing), TickCsvLoadError);
}

TEST_F(ReplayDataLoaderTest, RestoresSavedProductAndPolicy) {
    loader.set_active_replay_instrument_context(std::nullopt);
    EXPECT_EQ(loader.restore_trading_product_state(core::Json::object()).product.product_id(), "FOREX_STANDARD");
    const core::Json flat{{"trading_product_id", "FOREX_STANDARD"}, {"trading_policy_id", "FOREX_STANDARD_POLICY"}};
    EXPECT_EQ(loader.restore_trading_product_state(flat).product.product_id(), "FOREX_STANDARD");
    EXPECT_EQ(selection.active_trading_policy->policy_id(), "FOREX_STANDARD_POLICY");
    const core::Json stale{{"trading_product_id", "FOREX_STANDARD"}, {"trading_product_version", "0.0-old"}};
    EXPECT_ANY_THROW((void)loader.restore_trading_product_state(stale));
}

}  // namespace
}  // namespace tav::setup
