// indicators/EMAIndicator.cpp
#include "indicators/EMAIndicator.hpp"

#include <algorithm>

#include "core/IsoTime.hpp"
#include "indicators/IndicatorDiagnostics.hpp"
#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"

namespace tav::indicators {

EMAIndicator::EMAIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "EMA", std::move(settings), visible, std::move(indicator_id)) {}

std::string EMAIndicator::display_name() const { return name_with(std::to_string(period())); }

SeriesHandle EMAIndicator::calculate(const core::CandleSeries& table) {
    IndicatorDiagnostics* report = diagnostics();
    Pass pass;
    if (report == nullptr || !report->large_candle_on()) return compute(table, pass);

    const std::size_t previous_rows = last_input_rows_;
    const double started = report->monotonic_ms();
    SeriesHandle result = compute(table, pass);
    const double elapsed = report->monotonic_ms() - started;
    const std::size_t rows = table.size();
    const auto time_at = [&](std::size_t row) { return core::format_iso_utc(table.times()[row], core::IsoPrecision::MICROSECONDS); };
    core::Json fields = core::Json::object();
    fields["indicator_instance_id"] = indicator_id();
    fields["ema_period"] = period();
    fields["input_rows"] = rows;
    fields["previous_input_rows"] = previous_rows;
    fields["newly_revealed_rows"] = rows > previous_rows ? rows - previous_rows : 0;
    if (pass.first_row && *pass.first_row < rows) fields["earliest_row_processed"] = time_at(*pass.first_row);
    if (!pass.cache_hit && rows > 0) fields["latest_row_processed"] = time_at(rows - 1);
    fields["output_rows"] = result ? result->size() : 0;
    fields["cache_result"] = pass.cache_hit ? "hit" : "miss";
    fields["calculation_mode"] = pass.cache_hit            ? "cached"
                                 : pass.first_row.value_or(0) > 0 ? "incremental_tail"
                                                                  : "full_history";
    fields["ema_elapsed_ms"] = elapsed;
    report->ema_calculation(fields);
    return result;
}

SeriesHandle EMAIndicator::compute(const core::CandleSeries& table, Pass& pass) {
    const std::size_t rows = table.size();
    if (rows == 0) return std::make_shared<const IndicatorSeries>();
    const int n = period();
    IndicatorCacheKey key = ohlcv_signature(lineage_identity(table), table, n);
    if (const SeriesHandle memo = cached_series(); memo && cache_key() && *cache_key() == key) {
        pass.cache_hit = true;
        return memo;
    }

    const IndicatorSeries* stored = stored_series();
    std::size_t from = 0;
    const auto changed_from = annotated_changed_from(table);
    if (stored != nullptr && cache_key() && cache_key()->source().is_lineage && lineage_token(table) != nullptr &&
        cache_key()->source() == key.source() && memo_period_ == n && changed_from && *changed_from > 0 &&
        static_cast<std::uint64_t>(*changed_from) <= stored->size() &&
        static_cast<std::uint64_t>(*changed_from) <= rows) {
        from = static_cast<std::size_t>(*changed_from);
    }

    const std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, from > 0 ? stored : nullptr);
    IndicatorSeries& ema = *result;
    const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
    const auto close = table.closes();
    double previous = from > 0 ? ema[from - 1] : NaN;
    for (std::size_t i = from; i < rows; ++i) {
        previous = smoothing_step(previous, close[i], alpha);
        ema[i] = previous;
    }
    memo_period_ = n;
    last_input_rows_ = rows;
    pass.first_row = from;
    store_memo(std::move(key), result);
    return result;
}

}  // namespace tav::indicators
