// providers/provider_runtime/ProviderRuntime.cpp
#include "providers/provider_runtime/ProviderRuntime.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/Errors.hpp"
#include "core/Uuid.hpp"
#include "providers/provider_runtime/ProviderFailureCategory.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/provider_runtime/WindowMerge.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {
namespace {

using Stage = ProviderRuntimeStage;
using Status = ProviderRuntimeResultStatus;
using storage::MetadataMap;

constexpr std::string_view PROVIDER_RUNTIME_CANCELLED_MESSAGE = "Provider runtime execution cancelled.";
constexpr std::string_view RATE_LIMIT_KEYS[] = {REQUEST_DELAY_SECONDS_KEY, BURST_LIMIT_KEY, BURST_WINDOW_SECONDS_KEY,
                                                DAILY_QUOTA_KEY, COOLDOWN_SECONDS_KEY};

[[noreturn]] void not_a_number(std::string_view key, const core::Json& value) {
    throw core::ValueError("Rate-limit metadata " + std::string(key) + " is not a number: " + core::dump_json(value));
}

//! A declared number read by `read`; nothing when missing or null, a failure when it is no number.
template <class Read>
auto declared(const MetadataMap& metadata, std::string_view key, Read read) -> decltype(read(core::Json())) {
    const auto held = metadata.find(key);
    if (held == metadata.end() || held->second.is_null()) {
        return std::nullopt;
    }
    if (auto number = read(held->second)) {
        return number;
    }
    not_a_number(key, held->second);
}
std::optional<double> declared_number(const MetadataMap& metadata, std::string_view key) {
    return declared(metadata, key, json_number);
}
std::optional<std::int64_t> declared_whole(const MetadataMap& metadata, std::string_view key) {
    return declared(metadata, key, json_whole_number);
}

//! Replaces the provider's rule when its metadata declares any rate-limit key.
void configure_rate_limit(ProviderRateLimitManager& limiter, const std::string& provider_id,
                          const ProviderDescriptor& descriptor) {
    MetadataMap metadata = descriptor.metadata;
    for (const auto& [key, value] : descriptor.capabilities.metadata) {
        metadata.insert_or_assign(key, value);
    }
    if (std::none_of(std::begin(RATE_LIMIT_KEYS), std::end(RATE_LIMIT_KEYS),
                     [&](std::string_view key) { return metadata.find(key) != metadata.end(); })) {
        return;
    }
    const auto or_default = [](std::optional<double> value, double fallback) {
        return value && *value != 0.0 ? *value : fallback;
    };
    limiter.configure(provider_id,
                      ProviderRateLimitRule{
                          .request_delay_seconds = or_default(declared_number(metadata, REQUEST_DELAY_SECONDS_KEY), 0.0),
                          .burst_limit = declared_whole(metadata, BURST_LIMIT_KEY),
                          .burst_window_seconds = or_default(declared_number(metadata, BURST_WINDOW_SECONDS_KEY), 1.0),
                          .daily_quota = declared_whole(metadata, DAILY_QUOTA_KEY),
                          .cooldown_seconds = or_default(declared_number(metadata, COOLDOWN_SECONDS_KEY), 0.0)});
}

std::string new_execution_id() {
    std::string id = core::random_uuid4();
    std::erase(id, '-');
    return id;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

std::string acquisition_status_of(const MetadataMap& metadata) {
    const auto held = metadata.find("acquisition_status");
    return held != metadata.end() && held->second.is_string() ? upper(held->second.get<std::string>()) : std::string();
}

std::int64_t int_or_zero(const MetadataMap& metadata, std::string_view key) {
    const auto held = metadata.find(key);
    return held != metadata.end() && held->second.is_number() ? held->second.get<std::int64_t>() : 0;
}

void check_cancelled(const core::CancellationToken* token) {
    if (token != nullptr && token->is_cancelled()) {
        throw ProviderRuntimeCancelled(std::string(PROVIDER_RUNTIME_CANCELLED_MESSAGE));
    }
}

std::string joined_errors(const CredentialResolution& resolution) {
    if (resolution.errors.empty()) {
        return resolution.status.message;
    }
    std::string text;
    for (const auto& error : resolution.errors) {
        text += text.empty() ? error : "; " + error;
    }
    return text;
}

//! One execution's working state.
class Execution {
public:
    Execution(const HistoricalDataPlan& plan, HistoricalDataProvider& provider, const ProviderCredentialResolver& resolver,
              ProviderRateLimitManager& limiter, const RetryPolicy& retry, const AuthenticationRecovery& recovery,
              int max_reauthentications, const ProviderExecutionProgressCallback& progress,
              const core::CancellationToken* token, std::string_view credential_ref)
        : plan_(plan),
          provider_(provider),
          resolver_(resolver),
          limiter_(limiter),
          retry_(retry),
          recovery_(recovery),
          max_reauthentications_(max_reauthentications),
          progress_(progress),
          token_(token),
          credential_ref_(credential_ref),
          provider_id_(plan.request.provider_id()),
          execution_id_(new_execution_id()) {}

    ProviderRuntimeExecutionResult run(ProviderExecutionHistory& history);

private:
    void emit(Stage stage, std::string message, std::int64_t current = 0, std::int64_t total = 0,
              std::string window_id = {}, MetadataMap metadata = {}) const;
    [[nodiscard]] std::string redact(std::string_view text) const;
    [[nodiscard]] std::string redact(const std::exception& failure) const;
    CredentialResolution resolve() const;
    void guarded();
    HistoricalDataResult run_windows();
    HistoricalDataResult download_window(const HistoricalDataPlanWindow& window, std::int64_t i, std::int64_t n);
    HistoricalDataResult call_provider(const HistoricalDataPlanWindow& window, std::int64_t i, std::int64_t n);
    void reauthenticate(const HistoricalDataPlanWindow& window, std::int64_t i, std::int64_t n);

    const HistoricalDataPlan& plan_;
    HistoricalDataProvider& provider_;
    const ProviderCredentialResolver& resolver_;
    ProviderRateLimitManager& limiter_;
    const RetryPolicy& retry_;
    const AuthenticationRecovery& recovery_;
    int max_reauthentications_;
    const ProviderExecutionProgressCallback& progress_;
    const core::CancellationToken* token_;
    std::string credential_ref_;
    std::string provider_id_;
    std::string execution_id_;

    CredentialResolution resolution_{};
    std::vector<ProviderCredential> redaction_credentials_;
    std::vector<std::string> warnings_;
    std::vector<std::string> errors_;
    std::vector<ProviderDiagnostic> runtime_diagnostics_;
    std::int64_t retries_ = 0;
    std::int64_t reauthentications_ = 0;
    std::string failure_category_;
    std::optional<HistoricalDataResult> combined_;
    Status status_ = Status::FAILED;
};

void Execution::emit(Stage stage, std::string message, std::int64_t current, std::int64_t total,
                     std::string window_id, MetadataMap metadata) const {
    if (!progress_) {
        return;
    }
    ProviderExecutionProgress event{.execution_id = execution_id_,
                                    .provider_id = provider_id_,
                                    .stage = stage,
                                    .message = std::move(message),
                                    .current = current,
                                    .total = total,
                                    .window_id = std::move(window_id),
                                    .timestamp = local_time_now(),
                                    .metadata = std::move(metadata)};
    if (total != 0) {
        event.percent = static_cast<double>(current) / static_cast<double>(total) * 100.0;
    }
    progress_(event);
}

std::string Execution::redact(std::string_view text) const {
    if (redaction_credentials_.empty()) {
        return sanitize_provider_message(text);
    }
    std::string result = sanitize_provider_message(text, &redaction_credentials_.front());
    for (std::size_t k = 1; k < redaction_credentials_.size(); ++k) {
        result = redact_credentials(result, &redaction_credentials_[k].values);
    }
    return result;
}

std::string Execution::redact(const std::exception& failure) const {
    const std::string_view text = failure.what();
    if (text.empty()) {
        return {};
    }
    return redact(text);
}

CredentialResolution Execution::resolve() const {
    return resolver_.resolve(provider_id_, provider_.credential_spec(), credential_ref_);
}

void Execution::guarded() {
    check_cancelled(token_);
    emit(Stage::PLANNING, "Execution accepted by provider runtime.");
    resolution_ = resolve();
    if (resolution_.credential) {
        redaction_credentials_.push_back(*resolution_.credential);
    }
    if (!resolution_.valid()) {
        throw ProviderCredentialError(joined_errors(resolution_));
    }
    const ProviderLifecycleContext context{
        .execution_id = execution_id_,
        .plan = &plan_,
        .credential_metadata = resolution_.credential ? &resolution_.credential->metadata : nullptr};
    ProviderLifecycleManager::initialize(provider_, context);
    ProviderLifecycleManager::configure(provider_, context);
    emit(Stage::CONNECTING, "Connecting provider.");
    ProviderLifecycleManager::connect(provider_, context);
    emit(Stage::AUTHENTICATING,
         resolution_.status.message.empty() ? std::string("Authenticating provider.") : resolution_.status.message);
    ProviderLifecycleManager::authenticate(provider_, resolution_.credential ? &*resolution_.credential : nullptr,
                                           context);

    combined_ = run_windows();
    const std::string aggregate = acquisition_status_of(combined_->metadata);
    status_ = aggregate == "PARTIAL" ? Status::PARTIAL : combined_->success ? Status::COMPLETED : Status::FAILED;
    for (const auto& warning : combined_->warnings) {
        warnings_.push_back(redact(warning));
    }
    for (const auto& error : combined_->errors) {
        errors_.push_back(redact(error));
    }
    retries_ = combined_->statistics.retry_count;
    reauthentications_ = int_or_zero(combined_->statistics.metadata, "reauthentication_count");
    switch (status_) {
        case Status::PARTIAL:
            emit(Stage::COMPLETED, "Provider runtime execution partially completed; valid coverage was preserved.", 1, 1);
            break;
        case Status::COMPLETED:
            emit(Stage::COMPLETED, "Provider runtime execution completed.", 1, 1);
            break;
        default:
            emit(Stage::FAILED, "Provider runtime execution failed.", 0, 1);
            break;
    }
}

HistoricalDataResult Execution::call_provider(const HistoricalDataPlanWindow& window, std::int64_t i, std::int64_t n) {
    const ProviderProgressCallback bridge = [&](const ProviderProgressEvent& event) {
        Stage stage = Stage::DOWNLOADING;
        switch (event.lifecycle_state.member().value_or(ProviderLifecycleState::DISCONNECTED)) {
            case ProviderLifecycleState::AUTHENTICATED:
                stage = Stage::AUTHENTICATING;
                break;
            case ProviderLifecycleState::COMPLETED:
                stage = Stage::COMPLETED;
                break;
            case ProviderLifecycleState::FAILED:
                stage = Stage::FAILED;
                break;
            default:
                break;
        }
        const double fraction =
            event.total != 0
                ? std::clamp(static_cast<double>(event.current) / static_cast<double>(event.total), 0.0, 1.0)
                : 0.0;
        const double overall = (static_cast<double>(i - 1) + fraction) / static_cast<double>(std::max<std::int64_t>(1, n));
        MetadataMap metadata{{"provider_statistics", core::Json(event.statistics)}, {"chunk_current", i}, {"chunk_total", n}};
        for (const auto& [key, value] : event.metadata) {
            metadata.insert_or_assign(key, value);
        }
        emit(stage, event.message, static_cast<std::int64_t>(overall * 1000.0), 1000, window.window_id,
             std::move(metadata));
    };
    const core::NeverCancelled never;
    const ProviderCancellationToken& token = token_ != nullptr ? *token_ : never;
    if (auto* windowed = offered<WindowDownloadOperation>(provider_)) {
        return windowed->download_historical_data_window(plan_, window, bridge, token);
    }
    if (auto* whole = offered<RequestDownloadOperation>(provider_)) {
        return whole->download_historical_data(plan_.request, window, bridge, token);
    }
    throw ProviderRuntimeError("Provider " + provider_id_ + " does not expose a historical download execution method.");
}

void Execution::reauthenticate(const HistoricalDataPlanWindow& window, std::int64_t i, std::int64_t n) {
    emit(Stage::REAUTHENTICATING, "Provider authentication is required to continue.", i - 1, n, window.window_id,
         {{"state", "reauthenticating"}, {"attempt", reauthentications_ + 1}});
    if (!recovery_(provider_id_)) {
        check_cancelled(token_);
        throw ProviderCredentialError("Provider reauthentication was cancelled or failed.");
    }
    CredentialResolution renewed = resolve();
    if (!renewed.valid()) {
        throw ProviderCredentialError(joined_errors(renewed));
    }
    const ProviderLifecycleContext context{.execution_id = execution_id_, .plan = &plan_, .reauthentication = true};
    ProviderLifecycleManager::authenticate(provider_, renewed.credential ? &*renewed.credential : nullptr, context);
    if (renewed.credential) {
        redaction_credentials_.push_back(*renewed.credential);
    }
    ++reauthentications_;
}

HistoricalDataResult Execution::download_window(const HistoricalDataPlanWindow& window, std::int64_t i,
                                                std::int64_t n) {
    for (int attempt = 1;;) {
        check_cancelled(token_);
        try {
            return call_provider(window, i, n);
        } catch (const ProviderRuntimeCancelled&) {
            throw;
        } catch (const std::exception& failure) {
            const FailureProperties properties = failure_properties(failure);
            if (properties.authentication_required) {
                if (!recovery_ || reauthentications_ >= max_reauthentications_) {
                    throw;
                }
                reauthenticate(window, i, n);
                continue;
            }
            if (!retry_.should_retry(failure, attempt)) {
                throw;
            }
            ++retries_;
            const double delay = retry_.delay_for(failure, attempt);
            const bool throttled = is_failure_kind(failure, FailureKind::RATE_LIMIT_EXCEEDED) ||
                                   (properties.status_code && json_whole_number(*properties.status_code) == 429) ||
                                   properties.retry_after_seconds.has_value();
            if (throttled) {
                limiter_.apply_cooldown(provider_id_, delay);
            }
            emit(Stage::DOWNLOADING, "Retrying provider request after transient failure: " + redact(failure), i - 1, n,
                 window.window_id,
                 {{"attempt", attempt}, {"delay_seconds", delay}, {"chunk_current", i}, {"chunk_total", n}});
            if (delay > 0.0) {
                limiter_.sleep(delay, token_);
            }
            ++attempt;
        }
    }
}

HistoricalDataResult Execution::run_windows() {
    std::vector<HistoricalDataPlanWindow> windows = plan_.windows;
    if (windows.empty()) {
        windows.push_back({.start_datetime = plan_.request.start_datetime(),
                           .end_datetime = plan_.request.end_datetime(),
                           .window_id = "window-0001",
                           .sequence = 1});
    }
    const auto n = static_cast<std::int64_t>(windows.size());
    std::vector<storage::UniversalDataset> datasets;
    std::vector<HistoricalDataPage> pages;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    core::Json window_metadata = core::Json::array();
    std::int64_t records = 0;
    std::int64_t bytes = 0;
    std::int64_t succeeded = 0;
    std::int64_t failed = 0;
    std::int64_t partial = 0;
    MetadataMap last_entry;

    for (std::int64_t i = 1; i <= n; ++i) {
        const HistoricalDataPlanWindow& window = windows[static_cast<std::size_t>(i - 1)];
        check_cancelled(token_);
        const ProviderRateLimitState granted = limiter_.acquire(
            provider_id_, window.request_weight, token_, [&](double wait) {
                emit(Stage::DOWNLOADING, "Waiting for provider rate limit.", i - 1, n, window.window_id,
                     {{"state", "waiting_for_rate_limit"}, {"retry_after_seconds", wait}});
            });
        if (granted.limited) {
            throw ProviderRateLimitExceeded("Provider daily quota exceeded.");
        }
        emit(Stage::DOWNLOADING, "Downloading historical data window.", i - 1, n, window.window_id,
             {{"chunk_current", i}, {"chunk_total", n}});
        HistoricalDataResult result = download_window(window, i, n);
        emit(Stage::PARSING, "Provider response received.", i, n, window.window_id,
             {{"chunk_current", i}, {"chunk_total", n}});
        emit(Stage::CONVERTING, "Provider data converted to universal data.", i, n, window.window_id,
             {{"chunk_current", i}, {"chunk_total", n}});

        if (result.dataset) {
            records += static_cast<std::int64_t>(result.dataset->record_count());
            datasets.push_back(std::move(*result.dataset));
        }
        pages.insert(pages.end(), std::make_move_iterator(result.pages.begin()),
                     std::make_move_iterator(result.pages.end()));
        warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
        errors.insert(errors.end(), result.errors.begin(), result.errors.end());

        const std::string status = acquisition_status_of(result.metadata);
        const bool success = result.success && status != "FAILURE";
        if (status == "PARTIAL") {
            ++partial;
        }
        if (success) {
            ++succeeded;
        } else {
            ++failed;
            if (result.errors.empty()) {
                errors.push_back("Provider acquisition reported an unsuccessful result for window " + window.window_id +
                                 (status.empty() ? std::string(".") : " (" + status + ")."));
            }
        }
        last_entry = result.metadata;
        last_entry["window_success"] = result.success;
        last_entry["window_id"] = window.window_id;
        window_metadata.push_back(core::Json(last_entry));
        bytes += result.statistics.bytes_downloaded;
    }
    emit(Stage::PIPELINE_PROCESSING, "Provider result ready for acquisition pipeline.", n, n);
    auto [merged, merge_statistics] = merge_universal_datasets(datasets, token_);

    const storage::RecordTimestamp now = local_time_now();
    HistoricalDataStatistics statistics{.request_count = n,
                                        .page_count = static_cast<std::int64_t>(pages.size()),
                                        .record_count = records,
                                        .bytes_downloaded = bytes,
                                        .retry_count = retries_,
                                        .started_at = now,
                                        .completed_at = now};
    statistics.metadata = {{"reauthentication_count", reauthentications_},
                           {"duplicates_removed", int_or_zero(merge_statistics, DUPLICATES_REMOVED_KEY)},
                           {"candles_received", int_or_zero(merge_statistics, CANDLES_RECEIVED_KEY)},
                           {"candles_accepted", int_or_zero(merge_statistics, CANDLES_ACCEPTED_KEY)}};
    const std::string aggregate = (partial > 0 || (succeeded > 0 && failed > 0)) ? "PARTIAL"
                                  : failed > 0                                   ? "FAILURE"
                                                                                 : "SUCCESS";
    MetadataMap metadata{{"execution_id", execution_id_},
                         {"window_count", n},
                         {"successful_window_count", succeeded},
                         {"failed_window_count", failed},
                         {"partial_window_count", partial},
                         {"window_metadata", std::move(window_metadata)}};
    for (auto& [key, value] : merge_statistics) {
        metadata.insert_or_assign(key, value);
    }
    for (auto& [key, value] : last_entry) {
        metadata.insert_or_assign(key, value);
    }
    metadata.insert_or_assign("acquisition_status", aggregate);
    return HistoricalDataResult{.request = plan_.request,
                                .dataset = std::move(merged),
                                .pages = std::move(pages),
                                .success = failed == 0,
                                .diagnostics = ProviderDiagnostics{.provider_id = provider_id_},
                                .statistics = std::move(statistics),
                                .warnings = std::move(warnings),
                                .errors = std::move(errors),
                                .metadata = std::move(metadata)};
}

ProviderRuntimeExecutionResult Execution::run(ProviderExecutionHistory& history) {
    const storage::RecordTimestamp started_at = local_time_now();
    const auto timer = std::chrono::steady_clock::now();
    warnings_ = plan_.warnings;
    const auto cancelled = [this] {
        status_ = Status::CANCELLED;
        failure_category_ = "cancelled";
        emit(Stage::CANCELLED, std::string(PROVIDER_RUNTIME_CANCELLED_MESSAGE));
    };
    const auto failed = [this](std::string category, std::string text) {
        status_ = Status::FAILED;
        failure_category_ = std::move(category);
        errors_.push_back(text);
        runtime_diagnostics_.push_back({.code = "runtime_failure",
                                        .message = text,
                                        .severity = DiagnosticSeverity::ERROR,
                                        .timestamp = local_time_now()});
        emit(Stage::FAILED, std::move(text));
    };
    try {
        guarded();
    } catch (const ProviderRuntimeCancelled&) {
        cancelled();
    } catch (const std::exception& failure) {
        if (token_ != nullptr && token_->is_cancelled()) {
            cancelled();
        } else {
            failed(provider_failure_category(failure), redact(failure));
        }
    } catch (...) {
        // A provider threw something that is no exception: still close it and report.
        if (token_ != nullptr && token_->is_cancelled()) {
            cancelled();
        } else {
            failed("provider_failure", sanitize_provider_message(std::nullopt));
        }
    }

    // Both always run once the provider was found; a failure of either ends the call after both.
    std::exception_ptr closing_failure;
    try {
        ProviderLifecycleManager::disconnect(provider_);
    } catch (...) {
        closing_failure = std::current_exception();
    }
    try {
        ProviderLifecycleManager::dispose(provider_);
    } catch (...) {
        if (!closing_failure) {
            closing_failure = std::current_exception();
        }
    }
    if (closing_failure) {
        std::rethrow_exception(closing_failure);
    }

    const double duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - timer).count();
    ProviderDiagnostics provider_diagnostics = safe_provider_diagnostics(provider_, provider_id_);
    const MetadataMap metadata{{"reauthentication_count", reauthentications_}, {"failure_category", failure_category_}};
    ProviderExecutionDiagnostics diagnostics{.provider_id = provider_id_,
                                             .execution_id = execution_id_,
                                             .lifecycle_state = provider_diagnostics.lifecycle_state,
                                             .authentication = resolution_.status,
                                             .diagnostics = std::move(provider_diagnostics.diagnostics),
                                             .warnings = warnings_,
                                             .errors = errors_,
                                             .retry_count = retries_,
                                             .duration_seconds = duration,
                                             .metadata = metadata};
    diagnostics.diagnostics.insert(diagnostics.diagnostics.end(), runtime_diagnostics_.begin(),
                                   runtime_diagnostics_.end());
    ProviderExecutionHistoryEntry entry{.execution_id = execution_id_,
                                        .provider_id = provider_id_,
                                        .dataset = plan_.request.canonical_symbol_id(),
                                        .plan = plan_,
                                        .started_at = started_at,
                                        .finished_at = local_time_now(),
                                        .duration_seconds = duration,
                                        .result = status_,
                                        .warnings = warnings_,
                                        .errors = errors_,
                                        .retry_count = retries_,
                                        .metadata = metadata};
    history.record(entry);

    ProviderRuntimeExecutionResult result{.execution_id = execution_id_,
                                          .provider_id = provider_id_,
                                          .plan = plan_,
                                          .status = status_,
                                          .diagnostics = std::move(diagnostics),
                                          .history_entry = std::move(entry)};
    if (combined_) {
        result.dataset = combined_->dataset;
        result.pages = combined_->pages;
        result.result = std::move(combined_);
    }
    return result;
}

}  // namespace

void ProviderLifecycleManager::initialize(HistoricalDataProvider& provider, const ProviderLifecycleContext& context) {
    if (auto* steps = offered<ProviderLifecycle>(provider)) {
        steps->initialize(context);
    }
}
void ProviderLifecycleManager::configure(HistoricalDataProvider& provider, const ProviderLifecycleContext& context) {
    if (auto* steps = offered<ProviderLifecycle>(provider)) {
        steps->configure(context);
    }
}
void ProviderLifecycleManager::connect(HistoricalDataProvider& provider, const ProviderLifecycleContext& context) {
    if (auto* steps = offered<ProviderLifecycle>(provider)) {
        steps->connect(context);
    }
}
void ProviderLifecycleManager::authenticate(HistoricalDataProvider& provider, const ProviderCredential* credential,
                                            const ProviderLifecycleContext& context) {
    if (auto* steps = offered<ProviderLifecycle>(provider)) {
        steps->authenticate(credential, context);
    }
}
void ProviderLifecycleManager::disconnect(HistoricalDataProvider& provider) {
    if (auto* steps = offered<ProviderLifecycle>(provider)) {
        steps->disconnect();
    }
}
void ProviderLifecycleManager::dispose(HistoricalDataProvider& provider) {
    if (auto* steps = offered<ProviderLifecycle>(provider)) {
        steps->dispose();
    }
}

ProviderDiagnostics safe_provider_diagnostics(const HistoricalDataProvider& provider, const std::string& provider_id) {
    try {
        return provider.diagnostics();
    } catch (const std::exception& failure) {
        return ProviderDiagnostics{.provider_id = provider_id,
                                   .diagnostics = {{.code = "diagnostics_failed",
                                                    .message = failure.what(),
                                                    .severity = DiagnosticSeverity::WARNING,
                                                    .timestamp = local_time_now()}}};
    }
}

ProviderRuntime::ProviderRuntime(std::shared_ptr<const ProviderRegistry> registry, ProviderRuntimeOptions options)
    : registry_(std::move(registry)),
      resolver_(options.credential_resolver ? std::move(options.credential_resolver)
                                            : std::make_shared<const ProviderCredentialResolver>()),
      rate_limiter_(options.rate_limiter ? std::move(options.rate_limiter)
                                         : std::make_shared<ProviderRateLimitManager>(
                                               std::map<std::string, ProviderRateLimitRule>{},
                                               std::move(options.sleeper))),
      retry_policy_(std::move(options.retry_policy)),
      history_(options.history ? std::move(options.history) : std::make_shared<ProviderExecutionHistory>()),
      recovery_(std::move(options.authentication_recovery)),
      max_reauthentications_(std::max(0, options.max_reauthentication_attempts)) {}

ProviderRuntimeExecutionResult ProviderRuntime::execute_plan(const HistoricalDataPlan& plan,
                                                             const ProviderExecutionProgressCallback& progress,
                                                             const core::CancellationToken* token,
                                                             std::string_view credential_ref) {
    const std::string& provider_id = plan.request.provider_id();
    const ProviderRegistry::ProviderPtr provider = registry_->get(provider_id);
    configure_rate_limit(*rate_limiter_, provider_id, provider->descriptor());
    Execution execution(plan, *provider, *resolver_, *rate_limiter_, retry_policy_, recovery_, max_reauthentications_,
                        progress, token, credential_ref);
    return execution.run(*history_);
}

}  // namespace tav::providers
