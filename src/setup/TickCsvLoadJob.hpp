// setup/TickCsvLoadJob.hpp
//
// The work of one background tick-CSV load, free of any thread or widget: the
// whole file goes into a new in-memory tick store, the store is aggregated to
// one-minute candles, and the phase timings are logged and handed back. The
// Qt worker (setup/ui/TickCsvLoadWorker.hpp) runs this on its own thread and
// passes the result, which owns everything it refers to, to the GUI thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "storage/TickStore.hpp"

namespace tav::setup {

inline constexpr std::string_view TICK_CSV_LOAD_ERROR_MESSAGE =
    "Tavrello could not load the selected tick dataset.\n\nOpen Historical Data Manager, run Verification for this "
    "dataset, and try again.";
inline constexpr std::string_view TICK_CSV_LOG_NAME = "tav.setup.tick_csv_load";

//! What a failed load tells the user; the cause is only logged.
class TickCsvLoadError : public core::RuntimeError {
public:
    TickCsvLoadError() : core::RuntimeError(std::string{TICK_CSV_LOAD_ERROR_MESSAGE}) {}
};

struct TickCsvLoadResult {
    //! One row per minute with ticks: first, highest, lowest and last mid, summed volume.
    core::CandleSeries candles;
    std::shared_ptr<storage::TickStore> tick_store;
    std::string path;
    //! csv_read_ms, normalize_ms, array_build_ms, candle_build_ms, total_ms.
    core::Json timings = core::Json::object();
};

//! Loads and aggregates the file; logs one DEBUG line per timing. Any failure
//! is logged ("Tick CSV load failed: {cause}") and raised as TickCsvLoadError.
[[nodiscard]] TickCsvLoadResult run_tick_csv_load(const std::filesystem::path& path);

}  // namespace tav::setup
