// A local news event file the user points the replay at, loaded into the news
// engine and asked what a replay asks while it runs: the events around a
// moment, the next high-impact one, a symbol's events and its cursor. Every
// input ends in events or in the loader's errors, and a failed load leaves
// the events of the last good one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "news/NewsEngine.hpp"

namespace {

using namespace tav;

constexpr std::string_view SEEDS[] = {
    R"([{"time_utc": "2024-03-05T14:30:00+01:00", "currency": " usd ", "impact": "high", "title": "CPI",)"
    R"( "forecast": "0.3%"}, {"time_utc": "2024-03-05T13:30:00Z", "currency": "EUR", "impact": "Low"}])",
    R"([{"time_utc": "2024-03-05T13:30:00", "currency": "JPY", "impact": "Medium", "actual": "1.2",)"
    R"( "previous": null}])",
    R"([{"time_utc": "2024-03-05", "currency": "GBP"}])",
    R"({"events": []})",
    "[]",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        int number = 0;
        for (const std::string_view seed : SEEDS) {
            fuzz::write_seed(folder / ("events_" + std::to_string(++number) + ".json"), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static news::NewsEngine engine;
    const auto path = fuzz::input_file(data, size, "week.json");
    fuzz::allow_errors<core::Error>([&] { (void)engine.load_json(path); });
    const core::UtcTime at{std::chrono::seconds(1'709'645'400)};
    (void)engine.events_at_replay_time(at, std::chrono::hours(1), std::chrono::hours(1));
    (void)engine.current_events(at);
    (void)engine.next_high_impact(at);
    (void)engine.events_for_symbol("EURUSD");
    (void)engine.cursor_state_for_symbol("XAUUSD", at);
    return 0;
}
