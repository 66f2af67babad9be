// providers/rezir_downloader/RezirResponseDecoder.cpp
#include "providers/rezir_downloader/RezirResponseDecoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Errors.hpp"
#include "providers/provider_sdk/AnswerRanges.hpp"

namespace tav::providers::rezir {

namespace {

const core::Json EMPTY_LIST = core::Json::array();

constexpr std::string_view REZIR_TIMES_OUT_OF_RANGE = "REZIR history times are out of range.";
constexpr std::string_view REZIR_PRICES_OUT_OF_RANGE = "REZIR history prices are out of range.";
constexpr std::string_view REZIR_VOLUMES_OUT_OF_RANGE = "REZIR history volumes are out of range.";
//! Times an answer may carry, in milliseconds: 0001-01-01 to 9999-12-31.
constexpr std::int64_t REZIR_EARLIEST_MS = EARLIEST_ANSWER_SECONDS * 1000;
constexpr std::int64_t REZIR_LATEST_MS = LATEST_ANSWER_SECONDS * 1000 + 999;
//! Whole numbers beyond this are refused before they could overflow.
constexpr double REZIR_LARGEST_WHOLE = 9.0e15;

[[noreturn]] void refuse_rezir_times() { throw core::ValueError(std::string(REZIR_TIMES_OUT_OF_RANGE)); }

//! A JSON number as a whole number; ValueError for one too large to be a time.
std::int64_t rezir_whole_number(const core::Json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(REZIR_LARGEST_WHOLE)) {
            refuse_rezir_times();
        }
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (!value.is_number()) {
        return 0;
    }
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > REZIR_LARGEST_WHOLE) {
        refuse_rezir_times();
    }
    return static_cast<std::int64_t>(std::llround(number));
}

double number_or(const core::Json& payload, std::string_view key, double fallback) {
    const core::Json* value = core::find_key(payload, key);
    if (value == nullptr || !value->is_number()) {
        return fallback;
    }
    return value->get<double>();
}

std::int64_t integer_or_zero(const core::Json& payload, std::string_view key) {
    const core::Json* value = core::find_key(payload, key);
    if (value == nullptr || !value->is_number()) {
        return 0;
    }
    return rezir_whole_number(*value);
}

const core::Json& list_of(const core::Json& payload, std::string_view key) {
    const core::Json* value = core::find_key(payload, key);
    return value != nullptr && value->is_array() ? *value : EMPTY_LIST;
}

double element(const core::Json& value) {
    // Through double for every kind, so an unsigned beyond int64 does not wrap negative.
    return value.is_number() ? value.get<double>() : 0.0;
}

//! The step of an answer: 1 when missing or zero.
double step_of(const core::Json& payload) {
    const double m = number_or(payload, "multiplier", 1.0);
    return m == 0.0 || !std::isfinite(m) ? 1.0 : m;
}

//! Runs one delta-encoded price series from its base into `out`.
void decode_series(const core::Json& deltas, double base, double step, double factor, std::vector<double>& out) {
    double value = base;
    for (const auto& delta : deltas) {
        value = std::nearbyint((value + element(delta) * step) * factor) / factor;
        if (!answer_price_in_range(value)) {
            throw core::ValueError(std::string(REZIR_PRICES_OUT_OF_RANGE));
        }
        out.push_back(value);
    }
}

//! Volumes as sent, times `scale`. Absurd ones are refused; negative ones only
//! when `negative_refused` (a tick hour's adapter refuses those with its own message).
void fill_list(const core::Json& values, std::vector<double>& out, bool negative_refused, double scale = 1.0) {
    for (const auto& value : values) {
        out.push_back(element(value) * scale);
        if (!(out.back() <= LARGEST_ANSWER_VOLUME) || (negative_refused && out.back() < 0.0)) {
            throw core::ValueError(std::string(REZIR_VOLUMES_OUT_OF_RANGE));
        }
    }
}

void decode_times(const core::Json& deltas, std::int64_t start_ms, std::int64_t shift,
                  std::vector<core::UtcTime>& out) {
    std::int64_t t = start_ms;
    for (const auto& delta : deltas) {
        std::int64_t step = 0;
        if (__builtin_mul_overflow(shift, rezir_whole_number(delta), &step) || __builtin_add_overflow(t, step, &t) ||
            t < REZIR_EARLIEST_MS || t > REZIR_LATEST_MS) {
            refuse_rezir_times();
        }
        out.push_back(core::UtcTime{std::chrono::milliseconds{t}});
    }
}

}  // namespace

void RezirTickTable::reserve(std::size_t rows) {
    time.reserve(rows);
    bid.reserve(rows);
    ask.reserve(rows);
    mid.reserve(rows);
    bid_volume.reserve(rows);
    ask_volume.reserve(rows);
    volume.reserve(rows);
}

double rounding_factor(double multiplier) noexcept {
    const double m = multiplier == 0.0 || !std::isfinite(multiplier) ? 1.0 : std::fabs(multiplier);
    // A small allowance keeps exact powers of ten (log10 of 1e-5 is -5) on their own exponent.
    const double e = std::floor(std::log10(m) + 1e-12);
    if (e > 0.0) {
        return 1.0;
    }
    return std::pow(10.0, std::min(-e, 18.0));
}

RezirTickTable ResponseDecoder::decode_ticks(const core::Json& payload) const {
    RezirTickTable table;
    const auto& times = list_of(payload, "times");
    const std::size_t n = times.size();
    if (n == 0) {
        return table;
    }
    const auto& bids = list_of(payload, "bids");
    const auto& asks = list_of(payload, "asks");
    const auto& bid_volumes = list_of(payload, "bidVolumes");
    const auto& ask_volumes = list_of(payload, "askVolumes");
    if (bids.size() != n || asks.size() != n || bid_volumes.size() != n || ask_volumes.size() != n) {
        throw core::ValueError("REZIR tick history arrays are inconsistent.");
    }
    const double step = step_of(payload);
    const double factor = rounding_factor(step);
    table.reserve(n);
    decode_times(times, integer_or_zero(payload, "timestamp"), 1, table.time);
    decode_series(bids, number_or(payload, "bid", 0.0), step, factor, table.bid);
    decode_series(asks, number_or(payload, "ask", 0.0), step, factor, table.ask);
    fill_list(bid_volumes, table.bid_volume, false);
    fill_list(ask_volumes, table.ask_volume, false);
    for (std::size_t i = 0; i < n; ++i) {
        table.mid.push_back((table.bid[i] + table.ask[i]) / 2.0);
        table.volume.push_back(table.bid_volume[i] + table.ask_volume[i]);
    }
    return table;
}

RezirCandleTable ResponseDecoder::decode_candles(const core::Json& payload) const {
    RezirCandleTable table;
    const auto& times = list_of(payload, "times");
    const std::size_t n = times.size();
    if (n == 0) {
        return table;
    }
    const auto& opens = list_of(payload, "opens");
    const auto& highs = list_of(payload, "highs");
    const auto& lows = list_of(payload, "lows");
    const auto& closes = list_of(payload, "closes");
    const auto& volumes = list_of(payload, "volumes");
    if (opens.size() != n || highs.size() != n || lows.size() != n || closes.size() != n || volumes.size() != n) {
        throw core::ValueError("REZIR candle history arrays are inconsistent.");
    }
    std::int64_t shift = integer_or_zero(payload, "shift");
    if (shift == 0) {
        shift = 1;
    }
    const double step = step_of(payload);
    const double factor = rounding_factor(step);
    table.time.reserve(n);
    decode_times(times, integer_or_zero(payload, "timestamp"), shift, table.time);
    for (auto* column : {&table.open, &table.high, &table.low, &table.close, &table.volume}) {
        column->reserve(n);
    }
    decode_series(opens, number_or(payload, "open", 0.0), step, factor, table.open);
    decode_series(highs, number_or(payload, "high", 0.0), step, factor, table.high);
    decode_series(lows, number_or(payload, "low", 0.0), step, factor, table.low);
    decode_series(closes, number_or(payload, "close", 0.0), step, factor, table.close);
    fill_list(volumes, table.volume, true, 1000000.0);
    return table;
}

}  // namespace tav::providers::rezir
