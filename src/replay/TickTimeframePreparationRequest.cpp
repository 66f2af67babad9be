// replay/TickTimeframePreparationRequest.cpp
#include "replay/TickTimeframePreparationRequest.hpp"

#include <chrono>

#include "replay/bounded_tick_context.hpp"
#include "replay/tick_preparation_text.hpp"

namespace tav::replay {

TickTimeframePreparationRequest TickTimeframePreparationRequest::from_reader(
    const std::filesystem::path& path, const storage::OVTBinaryReader& reader, core::UtcTime replay_start,
    std::string_view timeframe, int context_bars, std::int64_t session_generation, std::int64_t source_generation,
    const TickPreparationInstrument& instrument) {
    TickTimeframePreparationRequest request;
    request.dataset = TickPreparationDatasetIdentity::from_reader(path, reader);
    request.symbol = trimmed_upper(instrument.symbol);
    if (request.symbol.empty()) {
        request.symbol = request.dataset.symbol;
    }
    request.provider = trimmed(instrument.provider);
    if (request.provider.empty()) {
        request.provider = request.dataset.provider;
    }
    request.market_id = trimmed(instrument.market_id);
    request.timezone_name = trimmed(instrument.timezone_name);
    if (request.timezone_name.empty()) {
        request.timezone_name = "UTC";
    }
    request.calendar_id = trimmed(instrument.calendar_id);
    request.calendar_version = trimmed(instrument.calendar_version);
    request.timeframe = upper_ascii(timeframe);
    if (request.timeframe.empty()) {
        request.timeframe = "M1";
    }
    request.replay_start_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(replay_start.time_since_epoch()).count();
    request.context_bars = context_bars;
    request.historical_context_policy = std::string{HISTORICAL_CONTEXT_POLICY};
    request.session_generation = session_generation;
    request.source_generation = source_generation;
    return request;
}

core::Json TickTimeframePreparationRequest::debug_key() const {
    core::Json key = core::Json::object();
    key["dataset_path"] = dataset.canonical_path;
    key["dataset_size"] = dataset.file_size;
    key["dataset_mtime_ns"] = dataset.file_mtime_ns;
    key["dataset_ticks"] = dataset.tick_count;
    key["dataset_chunks"] = dataset.index_count;
    key["symbol"] = symbol;
    key["provider"] = provider;
    key["market_id"] = market_id;
    key["timezone"] = timezone_name;
    key["calendar_id"] = calendar_id;
    key["calendar_version"] = calendar_version;
    key["timeframe"] = timeframe;
    key["replay_start_ns"] = replay_start_ns;
    key["context_bars"] = context_bars;
    key["policy"] = historical_context_policy;
    key["session_generation"] = session_generation;
    key["source_generation"] = source_generation;
    return key;
}

}  // namespace tav::replay
