// ui/performance/ReplayDiagnosticTraces.cpp
#include "ui/performance/ReplayDiagnosticTraces.hpp"

#include <iostream>

#include "core/Log.hpp"
#include "ui/performance/DiagnosticSwitches.hpp"
#include "ui/performance/JsonLineWriter.hpp"

namespace tav::ui {

namespace {

template <class Provider>
auto call_or_empty(const Provider& provider) -> decltype(provider()) {
    if (!provider) {
        return {};
    }
    try {
        return provider();
    } catch (...) {
        return {};
    }
}

void merge_object(core::Json& into, const core::Json& values) {
    if (!values.is_object()) {
        return;
    }
    for (const auto& [key, value] : values.items()) {
        into[key] = value;
    }
}

}  // namespace

core::Json perf_final_001b2_context(const TelemetryContextProviders& providers) {
    const std::optional<ReplayRunState> state = call_or_empty(providers.replay_state);
    core::Json context = core::Json::object();
    context["symbol"] = call_or_empty(providers.symbol);
    context["timeframe"] = call_or_empty(providers.timeframe);
    context["replay_running"] = state.has_value() && state->running;
    context["replay_speed"] = state.has_value() ? state->speed : std::string();
    return context;
}

std::string trace_value_text(const core::Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "True" : "False";
    }
    if (value.is_null()) {
        return "None";
    }
    return core::dump_json(value);
}

ReplayDiagnosticTraces::ReplayDiagnosticTraces(storage::EnvironmentLookup environment, std::ostream* output)
    : environment_(std::move(environment)), output_(output != nullptr ? output : &std::cout) {}

core::Json ReplayDiagnosticTraces::trace_historical_context_handoff(std::string_view point, const core::Json& values,
                                                                    const std::optional<HandoffCandles>& candles) {
    core::Json entry = core::Json::object();
    entry["stage"] = std::string(point);
    merge_object(entry, values);
    if (candles.has_value()) {
        entry["candle_count"] = candles->count;
        if (candles->count != 0) {
            entry["first_timestamp"] = candles->first_timestamp;
            entry["last_timestamp"] = candles->last_timestamp;
        }
    }
    handoff_[std::string(point)] = entry;
    try {
        core::get_logger("tavrello")->info("Historical context handoff {}", format_json_line(entry));
    } catch (...) {
        // A trace line that cannot be formatted or logged is lost, nothing more.
    }
    return entry;
}

core::Json ReplayDiagnosticTraces::trace_timeframe_switch(std::string_view event, const core::Json& values) {
    core::Json entry = core::Json::object();
    entry["event"] = std::string(event);
    merge_object(entry, values);
    switches_.push_back(entry);
    while (switches_.size() > TIMEFRAME_SWITCH_TRACE_LIMIT) {
        switches_.pop_front();
    }
    if (timeframe_switch_trace_enabled(environment_)) {
        std::string line;
        for (const auto& [key, value] : entry.items()) {
            if (!line.empty()) {
                line += ' ';
            }
            line += key;
            line += '=';
            line += trace_value_text(value);
        }
        *output_ << line << '\n' << std::flush;
    }
    return entry;
}

}  // namespace tav::ui
