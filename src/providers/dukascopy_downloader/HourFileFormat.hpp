// providers/dukascopy_downloader/HourFileFormat.hpp
//
// The datafeed's hour file: its address, its LZMA body and its 20-byte
// big-endian records (milliseconds into the hour, raw ask, raw bid, ask
// volume, bid volume), and the choice of the divisor (price scale) that turns
// the raw integers into prices, per hour file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/Errors.hpp"
#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/HourTickTable.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::providers::dukascopy {

class DownloaderLog;
class StageProfiler;

inline constexpr std::size_t RECORD_SIZE = 20;
inline constexpr std::int64_t HOUR_MILLISECONDS = 3'600'000;
inline constexpr std::array<int, 6> CANDIDATE_SCALES{100000, 10000, 1000, 100, 10, 1};
inline constexpr std::array<int, 6> RETRY_STATUS_CODES{403, 429, 500, 502, 503, 504};
inline constexpr int DUKASCOPY_AVAILABILITY_LAG_HOURS = 1;
inline constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/125.0 Safari/537.36";

//! A body that is not a usable hour file: not LZMA, damaged, or larger than the caps allow.
class UndecodableBodyError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! Caps on what one hour body may cost: a real hour is a few MB at most.
struct DecodeLimits {
    std::uint64_t decoder_memory_bytes = 256ULL * 1024 * 1024;
    std::size_t max_payload_bytes = 64U * 1024 * 1024;
};

//! Trimmed, upper-cased, without blanks, "/" and "_", then aliased (gold -> XAUUSD).
[[nodiscard]] std::string normalize_symbol(std::string_view user_symbol);

//! A six-letter symbol of ASCII capitals, taken for a currency pair.
[[nodiscard]] bool is_generic_forex_symbol(std::string_view symbol) noexcept;

//! The normalised symbol when it is 1 to 32 of A-Z, 0-9, "." and "-" (and not
//! "." or ".."), else ValueError "Unsupported Dukascopy symbol: {symbol}".
//! Every file name, folder and address made from a symbol goes through it.
[[nodiscard]] std::string datafeed_symbol(std::string_view user_symbol);

//! "{base}/{symbol}/{yyyy}/{mm from 00}/{dd}/{hh}h_ticks.bi5" for a checked symbol.
[[nodiscard]] std::string hour_file_url(std::string_view base_url, std::string_view symbol, core::UtcTime hour_start);

//! The decompressed hour file. An empty body is an empty payload. Throws UndecodableBodyError.
[[nodiscard]] std::string decompress_hour_body(std::string_view body, const DecodeLimits& limits = {});

//! The configured price scale, pip size and realistic mid range of a symbol.
struct ScaleRules {
    std::optional<int> configured_scale;
    double pip_size = 0.0001;
    std::pair<double, double> range{0.00001, 100000.0};
};
[[nodiscard]] ScaleRules scale_rules(std::string_view symbol);

//! Whether `scale` gives realistic prices for the first 250 records.
[[nodiscard]] bool scale_is_realistic(const ScaleRules& rules, std::span<const std::byte> records, int scale);

//! The price scale of one hour file: the instrument's configured scale when it
//! has one (prices outside its usual range only warn), else the first
//! candidate that gives realistic prices. Warnings go to `log` when given.
[[nodiscard]] int detect_price_scale(std::string_view symbol, const ScaleRules& rules,
                                     std::span<const std::byte> records, DownloaderLog* log,
                                     std::string_view log_address);

//! The decimals the datafeed delivers for a symbol: those of its configured
//! scale (100000 gives 5), else those of its pip size.
[[nodiscard]] int price_precision(std::string_view symbol);
//! One point at that precision (5 decimals give 0.00001).
[[nodiscard]] double price_tick_size(std::string_view symbol);

//! What the datafeed's volumes mean: quote activity of both sides, not traded volume.
[[nodiscard]] storage::VolumeCapability dukascopy_volume_capability();

struct ParsedHour {
    HourTickTable table;
    //! The volume capability the table carries.
    storage::VolumeCapability volume_capability = dukascopy_volume_capability();
    int price_scale = 0;
    //! Records whose offset lies outside the hour, dropped.
    std::size_t out_of_hour_records = 0;
};

//! Decodes the whole records of a decompressed payload (a trailing partial
//! record is ignored). Records whose offset lies outside the hour are dropped
//! and counted, with one warning per hour in `log`; the decode's stages are
//! timed into `profiler` when given. A volume that is infinite, negative or
//! absurd refuses the hour: UndecodableBodyError "The hour file has volumes
//! out of range" (a NaN volume is a missing one and stays).
[[nodiscard]] ParsedHour parse_ticks(std::string_view symbol, core::UtcTime hour_start, std::string_view payload,
                                     DownloaderLog* log = nullptr, std::string_view log_address = {},
                                     StageProfiler* profiler = nullptr);

//! The same decode into `parsed`, whose columns are reused: a column already
//! holding as many rows is overwritten in place, so a table decoded hour after
//! hour allocates and faults in its memory once. Every field of `parsed` is
//! replaced; nothing of the earlier hour survives.
void parse_ticks_into(ParsedHour& parsed, std::string_view symbol, core::UtcTime hour_start,
                      std::string_view payload, DownloaderLog* log = nullptr, std::string_view log_address = {},
                      StageProfiler* profiler = nullptr);

//! The address price-scale warnings name: "{base}/{symbol}".
[[nodiscard]] std::string log_symbol_url(std::string_view base_url, std::string_view symbol);

}  // namespace tav::providers::dukascopy
