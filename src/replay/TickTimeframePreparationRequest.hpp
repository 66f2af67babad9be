// replay/TickTimeframePreparationRequest.hpp
//
// The whole identity of one timeframe preparation: which file in which state,
// which instrument context, which timeframe, start and target, and which
// session and publication of the file. Two requests are equal when every
// field is equal; that equality is the cache key, so a result is reused or
// admitted only for exactly the request it was built for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "replay/TickPreparationDatasetIdentity.hpp"

namespace tav::replay {

//! The instrument context a request is formed for; empty texts fall back as
//! the request's fields describe.
struct TickPreparationInstrument {
    std::string symbol;
    std::string provider;
    std::string market_id;
    std::string timezone_name;
    std::string calendar_id;
    std::string calendar_version;
};

struct TickTimeframePreparationRequest {
    TickPreparationDatasetIdentity dataset;
    //! The given symbol, else the dataset's; trimmed, upper case.
    std::string symbol;
    //! The given provider, else the dataset's; trimmed.
    std::string provider;
    std::string market_id;
    //! "UTC" when none was given.
    std::string timezone_name = "UTC";
    std::string calendar_id;
    std::string calendar_version;
    //! Upper case, "M1" when none was given.
    std::string timeframe = "M1";
    std::int64_t replay_start_ns = 0;
    int context_bars = 0;
    std::string historical_context_policy;
    std::int64_t session_generation = 0;
    std::int64_t source_generation = 0;

    bool operator==(const TickTimeframePreparationRequest&) const = default;

    //! `reader` must be open on `path`.
    [[nodiscard]] static TickTimeframePreparationRequest from_reader(
        const std::filesystem::path& path, const storage::OVTBinaryReader& reader, core::UtcTime replay_start,
        std::string_view timeframe, int context_bars, std::int64_t session_generation,
        std::int64_t source_generation = 0, const TickPreparationInstrument& instrument = {});

    //! A flat object with the keys dataset_path, dataset_size,
    //! dataset_mtime_ns, dataset_ticks, dataset_chunks, symbol, provider,
    //! market_id, timezone, calendar_id, calendar_version, timeframe,
    //! replay_start_ns, context_bars, policy, session_generation, source_generation.
    [[nodiscard]] core::Json debug_key() const;
};

}  // namespace tav::replay
