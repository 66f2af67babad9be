// Two costs of connecting a broker: reopening and resaving the sealed
// credential store with one remembered broker (aim: < 5 ms each), and one
// whole browser login against a scripted broker, from the listener's start
// through the callback GET to the runner's result (aim: < 100 ms from the
// callback to the result).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "core/Uuid.hpp"
#include "providers/interactive_authentication/BrokerLoginFakes.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationRunner.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"

namespace {

using namespace tav::providers;
namespace fs = std::filesystem;

struct Workspace {
    fs::path root = fs::temp_directory_path() / ("tav-credential-bench-" + tav::core::random_uuid4());
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::unique_ptr<ProviderCredentialLifecycleStore> open() const {
        return std::make_unique<ProviderCredentialLifecycleStore>(
            root / "Config" / CREDENTIAL_FILE_NAME,
            std::make_unique<SodiumCredentialProtector>(root / "key" / "credential.key", "bench-owner"));
    }
};

ProviderCredential broker_credential() {
    ProviderCredential credential;
    credential.metadata.provider_id = "zerodha";
    credential.metadata.authentication_type = AuthenticationType::API_KEY_SECRET;
    credential.values.emplace("api_key", Secret("kite-api-key-0123456789"));
    credential.values.emplace("api_secret", Secret("kite-api-secret-0123456789abcdef"));
    credential.values.emplace("callback_url", Secret("http://127.0.0.1:8765/callback"));
    credential.values.emplace("access_token", Secret("access-token-0123456789abcdef"));
    return credential;
}

const std::vector<std::string> LONG_LIVED{"api_key", "api_secret", "callback_url"};

void BM_CredentialStoreLoad(benchmark::State& state) {
    Workspace workspace;
    workspace.open()->store_authenticated(broker_credential(), LONG_LIVED, true);
    for (auto _ : state) {
        auto store = workspace.open();
        benchmark::DoNotOptimize(store->remembers("zerodha"));
    }
}
BENCHMARK(BM_CredentialStoreLoad)->Unit(benchmark::kMicrosecond);

void BM_CredentialStoreSave(benchmark::State& state) {
    Workspace workspace;
    auto store = workspace.open();
    const ProviderCredential credential = broker_credential();
    for (auto _ : state) {
        store->store_authenticated(credential, LONG_LIVED, true);
    }
}
BENCHMARK(BM_CredentialStoreSave)->Unit(benchmark::kMicrosecond);

void BM_BrowserLoginRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        fakes::FakeBrokerProvider broker;
        std::thread browser;
        const CallbackAddress address = parse_callback_address(broker.challenge.callback_url);
        const InteractiveAuthenticationRunner runner({}, {}, [&](const std::string&) {
            browser = std::thread([&] {
                (void)fakes::loopback_get(address.port, "/callback?request_token=rt",
                                          "127.0.0.1:" + std::to_string(address.port));
            });
            return true;
        });
        benchmark::DoNotOptimize(runner.run(broker, SecretMap{}).success);
        browser.join();
    }
}
BENCHMARK(BM_BrowserLoginRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
