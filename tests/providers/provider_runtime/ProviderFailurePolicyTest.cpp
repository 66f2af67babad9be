#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "providers/provider_runtime/ProviderFailureCategory.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/provider_runtime/RetryPolicy.hpp"

namespace tav::providers {
namespace {

using Failure = std::function<void()>;

template <class E, class... A>
Failure raising(A... args) {
    return [=] { throw E(args...); };
}

//! Runs `check` with the failure `raise` throws.
void with_failure(const Failure& raise, const std::function<void(const std::exception&)>& check) {
    try {
        raise();
    } catch (const std::exception& failure) {
        check(failure);
        return;
    }
    ADD_FAILURE() << "nothing was raised";
}

TEST(ProviderFailurePolicy, RetriesByStatusCodeFirstThenByKind) {
    const RetryPolicy policy;
    struct Case {
        const char* name;
        Failure raise;
        int attempt;
        bool retried;
    };
    const Case cases[] = {
        {"connection, no status", raising<core::ConnectionError>("reset"), 1, true},
        {"connection with 404", raising<ProviderFailure<core::ConnectionError>>("gone", FailureProperties{.status_code = 404}), 1, false},
        {"value error with 503", raising<ProviderFailure<core::ValueError>>("busy", FailureProperties{.status_code = 503}), 1, true},
        {"status as text converts", raising<ProviderFailure<core::ValueError>>("busy", FailureProperties{.status_code = " 429 "}), 1, true},
        {"status text that is no number", raising<ProviderFailure<core::TimeoutError>>("?", FailureProperties{.status_code = "soon"}), 1, false},
        {"time-out", raising<core::TimeoutError>("slow"), 2, true},
        {"rate limit", raising<ProviderRateLimitExceeded>("later"), 1, true},
        {"plain runtime failure", raising<ProviderRuntimeError>("broken"), 1, false},
        {"invalid value", raising<core::ValueError>("bad"), 1, false},
        {"third attempt never", raising<core::ConnectionError>("reset"), 3, false},
    };
    for (const auto& c : cases) {
        with_failure(c.raise, [&](const std::exception& e) { EXPECT_EQ(policy.should_retry(e, c.attempt), c.retried) << c.name; });
    }
}

TEST(ProviderFailurePolicy, BacksOffExponentiallyUnlessTheProviderSaysHowLong) {
    const RetryPolicy policy;
    with_failure(raising<core::ConnectionError>("reset"), [&](const std::exception& e) {
        const double expected[] = {0.25, 0.25, 0.5, 1.0, 2.0, 4.0, 5.0, 5.0};
        for (int attempt = 0; attempt < 8; ++attempt) {
            EXPECT_DOUBLE_EQ(policy.delay_for(e, attempt), expected[attempt]) << "attempt " << attempt;
        }
    });
    with_failure(raising<ProviderRateLimitExceeded>("later", 12.0),
                 [&](const std::exception& e) { EXPECT_DOUBLE_EQ(policy.delay_for(e, 1), 12.0) << "not capped"; });
    with_failure(raising<ProviderRateLimitExceeded>("later", -3.0),
                 [&](const std::exception& e) { EXPECT_DOUBLE_EQ(policy.delay_for(e, 4), 0.0); });
    // A wait beyond a day (or no number at all) is a hostile header: the back-off stands instead.
    for (const double absurd : {86'400.5, 1e300, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()}) {
        with_failure(raising<ProviderRateLimitExceeded>("later", absurd),
                     [&](const std::exception& e) { EXPECT_DOUBLE_EQ(policy.delay_for(e, 3), 1.0) << absurd; });
    }
    with_failure(raising<ProviderRateLimitExceeded>("later", 86'400.0),
                 [&](const std::exception& e) { EXPECT_DOUBLE_EQ(policy.delay_for(e, 3), 86'400.0); });
}

TEST(ProviderFailurePolicy, CategorisesByTheFirstMatchingRule) {
    struct Case {
        Failure raise;
        const char* category;
    };
    const Case cases[] = {
        {raising<ProviderFailure<core::ConnectionError>>("x", FailureProperties{.category = "  Broker_Maintenance "}), "broker_maintenance"},
        {raising<ProviderRuntimeCancelled>("stop"), "cancelled"},
        {raising<ProviderFailure<core::PermissionError>>("x", FailureProperties{.authentication_required = true}), "authentication"},
        {raising<ProviderCredentialError>("x"), "authentication"},
        {raising<ProviderFailure<core::ValueError>>("x", FailureProperties{.status_code = 429}), "rate_limited"},
        {raising<ProviderRateLimitExceeded>("x"), "rate_limited"},
        {raising<core::TimeoutError>("x"), "timeout"},
        {raising<ProviderFailure<core::ValueError>>("x", FailureProperties{.status_code = 408}), "timeout"},
        {raising<ProviderFailure<core::ConnectionError>>("x", FailureProperties{.status_code = 503}), "provider_unavailable"},
        {raising<ProviderFailure<core::ConnectionError>>("x", FailureProperties{.status_code = "503"}), "network"},
        {raising<core::ConnectionError>("x"), "network"},
        {raising<core::KeyError>("x"), "validation"},
        {raising<core::ValueError>("x"), "validation"},
        {raising<core::PermissionError>("x"), "permission"},
        {raising<ProviderRuntimeError>("x"), "provider_failure"},
        {raising<std::runtime_error>("x"), "provider_failure"},
    };
    for (const auto& c : cases) {
        with_failure(c.raise, [&](const std::exception& e) { EXPECT_EQ(provider_failure_category(e), c.category) << e.what(); });
    }
}

}  // namespace
}  // namespace tav::providers
