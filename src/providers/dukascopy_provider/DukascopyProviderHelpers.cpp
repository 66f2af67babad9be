// providers/dukascopy_provider/DukascopyProviderHelpers.cpp
#include "providers/dukascopy_provider/DukascopyProviderHelpers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <system_error>
#include <tuple>

#include "core/Errors.hpp"
#include "core/FailureKinds.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"
#include "providers/http/HttpErrors.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"

namespace tav::providers::dukascopy {

namespace {

std::optional<std::int64_t> count_field(const core::Json& record, const char* key) {
    const core::Json* value = record.is_object() ? core::find_key(record, key) : nullptr;
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->is_number_float() ? static_cast<std::int64_t>(value->get<double>()) : value->get<std::int64_t>();
}

std::string text_field(const core::Json& record, const char* key) {
    const core::Json* value = record.is_object() ? core::find_key(record, key) : nullptr;
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

//! Row identity for duplicate removal: a missing volume differs from every number.
using RowKey = std::tuple<std::int64_t, double, double, double, double, bool, double>;

RowKey key_of(const core::CandleRow& row) {
    return {row.time.time_since_epoch().count(), row.open, row.high, row.low, row.close, row.volume.has_value(),
            row.volume.value_or(0.0)};
}

std::optional<int> status_of(const std::exception& failure) {
    if (const auto* http_error = http::find_cause<http::HttpError>(failure)) {
        return http_error->status();
    }
    const FailureProperties properties = failure_properties(failure);
    if (properties.status_code && properties.status_code->is_number_integer()) {
        return properties.status_code->get<int>();
    }
    return std::nullopt;
}

template <class Failure>
[[noreturn]] void raise_nested(Failure&& replacement) {
    std::throw_with_nested(std::forward<Failure>(replacement));
}

}  // namespace

storage::HistoricalDataRequest request_for_window(const storage::HistoricalDataRequest& request,
                                                  const HistoricalDataPlanWindow& window) {
    storage::MetadataMap options = request.options();
    options["window_id"] = window.window_id;
    return storage::HistoricalDataRequest(request.provider_id(), request.canonical_symbol_id(),
                                          request.provider_symbol(), request.market_id(), request.exchange_id(),
                                          request.data_type(), window.start_datetime, window.end_datetime,
                                          request.timeframe(), request.destination(), std::move(options));
}

std::optional<core::CandleSeries> concat_non_empty(const std::vector<core::CandleSeries>& tables) {
    std::optional<core::CandleSeries> joined;
    std::set<RowKey> seen;
    for (const core::CandleSeries& table : tables) {
        for (std::size_t index = 0; index < table.size(); ++index) {
            const core::CandleRow row = table.row(index);
            if (!seen.insert(key_of(row)).second) {
                continue;
            }
            if (!joined) {
                joined.emplace();
            }
            joined->append(row);
        }
    }
    return joined;
}

std::int64_t path_size(const std::optional<std::filesystem::path>& path) noexcept {
    if (!path || path->empty()) {
        return 0;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(*path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

namespace {

//! A downloader message without its log prefix ("[DUKASCOPY] ", "[DOWNLOAD] "), as a row shows it.
std::string display_message(std::string message) {
    for (const std::string_view prefix : {std::string_view("[DUKASCOPY] "), std::string_view("[DOWNLOAD] ")}) {
        if (message.starts_with(prefix)) {
            message.erase(0, prefix.size());
        }
    }
    return message;
}

//! What a waiting download waits for, from the downloader's stage: the
//! server's cool-down after a busy answer, its answer, or an hour tried
//! again; empty while nothing is waited for.
std::string waiting_for(std::string_view stage, const std::string& message, const ProgressPayload& record) {
    const auto number = [&record](std::string_view key) -> double {
        const core::Json* value = record.is_object() ? core::find_key(record, key) : nullptr;
        return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
    };
    const auto busy_answers = static_cast<long long>(number("http_503_count"));
    const std::string answers =
        busy_answers > 0 ? " (" + std::to_string(busy_answers) + (busy_answers == 1 ? " busy answer" : " busy answers") +
                               " so far)"
                         : std::string();
    if (stage == "server_busy") {
        const auto seconds = static_cast<long long>(std::ceil(number("global_cooldown_seconds")));
        return "Dukascopy: the server is busy; the next request goes out in " + std::to_string(std::max(1LL, seconds)) +
               " s" + answers + ".";
    }
    if (stage == "waiting_for_response") {
        return "Dukascopy to answer" + answers + ".";
    }
    if (stage == "retrying") {
        // From "Retrying 2024-01-02 14:00 (Attempt 2/3)": the hour and the try it waits for.
        constexpr std::string_view RETRYING = "Retrying ";
        constexpr std::string_view ATTEMPT = " (Attempt ";
        std::string_view rest(message);
        if (!rest.starts_with(RETRYING)) {
            return "an hour file to be tried again" + answers + ".";
        }
        rest.remove_prefix(RETRYING.size());
        const std::size_t cut = rest.find(ATTEMPT);
        std::string text = "the " + std::string(rest.substr(0, cut)) + " UTC hour file to be tried again";
        if (cut != std::string_view::npos) {
            std::string_view attempt = rest.substr(cut + ATTEMPT.size());
            if (attempt.ends_with(')')) attempt.remove_suffix(1);
            const std::size_t slash = attempt.find('/');
            if (slash != std::string_view::npos) {
                text += " (attempt " + std::string(attempt.substr(0, slash)) + " of " +
                        std::string(attempt.substr(slash + 1)) + ")";
            }
        }
        return text + answers + ".";
    }
    return {};
}

}  // namespace

ProgressCallback adapt_dukascopy_progress(const ProviderProgressCallback& callback) {
    if (!callback) {
        return {};
    }
    return [callback](const ProgressPayload& record) {
        std::string stage = text_field(record, "stage");
        if (stage.empty()) {
            stage = "downloading";
        }
        std::int64_t current = count_field(record, "request_index").value_or(count_field(record, "requests_sent").value_or(0));
        std::int64_t total = count_field(record, "total_requests").value_or(0);
        // The datafeed reports hours done of hours planned: the truest measure of how far a download is.
        const std::optional<std::int64_t> hours_planned = count_field(record, "total");
        const std::optional<std::int64_t> hours_done = count_field(record, "completed");
        if (hours_planned && hours_done && *hours_planned > 0) {
            total = *hours_planned;
            current = std::max<std::int64_t>(0, *hours_done);
        }
        if (total > 0 && stage != "already_up_to_date") {
            current = std::min(current, total - 1);
        }
        std::optional<double> percent;
        if (total > 0) {
            percent = static_cast<double>(current) / static_cast<double>(total) * 100.0;
        } else if (const core::Json* given = core::find_key(record, "percent"); given != nullptr && given->is_number()) {
            percent = given->get<double>();
        }
        ProviderLifecycleStateValue state = ProviderLifecycleState::CONNECTED;
        if (stage == "already_up_to_date") {
            state = ProviderLifecycleState::COMPLETED;
        } else if (stage == "retrying" || stage == "server_busy" || stage == "waiting_for_response") {
            state = ProviderLifecycleState::THROTTLED;
        }
        storage::MetadataMap statistics;
        for (const char* key : {"downloaded_bytes", "expected_bytes", "remaining_bytes", "retry_count", "timeout_count",
                                "http_503_count", "skipped_hours", "unavailable_hours"}) {
            if (const core::Json* value = record.is_object() ? core::find_key(record, key) : nullptr) {
                statistics[key] = *value;
            }
        }
        storage::MetadataMap metadata{{"dukascopy_stage", stage}};
        if (const auto bytes = count_field(record, "downloaded_bytes")) {
            metadata["bytes_downloaded"] = *bytes;
        }
        if (const auto expected = count_field(record, "expected_bytes")) {
            metadata["bytes_expected"] = *expected;
        }
        if (hours_planned && hours_done) {
            metadata["hours_done"] = *hours_done;
            metadata["hours_planned"] = *hours_planned;
        }
        std::string message = display_message(text_field(record, "message"));
        if (std::string waiting = waiting_for(stage, message, record); !waiting.empty()) {
            metadata["waiting_for"] = std::move(waiting);
        }
        callback(ProviderProgressEvent{.provider_id = "dukascopy",
                                       .message = message.empty() ? stage : std::move(message),
                                       .current = current,
                                       .total = total,
                                       .percent = percent,
                                       .lifecycle_state = state,
                                       .statistics = std::move(statistics),
                                       .metadata = std::move(metadata)});
    };
}

void rethrow_dukascopy_failure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProviderRuntimeCancelled&) {
        throw;
    } catch (const core::CancelledError&) {
        raise_nested(ProviderRuntimeCancelled("Dukascopy download cancelled."));
    } catch (const std::exception& error) {
        const std::string text = error.what();
        const std::optional<int> status = status_of(error);
        if (status == 429) {
            const auto* http_error = http::find_cause<http::HttpError>(error);
            raise_nested(ProviderRateLimitExceeded(
                "Dukascopy rate limit reached.",
                http_error != nullptr ? retry_after_seconds(http_error->headers()) : failure_properties(error).retry_after_seconds));
        }
        constexpr std::array<int, 5> UNAVAILABLE{408, 500, 502, 503, 504};
        if (status && std::find(UNAVAILABLE.begin(), UNAVAILABLE.end(), *status) != UNAVAILABLE.end()) {
            throw ProviderFailure<core::ConnectionError>("Dukascopy service unavailable: HTTP " + std::to_string(*status),
                                                         FailureProperties{.status_code = *status});
        }
        if (http::find_cause<core::TimeoutError>(error) != nullptr) {
            raise_nested(core::TimeoutError("Dukascopy request timed out: " + text));
        }
        if (http::find_cause<core::ConnectionError>(error) != nullptr) {
            raise_nested(core::ConnectionError("Dukascopy connection failed: " + text));
        }
        if (!status && dynamic_cast<const core::ValueError*>(&error) != nullptr) {
            raise_nested(core::ValueError(text));
        }
        raise_nested(ProviderRuntimeError("Dukascopy provider execution failed: " + text));
    }
    throw ProviderRuntimeError("Dukascopy provider execution failed.");
}

}  // namespace tav::providers::dukascopy
