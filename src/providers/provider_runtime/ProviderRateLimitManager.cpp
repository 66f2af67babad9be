// providers/provider_runtime/ProviderRateLimitManager.cpp
#include "providers/provider_runtime/ProviderRateLimitManager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"

namespace tav::providers {
namespace {

constexpr double NO_WAIT_SECONDS = 1e-9;
constexpr double CANCEL_SLICE_SECONDS = 0.1;

void thread_sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string machine_local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:04d}-{:02d}-{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

ProviderRateLimitManager::ProviderRateLimitManager(std::map<std::string, ProviderRateLimitRule> rules, Sleep sleep,
                                                   Clock clock, LocalDate local_date)
    : sleep_(sleep ? std::move(sleep) : Sleep(thread_sleep)),
      clock_(clock ? std::move(clock) : Clock(monotonic_seconds)),
      local_date_(local_date ? std::move(local_date) : LocalDate(machine_local_date)) {
    for (auto& [id, rule] : rules) {
        rules_.insert_or_assign(normalize_provider_key(id), rule);
    }
}

void ProviderRateLimitManager::configure(std::string_view provider_id, ProviderRateLimitRule rule) {
    const std::lock_guard lock(mutex_);
    rules_.insert_or_assign(normalize_provider_key(provider_id), rule);
}

ProviderRateLimitRule ProviderRateLimitManager::rule_locked(const std::string& key) const {
    const auto held = rules_.find(key);
    return held == rules_.end() ? ProviderRateLimitRule{} : held->second;
}

ProviderRateLimitRule ProviderRateLimitManager::rule_for(std::string_view provider_id) const {
    // Downloads on other threads configure rules while this one reads.
    const std::lock_guard lock(mutex_);
    return rule_locked(normalize_provider_key(provider_id));
}

ProviderRateLimitState ProviderRateLimitManager::acquire(std::string_view provider_id, std::int64_t request_weight,
                                                         const core::CancellationToken* token,
                                                         const WaitCallback& wait_callback) {
    const std::string key = normalize_provider_key(provider_id);
    while (true) {
        if (token != nullptr && token->is_cancelled()) {
            throw ProviderRuntimeCancelled("Provider runtime execution cancelled while waiting for rate limit.");
        }
        double wait = 0.0;
        {
            const std::lock_guard lock(mutex_);
            const ProviderRateLimitRule rule = rule_locked(key);
            ProviderState& state = states_[key];
            const double now = clock_();
            wait = std::max(wait, state.cooldown_until - now);
            if (state.last_request && rule.request_delay_seconds > 0.0) {
                wait = std::max(wait, rule.request_delay_seconds - (now - *state.last_request));
            }
            if (rule.burst_limit) {
                const double window_start = now - std::max(0.001, rule.burst_window_seconds);
                while (!state.burst_times.empty() && state.burst_times.front() < window_start) {
                    state.burst_times.pop_front();
                }
                const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(1, *rule.burst_limit));
                if (state.burst_times.size() >= limit) {
                    wait = std::max(wait, state.burst_times.front() + rule.burst_window_seconds - now);
                }
            }
            if (wait <= NO_WAIT_SECONDS) {
                std::int64_t& usage = daily_usage_[{key, local_date_()}];
                ProviderRateLimitState granted{.limit = rule.daily_quota, .request_weight = request_weight};
                if (rule.daily_quota) {
                    if (usage + request_weight > *rule.daily_quota) {
                        granted.limited = true;
                        granted.remaining = std::max<std::int64_t>(0, *rule.daily_quota - usage);
                        return granted;
                    }
                    usage += request_weight;
                    granted.remaining = std::max<std::int64_t>(0, *rule.daily_quota - usage);
                }
                if (!rule.burst_limit) {
                    state.burst_times.clear();
                }
                state.burst_times.push_back(now);
                state.last_request = now;
                return granted;
            }
        }
        if (wait_callback) {
            wait_callback(wait);
        }
        sleep(wait, token);
    }
}

void ProviderRateLimitManager::apply_cooldown(std::string_view provider_id, double seconds) {
    if (seconds <= 0.0) {
        return;
    }
    const std::lock_guard lock(mutex_);
    ProviderState& state = states_[normalize_provider_key(provider_id)];
    state.cooldown_until = std::max(state.cooldown_until, clock_() + seconds);
}

void ProviderRateLimitManager::sleep(double seconds, const core::CancellationToken* token) const {
    if (seconds <= 0.0) {
        return;
    }
    if (token == nullptr) {
        sleep_(seconds);
        return;
    }
    double remaining = seconds;
    while (remaining > 0.0) {
        if (token->is_cancelled()) {
            throw ProviderRuntimeCancelled("Provider runtime execution cancelled while waiting.");
        }
        const double slice = std::min(CANCEL_SLICE_SECONDS, remaining);
        sleep_(slice);
        remaining -= slice;
    }
}

}  // namespace tav::providers
