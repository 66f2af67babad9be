// Loads of hostile saved simulations: legal JSON of the shapes that take the
// most memory per byte of text, written up to the file limit, read as
// Continue Session reads a file. Per shape and size: whether the load was
// refused, its time, its peak resident memory against the file's size, and
// the resident memory left once the refusal is over.
//
// Shapes: "nested" (objects nested 30 levels deep, over and over, in the
// drawings), "wide" (one workspace object of members with hexadecimal names),
// "small_objects" (a long array of empty objects in the drawings),
// "small_trades" (the same in the closed trades, which are read into records),
// "wide_top" (the document itself holding members with numbered names after
// its own) and "wide_broken" (a workspace object as wide as a simulation's
// can be, then a byte that is not JSON, so the text is read a second time for
// the place of the error).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "LargeSimulationFixture.hpp"
#include "core/AtomicFile.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationSchemaValidator.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& hostile_folder() {
    static const fs::path path = fs::temp_directory_path() / "tav-hostile-simulation-bench";
    return path;
}

constexpr std::string_view DOCUMENT_HEAD = R"({"session_version": 1, "simulation_version": 1, "symbol": "EURUSD",
"mode": "Training Mode", "replay_mode": "Candle Replay", "selected_timeframe": "M1", "replay_current_index": 5,
"current_tick_index": -1, "tick_replay_state": {"tick_csv_path": "", "current_tick_index": -1},
"candle_replay_state": {"current_bar": 5, "timeframe": "M1"}, "initial_deposit": 10000.0,
"account_balance": 10000.0, "equity": 10000.0, "open_trades": [], "pending_orders": [], "history": [],
"journal": [], "indicators": [], )";

enum Shape { NESTED, WIDE, SMALL_OBJECTS, SMALL_TRADES, WIDE_TOP, WIDE_BROKEN };
constexpr const char* SHAPE_NAMES[] = {"nested", "wide", "small_objects", "small_trades", "wide_top", "wide_broken"};

// The document of `shape`, just under `bytes` long.
std::string hostile_text(Shape shape, std::size_t bytes) {
    std::string text(DOCUMENT_HEAD);
    text.reserve(bytes + 4096);
    const auto fill = [&](std::string_view open, std::string_view item, std::string_view close) {
        text += open;
        const std::size_t stop = bytes - close.size() - 64;
        for (bool first = true; text.size() + item.size() + 1 < stop; first = false) {
            if (!first) text += ',';
            text += item;
        }
        text += close;
    };
    std::string chain;
    switch (shape) {
        case NESTED:
            for (int i = 0; i < 30; ++i) chain += "{\"a\":";
            chain += "0";
            chain += std::string(30, '}');
            text += "\"closed_trades\": [], \"workspace_state\": {}, ";
            fill("\"drawings\": [", chain, "]}");
            break;
        case WIDE: {
            text += "\"closed_trades\": [], \"drawings\": [], \"workspace_state\": {";
            const std::size_t stop = bytes - 128;
            for (std::size_t i = 0; text.size() < stop; ++i) {
                if (i > 0) text += ',';
                text += fmt::format("\"{:x}\":0", i);
            }
            text += "}}";
            break;
        }
        case SMALL_OBJECTS:
            text += "\"closed_trades\": [], \"workspace_state\": {}, ";
            fill("\"drawings\": [", "{}", "]}");
            break;
        case SMALL_TRADES:
            text += "\"drawings\": [], \"workspace_state\": {}, ";
            fill("\"closed_trades\": [", "{}", "]}");
            break;
        case WIDE_TOP: {
            text += "\"closed_trades\": [], \"drawings\": [], \"workspace_state\": {}";
            const std::size_t stop = bytes - 128;
            for (std::size_t i = 0; text.size() < stop; ++i) {
                text += fmt::format(",\"{}\":0", i);
            }
            text += "}";
            break;
        }
        case WIDE_BROKEN: {
            // As wide as the widest object a simulation holds, then the fault.
            text += "\"closed_trades\": [], \"drawings\": [], \"workspace_state\": {";
            for (std::size_t i = 0; i < tav::setup::MAX_OBJECT_MEMBERS; ++i) {
                if (i > 0) text += ',';
                text += fmt::format("\"{:x}\":0", i);
            }
            text += "}, \"journal_logs\": [";
            const std::size_t stop = bytes - 128;
            for (bool first = true; text.size() < stop; first = false) {
                if (!first) text += ',';
                text += "\"a line of the journal\"";
            }
            text += "] x}";
            break;
        }
    }
    return text;
}

void BM_LoadHostileSimulation(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const auto bytes = static_cast<std::size_t>(state.range(1)) << 20;
    fs::create_directories(hostile_folder());
    const fs::path file = hostile_folder() / "hostile.simulation.json";
    tav::core::publish_text_atomically(file, hostile_text(shape, bytes));
    const double file_bytes = static_cast<double>(fs::file_size(file));
    const tav::setup::SessionManager manager{hostile_folder()};
    const double before = tav::bench::reset_peak_rss();
    bool refused = false;
    double load_ms = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        try {
            const tav::setup::ValidatedSimulationDocument loaded = manager.load_validated_session(file);
            benchmark::DoNotOptimize(loaded.json());
        } catch (const tav::setup::SimulationPersistenceError& error) {
            refused = true;
            state.counters["message_bytes"] = static_cast<double>(std::string_view(error.what()).size());
        }
        load_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    tav::bench::report_peak(state, before, file_bytes);
    state.SetLabel(SHAPE_NAMES[shape]);
    state.counters["file_MiB"] = file_bytes / (1024.0 * 1024.0);
    state.counters["refused"] = refused ? 1.0 : 0.0;
    state.counters["load_ms"] = load_ms / static_cast<double>(state.iterations());
    state.counters["rss_after_MiB"] = tav::bench::current_rss_mib();
    fs::remove_all(hostile_folder());
}
BENCHMARK(BM_LoadHostileSimulation)
    ->ArgNames({"shape", "MiB"})
    ->ArgsProduct({{NESTED, WIDE, SMALL_OBJECTS, SMALL_TRADES, WIDE_TOP, WIDE_BROKEN}, {64, 256, 500}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
