// The credential store's document, as it reads it after the protector opened
// the file (a protector that passes the bytes through stands in for the
// cipher, so the reader sees every input). Loading never fails: any document
// ends in remembered entries or an empty store with the file set aside.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/support/FuzzInput.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"

namespace {

using namespace tav::providers;

class PassThroughCredentialProtector final : public CredentialProtector {
public:
    ProtectedBytes protect(std::string_view payload) override {
        ProtectedBytes bytes(payload.size());
        if (!payload.empty()) {
            std::memcpy(bytes.data(), payload.data(), payload.size());
        }
        return bytes;
    }
    std::string unprotect(const ProtectedBytes& sealed) override {
        return sealed.empty() ? std::string() : std::string(reinterpret_cast<const char*>(sealed.data()), sealed.size());
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        const std::filesystem::path file = tav::fuzz::scratch_folder() / "seed" / CREDENTIAL_FILE_NAME;
        ProviderCredentialLifecycleStore store(file, std::make_unique<PassThroughCredentialProtector>());
        ProviderCredential credential;
        credential.metadata.provider_id = "zerodha";
        credential.metadata.account_label = "Zerodha Kite";
        credential.metadata.authentication_type = AuthenticationType::API_KEY_SECRET;
        credential.values.emplace("api_key", Secret("key-abcdef"));
        credential.values.emplace("api_secret", Secret("secret-ghijkl"));
        store.store_authenticated(credential, {"api_key", "api_secret"}, true);
        tav::fuzz::copy_seed(file, folder / "credentials.json");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = tav::fuzz::scratch_folder() / "store";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = tav::fuzz::input_file(data, size, "store/" + std::string(CREDENTIAL_FILE_NAME));
    ProviderCredentialLifecycleStore store(file, std::make_unique<PassThroughCredentialProtector>());
    (void)store.remembers("zerodha");
    (void)store.get("zerodha");
    return 0;
}
