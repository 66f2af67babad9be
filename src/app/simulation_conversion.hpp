// app/simulation_conversion.hpp
//
// The session's account-currency conversion context, bound when a simulation
// starts: which symbols need one, up to when the conversion data must reach,
// the binding itself (from conversion data already on disk, never from the
// network), the recovery text shown when the data is missing, and the one
// conversion callback the trading side uses during the session.
//
// Safe forms chosen:
// - A six-letter symbol is taken for a currency pair only when the dataset's
//   replay instrument context says the market is Forex, or, without a
//   context, when both halves are account currencies the launcher offers.
//   Stock symbols such as ZOMATO or BIOCON therefore start without a context
//   instead of being refused for a route that cannot exist.
// - The conversion trace is a diagnostic: a trace that cannot be written
//   (a read-only or full Logs folder) is warned about once per process and
//   the start goes on; it never decides whether a replay may start.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/UtcTime.hpp"
#include "instruments/AccountConversionContext.hpp"
#include "setup/SimulationConfig.hpp"

namespace tav::instruments {
class ForexConversionPreflight;
class ForexCurrencyGraph;
class FxcpBinder;
class FxcpStore;
class HistoricalFxConversionResolver;
class Instrument;
}  // namespace tav::instruments

namespace tav::app {

//! The provider whose data conversion packs are prepared from.
inline constexpr std::string_view CONVERSION_PROVIDER_ID = "dukascopy";
inline constexpr std::string_view FOREX_CONVERSION_REQUIRED_TITLE = "Forex Conversion Data Required";
inline constexpr std::string_view CONVERSION_PREFLIGHT_FAILED_LOG = "Historical Forex conversion preflight failed";

//! What the binding reads; every pointer may be null except the graph.
struct ConversionServices {
    const instruments::ForexCurrencyGraph* graph = nullptr;
    const instruments::FxcpBinder* binder = nullptr;
    const instruments::ForexConversionPreflight* preflight = nullptr;
    const instruments::FxcpStore* store = nullptr;
    //! Where the conversion trace goes; empty: the workspace's Logs folder.
    std::filesystem::path logs_directory;
};

//! The normalised pair when the configuration's symbol is a currency pair that
//! needs a conversion context (see the safe form above); nothing otherwise.
[[nodiscard]] std::optional<std::string> conversion_pair_symbol(const setup::SimulationConfig& config);

//! A configuration instant as UTC (a naive value is taken as UTC).
[[nodiscard]] core::UtcTime config_instant_utc(const setup::ConfigDateTime& value);

//! The UTC end up to which conversion data must exist: the configured end (or
//! the start), cut to the primary data's end (the tick file's metadata in tick
//! replay with a tick path, else the source table's last time), floored to
//! whole microseconds.
[[nodiscard]] core::UtcTimeNs conversion_replay_end(const setup::SimulationConfig& config,
                                                    const core::CandleSeries* source);

//! Binds the context, or returns null when the symbol needs none. For a pair,
//! writes the conversion end into `replay_end_datetime` and the manifest into
//! `forex_conversion_manifest`. Raises instruments::ConversionContextError (or
//! a subclass) when the conversion cannot be bound.
[[nodiscard]] std::unique_ptr<instruments::AccountConversionContext> prepare_forex_conversion_context(
    setup::SimulationConfig& config, const ConversionServices& services, const core::CandleSeries* source);

//! The three-paragraph recovery text shown when binding fails.
[[nodiscard]] std::string forex_conversion_required_message(const setup::SimulationConfig& config,
                                                            const instruments::ForexCurrencyGraph& graph);

//! The session's conversion: the active context when there is one, else the
//! historical resolver over the library. Errors pass to the caller.
[[nodiscard]] instruments::CurrencyConversionResult resolve_replay_account_conversion(
    instruments::AccountConversionContext* active_context,
    const instruments::HistoricalFxConversionResolver& historical_resolver, std::string_view source_currency,
    std::string_view account_currency, core::UtcTimeNs replay_timestamp, std::string_view instrument_symbol,
    const std::optional<instruments::RateValue>& market_price);

}  // namespace tav::app
