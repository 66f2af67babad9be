#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "core/Errors.hpp"
#include "providers/provider_runtime/ProviderRuntime.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers {
namespace {

using storage::MetadataMap;
using storage::RecordTimestamp;
using Step = std::function<HistoricalDataResult(const HistoricalDataPlan&, const HistoricalDataPlanWindow&,
                                                const ProviderProgressCallback&)>;

const RecordTimestamp START = RecordTimestamp::aware(core::from_epoch_us(1'704'067'200'000'000LL));
const RecordTimestamp END = RecordTimestamp::aware(core::from_epoch_us(1'704'153'600'000'000LL));

//! A provider whose window downloads follow a script and whose lifecycle calls are logged.
class ScriptedProvider final : public fakes::StubProvider, public ProviderLifecycle, public WindowDownloadOperation {
public:
    explicit ScriptedProvider(ProviderDescriptor descriptor) : StubProvider(std::move(descriptor)) {}

    std::deque<Step> steps;
    std::vector<std::string> calls;
    std::vector<bool> reauthentication_flags;
    bool fail_disconnect = false;

    void initialize(const ProviderLifecycleContext&) override { calls.push_back("initialize"); }
    void configure(const ProviderLifecycleContext&) override { calls.push_back("configure"); }
    void connect(const ProviderLifecycleContext&) override { calls.push_back("connect"); }
    void authenticate(const ProviderCredential*, const ProviderLifecycleContext& context) override {
        calls.push_back("authenticate");
        reauthentication_flags.push_back(context.reauthentication);
    }
    void disconnect() override {
        calls.push_back("disconnect");
        if (fail_disconnect) {
            throw core::ConnectionError("socket already closed");
        }
    }
    void dispose() override { calls.push_back("dispose"); }
    HistoricalDataResult download_historical_data_window(const HistoricalDataPlan& plan,
                                                         const HistoricalDataPlanWindow& window,
                                                         const ProviderProgressCallback& progress,
                                                         const ProviderCancellationToken&) override {
        calls.push_back("window " + window.window_id);
        Step step = std::move(steps.front());
        steps.pop_front();
        return step(plan, window, progress);
    }
};

Step succeeds(std::string status = "SUCCESS", MetadataMap extra = {}) {
    return [=](const HistoricalDataPlan& plan, const HistoricalDataPlanWindow&, const ProviderProgressCallback&) {
        HistoricalDataResult result{.request = plan.request, .success = status != "FAILURE", .metadata = extra};
        result.metadata["acquisition_status"] = status;
        return result;
    };
}
template <class Failure>
Step fails(Failure failure) {
    return [=](const HistoricalDataPlan&, const HistoricalDataPlanWindow&, const ProviderProgressCallback&)
               -> HistoricalDataResult { throw failure; };
}

HistoricalDataPlan plan_of(int windows) {
    HistoricalDataPlan plan{.request = storage::HistoricalDataRequest("scripted", "EURUSD", "EURUSD", "forex", "forex",
                                                                      "ohlcv", START, END, "M1")};
    for (int i = 1; i <= windows; ++i) {
        plan.windows.push_back({.start_datetime = START, .end_datetime = END, .window_id = "w" + std::to_string(i),
                                .sequence = i});
    }
    return plan;
}

//! A runtime over one scripted provider, with a fake clock that sleeping advances.
struct Fixture {
    std::shared_ptr<ScriptedProvider> provider =
        std::make_shared<ScriptedProvider>(fakes::make_descriptor("scripted", "Scripted"));
    std::shared_ptr<ProviderRegistry> registry = std::make_shared<ProviderRegistry>();
    double now = 1000.0;
    std::vector<double> sleeps;
    std::vector<ProviderExecutionProgress> events;
    std::shared_ptr<ProviderRateLimitManager> limiter = std::make_shared<ProviderRateLimitManager>(
        std::map<std::string, ProviderRateLimitRule>{},
        [this](double s) {
            sleeps.push_back(s);
            now += s;
        },
        [this] { return now; });

    ProviderRuntime runtime(ProviderRuntimeOptions options = {}) {
        registry->register_provider(provider);
        options.rate_limiter = limiter;
        return ProviderRuntime(registry, std::move(options));
    }
    ProviderRuntimeExecutionResult run(ProviderRuntime& runtime, const HistoricalDataPlan& plan,
                                       const core::CancellationToken* token = nullptr) {
        return runtime.execute_plan(plan, [this](const ProviderExecutionProgress& e) { events.push_back(e); }, token);
    }
    std::size_t count(ProviderRuntimeStage stage) const {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [stage](const auto& e) { return e.stage == stage; }));
    }
};

TEST(ProviderRuntime, RunsAPlanWithoutWindowsAsOneWindowThroughTheWholeLifecycle) {
    Fixture f;
    f.provider->steps = {succeeds("SUCCESS", {{"paths", {"/data/a.vaza"}}})};
    auto runtime = f.runtime();
    const auto result = f.run(runtime, plan_of(0));
    EXPECT_EQ(result.status, ProviderRuntimeResultStatus::COMPLETED);
    EXPECT_EQ(f.provider->calls, (std::vector<std::string>{"initialize", "configure", "connect", "authenticate",
                                                           "window window-0001", "disconnect", "dispose"}));
    ASSERT_TRUE(result.result.has_value());
    EXPECT_EQ(result.result->metadata.at("window_count"), 1);
    EXPECT_EQ(result.result->metadata.at("paths"), core::Json::array({"/data/a.vaza"}))
        << "the last window's keys reach the top level";
    EXPECT_EQ(result.execution_id.size(), 32U);
    EXPECT_EQ(f.events.front().stage, ProviderRuntimeStage::PLANNING);
    EXPECT_EQ(f.events.back().message, "Provider runtime execution completed.");
    ASSERT_NE(runtime.history().latest(), nullptr);
    EXPECT_EQ(runtime.history().latest()->dataset, "EURUSD");

    // Only the request-level operation: it gets the request first.
    class RequestOnly final : public fakes::StubProvider, public RequestDownloadOperation {
    public:
        using StubProvider::StubProvider;
        std::optional<storage::HistoricalDataRequest> seen;
        HistoricalDataResult download_historical_data(const storage::HistoricalDataRequest& request,
                                                      const HistoricalDataPlanWindow&, const ProviderProgressCallback&,
                                                      const ProviderCancellationToken&) override {
            seen = request;
            return HistoricalDataResult{.request = request, .success = true};
        }
    };
    auto registry = std::make_shared<ProviderRegistry>();
    auto whole = std::make_shared<RequestOnly>(fakes::make_descriptor("scripted", "Scripted"));
    registry->register_provider(whole);
    ProviderRuntime plain(registry);
    EXPECT_EQ(plain.execute_plan(plan_of(1)).status, ProviderRuntimeResultStatus::COMPLETED);
    EXPECT_EQ(whole->seen, plan_of(1).request);

    auto bare_registry = std::make_shared<ProviderRegistry>();
    bare_registry->register_provider(std::make_shared<fakes::StubProvider>(fakes::make_descriptor("scripted", "S")));
    const auto bare = ProviderRuntime(bare_registry).execute_plan(plan_of(1));
    EXPECT_EQ(bare.diagnostics->errors, std::vector<std::string>{
                                            "Provider scripted does not expose a historical download execution method."});
    EXPECT_EQ(bare.diagnostics->metadata.at("failure_category"), "provider_failure");
}

TEST(ProviderRuntime, RetriesTransientFailuresWithBackoffAndCoolsDownAfterThrottling) {
    Fixture f;
    f.provider->steps = {fails(core::ConnectionError("reset")), fails(core::ConnectionError("reset")), succeeds()};
    auto runtime = f.runtime();
    const auto recovered = f.run(runtime, plan_of(1));
    EXPECT_EQ(recovered.status, ProviderRuntimeResultStatus::COMPLETED);
    EXPECT_EQ(recovered.diagnostics->retry_count, 2);
    EXPECT_EQ(f.sleeps, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(std::count_if(f.events.begin(), f.events.end(),
                            [](const auto& e) { return e.message.starts_with("Retrying provider request"); }),
              2);

    Fixture throttled;
    throttled.provider->steps = {
        fails(ProviderFailure<core::ConnectionError>("slow down api_key=abc123",
                                                     FailureProperties{.status_code = 429, .retry_after_seconds = 7.0})),
        succeeds()};
    auto limited = throttled.runtime();
    EXPECT_EQ(throttled.run(limited, plan_of(1)).status, ProviderRuntimeResultStatus::COMPLETED);
    EXPECT_EQ(throttled.sleeps, std::vector<double>{7.0});
    EXPECT_NE(std::find_if(throttled.events.begin(), throttled.events.end(),
                           [](const auto& e) {
                               return e.message == "Retrying provider request after transient failure: slow down "
                                                   "api_key=[redacted]";
                           }),
              throttled.events.end());
    throttled.now -= 7.0;  // back to the moment of the failure: the cool-down still holds 7 s
    std::vector<double> waits;
    (void)throttled.limiter->acquire("scripted", 1, nullptr, [&](double w) { waits.push_back(w); });
    ASSERT_EQ(waits.size(), 1U);
    EXPECT_NEAR(waits[0], 7.0, 1e-9);

    Fixture exhausted;
    exhausted.provider->steps = {fails(core::ConnectionError("reset")), fails(core::ConnectionError("reset")),
                                 fails(core::ConnectionError("reset again"))};
    auto failing = exhausted.runtime();
    const auto failed = exhausted.run(failing, plan_of(1));
    EXPECT_EQ(failed.status, ProviderRuntimeResultStatus::FAILED);
    EXPECT_EQ(failed.diagnostics->metadata.at("failure_category"), "network");
    EXPECT_EQ(failed.diagnostics->errors, std::vector<std::string>{"reset again"});
    EXPECT_EQ(failed.history_entry->retry_count, 2);
    EXPECT_EQ(exhausted.provider->calls.back(), "dispose");
}

TEST(ProviderRuntime, ReauthenticatesOnceThroughTheCallerAndStopsOnRefusal) {
    const auto lapsed = fails(ProviderFailure<core::PermissionError>("session expired",
                                                                    FailureProperties{.authentication_required = true}));
    Fixture f;
    f.provider->steps = {lapsed, succeeds(), lapsed};
    int asked = 0;
    auto runtime = f.runtime({.authentication_recovery = [&](const std::string&) { return ++asked > 0; }});
    EXPECT_EQ(f.run(runtime, plan_of(2)).status, ProviderRuntimeResultStatus::FAILED);
    EXPECT_EQ(asked, 1) << "one re-authentication per execution by default";
    EXPECT_EQ(f.count(ProviderRuntimeStage::REAUTHENTICATING), 1U);
    EXPECT_EQ(f.provider->reauthentication_flags, (std::vector<bool>{false, true}));
    EXPECT_EQ(runtime.history().latest()->metadata.at("failure_category"), "authentication");
    EXPECT_EQ(runtime.history().latest()->metadata.at("reauthentication_count"), 1);

    core::CancellationFlag token;
    Fixture refused;
    refused.provider->steps = {lapsed};
    auto cancelling = refused.runtime({.authentication_recovery = [&](const std::string&) {
        token.set();
        return false;
    }});
    const auto cancelled = refused.run(cancelling, plan_of(1), &token);
    EXPECT_EQ(cancelled.status, ProviderRuntimeResultStatus::CANCELLED);
    EXPECT_EQ(refused.events.back().stage, ProviderRuntimeStage::CANCELLED);
}

TEST(ProviderRuntime, JudgesWindowsIntoPartialResultsAndBridgesProgress) {
    Fixture f;
    const Step reporting = [](const HistoricalDataPlan& plan, const HistoricalDataPlanWindow&,
                              const ProviderProgressCallback& progress) {
        progress(ProviderProgressEvent{.provider_id = "scripted", .message = "half", .current = 5, .total = 10});
        return HistoricalDataResult{.request = plan.request, .success = true};
    };
    f.provider->steps = {succeeds(), reporting, succeeds("FAILURE"), succeeds()};
    auto runtime = f.runtime();
    const auto result = f.run(runtime, plan_of(4));
    EXPECT_EQ(result.status, ProviderRuntimeResultStatus::PARTIAL);
    EXPECT_TRUE(result.success());
    EXPECT_FALSE(result.result->success);
    EXPECT_EQ(result.result->metadata.at("acquisition_status"), "PARTIAL");
    EXPECT_EQ(result.result->metadata.at("failed_window_count"), 1);
    EXPECT_EQ(result.diagnostics->errors,
              std::vector<std::string>{"Provider acquisition reported an unsuccessful result for window w3 (FAILURE)."});
    const auto half = std::find_if(f.events.begin(), f.events.end(), [](const auto& e) { return e.message == "half"; });
    ASSERT_NE(half, f.events.end());
    EXPECT_EQ(half->current, 375);
    EXPECT_EQ(half->total, 1000);
    EXPECT_EQ(half->window_id, "w2");
    EXPECT_EQ(half->stage, ProviderRuntimeStage::DOWNLOADING);
}

TEST(ProviderRuntime, StopsEarlyOnUnusableCredentialsAndAlwaysClosesTheProvider) {
    Fixture f;
    f.provider = std::make_shared<ScriptedProvider>(fakes::make_descriptor("scripted", "Scripted"));
    auto runtime = f.runtime();
    // A provider of unknown authentication with nothing stored: missing credentials.
    auto keyed = std::make_shared<ProviderRegistry>();
    class Keyed final : public fakes::StubProvider, public ProviderLifecycle {
    public:
        using StubProvider::StubProvider;
        std::vector<std::string> calls;
        const ProviderCredentialSpec& credential_spec() const override { return needs_; }
        void initialize(const ProviderLifecycleContext&) override { calls.push_back("initialize"); }
        void disconnect() override { calls.push_back("disconnect"); }
        void dispose() override { calls.push_back("dispose"); }

    private:
        ProviderCredentialSpec needs_{.authentication_type = AuthenticationType::API_KEY};
    };
    auto provider = std::make_shared<Keyed>(fakes::make_descriptor("scripted", "Scripted"));
    keyed->register_provider(provider);
    const auto missing = ProviderRuntime(keyed).execute_plan(plan_of(1));
    EXPECT_EQ(missing.status, ProviderRuntimeResultStatus::FAILED);
    EXPECT_EQ(missing.diagnostics->errors, std::vector<std::string>{"Provider credentials are missing."});
    EXPECT_EQ(missing.diagnostics->metadata.at("failure_category"), "authentication");
    EXPECT_EQ(provider->calls, (std::vector<std::string>{"disconnect", "dispose"}));

    f.provider->fail_disconnect = true;
    f.provider->steps = {succeeds()};
    EXPECT_EQ(test_support::message_of<core::ConnectionError>([&] { (void)f.run(runtime, plan_of(1)); }),
              "socket already closed");
    EXPECT_EQ(f.provider->calls.back(), "dispose");
    EXPECT_EQ(runtime.history().latest(), nullptr) << "a closing failure leaves no history entry";

    EXPECT_EQ(test_support::message_of<core::KeyError>([&] {
                  HistoricalDataPlan unknown{.request = storage::HistoricalDataRequest(
                                                 "nobody", "X", "X", "forex", "forex", "ohlcv", START, END)};
                  (void)runtime.execute_plan(unknown);
              }),
              "Provider implementation is not registered: nobody");

    auto odd = std::make_shared<ProviderRegistry>();
    auto declared = fakes::make_descriptor("scripted", "Scripted");
    declared.metadata["request_delay_seconds"] = "soon";
    odd->register_provider(std::make_shared<ScriptedProvider>(declared));
    EXPECT_THROW((void)ProviderRuntime(odd).execute_plan(plan_of(1)), core::ValueError)
        << "a rate-limit value that is no number fails at once";
}

TEST(ProviderRuntime, ReplacesTheRateLimitRuleOnlyWhenTheProviderDeclaresOne) {
    Fixture silent;
    silent.provider->steps = {succeeds()};
    silent.limiter->configure("scripted", {.request_delay_seconds = 5.0});
    auto keeps = silent.runtime();
    (void)silent.run(keeps, plan_of(1));
    EXPECT_EQ(silent.limiter->rule_for("scripted").request_delay_seconds, 5.0);

    Fixture declaring;
    auto descriptor = fakes::make_descriptor("scripted", "Scripted");
    descriptor.metadata["request_delay_seconds"] = 0;
    descriptor.capabilities.metadata["burst_limit"] = "3";
    declaring.provider = std::make_shared<ScriptedProvider>(descriptor);
    declaring.provider->steps = {succeeds()};
    declaring.limiter->configure("scripted", {.request_delay_seconds = 5.0});
    auto replaces = declaring.runtime();
    (void)declaring.run(replaces, plan_of(1));
    EXPECT_EQ(declaring.limiter->rule_for("scripted"),
              (ProviderRateLimitRule{.request_delay_seconds = 0.0, .burst_limit = 3, .burst_window_seconds = 1.0}));
}

}  // namespace
}  // namespace tav::providers
