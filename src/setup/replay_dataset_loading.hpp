// setup/replay_dataset_loading.hpp
//
// The free rules of choosing and loading a replay's data: recognising a tick
// CSV by its header, finding the tick file that belongs beside a candle CSV,
// the date range the setup window's pickers may span, how many context
// candles a tick replay starts with, and the attribute names that carry a
// bounded VAZA bootstrap's facts on the candle table it produced.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

//! Timestamp of the first replayed tick (the replay's actual start).
inline constexpr std::string_view TICK_BOOTSTRAP_REPLAY_START_ATTRIBUTE = "tick_bootstrap_replay_start";
//! Start of the first chunk of the VAZA index.
inline constexpr std::string_view AUTHORITATIVE_DATASET_START_ATTRIBUTE = "authoritative_dataset_start";
//! End of the last chunk of the VAZA index.
inline constexpr std::string_view AUTHORITATIVE_DATASET_END_ATTRIBUTE = "authoritative_dataset_end";

inline constexpr int DEFAULT_TICK_CONTEXT_BARS = 300;

using PickerDate = std::chrono::year_month_day;

//! An inclusive date range of the setup window's pickers.
struct DateBounds {
    PickerDate first;
    PickerDate last;

    bool operator==(const DateBounds&) const = default;
};

//! True when the names include a time, a bid and an ask column under the tick
//! importers' aliases (storage::tick_csv_column): "Time", " timestamp", "BID"...
[[nodiscard]] bool is_tick_csv(std::span<const std::string> column_names);
//! Reads the header and the first five rows of the file and applies is_tick_csv.
//! core::FileNotFoundError / core::OsError reach the caller.
[[nodiscard]] bool is_tick_csv_path(const std::filesystem::path& path);

//! SYMBOL_START_END_TIMEFRAME.csv -> `tick_directory`/SYMBOL_START_END_ticks.csv
//! when that file exists; empty otherwise (also for names of fewer than four parts).
[[nodiscard]] std::filesystem::path infer_tick_path_for_candle_path(const std::filesystem::path& candle_path,
                                                                    const std::filesystem::path& tick_directory);

//! The date a stored dataset date ("YYYY-MM-DD", or a date-time beginning so) names.
[[nodiscard]] std::optional<PickerDate> parse_dataset_date(std::string_view text);
//! "YYYY-MM-DD".
[[nodiscard]] std::string format_picker_date(PickerDate date);
//! The UTC calendar date of an instant.
[[nodiscard]] PickerDate utc_date(core::UtcTime instant);

//! Nothing without a dataset. The table's authoritative start and end when it
//! carries both and they are in order; else the dataset's stored dates; stored
//! dates that cannot be read or run backwards give nothing.
[[nodiscard]] std::optional<DateBounds> authoritative_dataset_date_bounds(const storage::MarketDatasetInfo* dataset,
                                                                          const core::CandleSeries* table = nullptr);

//! At least 120 for D1, H4, W1 and MN1, at least 240 for H1, else `default_count`.
[[nodiscard]] int tick_context_bar_count(std::string_view timeframe, int default_count = DEFAULT_TICK_CONTEXT_BARS);

//! What the timeframe control shows for a dataset: its timeframe, "M1" for "Tick".
[[nodiscard]] std::string timeframe_control_text(const storage::MarketDatasetInfo& dataset);

//! A local CSV file just loaded, as the library would list it: provider
//! "Local File", tick or candle, the loaded range, the file's size and the
//! active instrument context (a JSON object) when there is one.
[[nodiscard]] storage::MarketDatasetInfo local_dataset_info(const std::filesystem::path& path,
                                                            const std::string& symbol, bool tick,
                                                            const std::string& timeframe, const DateBounds& range,
                                                            const std::optional<core::Json>& instrument_context);

//! An instant as a table attribute (ISO text, microseconds, "+00:00").
[[nodiscard]] std::string instant_attribute_text(core::UtcTime instant);
//! The instant of a table attribute written by instant_attribute_text; nothing when absent or unreadable.
[[nodiscard]] std::optional<core::UtcTime> instant_attribute(const core::CandleSeries& table, std::string_view key);

}  // namespace tav::setup
