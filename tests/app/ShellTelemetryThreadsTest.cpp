// The native telemetry while a cold tick timeframe is prepared in the
// background: the preparation worker records its events without the
// telemetry's context, whose providers read GUI-owned state (the data
// manager's symbol, the timeframe manager, the replay controller). The GUI
// thread keeps writing that state while the worker runs, so under
// ThreadSanitizer a worker that read it would be reported.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellState.hpp"
#include "app/TimeframeToolbar.hpp"
#include "core/Json.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/UserDataManager.hpp"
#include "TelemetryTickFixture.hpp"
#include "support/EventLoopWait.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

std::vector<core::Json> telemetry_lines(const fs::path& log) {
    std::vector<core::Json> lines;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(core::parse_json(line));
    }
    return lines;
}

TEST(ShellTelemetryThreads, AColdTickTimeframeIsRecordedFromTheWorkerWithoutTheGuiContext) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const auto environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "TAVRELLO_PERF_B2") return std::string("1");
        return std::nullopt;
    };
    ShellOptions options;
    options.layout = storage::ApplicationLayout::from_project_root(root);
    options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
    options.environment = environment;
    std::vector<std::string> messages;
    options.warning_presenter = [&](const QString& title, const QString& text) {
        messages.push_back(title.toStdString() + ": " + text.toStdString());
    };
    options.message_presenter = [&](QWidget*, const QString&, const QString& title, const QString& text) {
        messages.push_back(title.toStdString() + ": " + text.toStdString());
    };
    {
        const storage::UserDataManager workspace(storage::ApplicationLayout::from_project_root(root), std::nullopt,
                                                 environment);
        write_telemetry_tick_vaza(workspace.get_tick_directory() / "EURUSD_2024-03-04_2024-03-05_ticks.vaza");
    }
    ShellState shell(std::move(options));
    shell.initialize_user_data_at_startup();
    shell.create_telemetry();
    ASSERT_TRUE(shell.perf_final_001b2_telemetry->enabled());

    start_telemetry_tick_replay(shell, "10:00", "M1");
    ASSERT_TRUE(messages.empty()) << messages.front();
    ReplayWorkspaceWindow* window = shell.workspace_window;
    ASSERT_NE(window, nullptr);
    ShellReplayRuntime& runtime = *shell.replay_runtime;
    ASSERT_TRUE(runtime.tick_replay_running());

    // H1 is cold: the worker prepares it while the GUI thread goes on writing
    // what the context reads (a dataset load writes the symbol the same way).
    window->timeframe_toolbar()->button("H1")->click();
    const std::string symbol = shell.data_manager->symbol;
    ASSERT_TRUE(test_support::wait_until([&] {
        shell.data_manager->symbol = symbol;
        return runtime.timeframe_manager.current_timeframe() == "H1" && window->chart()->model.timeframe() == "H1";
    }));
    shell.run_quit_hooks();

    const std::vector<core::Json> lines = telemetry_lines(*shell.perf_final_001b2_telemetry->path());
    std::set<std::string> worker_events;
    bool visible = false;
    for (const core::Json& line : lines) {
        const std::string event = line.at("event").get<std::string>();
        if (replay::is_preparation_worker_event(event)) {
            worker_events.insert(event);
            EXPECT_EQ(line.at("thread_name"), std::string(replay::PREPARATION_THREAD_NAME)) << event;
            for (const char* key : {"symbol", "timeframe", "replay_running", "replay_speed"}) {
                EXPECT_FALSE(line.contains(key)) << event << " carries the GUI context's " << key;
            }
            EXPECT_EQ(line.at("requested_timeframe"), "H1") << event;
            for (const char* key : {"request_id", "source_generation", "session_generation"}) {
                EXPECT_TRUE(line.at(key).is_number_integer()) << event << " " << key;
            }
            EXPECT_FALSE(line.contains("path")) << event;
            EXPECT_FALSE(line.contains("token")) << event;
        } else if (event == "REQUEST_IDENTITY_READY" || event == "WORKER_QUEUED") {
            // Made on the GUI thread when the request is formed: the work's fields and the context.
            EXPECT_EQ(line.at("thread_name"), "MainThread") << event;
            EXPECT_EQ(line.at("requested_timeframe"), "H1") << event;
            EXPECT_EQ(line.at("symbol"), symbol) << event;
            EXPECT_EQ(line.at("replay_running"), false) << event;
            EXPECT_EQ(line.at("replay_speed"), "1") << event;
        } else if (event == "TIMEFRAME_VISIBLE") {
            visible = visible || line.at("requested_timeframe") == "H1";
            EXPECT_TRUE(line.at("timeframe").is_string());
            EXPECT_EQ(line.at("symbol"), symbol);
        }
    }
    EXPECT_EQ(worker_events, (std::set<std::string>{"WORKER_START", "VAZA_LEASE_ACQUIRED", "WORKER_PREP_COMPLETE",
                                                    "WORKER_RESULT_READY"}));
    EXPECT_TRUE(visible);
}

}  // namespace
}  // namespace tav::app
