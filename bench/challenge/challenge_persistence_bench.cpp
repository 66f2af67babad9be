// Challenge file costs. Every session change rewrites the whole sessions file
// with a validating read, a backup copy and three syncs; the figure beside it
// is one synced atomic publication of the same bytes, the floor any safe
// write pays. Loading is printed beside parsing the same text alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "challenge/ChallengePersistence.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "core/AtomicFile.hpp"
#include "core/Uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::challenge;

class ScratchFolder {
public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("tav_challenge_bench_" + tav::core::random_uuid4())) {
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

ChallengeSession ended_session(int n) {
    ChallengeSession s;
    s.challenge_definition_id = "8a4f3c2e-52b1-4d6e-9f0a-1b2c3d4e5f60";
    s.challenge_name = "Two-Step Challenge 100K";
    s.start_timestamp = "2024-03-" + std::to_string(10 + n % 18) + "T09:00:00+00:00";
    s.end_timestamp = "2024-04-01T17:00:00+00:00";
    s.status = n % 3 == 0 ? "PASSED" : "FAILED";
    s.starting_balance = 100000.0;
    s.current_balance = 100000.0 + 37.25 * n;
    s.trading_day_history = {"2024-03-11", "2024-03-12", "2024-03-13", "2024-03-14"};
    s.trading_days = 4;
    s.completion_reasons = {"Profit target reached."};
    for (const char* id : {"daily-loss", "maximum-drawdown", "profit-target", "minimum-trading-days"}) {
        s.latest_rule_results.push_back({{"rule_name", "Rule"}, {"rule_identifier", id}, {"status", "PASSED"},
                                         {"severity", "SUCCESS"}, {"passed", true}, {"message", "Within limits."},
                                         {"current_value", 812.5}, {"limit_value", 5000.0}, {"percentage", 16.25},
                                         {"remaining_value", 4187.5}, {"violation", nullptr}});
    }
    return s;
}

tav::core::Json sessions_document(int count) {
    tav::core::Json sessions = tav::core::Json::array();
    for (int i = 0; i < count; ++i) {
        sessions.push_back(ended_session(i).to_dict());
    }
    return {{"version", 1}, {"sessions", sessions}};
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 199 ended sessions and the running one, as the sessions file holds them.
ChallengeSession seed_running_session(const fs::path& file) {
    atomic_write_json(file, sessions_document(199));
    ChallengeSessionManager manager(file);
    return manager.create_session(ChallengeDefinition{}, "2024-05-01T09:00:00+00:00");
}

void BM_SaveSessionOf200(benchmark::State& state) {
    const ScratchFolder folder;
    const fs::path file = folder.path() / "challenge_sessions.json";
    ChallengeSession running = seed_running_session(file);
    ChallengeSessionManager manager(file);
    for (auto _ : state) {
        running.current_equity += 1.0;
        manager.save_session(running, "EquityChangedEvent");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_SaveSessionOf200)->Unit(benchmark::kMillisecond);

void BM_SyncedPublishOfTheSameBytes(benchmark::State& state) {
    const ScratchFolder folder;
    const fs::path file = folder.path() / "challenge_sessions.json";
    (void)seed_running_session(file);
    const std::string bytes = read(file);
    for (auto _ : state) {
        tav::core::publish_text_atomically(file, bytes, tav::core::AtomicFileOptions{}.with_sync(true));
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SyncedPublishOfTheSameBytes)->Unit(benchmark::kMillisecond);

void BM_LoadOf1000Sessions(benchmark::State& state) {
    const ScratchFolder folder;
    const fs::path file = folder.path() / "challenge_sessions.json";
    atomic_write_json(file, sessions_document(1000));
    ChallengeSessionManager manager(file);
    for (auto _ : state) {
        manager.load();
        benchmark::DoNotOptimize(manager.sessions().data());
    }
}
BENCHMARK(BM_LoadOf1000Sessions)->Unit(benchmark::kMillisecond);

void BM_ParseOfTheSameText(benchmark::State& state) {
    const ScratchFolder folder;
    const fs::path file = folder.path() / "challenge_sessions.json";
    atomic_write_json(file, sessions_document(1000));
    const std::string text = read(file);
    for (auto _ : state) {
        tav::core::Json parsed = tav::core::parse_json(text);
        benchmark::DoNotOptimize(parsed.size());
    }
}
BENCHMARK(BM_ParseOfTheSameText)->Unit(benchmark::kMillisecond);

}  // namespace
