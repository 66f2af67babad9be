// ovt_engine/core/TimestampProjection.cpp
#include "ovt_engine/core/TimestampProjection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"

namespace tav::ovt_engine {

namespace {

using core::Microseconds;
using core::UtcTime;

// The instants ISO text can carry: 0001-01-01T00:00:00 .. 9999-12-31T23:59:59.999999.
const UtcTime EARLIEST = std::chrono::sys_days{std::chrono::year{1} / 1 / 1};
const UtcTime LATEST = UtcTime{std::chrono::sys_days{std::chrono::year{10000} / 1 / 1}} - Microseconds{1};

[[noreturn]] void throw_out_of_range() { throw core::ValueError("date value out of range"); }

// (v - a) / (b - a) in seconds; 0 for an interval of at most one microsecond.
double fraction(UtcTime v, UtcTime a, UtcTime b) noexcept {
    const long long span = (b - a).count();
    if (span >= -1 && span <= 1) {
        return 0.0;
    }
    const double seconds_in = static_cast<double>((v - a).count()) / 1e6;
    return seconds_in / (static_cast<double>(span) / 1e6);
}

UtcTime shifted(UtcTime base, Microseconds delta) {
    long long out = 0;
    if (__builtin_add_overflow(base.time_since_epoch().count(), delta.count(), &out)) {
        throw_out_of_range();
    }
    const UtcTime result{Microseconds{out}};
    if (result < EARLIEST || result > LATEST) {
        throw_out_of_range();
    }
    return result;
}

struct FloatVisitor {
    const storage::TimeValue& value;
    double operator()(std::int64_t number) const { return static_cast<double>(number); }
    double operator()(double number) const { return number; }
    double operator()(const std::string& text) const {
        if (const auto number = core::parse_double(text)) {
            return *number;
        }
        throw core::ValueError("could not convert string to float: " + value.repr());
    }
    double operator()(const auto&) const {
        throw core::TypeError("float() argument must be a string or a real number, not '" +
                              std::string(value.type_name()) + "'");
    }
};

struct NormalizeVisitor {
    std::optional<UtcTime> operator()(const std::string& text) const {
        std::optional<core::IsoDateTime> parsed;
        if (text.find('Z') == std::string::npos) {
            parsed = core::parse_iso_datetime(text);
        } else {
            std::string spelled;
            spelled.reserve(text.size() + 8);
            for (const char c : text) {
                if (c == 'Z') {
                    spelled.append("+00:00");
                } else {
                    spelled.push_back(c);
                }
            }
            parsed = core::parse_iso_datetime(spelled);
        }
        if (!parsed) {
            return std::nullopt;
        }
        return parsed->utc_us();
    }
    std::optional<UtcTime> operator()(core::LocalTime local) const { return UtcTime{local.time_since_epoch()}; }
    std::optional<UtcTime> operator()(UtcTime instant) const { return instant; }
    std::optional<UtcTime> operator()(core::UtcTimeNs instant) const { return core::to_utc_time(instant); }
    std::optional<UtcTime> operator()(const storage::OffsetDateTime& zoned) const {
        return UtcTime{zoned.local.time_since_epoch() - zoned.utc_offset};
    }
    std::optional<UtcTime> operator()(const auto&) const { return std::nullopt; }
};

}  // namespace

double logical_position_of(const storage::TimeValue& value) {
    return std::visit(FloatVisitor{value}, value.storage());
}

std::optional<core::UtcTime> normalize_timestamp(const storage::TimeValue& value) {
    return std::visit(NormalizeVisitor{}, value.storage());
}

Microseconds scale_interval(Microseconds interval, double factor) {
    if (!std::isfinite(factor)) {
        throw_out_of_range();
    }
    if (factor == 0.0 || interval.count() == 0) {
        return Microseconds{0};
    }
    // factor = mantissa × 2^shift exactly, with |mantissa| < 2^53.
    int exponent = 0;
    const double fraction_part = std::frexp(factor, &exponent);
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction_part, 53));
    const int shift = exponent - 53;
    const __int128 product = static_cast<__int128>(interval.count()) * mantissa;  // < 2^116
    __int128 result = 0;
    if (shift >= 0) {
        const __int128 limit = static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) >> std::min(shift, 126);
        if (shift > 62 || product > limit || product < -limit) {
            throw_out_of_range();
        }
        result = product * (static_cast<__int128>(1) << shift);
    } else if (-shift >= 120) {
        result = 0;  // |product| < 2^116 is below half a unit
    } else {
        const int k = -shift;
        const __int128 quotient = product >> k;  // floor
        const __int128 remainder = product - quotient * (static_cast<__int128>(1) << k);
        const __int128 half = static_cast<__int128>(1) << (k - 1);
        result = quotient;
        if (remainder > half || (remainder == half && (quotient & 1) != 0)) {
            ++result;
        }
    }
    if (result > std::numeric_limits<std::int64_t>::max() || result < std::numeric_limits<std::int64_t>::min()) {
        throw_out_of_range();
    }
    return Microseconds{static_cast<std::int64_t>(result)};
}

TimestampProjection::TimestampProjection(std::vector<core::UtcTime> timestamps, Duration fallback_interval) noexcept
    : timestamps_(std::move(timestamps)), fallback_interval_(fallback_interval) {}

TimestampProjection::Duration TimestampProjection::timeframe_interval(
    std::optional<std::string_view> timeframe) noexcept {
    using std::chrono::minutes;
    static constexpr std::array<std::pair<std::string_view, int>, 9> TABLE{{
        {"M1", 1},
        {"M5", 5},
        {"M15", 15},
        {"M30", 30},
        {"H1", 60},
        {"H4", 240},
        {"D1", 1440},
        {"W1", 10080},
        {"MN1", 43200},
    }};
    const std::string_view trimmed = timeframe ? core::trim_ascii(*timeframe) : std::string_view{};
    if (trimmed.empty() || trimmed.size() > 3) {
        return minutes{1};
    }
    char code[3]{};
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        code[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view upper(code, trimmed.size());
    for (const auto& [name, length] : TABLE) {
        if (name == upper) {
            return minutes{length};
        }
    }
    return minutes{1};
}

TimestampProjection TimestampProjection::from_values(std::span<const storage::TimeValue> values,
                                                     std::optional<std::string_view> timeframe) {
    std::vector<UtcTime> timestamps;
    timestamps.reserve(values.size());
    for (const auto& value : values) {
        if (const auto instant = normalize_timestamp(value)) {
            timestamps.push_back(*instant);
        }
    }
    return TimestampProjection(std::move(timestamps), timeframe_interval(timeframe));
}

TimestampProjection TimestampProjection::from_candles(std::span<const Candle> candles,
                                                      std::optional<std::string_view> timeframe) {
    std::vector<UtcTime> timestamps;
    timestamps.reserve(candles.size());
    for (const Candle& candle : candles) {
        timestamps.push_back(candle.timestamp);
    }
    return TimestampProjection(std::move(timestamps), timeframe_interval(timeframe));
}

TimestampProjection TimestampProjection::from_candles(const CandleList& candles,
                                                      std::optional<std::string_view> timeframe) {
    std::vector<UtcTime> timestamps;
    timestamps.reserve(candles.size());
    for (const Candle& candle : candles) {
        timestamps.push_back(candle.timestamp);
    }
    return TimestampProjection(std::move(timestamps), timeframe_interval(timeframe));
}

TimestampProjection TimestampProjection::over_candles(const CandleList& candles,
                                                      std::optional<std::string_view> timeframe) {
    TimestampProjection projection({}, timeframe_interval(timeframe));
    projection.live_ = &candles;
    return projection;
}

std::vector<core::UtcTime> TimestampProjection::timestamps() const {
    if (live_ == nullptr) {
        return timestamps_;
    }
    std::vector<core::UtcTime> copy;
    copy.reserve(live_->size());
    for (std::size_t k = 0; k < live_->size(); ++k) {
        copy.push_back(live_->timestamp_at(k));
    }
    return copy;
}

bool TimestampProjection::append_values(std::span<const storage::TimeValue> values) {
    if (live_ != nullptr) {
        return true;
    }
    const std::size_t old_size = timestamps_.size();
    for (const auto& value : values) {
        const auto instant = normalize_timestamp(value);
        if (!instant) {
            timestamps_.resize(old_size);
            return false;
        }
        timestamps_.push_back(*instant);
    }
    return true;
}

bool TimestampProjection::append_candles(std::span<const Candle> candles) {
    if (live_ != nullptr) {
        return true;
    }
    for (const Candle& candle : candles) {
        timestamps_.push_back(candle.timestamp);
    }
    return true;
}

bool TimestampProjection::append_candles(const CandleList& candles, std::size_t first) {
    if (live_ != nullptr) {
        return true;
    }
    for (std::size_t i = first; i < candles.size(); ++i) {
        timestamps_.push_back(candles[i].timestamp);
    }
    return true;
}

bool TimestampProjection::replace_last(const storage::TimeValue& value) {
    const auto instant = normalize_timestamp(value);
    return instant ? replace_last(*instant) : false;
}

bool TimestampProjection::replace_last(core::UtcTime value) noexcept {
    if (live_ != nullptr) {
        return !live_->empty();
    }
    if (timestamps_.empty()) {
        return false;
    }
    timestamps_.back() = value;
    return true;
}

double TimestampProjection::timestamp_to_logical(const storage::TimeValue& value, bool extrapolate) const {
    if (const auto instant = normalize_timestamp(value)) {
        return timestamp_to_logical(*instant, extrapolate);
    }
    return logical_position_of(value);
}

double TimestampProjection::timestamp_to_logical(core::UtcTime t, bool extrapolate) const noexcept {
    const std::size_t n = size();
    if (n == 0) {
        return 0.0;
    }
    const auto T = [this](std::size_t k) { return entry(k); };
    if (n == 1) {
        return fraction(t, T(0), T(0) + fallback_interval_);
    }
    // The first entry not before t (among equal entries the first).
    std::size_t r = 0;
    for (std::size_t count = n; count > 0;) {
        const std::size_t half = count / 2;
        if (T(r + half) < t) {
            r += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (r == 0) {
        return extrapolate ? fraction(t, T(0), T(1)) : 0.0;
    }
    const auto last = static_cast<double>(n - 1);
    if (r == n) {
        return extrapolate ? last + fraction(t, T(n - 1), T(n - 1) + (T(n - 1) - T(n - 2))) : last;
    }
    return static_cast<double>(r - 1) + fraction(t, T(r - 1), T(r));
}

std::optional<core::UtcTime> TimestampProjection::logical_to_timestamp(double x) const {
    const std::size_t n = size();
    if (n == 0) {
        return std::nullopt;
    }
    const auto T = [this](std::size_t k) { return entry(k); };
    if (n == 1) {
        return shifted(T(0), scale_interval(fallback_interval_, x));
    }
    if (x <= 0.0) {
        return shifted(T(0), scale_interval(T(1) - T(0), x));
    }
    const auto last = static_cast<double>(n - 1);
    if (x >= last) {
        return shifted(T(n - 1), scale_interval(T(n - 1) - T(n - 2), x - last));
    }
    if (std::isnan(x)) {
        throw_out_of_range();
    }
    const auto k = static_cast<std::size_t>(std::floor(x));
    return shifted(T(k), scale_interval(T(k + 1) - T(k), x - static_cast<double>(k)));
}

}  // namespace tav::ovt_engine
