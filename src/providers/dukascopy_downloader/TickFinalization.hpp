// providers/dukascopy_downloader/TickFinalization.hpp
//
// Turning staged hours into the published outputs of a datafeed download:
// the candle timeframes and their buckets, candles of mid prices per bucket,
// the filtered and de-duplicated batches that are written, the candle and
// tick CSV text, and the finalisation that writes every output under its
// ".part" name, validates the tick file in full and only then puts the
// outputs in place (the tick file under the coordinator's exclusive commit).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/DownloadRange.hpp"
#include "providers/dukascopy_downloader/HourTickTable.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::dukascopy {

class StreamingTickStore;
class StageProfiler;

//! The candle timeframes a download accepts.
inline constexpr std::array<std::string_view, 9> TIMEFRAME_KEYS{"M1", "M5", "M15", "M30", "H1",
                                                                "H4", "D1", "W1",  "MN1"};
[[nodiscard]] bool is_supported_timeframe(std::string_view timeframe) noexcept;

//! The start of the bucket holding `t`: minutes and hours from midnight UTC,
//! weeks from Monday 00:00, months from the first. Throws ValueError
//! "Unsupported Dukascopy timeframe: {timeframe}" for other keys.
[[nodiscard]] core::UtcTimeNs bucket_start(std::string_view timeframe, core::UtcTimeNs t);

//! Candles of the mid prices per bucket, labelled with the bucket start; the
//! volume of a bucket whose volumes are all missing is missing.
[[nodiscard]] core::CandleSeries resample_ticks(const HourTickTable& ticks, std::string_view timeframe);

//! Two candles of one bucket as one: open of the earlier, close and time of
//! the later, the extremes of both, volumes summed (missing if either is).
[[nodiscard]] core::CandleRow merge_candle_rows(const core::CandleRow& previous, const core::CandleRow& current);

//! (time, bid, ask) of a tick.
using TickKey = std::tuple<core::UtcTimeNs, double, double>;

//! Keeps the ticks of `batch` in [start, end], sorted by time, the last of
//! ticks equal in (time, bid, ask), and none equal to `previous_last`, the
//! last tick of the batch written before. Returns the new last key, or
//! nothing (and an emptied batch) when nothing is left.
std::optional<TickKey> finalize_batch(HourTickTable& batch, core::UtcTimeNs start, core::UtcTimeNs end,
                                      const std::optional<TickKey>& previous_last);

//! Coverage segments as the tick file's metadata list of {"start", "end"}.
[[nodiscard]] core::Json coverage_segments_json(const std::vector<CoverageSegment>& segments, bool zoned,
                                                const std::optional<std::string>& backend = std::nullopt);

//! "time,open,high,low,close,volume" rows; times "YYYY-MM-DD HH:MM:SS".
void append_candle_csv(std::string& out, const core::CandleSeries& candles, bool header, bool zoned);
void append_candle_csv_row(std::string& out, const core::CandleRow& row, bool zoned);
//! "time,bid,ask,mid,bid_volume,ask_volume,volume" rows, of rows [first, last) when given.
void append_tick_csv(std::string& out, const HourTickTable& ticks, bool header, bool zoned, std::size_t first = 0,
                     std::size_t last = static_cast<std::size_t>(-1));

//! What finalisation needs beyond the staged ticks.
struct FinalizationRequest {
    std::string symbol;
    std::string input_symbol;
    std::string timeframe;
    core::UtcTimeNs start;
    core::UtcTimeNs end;  //!< the effective end
    bool zoned = false;   //!< the caller's times carried a zone ("+00:00" in texts)
    std::vector<CoverageSegment> coverage_segments;
    std::filesystem::path tick_folder;
    std::filesystem::path candle_folder;
    bool generate_tick_csv = false;
    std::string backend = "LEGACY";
    core::Json instrument_metadata = core::Json::object();
    int price_precision = 5;
    storage::DatasetSourceCoordinator* coordinator = nullptr;  //!< null: the process-wide one
    //! Receives "BATCH_START" (the batch's first tick time), "BATCH_END" (its
    //! last tick time, duration and tick count) and "ATOMIC_PUBLICATION" (result
    //! "OK") for the performance trace; may be empty.
    std::function<void(const std::string& event, const std::string& historical, double seconds,
                       const std::string& result, long long tick_count)>
        trace;
};

//! The tick file's metadata for `tick_count` ticks between `start_timestamp`
//! and `end_timestamp`, without the coverage keys: symbol, provider,
//! timeframes, envelope, count, precision, and the instrument keys merged
//! last (they replace keys of the same name).
[[nodiscard]] core::Json tick_file_metadata(const FinalizationRequest& request, core::UtcTimeNs start_timestamp,
                                            core::UtcTimeNs end_timestamp, long long tick_count);

struct FinalizationResult {
    core::CandleSeries candles;  //!< empty when nothing was in range or on cancellation
    std::optional<std::filesystem::path> binary_path;
    std::optional<std::filesystem::path> candle_path;
    std::optional<std::filesystem::path> tick_csv_path;
    std::optional<storage::VAZAPublicationSummary> validation;
    double vaza_write_seconds = 0.0;
    double candle_csv_write_seconds = 0.0;
};

//! Reads the store twice (count, then write), publishes the outputs and
//! returns the candles read back from the published candle file. Throws
//! ValueError on a count mismatch and passes the validator's and the
//! commit's failures on; any failure or cancellation leaves no part file and
//! the published files untouched.
[[nodiscard]] FinalizationResult finalize_staged_ticks(StreamingTickStore& store, const FinalizationRequest& request,
                                                       const core::CancellationToken& cancellation,
                                                       StageProfiler* profiler = nullptr);

}  // namespace tav::providers::dukascopy
