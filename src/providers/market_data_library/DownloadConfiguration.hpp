// providers/market_data_library/DownloadConfiguration.hpp
//
// What the download configuration dialog and the Downloads tab decide
// without widgets: which providers a symbol's download is offered to, the
// dataset types and resolutions a provider offers, the provider's readiness
// line, the plan review lines, the size and time estimates (always the
// default first-generation Dukascopy provider's, whichever provider is
// chosen), and the whole-day range the chosen dates stand for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/provider_sdk/ProviderDescriptor.hpp"
#include "storage/MarketDatasetInfo.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

inline constexpr std::string_view TICK_DATA = "Tick Data";
inline constexpr std::string_view CANDLE_DATA = "Candle Data";

//! What the user chose in the configuration dialog.
struct DownloadConfiguration {
    std::string symbol;
    //! The chosen descriptor's provider id, or the plain provider name without descriptors.
    std::string provider;
    //! "tick" or "candle".
    std::string dataset_type;
    std::string timeframe;
    //! Naive: the start date at 00:00:00.
    storage::RecordTimestamp start_datetime = storage::RecordTimestamp::naive(core::LocalTime{});
    //! Naive: the end date at 23:59:59.999999.
    storage::RecordTimestamp end_datetime = storage::RecordTimestamp::naive(core::LocalTime{});
};

//! The providers a download of `symbol` is offered to, in preference order;
//! the market is the one `library` records for the symbol, else the symbol's
//! own (market_for_symbol). Fails with core::ValueError as
//! provider_descriptors_for_download does ("No historical data provider is
//! registered for US Stocks." for a Nasdaq share no provider serves).
[[nodiscard]] std::vector<ProviderDescriptor> download_providers_for_symbol(
    const std::vector<ProviderDescriptor>& registered, std::string_view symbol,
    const std::optional<storage::RecordTypeValue>& data_type = std::nullopt,
    const std::vector<storage::MarketDatasetInfo>& library = {});
//! The offered provider whose id or display name is `preferred` (the first without a preference).
[[nodiscard]] ProviderDescriptor download_provider_for_symbol(const std::vector<ProviderDescriptor>& registered,
                                                              std::string_view symbol,
                                                              const std::optional<storage::RecordTypeValue>& data_type,
                                                              std::string_view preferred,
                                                              const std::vector<storage::MarketDatasetInfo>& library = {});

//! "Tick Data" and "Candle Data" without any given type; otherwise "Tick
//! Data" for tick, then "Candle Data" for ohlc or ohlcv (any case), and
//! "Candle Data" alone when neither matched.
[[nodiscard]] std::vector<std::string> dataset_type_options(const std::vector<std::string>& supported_data_types);
[[nodiscard]] std::vector<std::string> dataset_type_options(const std::vector<storage::RecordTypeValue>& supported);
//! "tick" for "Tick Data", else "candle".
[[nodiscard]] std::string dataset_type_value(std::string_view choice);
//! Tick records for "tick", OHLCV candles for anything else.
[[nodiscard]] storage::UniversalRecordType download_record_type(std::string_view dataset_type);
//! "Tick Data" for tick records, else "Candle Data".
[[nodiscard]] std::string_view download_data_type_text(const storage::RecordTypeValue& data_type);

//! The initial resolutions before a provider is chosen.
[[nodiscard]] const std::vector<std::string>& default_download_timeframes();
//! The provider's resolutions in its order; just M1 when it lists none.
[[nodiscard]] std::vector<std::string> provider_timeframes(const ProviderDescriptor& descriptor);
//! "Provider ready: {name}. Status: {status}. Markets: {markets}. Resolutions:
//! {timeframes}. Data: {types}. Capabilities: {first four, sorted}."
[[nodiscard]] std::string provider_readiness_line(const ProviderDescriptor& descriptor);

//! The day's first instant, 00:00:00, without a zone.
[[nodiscard]] storage::RecordTimestamp download_day_start(std::chrono::year_month_day day);
//! The day's last instant, 23:59:59.999999, without a zone.
[[nodiscard]] storage::RecordTimestamp download_day_end(std::chrono::year_month_day day);

//! The rough size and duration of a range.
struct DownloadEstimate {
    //! "{low}–{high}" formatted byte counts, or one formatted count.
    std::string size_text;
    //! "{low}–{high} min" or "{minutes} min".
    std::string time_text;

    [[nodiscard]] std::string size_card() const { return "Estimated range " + size_text; }
    [[nodiscard]] std::string time_card() const { return "Estimated range " + time_text; }
    //! "Planning range: stored data {size}, duration {time}. Actual provider conditions, ..."
    [[nodiscard]] std::string warnings_line() const;
};
[[nodiscard]] DownloadEstimate download_estimate(storage::RecordTimestamp start, storage::RecordTimestamp end);

//! The plan review card's lines.
[[nodiscard]] std::string plan_provider_line(std::string_view provider_name);
[[nodiscard]] std::string plan_symbol_line(std::string_view symbol, std::string_view dataset_type,
                                           std::string_view timeframe);
[[nodiscard]] std::string plan_range_line(std::chrono::year_month_day start, std::chrono::year_month_day end);

}  // namespace tav::providers
