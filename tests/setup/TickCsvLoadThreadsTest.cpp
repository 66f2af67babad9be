// The background tick-CSV load: the window keeps repainting while a large
// file loads, a second request is ignored, and a window closed during a load
// waits for its thread and drops the late result.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <fmt/format.h>
#include <fstream>

#include "support/EventLoopWait.hpp"
#include "setup/ui/TickCsvLoadController.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class NullView final : public DataSelectionView {
public:
    std::vector<std::string> messages;
    std::vector<TickCsvLoadingControls> loading;
    DatePickers pickers;
    [[nodiscard]] std::string current_dataset_path() const override { return {}; }
    [[nodiscard]] std::string replay_mode() const override { return "Candle Replay"; }
    [[nodiscard]] std::string timezone_name() const override { return "UTC"; }
    void show_timezone(const std::string&) override {}
    [[nodiscard]] std::optional<core::LocalTime> picked_start() const override { return std::nullopt; }
    void show_message(MessageKind, std::string_view, std::string_view text) override { messages.emplace_back(text); }
    void show_file_label(const std::string&) override {}
    void show_symbol(const std::string&) override {}
    void show_dataset_type(const std::string&) override {}
    void show_timeframe(const std::string&) override {}
    void show_range(const std::string&) override {}
    [[nodiscard]] DatePickers date_pickers() const override { return pickers; }
    void set_date_pickers(const DatePickers& value) override { pickers = value; }
    void set_start_enabled(bool) override {}
    void apply_tick_csv_loading(const TickCsvLoadingControls& controls) override { loading.push_back(controls); }
};

// `count` ticks, one every 50 ms from 2024-03-04 00:00.
void write_ticks(const fs::path& path, std::int64_t count) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "time,bid,ask,volume\n";
    std::string line;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t ms = i * 50;
        const std::int64_t s = ms / 1000;
        line = fmt::format("2024-03-{:02} {:02}:{:02}:{:02}.{:03},{:.5f},{:.5f},1\n", 4 + s / 86400, (s / 3600) % 24,
                           (s / 60) % 60, s % 60, ms % 1000, 1.1 + 0.00001 * static_cast<double>(i % 500),
                           1.1002 + 0.00001 * static_cast<double>(i % 500));
        out << line;
    }
}

class TickCsvLoadThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        large_folder = new storage::testing::TempFolder();
        write_ticks(large_path(), 300'000);
    }
    static void TearDownTestSuite() {
        delete large_folder;
        large_folder = nullptr;
    }
    static fs::path large_path() { return large_folder->path() / "EURUSD_2024-03-04_2024-03-05_ticks.csv"; }

    void SetUp() override { loader.set_view(&view); }

    static inline storage::testing::TempFolder* large_folder = nullptr;
    storage::testing::TempFolder temp;
    storage::DataRepository repository{storage::testing::settings_on(temp.path() / "app"),
                                       storage::testing::fake_context_form};
    storage::DataManager data_manager;
    ReplayDataSelection selection;
    ReplayRuntimePort runtime;
    NullView view;
    ReplayDataLoader loader{repository, data_manager, selection, runtime};
};

TEST_F(TickCsvLoadThreads, LargeFileLoadsWhileTheWindowKeepsRepaintingAndASecondRequestIsIgnored) {
    CountingWindow window;
    window.resize(200, 100);
    window.show();
    auto* controller = new setup_ui::TickCsvLoadController(loader, &window);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &window, qOverload<>(&QWidget::update));
    repaint.start(10);

    QSignalSpy settled(controller, &setup_ui::TickCsvLoadController::load_settled);
    controller->start_tick_csv_load(large_path());
    QThread* thread = controller->tick_csv_load_thread();
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(view.loading.back().progress_busy);
    controller->start_tick_csv_load(temp.path() / "other.csv");
    EXPECT_EQ(controller->tick_csv_load_thread(), thread);

    const int paints_before = window.paints;
    ASSERT_TRUE(settled.wait(300'000));
    EXPECT_GT(window.paints - paints_before, 5) << "the GUI thread stayed free during the load";
    EXPECT_TRUE(view.messages.empty());
    // 300k ticks at 20 per second span 15000 s: 250 minutes.
    EXPECT_EQ(data_manager.source_df().size(), 250U);
    EXPECT_EQ(selection.selected_tick_path, large_path().string());
    EXPECT_FALSE(view.loading.back().progress_busy);
    EXPECT_TRUE(view.loading.back().start_enabled);
    ASSERT_TRUE(test_support::wait_until([&] { return !controller->is_loading(); }));

    // A failing load is accepted once the first thread ended.
    controller->start_tick_csv_load(temp.path() / "EURUSD_missing.csv");
    ASSERT_TRUE(settled.wait(30'000));
    ASSERT_EQ(view.messages.size(), 1U);
    EXPECT_EQ(view.messages.back(), std::string{TICK_CSV_LOAD_ERROR_MESSAGE});
    EXPECT_EQ(data_manager.source_df().size(), 250U) << "earlier candles stay installed";
    EXPECT_TRUE(view.loading.back().start_enabled);
}

TEST_F(TickCsvLoadThreads, WindowClosedDuringALoadWaitsForTheThreadAndDropsTheResult) {
    auto* window = new QWidget;
    auto* controller = new setup_ui::TickCsvLoadController(loader, window);
    controller->start_tick_csv_load(large_path());
    ASSERT_TRUE(controller->is_loading());
    delete window;  // must neither abort nor deliver the result later
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
    EXPECT_TRUE(data_manager.source_df().empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(selection.selected_tick_path.empty());
}

}  // namespace
}  // namespace tav::setup
