// The saved-simulation loader: every input ends in a validated document or in
// a SimulationPersistenceError, never a crash or another error. A document
// that loads then goes through the Qt-free restore steps over a fresh set of
// trading models and engines; the restore is itself an error boundary (any
// standard error becomes "Session Data Load Failed"), so there only crashes,
// sanitizer reports, hangs and oversized allocations count.
#include <cstddef>
#include <cstdint>

#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationEngineRestore.hpp"
#include "tests/setup/SimulationFixtures.hpp"
#include "tests/setup/SimulationWorld.hpp"

namespace {

using namespace tav;

void write_seeds(const std::filesystem::path& folder) {
    const setup::SessionManager manager{folder};
    core::Json document = setup::testing::valid_document();
    (void)manager.save_session(folder / "smallest.simulation.json", document);
    document["replay_mode"] = "Tick Replay";
    document["tick_replay_state"] = {{"tick_csv_path", "workspace:Data/Tick/EURUSD_ticks.csv"},
                                     {"current_tick_index", 12}};
    document["open_trades"] = core::parse_json(R"([{"trade_id": "T1", "direction": "BUY", "entry_price": 1.1,
        "lot_size": 0.1, "stop_loss": 1.09, "take_profit": 1.12, "status": "OPEN"}])");
    document["drawings"] = core::parse_json(R"([{"type": "HorizontalLine", "id": "d1", "price": 1.1}])");
    document["workspace_state"] = {{"chart_visible_x_range", {0, 100}}, {"docks", {{"terminal", true}}}};
    (void)manager.save_session(folder / "tick_with_trades.simulation.json", document);
    std::filesystem::remove(folder / "tick_with_trades.simulation.json.bak");
}

void restore(const core::Json& document) {
    setup::testing::SimulationWorld world;
    const setup::SimulationEngines engines{&world.leverage, &world.margin, &world.stop_out, &world.commission,
                                           &world.swap,     &world.spread, &world.slippage};
    setup::restore_engine_states(document, engines, nullptr, "EURUSD");
    setup::restore_account_state(document, world.account);
    setup::restore_trade_state(document, world.positions);
    setup::restore_margin_state(world.margin, world.positions, "USD");
    setup::restore_cost_state(world.positions, "USD");
    setup::restore_pending_order_state(document, world.orders);
    setup::restore_performance_state(document, &world.history, nullptr);
    setup::migrate_visible_trade_ids(&document, world.positions, world.orders, &world.history, world.ids);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = tav::fuzz::input_file(data, size, "fuzz.simulation.json");
    static const setup::SessionManager manager{file.parent_path()};
    core::Json document;
    try {
        document = manager.load_session(file);
    } catch (const setup::SimulationPersistenceError&) {
        return 0;
    }
    tav::fuzz::allow_errors<std::exception>([&] { restore(document); });
    return 0;
}
