// Candle CSV files: the candle loader the setup and the chart read files
// through, and the canonical candle file reader of the data library. Every
// input ends in a candle table or in a ValueError with the loader's message.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "storage/DataManager.hpp"
#include "storage/DataRepository.hpp"

namespace {

using namespace tav;
using namespace tav::storage;

constexpr std::string_view EXPORT_SHAPES[] = {
    "Date,Time,Open,High,Low,Close\n2024.01.02,00:05,1,2,0.5,1.5\n2024.01.02,00:06,1,2,0.5,1.5\n",
    "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<TICKVOL>\n20240102,000500,1,2,0.5,1.5,7\n",
    " DateTime ,open,high,low,close\n2024-01-02 00:05:00,1,2,0.5,1.5\n",
    "timestamp,open,high,low,close\n2024-01-02T05:35:00+05:30,1,2,0.5,1.5\n",
    "time,open,high,low,close\n01/02/2024 00:05,1,2,0.5,1.5\n02.01.2024 00:05:00,1,2,0.5,1.5\n",
    "date,time,open,high,low,close\n2023-05-05 10:00,2024-01-02 00:05,1,2,0.5,1.5\n",
    "time,open,high,low,close\n1704067200,1,2,0.5,1.5\n1704067200000,1,2,0.5,1.5\n1704067200.5,1,2,0.5,1.5\n",
    "time,open,high,low,close\n2024/01/02 05:35:00 +0530,1,2,0.5,1.5\n2024-13-01 00:00,9,9,9,9\n",
    "time,open,high,low,close,volume,spread\n2024-01-01 00:00,1,2,0.5,1.5,10,2\n2024-01-01 00:05,1,2,0.5,1.5,,\n",
};

void write_seeds(const std::filesystem::path& folder) {
    int number = 0;
    for (const std::string_view text : EXPORT_SHAPES) {
        tav::fuzz::write_seed(folder / ("export_" + std::to_string(++number) + ".csv"), text);
    }
    std::vector<CandleFileRow> rows;
    const core::UtcTime first{std::chrono::seconds(1'704'153'600)};
    for (int minute = 0; minute < 4; ++minute) {
        const core::UtcTime at = first + std::chrono::minutes(minute);
        rows.push_back({"2024-01-02T00:0" + std::to_string(minute) + ":00+00:00", RecordTimestamp::aware(at),
                        "1.1", "1.2", "1.0", "1.15", minute % 2 == 0 ? std::optional<std::string>("10") : std::nullopt});
    }
    core::publish_atomically(folder / "canonical.csv",
                             [&](core::FileWriter& out) { DataRepository::write_candle_rows(out, rows); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = tav::fuzz::input_file(data, size, "EURUSD_M1.csv");
    tav::fuzz::allow_errors<core::ValueError>([&] {
        DataManager manager;
        (void)manager.load_csv(path);
    });
    tav::fuzz::allow_errors<core::ValueError>([&] { (void)DataRepository::read_existing_candle_rows(path); });
    return 0;
}
