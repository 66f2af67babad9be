// providers/historical_download_planner/HistoricalDownloadPlanner.cpp
#include "providers/historical_download_planner/HistoricalDownloadPlanner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "providers/provider_sdk/ProviderNormalizers.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {
namespace {

using storage::MetadataMap;
using storage::RecordTimestamp;
using storage::UniversalRecordType;
using Records = std::optional<std::int64_t>;

PlanningDiagnostic diagnostic(DiagnosticSeverity severity, PlanningDiagnosticCode code, std::string message) {
    return PlanningDiagnostic{.code = code, .message = std::move(message), .severity = severity};
}
PlanningDiagnostic error(PlanningDiagnosticCode code, std::string message) {
    return diagnostic(DiagnosticSeverity::ERROR, code, std::move(message));
}
PlanningDiagnostic warning(PlanningDiagnosticCode code, std::string message) {
    return diagnostic(DiagnosticSeverity::WARNING, code, std::move(message));
}

//! Missing: `fallback`; null: nothing; else what `read` makes of it, or `fallback`.
template <class Number, class Read>
std::optional<Number> read_metadata(const MetadataMap& metadata, std::string_view key, std::optional<Number> fallback,
                                    Read read) {
    const auto held = metadata.find(key);
    if (held == metadata.end()) {
        return fallback;
    }
    if (held->second.is_null()) {
        return std::nullopt;
    }
    const std::optional<Number> number = read(held->second);
    return number ? number : fallback;
}

std::string planner_trimmed_lower(std::string_view text) {
    return normalize_lookup_key(text);
}

//! Python's truth of a declared flag: false, 0, "" and null are false.
bool truthy(const core::Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        return !value.empty();
    }
    return false;
}

//! The entry of a per-timeframe map held under `key`, read as a number.
std::optional<double> per_timeframe(const MetadataMap& metadata, std::string_view key, const std::string& timeframe) {
    const auto held = metadata.find(key);
    if (held == metadata.end() || !held->second.is_object()) {
        return std::nullopt;
    }
    const auto entry = held->second.find(timeframe);
    if (entry == held->second.end()) {
        return std::nullopt;
    }
    const MetadataMap one{{"value", *entry}};
    return metadata_number(one, "value");
}

//! The capabilities of which a data type needs any one; none for an unknown type.
std::vector<ProviderCapability> required_capabilities(UniversalRecordType type) {
    using C = ProviderCapability;
    switch (type) {
        case UniversalRecordType::TICK:
            return {C::TICK_DATA};
        case UniversalRecordType::TRADE:
            return {C::TRADE_DATA};
        case UniversalRecordType::QUOTE:
            return {C::QUOTE_DATA};
        case UniversalRecordType::OHLC:
            return {C::OHLC};
        case UniversalRecordType::OHLCV:
            return {C::OHLCV, C::OHLC};
        case UniversalRecordType::VOLUME:
            return {C::VOLUME_DATA, C::OHLCV};
        case UniversalRecordType::DEPTH:
            return {C::DEPTH_L2, C::DEPTH_L3};
        case UniversalRecordType::UNKNOWN:
            break;
    }
    return {};
}

PaginationStrategy pagination_of(const ProviderDescriptor& provider, const MetadataMap& metadata) {
    if (const auto held = metadata.find("pagination_strategy");
        held != metadata.end() && !held->second.is_null() && truthy(held->second)) {
        return held->second.is_string()
                   ? normalize_enum(PaginationStrategyValue(held->second.get<std::string>()), PaginationStrategy::UNKNOWN)
                   : PaginationStrategy::UNKNOWN;
    }
    const auto& capabilities = provider.capabilities;
    if (capabilities.supports(ProviderCapability::CURSOR_PAGINATION)) {
        return PaginationStrategy::CURSOR;
    }
    if (capabilities.supports(ProviderCapability::CONTINUATION_TOKEN)) {
        return PaginationStrategy::CONTINUATION_TOKEN;
    }
    if (capabilities.supports(ProviderCapability::OFFSET_PAGINATION)) {
        return PaginationStrategy::OFFSET;
    }
    if (capabilities.supports(ProviderCapability::TIME_WINDOW_PAGINATION)) {
        return PaginationStrategy::TIME_WINDOW;
    }
    return PaginationStrategy::NONE;
}

CheckpointResumeMode resume_mode_of(PaginationStrategy strategy) {
    switch (strategy) {
        case PaginationStrategy::CURSOR:
        case PaginationStrategy::CONTINUATION_TOKEN:
            return CheckpointResumeMode::CURSOR;
        case PaginationStrategy::OFFSET:
            return CheckpointResumeMode::PAGE;
        default:
            return CheckpointResumeMode::TIMESTAMP;
    }
}

std::string numbered(std::string_view prefix, std::int64_t n) {
    return fmt::format("{}{:04d}", prefix, n);
}

double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

core::Json json_or_null(const std::optional<std::int64_t>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

RecordTimestamp shifted(RecordTimestamp like, std::int64_t epoch_us) {
    return like.is_aware() ? RecordTimestamp::aware(core::from_epoch_us(epoch_us))
                           : RecordTimestamp::naive(core::LocalTime{core::Microseconds{epoch_us}});
}

template <class Value, class Normalize>
bool listed(const std::vector<Value>& values, const Value& wanted, Normalize normalize) {
    const auto member = normalize(wanted);
    return std::any_of(values.begin(), values.end(), [&](const Value& v) { return normalize(v) == member; });
}

std::vector<PlanningDiagnostic> validate(const HistoricalDownloadPlanningInput& input, const MetadataMap& metadata,
                                         std::optional<std::int64_t> bar, UniversalRecordType type, double span) {
    using Code = PlanningDiagnosticCode;
    const auto& request = input.request;
    const auto& provider = input.provider;
    std::vector<PlanningDiagnostic> found;
    if (request.canonical_symbol_id().empty()) {
        found.push_back(error(Code::SYMBOL_NOT_RESOLVED, "Canonical symbol is required."));
    }
    if (request.provider_symbol().empty()) {
        found.push_back(error(Code::SYMBOL_NOT_RESOLVED, "Provider symbol is required."));
    }
    if (request.end_datetime().epoch_us() <= request.start_datetime().epoch_us()) {
        found.push_back(error(Code::INVALID_DATE_RANGE, "End datetime must be after start datetime."));
    }
    if (!bar && type != UniversalRecordType::TICK) {
        found.push_back(error(Code::INVALID_TIMEFRAME, "Unsupported timeframe format: " + request.timeframe()));
    }
    if (!provider.capabilities.supports(ProviderCapability::HISTORICAL_DOWNLOAD)) {
        found.push_back(error(Code::MISSING_CAPABILITY, "Provider does not support historical download."));
    }
    if (!provider.supported_markets.empty() &&
        !listed(provider.supported_markets, request.market_id(), normalize_market_id)) {
        found.push_back(error(Code::UNSUPPORTED_MARKET,
                              "Provider does not support market: " + std::string(request.market_id().text())));
    }
    if (!provider.supported_exchanges.empty() &&
        !listed(provider.supported_exchanges, request.exchange_id(), normalize_exchange_id)) {
        found.push_back(error(Code::UNSUPPORTED_EXCHANGE,
                              "Provider does not support exchange: " + std::string(request.exchange_id().text())));
    }
    if (!provider.supported_data_types.empty() &&
        !listed(provider.supported_data_types, request.data_type(), normalize_record_type)) {
        found.push_back(error(Code::UNSUPPORTED_DATA_TYPE,
                              "Provider does not support data type: " + std::string(request.data_type().text())));
    }
    if (missing_data_capability(provider, request.data_type())) {
        found.push_back(error(Code::UNSUPPORTED_DATA_TYPE,
                              "Provider capability does not allow data type: " + std::string(core::enum_text(type))));
    }
    const std::string timeframe = planner_trimmed_lower(request.timeframe());
    if (!provider.supported_timeframes.empty() && !timeframe.empty() &&
        std::none_of(provider.supported_timeframes.begin(), provider.supported_timeframes.end(),
                     [&](const std::string& listed_one) { return planner_trimmed_lower(listed_one) == timeframe; })) {
        found.push_back(
            error(Code::UNSUPPORTED_TIMEFRAME, "Provider does not support timeframe: " + request.timeframe()));
    }
    if (const auto limit = per_timeframe(metadata, "interval_max_range_days", timeframe);
        limit && span / 86400.0 > *limit) {
        found.push_back(error(Code::UNSUPPORTED_RANGE, "Provider limits " + request.timeframe() + " requests to " +
                                                           core::format_general(*limit, 6) + " days."));
    }
    if (normalize_authentication_type(provider.authentication_type) != AuthenticationType::PUBLIC &&
        !input.credential) {
        found.push_back(
            error(Code::AUTHENTICATION_REQUIRED, "Provider credentials are required before planning execution."));
    }
    if (input.credential && input.credential->expires_at) {
        const RecordTimestamp expiry = *input.credential->expires_at;
        const RecordTimestamp now = input.now ? *input.now : current_time_like(expiry);
        const auto [expiry_now, moment] = comparable_datetimes(expiry, now);
        const auto [expiry_end, end] = comparable_datetimes(expiry, request.end_datetime());
        if (expiry_now.epoch_us() <= moment.epoch_us()) {
            found.push_back(error(Code::AUTHENTICATION_EXPIRED,
                                  "Provider credential metadata indicates the credential is expired."));
        } else if (expiry_end.epoch_us() <= end.epoch_us()) {
            found.push_back(warning(Code::AUTHENTICATION_EXPIRED,
                                    "Provider credential may expire before the requested range completes."));
        }
    }
    return found;
}

std::vector<std::string> warning_messages(const std::vector<PlanningDiagnostic>& diagnostics) {
    std::vector<std::string> messages;
    for (const auto& d : diagnostics) {
        if (d.severity == DiagnosticSeverityValue(DiagnosticSeverity::WARNING)) {
            messages.push_back(d.message);
        }
    }
    return messages;
}

//! The window length in seconds, or nothing for no limit.
std::optional<double> window_length(const MetadataMap& metadata, const std::string& timeframe, Records records,
                                    double span, std::optional<std::int64_t> bar) {
    std::optional<double> days = per_timeframe(metadata, "interval_max_window_days", timeframe);
    if (!days) {
        days = metadata_number(metadata, "max_window_days");
    }
    std::optional<double> length;
    if (days && *days != 0.0) {
        length = *days * 86400.0;
    }
    const auto max_records = metadata_int(metadata, "max_records_per_request");
    if (max_records && *max_records != 0 && records && *records != 0) {
        const double per_second = static_cast<double>(*records) / std::max(span, 1.0);
        if (per_second > 0.0) {
            const double limited = std::max(1.0, static_cast<double>(*max_records) / per_second);
            length = length ? std::min(*length, limited) : limited;
        }
    }
    if (length && bar && *bar > 0) {
        const auto bar_seconds = static_cast<double>(*bar);
        length = std::max(bar_seconds, std::floor(*length / bar_seconds) * bar_seconds);
    }
    return length;
}

}  // namespace

std::optional<std::int64_t> timeframe_seconds(std::string_view timeframe) {
    const std::string code = planner_trimmed_lower(timeframe);
    if (code.empty() || code == "tick") {
        return std::nullopt;
    }
    static constexpr std::pair<std::string_view, std::int64_t> ALIASES[] = {
        {"m1", 60},      {"1m", 60},       {"minute", 60}, {"m5", 300},      {"5m", 300},       {"m15", 900},
        {"15m", 900},    {"m30", 1800},    {"30m", 1800},  {"h1", 3600},     {"1h", 3600},      {"h4", 14400},
        {"4h", 14400},   {"d1", 86400},    {"1d", 86400},  {"daily", 86400}, {"w1", 604800},    {"1w", 604800},
        {"mn1", 2592000}, {"1mo", 2592000},
    };
    for (const auto& [alias, seconds] : ALIASES) {
        if (code == alias) {
            return seconds;
        }
    }
    const std::string_view digits(code.data(), code.size() - 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t unit = 0;
    switch (code.back()) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        case 'w': unit = 604800; break;
        default: return std::nullopt;
    }
    std::int64_t count = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (failure != std::errc() || count > INT64_MAX / unit) {
        return std::nullopt;
    }
    return count * unit;
}

std::pair<RecordTimestamp, RecordTimestamp> comparable_datetimes(RecordTimestamp left, RecordTimestamp right) noexcept {
    if (left.is_aware() == right.is_aware()) {
        return {left, right};
    }
    const auto as_aware = [](RecordTimestamp t) { return t.is_aware() ? t : RecordTimestamp::aware(t.utc()); };
    return {as_aware(left), as_aware(right)};
}

bool missing_data_capability(const ProviderDescriptor& provider, const storage::RecordTypeValue& data_type) {
    const auto required = required_capabilities(normalize_record_type(data_type));
    return !required.empty() &&
           std::none_of(required.begin(), required.end(),
                        [&](ProviderCapability c) { return provider.capabilities.supports(c); });
}

MetadataMap merged_metadata(const ProviderDescriptor& provider) {
    MetadataMap merged = provider.capabilities.metadata;
    for (const auto& [key, value] : provider.metadata) {
        merged.insert_or_assign(key, value);
    }
    return merged;
}

std::optional<std::int64_t> metadata_int(const MetadataMap& metadata, std::string_view key,
                                         std::optional<std::int64_t> fallback) {
    return read_metadata(metadata, key, fallback, json_whole_number);
}

std::optional<double> metadata_number(const MetadataMap& metadata, std::string_view key,
                                      std::optional<double> fallback) {
    return read_metadata(metadata, key, fallback, json_number);
}

std::optional<std::int64_t> proportional_count(std::optional<std::int64_t> value, double fraction) {
    if (!value) {
        return std::nullopt;
    }
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(static_cast<double>(*value) * fraction)));
}

HistoricalDataPlan HistoricalDownloadPlanner::plan(const storage::HistoricalDataRequest& request,
                                                   const ProviderDescriptor& provider,
                                                   std::optional<ProviderCredentialMetadata> credential,
                                                   std::optional<RecordTimestamp> now) const {
    return plan_input(HistoricalDownloadPlanningInput{
        .request = request, .provider = provider, .credential = std::move(credential), .now = now});
}

HistoricalDataPlan HistoricalDownloadPlanner::plan_input(const HistoricalDownloadPlanningInput& input) const {
    const auto& request = input.request;
    const MetadataMap metadata = merged_metadata(input.provider);
    const UniversalRecordType type = normalize_record_type(request.data_type());
    const std::optional<std::int64_t> bar = timeframe_seconds(request.timeframe());
    const double span =
        std::max(0.0, static_cast<double>(request.end_datetime().epoch_us() - request.start_datetime().epoch_us()) /
                          1e6);
    const PaginationStrategy pagination = pagination_of(input.provider, metadata);

    std::vector<PlanningDiagnostic> diagnostics = validate(input, metadata, bar, type, span);
    const bool invalid = std::any_of(diagnostics.begin(), diagnostics.end(), [](const PlanningDiagnostic& d) {
        return d.severity == DiagnosticSeverityValue(DiagnosticSeverity::ERROR);
    });
    if (invalid) {
        HistoricalDataPlan plan{.request = request, .pagination_strategy = pagination};
        plan.warnings = warning_messages(diagnostics);
        plan.diagnostics = PlanningDiagnostics{.diagnostics = std::move(diagnostics), .confidence = 0.5};
        plan.confidence = 0.0;
        plan.estimate.confidence = 0.0;
        plan.metadata = {{"valid", false}};
        return plan;
    }

    // Records, bytes and costs.
    Records records;
    if (type == UniversalRecordType::TICK) {
        const auto per_day = metadata_number(metadata, "tick_records_per_day");
        if (per_day && *per_day != 0.0) {
            records = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(span / 86400.0 * *per_day)));
        }
    } else if (bar && *bar > 0) {
        const double ratio = metadata_number(metadata, "market_session_ratio", 1.0).value_or(1.0);
        records = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(span / static_cast<double>(*bar) * ratio)));
    }
    const auto bytes_at = [&](std::string_view key, std::int64_t fallback) -> Records {
        if (!records) {
            return std::nullopt;
        }
        return *records * metadata_int(metadata, key, fallback).value_or(fallback);
    };
    const Records expected_bytes = bytes_at("expected_record_size_bytes", DEFAULT_RECORD_SIZE_BYTES);
    const Records vaza_bytes = bytes_at("vaza_record_size_bytes", DEFAULT_VAZA_RECORD_SIZE_BYTES);
    const Records universal_bytes = bytes_at("universal_record_size_bytes", DEFAULT_UNIVERSAL_RECORD_SIZE_BYTES);

    // Windows.
    const std::string timeframe = planner_trimmed_lower(request.timeframe());
    const std::optional<double> length = window_length(metadata, timeframe, records, span, bar);
    const std::int64_t weight = std::max<std::int64_t>(1, metadata_int(metadata, "request_weight", 1).value_or(1));
    std::vector<HistoricalDataPlanWindow> windows;
    if (!length || *length >= std::max(span, 1.0)) {
        windows.push_back({.start_datetime = request.start_datetime(),
                           .end_datetime = request.end_datetime(),
                           .window_id = numbered("window-", 1),
                           .expected_records = records,
                           .expected_bytes = expected_bytes,
                           .request_weight = weight,
                           .checkpoint_id = numbered("checkpoint-", 1),
                           .sequence = 1});
    } else {
        const std::int64_t start_us = request.start_datetime().epoch_us();
        const std::int64_t end_us = request.end_datetime().epoch_us();
        const auto step_us = std::max<std::int64_t>(1, std::llround(*length * 1e6));
        for (std::int64_t from = start_us, n = 1; from < end_us; ++n) {
            const std::int64_t to = std::min(end_us, from + step_us);
            const double fraction = (static_cast<double>(to - from) / 1e6) / span;
            windows.push_back({.start_datetime = shifted(request.start_datetime(), from),
                               .end_datetime = shifted(request.start_datetime(), to),
                               .window_id = numbered("window-", n),
                               .expected_records = proportional_count(records, fraction),
                               .expected_bytes = proportional_count(expected_bytes, fraction),
                               .request_weight = weight,
                               .checkpoint_id = numbered("checkpoint-", n),
                               .sequence = n,
                               .parallel_group = "download"});
            from = to;
        }
    }
    const auto requests = static_cast<std::int64_t>(std::max<std::size_t>(1, windows.size()));
    const auto times = [requests](Records per_request) -> Records {
        return per_request ? Records(requests * *per_request) : std::nullopt;
    };
    const Records quota_cost = times(metadata_int(metadata, "quota_cost_per_request"));
    const Records credit_cost = times(metadata_int(metadata, "credit_cost_per_request"));
    const std::int64_t retry_budget =
        requests * std::max<std::int64_t>(0, metadata_int(metadata, "retry_budget_per_request",
                                                          DEFAULT_RETRY_BUDGET_PER_REQUEST)
                                                 .value_or(DEFAULT_RETRY_BUDGET_PER_REQUEST));
    const double per_request =
        metadata_number(metadata, "average_request_seconds", DEFAULT_AVERAGE_REQUEST_SECONDS)
            .value_or(DEFAULT_AVERAGE_REQUEST_SECONDS) +
        metadata_number(metadata, "request_overhead_seconds", DEFAULT_REQUEST_OVERHEAD_SECONDS)
            .value_or(DEFAULT_REQUEST_OVERHEAD_SECONDS);
    const double rate = metadata_number(metadata, "records_per_second_download", DEFAULT_RECORDS_PER_SECOND)
                            .value_or(DEFAULT_RECORDS_PER_SECOND);
    const double transfer = (records && rate != 0.0) ? static_cast<double>(*records) / rate : 0.0;
    const double duration = round_to(static_cast<double>(requests) * per_request + transfer, 3);

    // Checkpoints.
    std::vector<ResumableCheckpoint> checkpoints;
    for (const auto& window : windows) {
        checkpoints.push_back({.checkpoint_id = window.checkpoint_id.empty() ? numbered("checkpoint-", window.sequence)
                                                                             : window.checkpoint_id,
                               .resume_mode = resume_mode_of(pagination),
                               .window_id = window.window_id,
                               .resume_timestamp = window.start_datetime,
                               .metadata = {{"window_sequence", window.sequence}}});
    }

    // Execution hints. An unknown priority fails the planning call.
    const std::int64_t max_parallel =
        std::max<std::int64_t>(1, metadata_int(metadata, "max_parallel_requests", 1).value_or(1));
    const auto sequential_key = metadata.find("sequential_required");
    const bool sequential = sequential_key != metadata.end() ? truthy(sequential_key->second) : max_parallel <= 1;
    ProviderExecutionHints hints{.max_parallel_requests = max_parallel, .sequential_required = sequential};
    hints.parallel_eligible = max_parallel > 1 && !sequential;
    hints.ordering = hints.parallel_eligible ? ExecutionOrdering::PARALLEL : ExecutionOrdering::SEQUENTIAL;
    const auto priority = metadata.find("priority");
    hints.priority = core::parse_enum_strict<PlanPriority>(
        priority != metadata.end() && priority->second.is_string() ? priority->second.get<std::string>()
        : priority != metadata.end()                                ? core::dump_json(priority->second)
                                                                    : std::string("normal"));
    if (const auto dependencies = metadata.find("dependencies");
        dependencies != metadata.end() && dependencies->second.is_array()) {
        for (const auto& item : dependencies->second) {
            hints.dependencies.push_back(item.is_string() ? item.get<std::string>() : core::dump_json(item));
        }
    }
    for (const auto& [key, value] : metadata) {
        if (key.starts_with("max_") || key.ends_with("_limit")) {
            hints.provider_constraints.insert_or_assign(key, value);
        }
    }

    // Confidence.
    double confidence = 0.55;
    if (records) {
        confidence += 0.15;
    }
    if (metadata_int(metadata, "expected_record_size_bytes")) {
        confidence += 0.1;
    }
    if (metadata_number(metadata, "average_request_seconds")) {
        confidence += 0.1;
    }
    if (pagination != PaginationStrategy::UNKNOWN) {
        confidence += 0.05;
    }
    if (type == UniversalRecordType::TICK && !records) {
        confidence -= 0.2;
    }
    confidence = round_to(std::clamp(confidence, 0.1, 0.95), 2);

    // Estimation warnings.
    using Code = PlanningDiagnosticCode;
    const double large_days =
        metadata_number(metadata, "large_download_days", LARGE_DOWNLOAD_DAYS).value_or(LARGE_DOWNLOAD_DAYS);
    if (span / 86400.0 >= large_days) {
        diagnostics.push_back(warning(Code::LARGE_DOWNLOAD,
                                      "Requested date range is large and should be treated as long-running work."));
    }
    const std::int64_t large_bytes =
        metadata_int(metadata, "large_storage_warning_bytes", LARGE_STORAGE_BYTES).value_or(LARGE_STORAGE_BYTES);
    if (expected_bytes && *expected_bytes >= large_bytes) {
        diagnostics.push_back(warning(Code::LARGE_STORAGE, "Estimated storage usage is large."));
    }
    if (const auto available = metadata_int(metadata, "available_quota"); available && quota_cost && *quota_cost > *available) {
        diagnostics.push_back(
            warning(Code::QUOTA_RISK, "Estimated quota cost exceeds available provider quota metadata."));
    }
    if (confidence < 0.5) {
        diagnostics.push_back(warning(Code::LOW_CONFIDENCE,
                                      "Planner confidence is low because provider estimate metadata is incomplete."));
    }

    const auto window_count = static_cast<std::int64_t>(windows.size());
    HistoricalDataPlan plan{.request = request, .pagination_strategy = pagination};
    plan.expected_requests = requests;
    plan.expected_records = records;
    plan.expected_bytes = expected_bytes;
    plan.quota_cost = quota_cost;
    plan.estimated_duration_seconds = duration;
    plan.estimated_credit_cost = credit_cost;
    plan.retry_budget = retry_budget;
    plan.confidence = confidence;
    plan.resumable = !checkpoints.empty();
    plan.checkpoints = std::move(checkpoints);
    plan.windows = std::move(windows);
    plan.execution_hints = std::move(hints);
    plan.estimate = PlanningEstimate{.estimated_duration_seconds = duration,
                                     .expected_requests = requests,
                                     .expected_records = records,
                                     .expected_bytes = expected_bytes,
                                     .expected_vaza_bytes = vaza_bytes,
                                     .expected_universal_dataset_bytes = universal_bytes,
                                     .estimated_quota_cost = quota_cost,
                                     .estimated_credit_cost = credit_cost,
                                     .retry_budget = retry_budget,
                                     .confidence = confidence,
                                     .metadata = {{"timeframe_seconds", json_or_null(bar)},
                                                  {"window_count", window_count}}};
    plan.warnings = warning_messages(diagnostics);
    plan.diagnostics = PlanningDiagnostics{
        .diagnostics = std::move(diagnostics),
        .statistics = {{"expected_requests", requests},
                       {"expected_records", json_or_null(records)},
                       {"expected_bytes", json_or_null(expected_bytes)},
                       {"expected_vaza_bytes", json_or_null(vaza_bytes)},
                       {"expected_universal_dataset_bytes", json_or_null(universal_bytes)},
                       {"estimated_quota_cost", json_or_null(quota_cost)},
                       {"estimated_credit_cost", json_or_null(credit_cost)},
                       {"retry_budget", retry_budget},
                       {"window_count", window_count}},
        .confidence = confidence};
    plan.metadata = {{"valid", true},
                     {"market_definition_id",
                      input.market_definition ? std::string(core::enum_text(input.market_definition->market_id))
                                              : std::string()}};
    return plan;
}

}  // namespace tav::providers
