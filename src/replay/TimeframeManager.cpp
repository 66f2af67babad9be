// replay/TimeframeManager.cpp
#include "replay/TimeframeManager.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/Errors.hpp"
#include "core/ProcessSerial.hpp"
#include "replay/CandleReplayDiagnostics.hpp"
#include "replay/projection_timestamp_text.hpp"
#include "storage/volume_capability.hpp"

namespace tav::replay {

namespace {

using core::MISSING_VALUE;

bool same_value(double a, double b) noexcept {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Sets an annotation in place: once present, a number replaces a number without allocating.
void annotate(core::CandleSeries& table, std::string_view key, std::uint64_t value) {
    auto& attributes = table.attributes();
    if (const auto it = attributes.find(key); it != attributes.end()) {
        it->second = value;
    } else {
        attributes.emplace(std::string(key), value);
    }
}

bool contexts_equal(const instruments::ReplayInstrumentContext* a,
                    const instruments::ReplayInstrumentContext* b) noexcept {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return a == b || *a == *b;
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection and context

std::size_t TimeframeManager::timeframe_index(std::string_view timeframe) {
    if (const auto index = find_timeframe(timeframe)) {
        return *index;
    }
    throw core::KeyError("Unknown timeframe '" + std::string(timeframe) + "'.");
}

void TimeframeManager::set_current_timeframe(std::string_view timeframe) {
    current_timeframe_ = TIMEFRAME_RULES[timeframe_index(timeframe)].code;
}

void TimeframeManager::set_replay_context(std::shared_ptr<const instruments::ReplayInstrumentContext> context) {
    if (!contexts_equal(replay_context_.get(), context.get())) {
        conversions_.clear();
        for (auto& entry : switch_cache_) {
            entry.reset();
        }
        state_.reset();
    }
    replay_context_ = std::move(context);
}

void TimeframeManager::begin_simulation() noexcept {
    conversions_.clear();
    for (auto& entry : switch_cache_) {
        entry.reset();
    }
    state_.reset();
    source_info_.reset();
    for (auto& rule : rules_) {
        rule.reset();
    }
}

void TimeframeManager::invalidate_causal_cache() noexcept {
    state_.reset();
}

std::map<std::string, std::uint64_t> TimeframeManager::causal_performance_metrics() const {
    return {
        {"full_projection_builds", metrics_.full_projection_builds},
        {"incremental_projection_updates", metrics_.incremental_projection_updates},
        {"same_cursor_hits", metrics_.same_cursor_hits},
        {"boundary_bucket_checks", metrics_.boundary_bucket_checks},
        {"switch_projection_cache_hits", metrics_.switch_projection_cache_hits},
        {"switch_projection_cache_misses", metrics_.switch_projection_cache_misses},
    };
}

// ---------------------------------------------------------------------------
// Source characteristics, rules, keys

std::int64_t TimeframeManager::infer_minutes(const core::CandleSeries& table) {
    const auto times = table.times();
    if (times.size() < 2) {
        return 1;
    }
    std::vector<double> gaps(times.size() - 1);
    for (std::size_t i = 1; i < times.size(); ++i) {
        gaps[i - 1] = static_cast<double>((times[i] - times[i - 1]).count()) / 60e6;
    }
    const std::size_t middle = gaps.size() / 2;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(middle), gaps.end());
    double median = gaps[middle];
    if (gaps.size() % 2 == 0) {
        const double lower = *std::max_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(middle));
        median = (lower + median) / 2.0;
    }
    // nearbyint rounds half to even under the default rounding mode.
    const auto minutes = static_cast<std::int64_t>(std::nearbyint(median));
    return std::max<std::int64_t>(1, minutes);
}

const TimeframeManager::SourceInfo& TimeframeManager::source_info(const core::CandleSeries& source) {
    const auto times = source.times();
    const std::size_t n = times.size();
    if (source_info_ && source_info_->serial == source.serial() && source_info_->length == n &&
        (n == 0 || (source_info_->first == times.front() && source_info_->last == times.back()))) {
        return *source_info_;
    }
    SourceInfo info;
    info.serial = source.serial();
    info.length = n;
    if (n > 0) {
        info.first = times.front();
        info.last = times.back();
    }
    info.monotonic = std::is_sorted(times.begin(), times.end());
    info.minutes = infer_minutes(source);
    info.capability = std::make_shared<const storage::VolumeCapability>(storage::dataframe_volume_capability(&source));
    info.volume_used = info.capability->available() && source.has_volume();
    if (const auto* form = source.attribute(CONTEXT_ATTRIBUTE); form != nullptr && form->is_object()) {
        info.attribute_context = std::make_shared<const instruments::ReplayInstrumentContext>(
            instruments::ReplayInstrumentContext::from_dict(*form));
    }
    source_info_ = std::move(info);
    return *source_info_;
}

const std::shared_ptr<const instruments::ReplayInstrumentContext>& TimeframeManager::effective_context(
    const SourceInfo& info) const noexcept {
    return replay_context_ ? replay_context_ : info.attribute_context;
}

const TimeframeBucketRule& TimeframeManager::rule_for(
    std::size_t timeframe, const std::shared_ptr<const instruments::ReplayInstrumentContext>& context) {
    auto& slot = rules_[timeframe];
    // The rule holds its context alive, so comparing objects by address is sound here.
    if (!slot || slot->context().get() != context.get()) {
        slot.emplace(timeframe, context);
    }
    return *slot;
}

bool TimeframeManager::coarser(std::size_t timeframe, const SourceInfo& info) const noexcept {
    return timeframe_minutes(TIMEFRAME_RULES[timeframe]) > info.minutes;
}

CausalCacheKey TimeframeManager::causal_key(const SourceInfo& info, std::size_t timeframe,
                                            const instruments::ReplayInstrumentContext* context) const noexcept {
    CausalCacheKey key;
    key.source_serial = info.serial;
    key.source_length = info.length;
    key.source_first = info.first;
    key.source_last = info.last;
    key.timeframe = TIMEFRAME_RULES[timeframe].code;
    key.source_minutes = info.minutes;
    key.context_serial = context != nullptr ? context->serial() : 0;
    return key;
}

bool TimeframeManager::RowSignature::matches(const RowSignature& other) const noexcept {
    if (time != other.time) {
        return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!same_value(values[i], other.values[i])) {
            return false;
        }
    }
    return true;
}

TimeframeManager::RowSignature TimeframeManager::signature_at(const core::CandleSeries& source,
                                                              std::size_t row) noexcept {
    RowSignature signature;
    signature.time = source.times()[row];
    signature.values = {source.opens()[row], source.highs()[row], source.lows()[row], source.closes()[row],
                        source.has_volume() ? source.volumes()[row] : MISSING_VALUE};
    return signature;
}

bool TimeframeManager::prices_present(const core::CandleSeries& source, std::size_t row) noexcept {
    return !std::isnan(source.opens()[row]) && !std::isnan(source.highs()[row]) && !std::isnan(source.lows()[row]) &&
           !std::isnan(source.closes()[row]);
}

// ---------------------------------------------------------------------------
// Buckets, full conversion, boundary

core::UtcTime TimeframeManager::causal_bucket_start(core::UtcTime timestamp, std::string_view timeframe,
                                                    const core::CandleSeries* source_df) {
    const std::size_t tf = timeframe_index(timeframe);
    auto context = replay_context_;
    if (!context && source_df != nullptr) {
        context = source_info(*source_df).attribute_context;
    }
    return rule_for(tf, context).bucket_of(timestamp).start;
}

std::size_t TimeframeManager::estimated_candles(const SourceInfo& info, const TimeframeRule& rule) noexcept {
    if (info.length == 0) {
        return 0;
    }
    const auto span_minutes = std::max<std::int64_t>(0, (info.last - info.first).count() / 60'000'000);
    std::int64_t width = timeframe_minutes(rule);
    if (rule.kind == BucketKind::MONTH) {
        width = 28 * 1440;
    }
    // Room for the partial buckets at both ends and daylight-saving changes.
    const auto estimate = static_cast<std::size_t>(span_minutes / width + 16);
    return std::min(info.length, estimate);
}

template <class RowAt>
TimeframeManager::Aggregate TimeframeManager::aggregate(const core::CandleSeries& source, std::size_t rows,
                                                        RowAt row_at, const TimeframeBucketRule& rule,
                                                        bool volume_used, core::CandleSeries& out) {
    const auto times = source.times();
    const auto opens = source.opens();
    const auto highs = source.highs();
    const auto lows = source.lows();
    const auto closes = source.closes();
    const auto volumes = source.volumes();
    Aggregate result;
    TimeframeBucket bucket;
    bool open_bucket = false;
    double o = MISSING_VALUE;
    double h = MISSING_VALUE;
    double l = MISSING_VALUE;
    double c = MISSING_VALUE;
    double v = MISSING_VALUE;
    const auto emit = [&] {
        if (!std::isnan(o) && !std::isnan(h) && !std::isnan(l) && !std::isnan(c)) {
            out.append(bucket.start, o, h, l, c, v);
            result.last_bucket = bucket;
        }
    };
    for (std::size_t k = 0; k < rows; ++k) {
        const std::size_t p = row_at(k);
        const core::UtcTime t = times[p];
        if (!open_bucket || !(t < bucket.end)) {
            const TimeframeBucket next = rule.bucket_of(t);
            if (!open_bucket || next.begin != bucket.begin) {
                if (open_bucket) {
                    emit();
                }
                bucket = next;
                open_bucket = true;
                o = h = l = c = v = MISSING_VALUE;
            } else {
                bucket.end = next.end;
            }
        }
        if (std::isnan(o)) {
            o = opens[p];
        }
        h = std::isnan(h) ? highs[p] : (std::isnan(highs[p]) ? h : std::max(h, highs[p]));
        l = std::isnan(l) ? lows[p] : (std::isnan(lows[p]) ? l : std::min(l, lows[p]));
        if (!std::isnan(closes[p])) {
            c = closes[p];
        }
        if (volume_used && !std::isnan(volumes[p])) {
            v = std::isnan(v) ? volumes[p] : v + volumes[p];
        }
    }
    if (open_bucket) {
        emit();
    }
    return result;
}

std::shared_ptr<const core::CandleSeries> TimeframeManager::convert(const core::CandleSeries& source,
                                                                    std::string_view timeframe) {
    const std::size_t tf = timeframe_index(timeframe);
    if (source.empty()) {
        return std::make_shared<const core::CandleSeries>(source);
    }
    const SourceInfo& info = source_info(source);
    const auto& context = effective_context(info);
    const ConversionKey key{info.serial, info.length, info.first, info.last, tf, context ? context->serial() : 0};
    for (auto it = conversions_.begin(); it != conversions_.end(); ++it) {
        if (it->key == key) {
            conversions_.splice(conversions_.begin(), conversions_, it);
            return conversions_.front().table;
        }
    }
    auto table = std::make_shared<core::CandleSeries>();
    if (!coarser(tf, info)) {
        *table = source;
    } else {
        table->attributes() = source.attributes();
        if (source.has_volume()) {
            table->add_volume_column();
        }
        table->reserve(estimated_candles(info, TIMEFRAME_RULES[tf]));
        const auto& rule = rule_for(tf, context);
        if (info.monotonic) {
            (void)aggregate(source, info.length, [](std::size_t k) { return k; }, rule, source.has_volume(), *table);
        } else {
            std::vector<std::size_t> order(info.length);
            std::iota(order.begin(), order.end(), std::size_t{0});
            const auto times = source.times();
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
            (void)aggregate(source, order.size(), [&](std::size_t k) { return order[k]; }, rule,
                            source.has_volume(), *table);
        }
        if (context) {
            table->set_attribute(std::string(CONTEXT_ATTRIBUTE), context->to_dict());
        }
    }
    if (coarser(tf, info)) {
        storage::ensure_volume_column(*table, *info.capability);
    } else {
        // A table not aggregated keeps the source's columns as they are.
        storage::apply_volume_capability(*table, *info.capability);
    }
    table->set_attribute("timeframe", std::string(TIMEFRAME_RULES[tf].code));
    conversions_.push_front({key, table});
    if (conversions_.size() > CONVERSION_CACHE_CAPACITY) {
        conversions_.pop_back();
    }
    return table;
}

std::size_t TimeframeManager::next_causal_boundary_source_cursor_bar(const core::CandleSeries& source,
                                                                     std::string_view timeframe,
                                                                     std::size_t source_cursor_bar) {
    const std::size_t tf = timeframe_index(timeframe);
    const std::size_t n = source.size();
    if (n == 0) {
        return 0;
    }
    const std::size_t cursor = std::clamp<std::size_t>(source_cursor_bar, 1, n);
    const SourceInfo& info = source_info(source);
    if (!coarser(tf, info)) {
        return std::min(cursor + 1, n);
    }
    const auto& rule = rule_for(tf, effective_context(info));
    const auto times = source.times();
    TimeframeBucket bucket = rule.bucket_of(times[cursor - 1]);
    for (std::size_t next = cursor + 1; next <= n; ++next) {
        const core::UtcTime t = times[next - 1];
        ++metrics_.boundary_bucket_checks;
        if (t < bucket.end && t >= bucket.begin) {
            continue;
        }
        const TimeframeBucket other = rule.bucket_of(t);
        if (other.begin != bucket.begin) {
            return next;
        }
        bucket.end = other.end;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Causal projection

std::shared_ptr<CausalProjection> TimeframeManager::empty_projection(const core::CandleSeries& source,
                                                                     std::size_t timeframe,
                                                                     std::optional<core::UtcTime> cursor) const {
    auto frame = std::make_shared<CausalProjection>();
    frame->candles_.attributes() = source.attributes();
    if (source.has_volume()) {
        frame->candles_.add_volume_column();
    }
    frame->timeframe_ = TIMEFRAME_RULES[timeframe].code;
    frame->cursor_time_ = cursor;
    frame->source_cursor_bar_ = 0;
    return frame;
}

std::shared_ptr<const CausalProjection> TimeframeManager::deliver(const std::shared_ptr<CausalProjection>& frame,
                                                                  bool copy_result) {
    if (copy_result) {
        return std::make_shared<const CausalProjection>(*frame);
    }
    return frame;
}

std::size_t TimeframeManager::visible_count(const core::CandleSeries& source, const SourceInfo& info,
                                            std::optional<core::UtcTime> cursor) {
    const auto times = source.times();
    if (!cursor) {
        return times.size();
    }
    if (info.monotonic) {
        return static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), *cursor) - times.begin());
    }
    return static_cast<std::size_t>(
        std::count_if(times.begin(), times.end(), [&](core::UtcTime t) { return t <= *cursor; }));
}

IndicatorSourceIdentity TimeframeManager::new_identity(const CausalCacheKey& key) noexcept {
    // Process serials, so no lineage of this manager is ever mistaken for one of
    // another candle source that an indicator may have read before.
    return IndicatorSourceIdentity{core::next_process_serial(), key};
}

void TimeframeManager::stamp(CausalProjection& frame, const SourceInfo& info, std::size_t timeframe,
                             std::size_t count, core::UtcTime cursor_time, const IndicatorSourceIdentity& identity,
                             std::optional<std::size_t> change_from,
                             const std::shared_ptr<const instruments::ReplayInstrumentContext>& context) const {
    // Timed only for the UI timing trace; off, not even the clock is read.
    const bool traced = diagnostics_ != nullptr && diagnostics_->ui_trace_enabled();
    const auto started = traced ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    frame.timeframe_ = TIMEFRAME_RULES[timeframe].code;
    frame.cursor_time_ = cursor_time;
    frame.source_cursor_bar_ = count;
    frame.future_rows_ = info.length - count;
    frame.forming_start_ = frame.candles_.empty() ? std::nullopt : std::optional{frame.candles_.times().back()};
    frame.identity_ = identity;
    frame.changed_from_ = change_from;
    // What indicator calculators read off any candle table to extend rather than recompute.
    annotate(frame.candles_, core::INDICATOR_SOURCE_IDENTITY_ATTRIBUTE, identity.lineage);
    if (change_from) {
        annotate(frame.candles_, core::INDICATOR_CHANGED_FROM_ATTRIBUTE, *change_from);
    } else if (const auto it = frame.candles_.attributes().find(core::INDICATOR_CHANGED_FROM_ATTRIBUTE);
               it != frame.candles_.attributes().end()) {
        frame.candles_.attributes().erase(it);
    }
    frame.hashed_ = true;
    frame.hash_rows_ = frame.candles_.size();
    if (frame.volume_capability_ != info.capability) {
        frame.volume_capability_ = info.capability;
    }
    if (frame.context_ != context) {
        frame.context_ = context;
    }
    frame.zone_aware_ = context != nullptr;
    if (traced) {
        const double elapsed_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        core::Json fields = core::Json::object();
        fields["projection_rows"] = frame.candles_.size();
        fields["source_cursor_after"] = count;
        fields["indicator_changed_from"] = change_from ? static_cast<std::int64_t>(*change_from) : std::int64_t{-1};
        fields["forming_bucket_start"] = timestamp_text(frame.forming_start_, frame.zone_aware_);
        diagnostics_->record_replay_event("CAUSAL_METADATA_PREPARATION", elapsed_ms, fields, true);
    }
}

namespace {

const core::CandleSeries& table_or_empty(const std::shared_ptr<const core::CandleSeries>& source) {
    static const core::CandleSeries empty;
    return source ? *source : empty;
}

}  // namespace

std::shared_ptr<const CausalProjection> TimeframeManager::convert_causal(const core::CandleSeries& source,
                                                                         std::string_view timeframe,
                                                                         std::optional<core::UtcTime> cursor_timestamp,
                                                                         bool copy_result) {
    return causal_from(source, nullptr, timeframe, cursor_timestamp, copy_result);
}

std::shared_ptr<const CausalProjection> TimeframeManager::convert_causal(
    const std::shared_ptr<const core::CandleSeries>& source, std::string_view timeframe,
    std::optional<core::UtcTime> cursor_timestamp, bool copy_result) {
    return causal_from(table_or_empty(source), source, timeframe, cursor_timestamp, copy_result);
}

std::shared_ptr<const CausalProjection> TimeframeManager::causal_from(const core::CandleSeries& source,
                                                                      const SharedSource& shared,
                                                                      std::string_view timeframe,
                                                                      std::optional<core::UtcTime> cursor_timestamp,
                                                                      bool copy_result) {
    const std::size_t tf = timeframe_index(timeframe);
    if (source.empty()) {
        state_.reset();
        return empty_projection(source, tf, cursor_timestamp);
    }
    const SourceInfo& info = source_info(source);
    const auto& context = effective_context(info);
    const CausalCacheKey key = causal_key(info, tf, context.get());
    std::size_t count = 0;
    if (!copy_result && coarser(tf, info) && state_ && state_->key == key && state_->cursor < info.length &&
        cursor_timestamp && *cursor_timestamp == source.times()[state_->cursor]) {
        count = state_->cursor + 1;
    } else {
        count = visible_count(source, info, cursor_timestamp);
    }
    if (count == 0) {
        state_.reset();
        return empty_projection(source, tf, cursor_timestamp);
    }
    if (info.monotonic) {
        if (auto reused = reuse(source, info, key, count, copy_result)) {
            return reused;
        }
    }
    return rebuild(source, shared, info, tf, key, count, cursor_timestamp, copy_result);
}

std::shared_ptr<const CausalProjection> TimeframeManager::convert_causal_source_cursor(
    const core::CandleSeries& source, std::string_view timeframe, std::size_t source_cursor_bar, bool copy_result) {
    return causal_at_cursor_from(source, nullptr, timeframe, source_cursor_bar, copy_result);
}

std::shared_ptr<const CausalProjection> TimeframeManager::convert_causal_source_cursor(
    const std::shared_ptr<const core::CandleSeries>& source, std::string_view timeframe,
    std::size_t source_cursor_bar, bool copy_result) {
    return causal_at_cursor_from(table_or_empty(source), source, timeframe, source_cursor_bar, copy_result);
}

std::shared_ptr<const CausalProjection> TimeframeManager::causal_at_cursor_from(const core::CandleSeries& source,
                                                                                const SharedSource& shared,
                                                                                std::string_view timeframe,
                                                                                std::size_t source_cursor_bar,
                                                                                bool copy_result) {
    const std::size_t tf = timeframe_index(timeframe);
    if (source.empty()) {
        return causal_from(source, shared, timeframe, std::nullopt, copy_result);
    }
    const SourceInfo& info = source_info(source);
    const std::size_t count = std::clamp<std::size_t>(source_cursor_bar, 1, info.length);
    if (!info.monotonic) {
        return causal_from(source, shared, timeframe, source.times()[count - 1], copy_result);
    }
    const auto& context = effective_context(info);
    const CausalCacheKey key = causal_key(info, tf, context.get());
    if (auto reused = reuse(source, info, key, count, copy_result)) {
        return reused;
    }
    return rebuild(source, shared, info, tf, key, count, source.times()[count - 1], copy_result);
}

std::shared_ptr<const CausalProjection> TimeframeManager::reuse(const core::CandleSeries& source,
                                                                const SourceInfo& info, const CausalCacheKey& key,
                                                                std::size_t count, bool copy_result) {
    if (!state_ || !(state_->key == key) || count < state_->cursor) {
        return nullptr;
    }
    CausalState& state = *state_;
    if (count == state.cursor) {
        if (signature_at(source, count - 1).matches(state.signature)) {
            ++metrics_.same_cursor_hits;
            return deliver(state.frame, copy_result);
        }
        if (!refreshable(source)) {
            return nullptr;
        }
        refresh_tail(source, info);
        return deliver(state.frame, copy_result);
    }
    std::optional<std::size_t> change_from;
    if (refreshable(source)) {
        refresh_tail(source, info);
        change_from = state.frame->changed_from_;
    } else if (!signature_at(source, state.cursor - 1).matches(state.signature)) {
        return nullptr;
    }
    if (!advance(source, info, count, change_from)) {
        return nullptr;
    }
    return deliver(state_->frame, copy_result);
}

std::shared_ptr<const CausalProjection> TimeframeManager::rebuild(const core::CandleSeries& source,
                                                                  const SharedSource& shared,
                                                                  const SourceInfo& info, std::size_t timeframe,
                                                                  const CausalCacheKey& key, std::size_t count,
                                                                  std::optional<core::UtcTime> cursor,
                                                                  bool copy_result) {
    state_.reset();
    const auto& context = effective_context(info);
    const bool prefix_mode = !coarser(timeframe, info);
    const auto times = source.times();

    // The rows in replay order: a prefix, or the visible rows sorted by time.
    std::vector<std::size_t> order;
    if (!info.monotonic) {
        for (std::size_t p = 0; p < info.length; ++p) {
            if (!cursor || times[p] <= *cursor) {
                order.push_back(p);
            }
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
        count = order.size();
    }
    const auto row_at = [&](std::size_t k) { return info.monotonic ? k : order[k]; };

    auto frame = std::make_shared<CausalProjection>();
    auto& candles = frame->candles_;
    candles.attributes() = source.attributes();
    candles.add_volume_column();
    Aggregate aggregate_result;
    if (prefix_mode && info.monotonic && shared.get() == &source) {
        // The rows themselves, read in place: a later step only moves the end.
        candles = core::CandleSeries::prefix_of(shared, count);
        candles.add_volume_column();
        frame->states_.reserve(info.length);
    } else if (prefix_mode) {
        // Room for the whole source: every later step appends one row without allocating.
        candles.reserve(info.length);
        frame->states_.reserve(info.length);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t p = row_at(k);
            candles.append(times[p], source.opens()[p], source.highs()[p], source.lows()[p], source.closes()[p],
                           source.has_volume() ? source.volumes()[p] : MISSING_VALUE);
        }
    } else {
        const std::size_t capacity = estimated_candles(info, TIMEFRAME_RULES[timeframe]);
        candles.reserve(capacity);
        frame->states_.reserve(capacity);
        aggregate_result = aggregate(source, count, row_at, rule_for(timeframe, context), info.volume_used, candles);
    }
    storage::ensure_volume_column(candles, *info.capability);
    frame->states_.assign(candles.size(), CandleState::CLOSED);
    if (!frame->states_.empty()) {
        frame->states_.back() = CandleState::FORMING;
    }
    const IndicatorSourceIdentity identity = new_identity(key);
    const std::size_t last_row = row_at(count - 1);
    stamp(*frame, info, timeframe, count, times[last_row], identity, std::nullopt, context);
    ++metrics_.full_projection_builds;

    // An aggregated projection is advanced only from the bucket of its last
    // revealed row; when that bucket made no candle (its rows miss a price so
    // far) the next call builds again, so the later rows still join its rows.
    const bool forming_is_last = prefix_mode || (aggregate_result.last_bucket &&
                                                 aggregate_result.last_bucket->begin ==
                                                     rule_for(timeframe, context).bucket_of(times[last_row]).begin);
    if (info.monotonic && forming_is_last) {
        CausalState state;
        state.mode = prefix_mode ? Mode::SOURCE_PREFIX : Mode::AGGREGATING;
        state.key = key;
        state.timeframe = timeframe;
        state.cursor = count;
        state.cursor_time = times[last_row];
        state.signature = signature_at(source, last_row);
        state.identity = identity;
        state.frame = frame;
        if (!prefix_mode) {
            const std::size_t last = candles.size() - 1;
            state.bucket = *aggregate_result.last_bucket;
            state.forming_high = candles.highs()[last];
            state.forming_low = candles.lows()[last];
            state.forming_close = candles.closes()[last];
            state.forming_volume = candles.volumes()[last];
        }
        state_ = std::move(state);
    }
    return deliver(frame, copy_result);
}

bool TimeframeManager::refreshable(const core::CandleSeries& source) const noexcept {
    const CausalState& state = *state_;
    const std::size_t row = state.cursor - 1;
    if (row >= source.size()) {
        return false;
    }
    const RowSignature now = signature_at(source, row);
    return !now.matches(state.signature) && now.time == state.signature.time && prices_present(source, row);
}

void TimeframeManager::refresh_tail(const core::CandleSeries& source, const SourceInfo& info) {
    CausalState& state = *state_;
    CausalProjection& frame = *state.frame;
    auto& candles = frame.candles_;
    const std::size_t row = state.cursor - 1;
    std::size_t change_from = 0;
    if (state.mode == Mode::SOURCE_PREFIX) {
        // Rows read in place already show the source's values.
        if (candles.shared_table().get() != &source) {
            const double volume = source.has_volume() ? source.volumes()[row] : candles.volumes()[row];
            candles.set_row(row, core::CandleRow{source.times()[row], source.opens()[row], source.highs()[row],
                                                 source.lows()[row], source.closes()[row], volume});
        }
        change_from = row;
    } else {
        const auto times = source.times();
        std::size_t first = row;
        while (first > 0 && times[first - 1] >= state.bucket.begin) {
            --first;
        }
        core::CandleSeries scratch;
        const TimeframeBucketRule& rule = rule_for(state.timeframe, frame.context_);
        (void)aggregate(source, row - first + 1, [first](std::size_t k) { return first + k; }, rule,
                        info.volume_used, scratch);
        const std::size_t last = candles.size() - 1;
        if (scratch.empty()) {
            return;
        }
        const std::size_t s = scratch.size() - 1;
        state.forming_high = scratch.highs()[s];
        state.forming_low = scratch.lows()[s];
        state.forming_close = scratch.closes()[s];
        state.forming_volume = scratch.has_volume() ? scratch.volumes()[s] : MISSING_VALUE;
        candles.set_row(last, core::CandleRow{candles.times()[last], scratch.opens()[s], state.forming_high,
                                              state.forming_low, state.forming_close, state.forming_volume});
        change_from = last;
    }
    state.signature = signature_at(source, row);
    stamp(frame, info, state.timeframe, state.cursor, state.signature.time, state.identity,
          change_from, frame.context_);
}

bool TimeframeManager::advance(const core::CandleSeries& source, const SourceInfo& info, std::size_t count,
                               std::optional<std::size_t> change_from) {
    CausalState& state = *state_;
    CausalProjection& frame = *state.frame;
    auto& candles = frame.candles_;
    const auto times = source.times();
    const auto opens = source.opens();
    const auto highs = source.highs();
    const auto lows = source.lows();
    const auto closes = source.closes();
    const auto volumes = source.volumes();
    const bool has_volume = source.has_volume();
    const std::size_t timeframe = state.timeframe;

    if (state.mode == Mode::SOURCE_PREFIX) {
        const std::size_t from = change_from.value_or(state.cursor);
        const bool in_place = candles.shared_table() != nullptr;
        for (std::size_t p = state.cursor; p < count; ++p) {
            frame.states_.back() = CandleState::CLOSED;
            if (!in_place) {
                candles.append(times[p], opens[p], highs[p], lows[p], closes[p],
                               has_volume ? volumes[p] : MISSING_VALUE);
            }
            frame.states_.push_back(CandleState::FORMING);
            ++metrics_.incremental_projection_updates;
        }
        if (in_place) {
            candles.set_shared_rows(count);
        }
        state.cursor = count;
        state.cursor_time = times[count - 1];
        state.signature = signature_at(source, count - 1);
        stamp(frame, info, timeframe, count, state.cursor_time, state.identity, from, frame.context_);
        return true;
    }

    const std::size_t from = change_from.value_or(candles.size() - 1);
    const TimeframeBucketRule& rule = rule_for(timeframe, frame.context_);
    for (std::size_t p = state.cursor; p < count; ++p) {
        if (!prices_present(source, p) || candles.empty()) {
            state_.reset();
            return false;
        }
        const core::UtcTime t = times[p];
        bool same = t < state.bucket.end;
        TimeframeBucket next;
        if (!same) {
            next = rule.bucket_of(t);
            same = next.begin == state.bucket.begin;
            if (same) {
                state.bucket.end = next.end;
            }
        }
        const double volume = info.volume_used ? volumes[p] : MISSING_VALUE;
        if (same) {
            state.forming_high = std::max(state.forming_high, highs[p]);
            state.forming_low = std::min(state.forming_low, lows[p]);
            state.forming_close = closes[p];
            if (!std::isnan(volume)) {
                state.forming_volume = std::isnan(state.forming_volume) ? volume : state.forming_volume + volume;
            }
            const std::size_t last = candles.size() - 1;
            candles.set_row(last, core::CandleRow{candles.times()[last], candles.opens()[last], state.forming_high,
                                                  state.forming_low, state.forming_close, state.forming_volume});
        } else {
            frame.states_.back() = CandleState::CLOSED;
            candles.append(next.start, opens[p], highs[p], lows[p], closes[p], volume);
            frame.states_.push_back(CandleState::FORMING);
            state.bucket = next;
            state.forming_high = highs[p];
            state.forming_low = lows[p];
            state.forming_close = closes[p];
            state.forming_volume = volume;
        }
        ++metrics_.incremental_projection_updates;
    }
    state.cursor = count;
    state.cursor_time = times[count - 1];
    state.signature = signature_at(source, count - 1);
    stamp(frame, info, timeframe, count, state.cursor_time, state.identity, from, frame.context_);
    return true;
}

// ---------------------------------------------------------------------------
// Switch cache

std::shared_ptr<const CausalProjection> TimeframeManager::convert_causal_for_timeframe_switch(
    const core::CandleSeries& source, std::string_view timeframe, std::optional<core::UtcTime> cursor_timestamp) {
    return causal_for_switch_from(source, nullptr, timeframe, cursor_timestamp);
}

std::shared_ptr<const CausalProjection> TimeframeManager::convert_causal_for_timeframe_switch(
    const std::shared_ptr<const core::CandleSeries>& source, std::string_view timeframe,
    std::optional<core::UtcTime> cursor_timestamp) {
    return causal_for_switch_from(table_or_empty(source), source, timeframe, cursor_timestamp);
}

std::shared_ptr<const CausalProjection> TimeframeManager::causal_for_switch_from(
    const core::CandleSeries& source, const SharedSource& shared, std::string_view timeframe,
    std::optional<core::UtcTime> cursor_timestamp) {
    const std::size_t tf = timeframe_index(timeframe);
    if (source.empty()) {
        return causal_from(source, shared, timeframe, cursor_timestamp, false);
    }
    const SourceInfo& info = source_info(source);
    const std::size_t count = visible_count(source, info, cursor_timestamp);
    if (count == 0) {
        return causal_from(source, shared, timeframe, cursor_timestamp, false);
    }
    const auto& context = effective_context(info);
    const CausalCacheKey key = causal_key(info, tf, context.get());
    // The last visible row: the prefix's last, or the latest visible of an unordered source.
    std::size_t last_row = count - 1;
    if (!info.monotonic) {
        const auto times = source.times();
        std::optional<std::size_t> latest;
        for (std::size_t p = 0; p < info.length; ++p) {
            if ((!cursor_timestamp || times[p] <= *cursor_timestamp) && (!latest || times[p] >= times[*latest])) {
                latest = p;
            }
        }
        last_row = *latest;
    }
    const SwitchKey switch_key{key, count, signature_at(source, last_row)};
    auto& entry = switch_cache_[tf];
    if (entry && entry->key.matches(switch_key)) {
        ++metrics_.switch_projection_cache_hits;
        if (!coarser(tf, info) && info.monotonic) {
            return rebuild(source, shared, info, tf, key, count, cursor_timestamp, false);
        }
        state_.reset();
        auto frame = std::make_shared<CausalProjection>(*entry->frame);
        frame->digest_ = core::Sha1{};
        frame->digested_rows_ = 0;
        const IndicatorSourceIdentity identity = new_identity(key);
        const auto frame_context = (context && frame->context_) ? context : frame->context_;
        stamp(*frame, info, tf, count, source.times()[last_row], identity, std::nullopt, frame_context);
        if (info.monotonic && !frame->candles_.empty()) {
            const auto& candles = frame->candles_;
            const std::size_t last = candles.size() - 1;
            CausalState state;
            state.mode = Mode::AGGREGATING;
            state.key = key;
            state.timeframe = tf;
            state.cursor = count;
            state.cursor_time = source.times()[last_row];
            state.signature = switch_key.signature;
            state.identity = identity;
            state.bucket = rule_for(tf, frame_context).bucket_of(state.cursor_time);
            state.bucket.start = candles.times()[last];
            state.forming_high = candles.highs()[last];
            state.forming_low = candles.lows()[last];
            state.forming_close = candles.closes()[last];
            state.forming_volume = candles.volumes()[last];
            state.frame = frame;
            state_ = std::move(state);
        }
        return frame;
    }
    ++metrics_.switch_projection_cache_misses;
    auto result = causal_from(source, shared, timeframe, cursor_timestamp, false);
    entry = SwitchEntry{switch_key, std::make_shared<const CausalProjection>(*result)};
    return result;
}

bool TimeframeManager::remember_timeframe_switch_projection(const core::CandleSeries& source,
                                                            std::string_view timeframe,
                                                            const CausalProjection* frame) {
    const std::size_t tf = timeframe_index(timeframe);
    if (source.empty() || frame == nullptr || frame->empty() || frame->source_cursor_bar() == 0 ||
        frame->source_cursor_bar() > source.size()) {
        return false;
    }
    const SourceInfo& info = source_info(source);
    const auto& context = effective_context(info);
    const std::size_t count = frame->source_cursor_bar();
    const SwitchKey switch_key{causal_key(info, tf, context.get()), count, signature_at(source, count - 1)};
    switch_cache_[tf] = SwitchEntry{switch_key, std::make_shared<const CausalProjection>(*frame)};
    return true;
}

}  // namespace tav::replay
