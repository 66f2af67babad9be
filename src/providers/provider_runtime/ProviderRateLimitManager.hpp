// providers/provider_runtime/ProviderRateLimitManager.hpp
//
// Spaces a provider's requests, enforces its burst windows and daily quota
// and keeps cool-downs after throttling. One manager serves every download
// of a window's session, so its state (spacing, burst times, daily usage,
// cool-downs) lives as long as it does.
//
// One re-entrant lock guards the rules and all state; it is held only while a
// grant is decided, a rule is read or configured, or a cool-down applied. The
// wait callback and the sleeps run outside it, so downloads of several
// providers share one manager without blocking each other while they wait.
// Clock, sleep and the local calendar date are injected for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/Cancellation.hpp"
#include "providers/provider_sdk/ProviderDiagnostics.hpp"

namespace tav::providers {

struct ProviderRateLimitRule {
    //! Minimum spacing between two granted requests; 0 or less means none.
    double request_delay_seconds = 0.0;
    //! Most requests within one burst window; a value below 1 counts as 1.
    std::optional<std::int64_t> burst_limit{};
    double burst_window_seconds = 1.0;
    //! Request weight granted per local calendar day; nothing means unlimited.
    std::optional<std::int64_t> daily_quota{};
    //! Declared by the provider; cool-downs themselves come from `apply_cooldown`.
    double cooldown_seconds = 0.0;

    bool operator==(const ProviderRateLimitRule&) const = default;
};

class ProviderRateLimitManager {
public:
    using Sleep = std::function<void(double seconds)>;
    using Clock = std::function<double()>;
    //! The local calendar date as "YYYY-MM-DD".
    using LocalDate = std::function<std::string()>;
    using WaitCallback = std::function<void(double seconds)>;

    //! Defaults: the thread's sleep, a monotonic clock in seconds, the machine's local date.
    explicit ProviderRateLimitManager(std::map<std::string, ProviderRateLimitRule> rules = {}, Sleep sleep = {},
                                      Clock clock = {}, LocalDate local_date = {});

    void configure(std::string_view provider_id, ProviderRateLimitRule rule);
    //! The provider's rule, or a new default one.
    [[nodiscard]] ProviderRateLimitRule rule_for(std::string_view provider_id) const;

    //! Blocks until a request may be made. Returns at once with `limited` set when the daily
    //! quota is used up. Throws ProviderRuntimeCancelled "Provider runtime execution
    //! cancelled while waiting for rate limit." when the token is cancelled before a grant.
    ProviderRateLimitState acquire(std::string_view provider_id, std::int64_t request_weight = 1,
                                   const core::CancellationToken* token = nullptr,
                                   const WaitCallback& wait_callback = {});

    //! Extends the provider's cool-down to at least `seconds` from now; 0 or less does nothing.
    void apply_cooldown(std::string_view provider_id, double seconds);

    //! Sleeps `seconds`; with a token in slices of at most 0.1 s, throwing
    //! ProviderRuntimeCancelled "Provider runtime execution cancelled while waiting." once cancelled.
    void sleep(double seconds, const core::CancellationToken* token = nullptr) const;

private:
    struct ProviderState {
        std::optional<double> last_request;
        std::deque<double> burst_times;
        double cooldown_until = 0.0;
    };

    [[nodiscard]] ProviderRateLimitRule rule_locked(const std::string& key) const;

    mutable std::recursive_mutex mutex_;
    std::map<std::string, ProviderRateLimitRule, std::less<>> rules_;
    std::map<std::string, ProviderState, std::less<>> states_;
    std::map<std::pair<std::string, std::string>, std::int64_t> daily_usage_;
    Sleep sleep_;
    Clock clock_;
    LocalDate local_date_;
};

}  // namespace tav::providers
