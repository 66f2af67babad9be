// providers/provider_runtime/ProviderRuntime.hpp
//
// Executes one download plan against the provider its request names, in one
// synchronous call on the caller's thread: applies the provider's declared
// rate limits, resolves its credentials, walks it through its lifecycle, runs
// the windows one after another (rate-limited, retried on transient failures,
// re-authenticated through the caller when the session lapses), bridges its
// progress, merges the window datasets and decides completed, partial,
// cancelled or failed. It always disconnects and disposes the provider once
// found, records a history entry, and redacts every provider text it passes on.
// It writes no files and publishes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/EnumText.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderRateLimitManager.hpp"
#include "providers/provider_runtime/RetryPolicy.hpp"
#include "providers/provider_sdk/HistoricalDataPlan.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/HistoricalDataResult.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"

namespace tav::providers {

enum class ProviderRuntimeStage {
    PLANNING,
    CONNECTING,
    AUTHENTICATING,
    REAUTHENTICATING,
    DOWNLOADING,
    PARSING,
    CONVERTING,
    PIPELINE_PROCESSING,
    COMPLETED,
    CANCELLED,
    FAILED,
};

enum class ProviderRuntimeResultStatus { COMPLETED, PARTIAL, CANCELLED, FAILED };

}  // namespace tav::providers

namespace tav::core {

template <>
struct EnumText<providers::ProviderRuntimeStage> {
    static constexpr std::string_view TYPE_NAME = "ProviderRuntimeStage";
    static constexpr std::array<std::pair<providers::ProviderRuntimeStage, std::string_view>, 11> VALUES{{
        {providers::ProviderRuntimeStage::PLANNING, "planning"},
        {providers::ProviderRuntimeStage::CONNECTING, "connecting"},
        {providers::ProviderRuntimeStage::AUTHENTICATING, "authenticating"},
        {providers::ProviderRuntimeStage::REAUTHENTICATING, "reauthenticating"},
        {providers::ProviderRuntimeStage::DOWNLOADING, "downloading"},
        {providers::ProviderRuntimeStage::PARSING, "parsing"},
        {providers::ProviderRuntimeStage::CONVERTING, "converting"},
        {providers::ProviderRuntimeStage::PIPELINE_PROCESSING, "pipeline_processing"},
        {providers::ProviderRuntimeStage::COMPLETED, "completed"},
        {providers::ProviderRuntimeStage::CANCELLED, "cancelled"},
        {providers::ProviderRuntimeStage::FAILED, "failed"},
    }};
};

template <>
struct EnumText<providers::ProviderRuntimeResultStatus> {
    static constexpr std::string_view TYPE_NAME = "ProviderRuntimeResultStatus";
    static constexpr std::array<std::pair<providers::ProviderRuntimeResultStatus, std::string_view>, 4> VALUES{{
        {providers::ProviderRuntimeResultStatus::COMPLETED, "completed"},
        {providers::ProviderRuntimeResultStatus::PARTIAL, "partial"},
        {providers::ProviderRuntimeResultStatus::CANCELLED, "cancelled"},
        {providers::ProviderRuntimeResultStatus::FAILED, "failed"},
    }};
};

}  // namespace tav::core

namespace tav::providers {

struct ProviderExecutionProgress {
    std::string execution_id;
    //! As the plan's request gives it.
    std::string provider_id;
    ProviderRuntimeStage stage = ProviderRuntimeStage::PLANNING;
    std::string message{};
    std::int64_t current = 0;
    std::int64_t total = 0;
    //! current / total x 100; nothing when total is 0.
    std::optional<double> percent{};
    std::string window_id{};
    //! Local time without zone.
    storage::RecordTimestamp timestamp;
    storage::MetadataMap metadata{};
};

struct ProviderExecutionDiagnostics {
    std::string provider_id;
    std::string execution_id;
    ProviderLifecycleStateValue lifecycle_state = ProviderLifecycleState::DISCONNECTED;
    //! The credential resolution at the start.
    ProviderAuthenticationStatus authentication{};
    ProviderRateLimitState rate_limit{};
    //! The provider's items followed by the runtime's.
    std::vector<ProviderDiagnostic> diagnostics{};
    std::vector<std::string> warnings{};
    std::vector<std::string> errors{};
    std::int64_t retry_count = 0;
    double duration_seconds = 0.0;
    //! `reauthentication_count` and `failure_category`.
    storage::MetadataMap metadata{};
};

struct ProviderExecutionHistoryEntry {
    std::string execution_id;
    std::string provider_id;
    //! The request's canonical symbol id.
    std::string dataset;
    HistoricalDataPlan plan;
    storage::RecordTimestamp started_at;
    std::optional<storage::RecordTimestamp> finished_at{};
    double duration_seconds = 0.0;
    ProviderRuntimeResultStatus result = ProviderRuntimeResultStatus::FAILED;
    std::vector<std::string> warnings{};
    std::vector<std::string> errors{};
    std::int64_t retry_count = 0;
    storage::MetadataMap metadata{};
};

//! The executions in recording order, in memory only. No lock: one runtime runs on one thread.
class ProviderExecutionHistory {
public:
    void record(ProviderExecutionHistoryEntry entry) { entries_.push_back(std::move(entry)); }
    [[nodiscard]] const std::vector<ProviderExecutionHistoryEntry>& all() const noexcept { return entries_; }
    [[nodiscard]] const ProviderExecutionHistoryEntry* latest() const noexcept {
        return entries_.empty() ? nullptr : &entries_.back();
    }

private:
    std::vector<ProviderExecutionHistoryEntry> entries_;
};

struct ProviderRuntimeExecutionResult {
    std::string execution_id;
    std::string provider_id;
    HistoricalDataPlan plan;
    ProviderRuntimeResultStatus status = ProviderRuntimeResultStatus::FAILED;
    //! The windows' combined result; nothing when the execution ended before it existed.
    std::optional<HistoricalDataResult> result{};
    std::optional<storage::UniversalDataset> dataset{};
    std::vector<HistoricalDataPage> pages{};
    std::optional<ProviderExecutionDiagnostics> diagnostics{};
    std::optional<ProviderExecutionHistoryEntry> history_entry{};

    //! Completed or partial.
    [[nodiscard]] bool success() const noexcept {
        return status == ProviderRuntimeResultStatus::COMPLETED || status == ProviderRuntimeResultStatus::PARTIAL;
    }
};

//! Forwards to the lifecycle steps a provider offers; failures pass through.
class ProviderLifecycleManager {
public:
    static void initialize(HistoricalDataProvider& provider, const ProviderLifecycleContext& context);
    static void configure(HistoricalDataProvider& provider, const ProviderLifecycleContext& context);
    static void connect(HistoricalDataProvider& provider, const ProviderLifecycleContext& context);
    static void authenticate(HistoricalDataProvider& provider, const ProviderCredential* credential,
                             const ProviderLifecycleContext& context);
    static void disconnect(HistoricalDataProvider& provider);
    static void dispose(HistoricalDataProvider& provider);
};

//! The provider's diagnostics, never failing: a failure becomes one "diagnostics_failed" warning item.
[[nodiscard]] ProviderDiagnostics safe_provider_diagnostics(const HistoricalDataProvider& provider,
                                                            const std::string& provider_id);

using ProviderExecutionProgressCallback = std::function<void(const ProviderExecutionProgress&)>;
//! Blocks until the user answered; true when new credentials are in the store the resolver reads.
using AuthenticationRecovery = std::function<bool(const std::string& provider_id)>;

struct ProviderRuntimeOptions {
    //! Default: a resolver over an empty in-memory store.
    std::shared_ptr<const ProviderCredentialResolver> credential_resolver{};
    //! Default: a new manager sleeping through `sleeper`.
    std::shared_ptr<ProviderRateLimitManager> rate_limiter{};
    RetryPolicy retry_policy{};
    //! Default: a new empty history.
    std::shared_ptr<ProviderExecutionHistory> history{};
    //! Only for the default rate limiter; every wait goes through its cancellable sleep.
    ProviderRateLimitManager::Sleep sleeper{};
    AuthenticationRecovery authentication_recovery{};
    //! Re-authentications allowed per execution; negative counts as 0.
    int max_reauthentication_attempts = 1;
};

class ProviderRuntime {
public:
    explicit ProviderRuntime(std::shared_ptr<const ProviderRegistry> registry, ProviderRuntimeOptions options = {});

    //! Throws the registry's core::KeyError for an unregistered provider, core::ValueError for
    //! rate-limit metadata that is not a number, and whatever `disconnect` or `dispose` raise;
    //! every other failure ends in the returned result.
    ProviderRuntimeExecutionResult execute_plan(const HistoricalDataPlan& plan,
                                                const ProviderExecutionProgressCallback& progress = {},
                                                const core::CancellationToken* token = nullptr,
                                                std::string_view credential_ref = {});

    [[nodiscard]] const ProviderExecutionHistory& history() const noexcept { return *history_; }
    [[nodiscard]] ProviderRateLimitManager& rate_limiter() noexcept { return *rate_limiter_; }

private:
    std::shared_ptr<const ProviderRegistry> registry_;
    std::shared_ptr<const ProviderCredentialResolver> resolver_;
    std::shared_ptr<ProviderRateLimitManager> rate_limiter_;
    RetryPolicy retry_policy_;
    std::shared_ptr<ProviderExecutionHistory> history_;
    AuthenticationRecovery recovery_;
    int max_reauthentications_;
};

}  // namespace tav::providers
