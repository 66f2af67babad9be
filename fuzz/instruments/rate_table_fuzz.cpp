// Candle and price CSV files of the library read as historical rates for the
// account-currency conversion. Rows that cannot be read are dropped and a
// file without the columns gives no table; a file that cannot be parsed as
// CSV ends in the reader's ValueError, which reaches the lookup's caller.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/historical_rate_lookup.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(folder / "candles.csv",
                              "time,open,high,low,close,volume\r\n"
                              "2024-01-02T00:00:00+00:00,1.10,1.11,1.09,1.105,10\r\n"
                              "2024-01-02T00:01:00+00:00,1.105,1.12,1.10,1.115,\r\n");
        tav::fuzz::write_seed(folder / "mids.csv",
                              "timestamp,bid,ask,mid\n2024-01-02 00:00:00.123456,1.1,1.1002,1.1001\n"
                              "2024-01-02T00:00:01Z,1.1,1.1002,nan\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav::instruments;
    const auto path = tav::fuzz::input_file(data, size, "rates.csv");
    const auto read = [&](std::initializer_list<std::string_view> times, std::initializer_list<std::string_view> prices) {
        tav::fuzz::allow_errors<tav::core::ValueError, tav::core::OsError>([&] {
            const auto table = read_price_table(path, times, prices);
            if (table && !table->empty()) {
                (void)last_row_at_or_before(*table, table->back().timestamp);
                (void)last_row_at_or_before(*table, table->front().timestamp - std::chrono::nanoseconds(1));
            }
        });
    };
    // The columns of the two callers: the conversion context's and the local rate source's.
    read({"time"}, {"open"});
    read({"time", "timestamp", "datetime", "date"}, {"close", "mid", "bid", "ask"});
    return 0;
}
