// app/simulation_conversion.cpp
#include "app/simulation_conversion.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

#include "app/shell_helpers.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/FxcpNativeTrace.hpp"
#include "instruments/FxcpOfflineContext.hpp"
#include "instruments/FxcpStore.hpp"
#include "instruments/FrozenSessionConversionContext.hpp"
#include "instruments/HistoricalFxConversionResolver.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/forex_conversion.hpp"
#include "instruments/forex_conversion_pack.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::app {
namespace {

auto simulation_conversion_logger() { return core::get_logger("tavrello.conversion"); }

std::string account_code(const setup::SimulationConfig& config) {
    std::string code = instruments::normalize_pair_symbol(config.account_currency);
    return code.empty() ? std::string("USD") : code;
}

bool is_launcher_currency(std::string_view code) {
    const auto& codes = supported_forex_account_currencies();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

//! The market of the configuration's replay context; nothing without a readable one.
std::optional<core::MarketId> context_market(const setup::SimulationConfig& config) {
    if (!config.replay_instrument_context || !config.replay_instrument_context->is_object()) {
        return std::nullopt;
    }
    try {
        return instruments::ReplayInstrumentContext::from_dict(*config.replay_instrument_context).market_id();
    } catch (const std::exception& error) {
        simulation_conversion_logger()->warn("The replay instrument context could not be read: {}", error.what());
        return std::nullopt;
    }
}

//! The trace is a diagnostic: a failed write is reported once and ignored.
class SafeTrace {
public:
    explicit SafeTrace(const std::filesystem::path& folder)
        : trace_(folder.empty() ? std::nullopt : std::optional<std::filesystem::path>(folder)) {}

    void record(std::string_view stage, const core::Json& details) {
        try {
            trace_.record(stage, details);
        } catch (const std::exception& error) {
            static std::atomic<bool> warned{false};
            if (!warned.exchange(true)) {
                simulation_conversion_logger()->warn("The conversion trace could not be written; tracing goes on without it: {}",
                               error.what());
            }
        }
    }
    [[nodiscard]] static core::Json boundary(core::UtcTimeNs value) {
        try {
            return instruments::FxcpNativeTrace::boundary(storage::TimeValue(std::chrono::floor<core::Microseconds>(value)));
        } catch (const std::exception&) {
            return core::Json::object();
        }
    }

private:
    instruments::FxcpNativeTrace trace_;
};

std::optional<core::UtcTimeNs> json_instant(const core::Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return instruments::parse_conversion_time(value->get_ref<const std::string&>());
    }
    if (value->is_number_integer()) {
        return core::UtcTimeNs{core::Nanoseconds{value->get<std::int64_t>()}};
    }
    return std::nullopt;
}

//! The end of the replayable data, if it can be read.
std::optional<core::UtcTimeNs> primary_data_end(const setup::SimulationConfig& config,
                                                const core::CandleSeries* source) {
    try {
        if (config.replay_mode == "Tick Replay" && !config.tick_path.empty()) {
            storage::OVTBinaryReader reader{std::filesystem::path(config.tick_path)};
            reader.open();
            return json_instant(core::find_key(reader.metadata(), "end_timestamp"));
        }
        if (source != nullptr && !source->empty()) {
            return core::UtcTimeNs{source->times().back()};
        }
    } catch (const std::exception& error) {
        simulation_conversion_logger()->info("The end of the replay data could not be read: {}", error.what());
    }
    return std::nullopt;
}

std::string route_pairs_text(const instruments::ForexCurrencyGraph& graph, std::string_view source,
                             std::string_view target) {
    try {
        const instruments::ConversionPath path = graph.route(source, target);
        std::string joined;
        for (const auto& step : path.steps()) {
            if (!joined.empty()) {
                joined += " and ";
            }
            joined += step.pair();
        }
        return joined;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::optional<std::string> conversion_pair_symbol(const setup::SimulationConfig& config) {
    const std::string symbol = instruments::normalize_pair_symbol(config.symbol);
    if (!instruments::is_six_letter_pair(symbol)) {
        return std::nullopt;
    }
    if (const auto market = context_market(config)) {
        return *market == core::MarketId::FOREX ? std::optional<std::string>(symbol) : std::nullopt;
    }
    if (is_launcher_currency(symbol.substr(0, 3)) && is_launcher_currency(symbol.substr(3, 3))) {
        return symbol;
    }
    return std::nullopt;
}

core::UtcTime config_instant_utc(const setup::ConfigDateTime& value) {
    if (const auto* utc = std::get_if<core::UtcTime>(&value)) {
        return *utc;
    }
    return core::UtcTime{std::get<core::LocalTime>(value).time_since_epoch()};
}

core::UtcTimeNs conversion_replay_end(const setup::SimulationConfig& config, const core::CandleSeries* source) {
    core::UtcTimeNs end{config_instant_utc(config.replay_end_datetime.value_or(config.start_datetime))};
    if (const auto data_end = primary_data_end(config, source)) {
        end = std::min(end, *data_end);
    }
    return core::UtcTimeNs{instruments::normalize_fxcp_coverage_boundary(end)};
}

std::unique_ptr<instruments::AccountConversionContext> prepare_forex_conversion_context(
    setup::SimulationConfig& config, const ConversionServices& services, const core::CandleSeries* source) {
    const std::optional<std::string> pair = conversion_pair_symbol(config);
    if (!pair) {
        return nullptr;
    }
    const core::UtcTimeNs start{instruments::normalize_fxcp_coverage_boundary(
        core::UtcTimeNs{config_instant_utc(config.start_datetime)})};
    const core::UtcTimeNs end = conversion_replay_end(config, source);
    config.replay_end_datetime = setup::ConfigDateTime{std::chrono::floor<core::Microseconds>(end)};
    config.forex_conversion_manifest.reset();
    const std::string account = account_code(config);
    const std::string quote = pair->substr(3, 3);

    SafeTrace trace(services.logs_directory);
    core::Json route = core::Json::object();
    if (services.graph != nullptr) {
        try {
            route = services.graph->route(quote, account).to_json();
        } catch (const std::exception& error) {
            route = core::Json{{"resolution_error", error.what()}};
        }
    }
    core::Json segments = core::Json::array();
    if (services.store != nullptr) {
        try {
            for (const auto& segment : services.store->segments({}, CONVERSION_PROVIDER_ID)) {
                segments.push_back(segment.to_json());
            }
        } catch (const std::exception& error) {
            simulation_conversion_logger()->info("Conversion-pack segments could not be listed: {}", error.what());
        }
    }
    trace.record("Replay Preflight Requested", core::Json{{"primary_symbol", *pair},
                                                          {"account_currency", account},
                                                          {"replay_start", SafeTrace::boundary(start)},
                                                          {"replay_end", SafeTrace::boundary(end)},
                                                          {"route", route},
                                                          {"available_fxcp_segments", segments}});

    std::unique_ptr<instruments::AccountConversionContext> context;
    try {
        if (services.binder != nullptr) {
            context = services.binder->bind(*pair, account, start, end, CONVERSION_PROVIDER_ID);
        } else if (services.preflight != nullptr) {
            context = services.preflight->prepare(*pair, account, start, end, CONVERSION_PROVIDER_ID, false);
        } else {
            throw instruments::ConversionCoverageUnavailable("No conversion data store is available.");
        }
    } catch (const instruments::ConversionCoverageUnavailable& error) {
        trace.record("Replay Preflight Result", core::Json{{"primary_symbol", *pair},
                                                           {"account_currency", account},
                                                           {"result", "failed"},
                                                           {"reason", error.what()},
                                                           {"replay_start", SafeTrace::boundary(start)},
                                                           {"replay_end", SafeTrace::boundary(end)},
                                                           {"route", route}});
        simulation_conversion_logger()->info("Historical account-currency conversion is unavailable locally; replay startup is blocked.");
        throw instruments::ConversionCoverageUnavailable(
            "Required historical account-currency conversion is unavailable for " + *pair + " from " +
            instruments::conversion_iso_text(start) + " through " + instruments::conversion_iso_text(end) +
            ". Open Historical Data Manager > Repair and prepare Forex Conversion before launching. Details: " +
            error.what());
    }
    const core::Json manifest = context->manifest().to_json();
    config.forex_conversion_manifest = manifest;
    trace.record("Conversion Context Result", core::Json{{"primary_symbol", *pair},
                                                         {"account_currency", account},
                                                         {"result", "ready"},
                                                         {"manifest_id", context->manifest().manifest_id()},
                                                         {"route", route}});
    return context;
}

std::string forex_conversion_required_message(const setup::SimulationConfig& config,
                                              const instruments::ForexCurrencyGraph& graph) {
    const std::string symbol = instruments::normalize_pair_symbol(config.symbol);
    const std::string account = account_code(config);
    const std::string source = symbol.size() == 6 ? symbol.substr(3, 3) : std::string("the instrument currency");
    std::string required = route_pairs_text(graph, source, account);
    if (required.empty()) {
        required = "the required conversion";
    }
    return "Tavrello needs " + required + " historical data to convert " + symbol +
           " trading results into your " + account + " account currency.\n\n"
           "Open Historical Data Manager \u2192 Repair \u2192 Prepare Forex Conversion, then launch the replay again.\n\n"
           "Your " + symbol + " dataset is safe and does not need to be downloaded again.";
}

instruments::CurrencyConversionResult resolve_replay_account_conversion(
    instruments::AccountConversionContext* active_context,
    const instruments::HistoricalFxConversionResolver& historical_resolver, std::string_view source_currency,
    std::string_view account_currency, core::UtcTimeNs replay_timestamp, std::string_view instrument_symbol,
    const std::optional<instruments::RateValue>& market_price) {
    if (active_context != nullptr) {
        return active_context->resolve(source_currency, account_currency, replay_timestamp, instrument_symbol,
                                       instrument_symbol, market_price);
    }
    return historical_resolver.resolve(source_currency, account_currency, replay_timestamp, instrument_symbol,
                                       instrument_symbol, market_price);
}

}  // namespace tav::app
