// indicators/VWAPIndicator.cpp
#include "indicators/VWAPIndicator.hpp"

#include <algorithm>
#include <bit>
#include <chrono>

#include "core/Errors.hpp"
#include "indicators/indicator_math.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {

core::UtcTime utc_session_key(core::UtcTime time) noexcept {
    return core::UtcTime(std::chrono::floor<std::chrono::days>(time));
}

std::vector<core::UtcTime> utc_session_keys(std::span<const core::UtcTime> times) {
    std::vector<core::UtcTime> keys(times.size());
    std::transform(times.begin(), times.end(), keys.begin(), utc_session_key);
    return keys;
}

void VWAPIndicator::SessionSums::reserve(std::size_t capacity) {
    if (keys.capacity() < capacity) keys.reserve(capacity);
    if (numerators.capacity() < capacity) numerators.reserve(capacity);
    if (volumes.capacity() < capacity) volumes.reserve(capacity);
}

void VWAPIndicator::SessionSums::resize(std::size_t rows) {
    keys.resize(rows);
    numerators.resize(rows, NaN);
    volumes.resize(rows, NaN);
}

core::Json VWAPIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    seed_setting(settings, "price_source", "hlc3");
    return settings;
}

VWAPIndicator::VWAPIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "VWAP", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

std::string_view VWAPIndicator::price_source() const {
    const core::Json* value = find_setting(settings(), "price_source");
    return value == nullptr ? "hlc3" : normalized_price_source(value);
}

std::string VWAPIndicator::display_name() const {
    return name_with(std::string(price_source()) + ", UTC daily");
}

IndicatorCacheKey VWAPIndicator::signature(const core::CandleSeries& table, PriceSource source) const {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(table.volumes()[last]).add(price_at(table, source, last));
    key.add(static_cast<int>(source));
    return key;
}

std::shared_ptr<IndicatorSeries> VWAPIndicator::values_buffer(std::size_t from, std::size_t rows,
                                                              std::size_t capacity, const IndicatorSeries* stored) {
    if (from > 0) {
        if (std::shared_ptr<IndicatorSeries> own = exclusive_series(); own && own.get() == stored) {
            if (own->capacity() < capacity) own->reserve(capacity);
            own->resize(from);
            own->resize(rows, NaN);
            return own;
        }
    }
    auto fresh = std::make_shared<IndicatorSeries>();
    fresh->reserve(capacity);
    if (from > 0) fresh->assign(stored->begin(), stored->begin() + static_cast<std::ptrdiff_t>(from));
    fresh->resize(rows, NaN);
    return fresh;
}

std::shared_ptr<IndicatorSeries> VWAPIndicator::compute(const core::CandleSeries& table, PriceSource source,
                                                        std::size_t from, const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    std::size_t capacity = capacity_;
    if (from == 0) {
        capacity = std::max(MIN_CAPACITY, std::bit_ceil(rows + 1));
    } else if (rows > capacity) {
        capacity = std::max(rows, 2 * capacity);
    }
    // Every allocation happens before any state changes, so a failed one leaves
    // the buffers matching the memo.
    SessionSums fresh;
    if (from == 0) {
        fresh.reserve(capacity);
    } else {
        sums_.reserve(capacity);
    }
    std::shared_ptr<IndicatorSeries> result = values_buffer(from, rows, capacity, stored);
    if (from == 0) sums_ = std::move(fresh);
    sums_.resize(rows);
    capacity_ = capacity;

    IndicatorSeries& vwap = *result;
    const auto times = table.times();
    const auto volume = table.volumes();
    for (std::size_t i = from; i < rows; ++i) {
        const core::UtcTime key = utc_session_key(times[i]);
        double numerator = price_at(table, source, i) * volume[i];
        double cumulative = volume[i];
        if (i > 0 && key == sums_.keys[i - 1]) {
            numerator += sums_.numerators[i - 1];
            cumulative += sums_.volumes[i - 1];
        }
        sums_.keys[i] = key;
        sums_.numerators[i] = numerator;
        sums_.volumes[i] = cumulative;
        vwap[i] = cumulative == 0.0 ? NaN : numerator / cumulative;
    }
    memo_source_ = source;
    return result;
}

SeriesHandle VWAPIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    if (!table.has_volume()) throw core::KeyError("'volume'");
    const PriceSource source = price_source_from_name(price_source());
    return memoised_series(signature(table, source), [&] { return compute(table, source, 0, nullptr); });
}

IndicatorResult VWAPIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const PriceSource source = price_source_from_name(price_source());
    const std::size_t usable = stored != nullptr ? std::min(stored->size(), buffer_length()) : 0;
    // The buffers hold the sums of the memo's price source; another source would
    // splice two different averages into one line.
    const auto from = tail_start(changed_from, table.size(), usable);
    if (!from || memo_source_ != source) return calculate(table);
    if (!table.has_volume()) throw core::KeyError("'volume'");
    std::shared_ptr<IndicatorSeries> result = compute(table, source, *from, stored);
    store_memo(signature(table, source), result);
    return result;
}

}  // namespace tav::indicators
