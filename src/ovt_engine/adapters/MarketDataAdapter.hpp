// ovt_engine/adapters/MarketDataAdapter.hpp
//
// Builds chart candles from a candle table, a candle CSV file, a tick CSV
// file, a dataset of the market-data library, or the best downloaded dataset
// for a symbol and timeframe. Stateless; errors of its own and of the loaders
// it calls reach the caller unchanged.
//
// Candles from ticks need the replay engine's candle aggregator, which lives
// in a library linked after this one: the application hands it over once with
// `set_tick_candle_aggregation` (or a caller passes one per call). Without
// one, tick sources fail with core::RuntimeError.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "ovt_engine/adapters/MarketDataSnapshot.hpp"
#include "storage/DataRepository.hpp"
#include "storage/MarketDatasetInfo.hpp"
#include "storage/TickStore.hpp"

namespace tav::ovt_engine {

//! The candles of `timeframe` from the mid prices of a loaded tick store, timestamp
//! column first; throws core::ValueError "Unsupported candle timeframe: ..." for others.
using TickCandleAggregation =
    std::function<core::CandleSeries(const storage::TickStore& store, std::string_view timeframe)>;

class MarketDataAdapter {
public:
    MarketDataAdapter() = delete;

    //! core::ValueError "No candles were found in the source data." for an empty table.
    //! Candles carry a volume only when the table has a volume column.
    [[nodiscard]] static MarketDataSnapshot from_dataframe(const core::CandleSeries& table,
                                                           std::string symbol = "UNKNOWN",
                                                           std::string timeframe = "M1",
                                                           std::string source = "dataframe",
                                                           std::string dataset_type = "candle");
    //! The file through the candle CSV loader, with the loader's symbol and timeframe.
    [[nodiscard]] static MarketDataSnapshot from_candle_csv(const std::filesystem::path& path);
    //! The file through a tick store and the aggregation (the registered one when none is given).
    [[nodiscard]] static MarketDataSnapshot from_tick_csv(const std::filesystem::path& path,
                                                          std::string timeframe = "M1",
                                                          std::optional<std::string> symbol = std::nullopt,
                                                          const TickCandleAggregation* aggregation = nullptr);
    [[nodiscard]] static MarketDataSnapshot from_dataset(const storage::MarketDatasetInfo& dataset,
                                                         const TickCandleAggregation* aggregation = nullptr);
    //! The best downloaded dataset for the symbol and timeframe (`repository`, or a new one on
    //! the default storage settings). core::FileNotFoundError "No downloaded {symbol}
    //! {timeframe} market dataset was found." when the library holds none.
    [[nodiscard]] static MarketDataSnapshot load_default(std::string_view symbol = "EURUSD",
                                                         std::string_view timeframe = "M1",
                                                         storage::DataRepository* repository = nullptr,
                                                         const TickCandleAggregation* aggregation = nullptr);

    //! The first tier holding a dataset decides: exact candle match (symbol and timeframe,
    //! any case); ticks of the symbol; any candles, the exact upper-case symbol first; any
    //! ticks likewise. Inside a tier: the latest end date, then the largest size, then the
    //! first listed.
    [[nodiscard]] static std::optional<storage::MarketDatasetInfo> select_dataset(
        std::span<const storage::MarketDatasetInfo> datasets, std::string_view symbol, std::string_view timeframe);
    //! The file name without its last extension up to the first "_", upper case; "UNKNOWN"
    //! for an empty name.
    [[nodiscard]] static std::string symbol_from_path(const std::filesystem::path& path);

    static void set_tick_candle_aggregation(TickCandleAggregation aggregation);
    [[nodiscard]] static const TickCandleAggregation& tick_candle_aggregation();
};

}  // namespace tav::ovt_engine
