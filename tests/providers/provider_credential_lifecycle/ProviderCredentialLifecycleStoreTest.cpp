// The credential store: what survives a restart, what never reaches the
// file, how unreadable files reset the store, and what a failed save keeps.
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "core/Log.hpp"
#include "core/Uuid.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/StubProvider.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;

class CredentialStoreTempFolder {
public:
    CredentialStoreTempFolder() : path_(fs::temp_directory_path() / ("tav-credentials-" + core::random_uuid4())) {
        fs::create_directories(path_);
    }
    ~CredentialStoreTempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

//! Seals with the real cipher; `fail_protect` makes every save fail.
class TestProtector final : public CredentialProtector {
public:
    TestProtector(const fs::path& key_file, std::string owner, const bool* fail_protect = nullptr)
        : inner_(key_file, std::move(owner)), fail_protect_(fail_protect) {}
    ProtectedBytes protect(std::string_view payload) override {
        if (fail_protect_ != nullptr && *fail_protect_) {
            throw SecureStorageUnavailableError("sealing refused");
        }
        return inner_.protect(payload);
    }
    std::string unprotect(const ProtectedBytes& sealed) override { return inner_.unprotect(sealed); }

private:
    SodiumCredentialProtector inner_;
    const bool* fail_protect_;
};

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProviderCredential broker_login(std::string access_token = "at-session-9876") {
    ProviderCredential credential;
    credential.metadata.provider_id = "zerodha";
    credential.metadata.account_label = "Zerodha Kite";
    credential.metadata.authentication_type = AuthenticationType::API_KEY_SECRET;
    credential.values.emplace("api_key", Secret("key-abcdef"));
    credential.values.emplace("api_secret", Secret("secret-ghijkl"));
    credential.values.emplace("callback_url", Secret("http://127.0.0.1:8765/callback"));
    credential.values.emplace("access_token", Secret(std::move(access_token)));
    credential.values.emplace("user_note", Secret(""));
    return credential;
}

const std::vector<std::string> LONG_LIVED{"api_key", "api_secret", "callback_url", "user_note"};
const std::vector<std::string> SESSION_FIELDS{"access_token"};

class CredentialStoreTest : public ::testing::Test {
public:
    [[nodiscard]] fs::path credential_file() const { return folder_.path() / "Config" / CREDENTIAL_FILE_NAME; }
    [[nodiscard]] std::unique_ptr<ProviderCredentialLifecycleStore> open_store(std::string owner = "user-1") {
        return std::make_unique<ProviderCredentialLifecycleStore>(
            credential_file(), std::make_unique<TestProtector>(key_file(), std::move(owner), &fail_protect_));
    }
    [[nodiscard]] fs::path key_file() const { return folder_.path() / "keys" / "credential.key"; }
    //! Writes `json` sealed as the store would.
    void write_sealed(std::string_view json) {
        SodiumCredentialProtector protector(key_file(), "user-1");
        const ProtectedBytes sealed = protector.protect(json);
        fs::create_directories(credential_file().parent_path());
        std::ofstream(credential_file(), std::ios::binary)
            .write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
    }

    CredentialStoreTempFolder folder_;
    bool fail_protect_ = false;
};

TEST_F(CredentialStoreTest, RememberedLoginSurvivesRestartWithoutItsSessionToken) {
    {
        auto store = open_store();
        store->store_authenticated(broker_login(), LONG_LIVED, true);
        EXPECT_EQ(store->state("Zerodha"), ProviderSessionState::AUTHENTICATED);
        EXPECT_TRUE(store->snapshot("zerodha", SESSION_FIELDS).has_session);
    }
    const std::string sealed = file_bytes(credential_file());
    for (const char* secret : {"key-abcdef", "secret-ghijkl", "at-session-9876", "api_key"}) {
        EXPECT_EQ(sealed.find(secret), std::string::npos) << secret;
    }
    struct stat file_info {};
    struct stat key_info {};
    struct stat key_folder_info {};
    ASSERT_EQ(::stat(credential_file().c_str(), &file_info), 0);
    ASSERT_EQ(::stat(key_file().c_str(), &key_info), 0);
    ASSERT_EQ(::stat(key_file().parent_path().c_str(), &key_folder_info), 0);
    EXPECT_EQ(file_info.st_mode & 0777, 0600U);
    EXPECT_EQ(key_info.st_mode & 0777, 0600U);
    EXPECT_EQ(key_folder_info.st_mode & 0777, 0700U);

    auto restarted = open_store();
    EXPECT_EQ(restarted->state("zerodha"), ProviderSessionState::CREDENTIALS_AVAILABLE);
    EXPECT_TRUE(restarted->remembers("zerodha"));
    const auto loaded = restarted->get("zerodha", "other-account");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->value("api_key")->reveal(), "key-abcdef");
    EXPECT_EQ(loaded->value("api_secret")->reveal(), "secret-ghijkl");
    EXPECT_EQ(loaded->value("callback_url")->reveal(), "http://127.0.0.1:8765/callback");
    EXPECT_EQ(loaded->value("access_token"), nullptr);
    EXPECT_EQ(loaded->value("user_note"), nullptr) << "empty values are not remembered";
    EXPECT_EQ(loaded->metadata.credential_ref, "default");
    EXPECT_EQ(loaded->metadata.account_label, "Zerodha Kite");
    EXPECT_EQ(loaded->metadata.metadata.at("source"), "libsodium_xchacha20poly1305_key_file");
    EXPECT_EQ(loaded->metadata.metadata.at("credential_scope"), "long_lived");
    EXPECT_EQ((restarted->snapshot("zerodha", SESSION_FIELDS)),
              (CredentialLifecycleSnapshot{.provider_id = "zerodha",
                                           .state = ProviderSessionState::CREDENTIALS_AVAILABLE,
                                           .credentials_remembered = true,
                                           .has_credentials = true,
                                           .has_session = false}));

    // A login without remembering forgets the entry; the last one takes the file with it.
    restarted->store_authenticated(broker_login(), LONG_LIVED, false);
    EXPECT_FALSE(restarted->remembers("zerodha"));
    EXPECT_FALSE(fs::exists(credential_file()));
    EXPECT_EQ(restarted->get("zerodha")->value("access_token")->reveal(), "at-session-9876");
}

TEST_F(CredentialStoreTest, SessionOperationsKeepRememberedFieldsApartFromTheSession) {
    auto store = open_store();
    EXPECT_EQ(store->snapshot("never-seen", SESSION_FIELDS),
              (CredentialLifecycleSnapshot{.provider_id = "never-seen"}));
    store->invalidate_session("never-seen", SESSION_FIELDS);
    EXPECT_EQ(store->state("never-seen"), ProviderSessionState::SESSION_INVALID);
    EXPECT_FALSE(store->get("never-seen").has_value());

    store->store_authenticated(broker_login(), LONG_LIVED, true);
    store->invalidate_session("zerodha", SESSION_FIELDS, ProviderSessionState::SESSION_EXPIRED);
    EXPECT_EQ(store->state("zerodha"), ProviderSessionState::SESSION_EXPIRED);
    EXPECT_EQ(store->get("zerodha")->value("access_token"), nullptr);
    EXPECT_NE(store->get("zerodha")->value("api_secret"), nullptr);

    store->store_authenticated(broker_login(), LONG_LIVED, true);
    const std::string file_before_logout = file_bytes(credential_file());
    store->logout("zerodha");
    EXPECT_EQ(store->state("zerodha"), ProviderSessionState::LOGGED_OUT);
    EXPECT_EQ(store->get("zerodha")->value("access_token"), nullptr);
    EXPECT_EQ(store->get("zerodha")->value("api_key")->reveal(), "key-abcdef");
    EXPECT_EQ(file_bytes(credential_file()), file_before_logout);

    store->store_authenticated(broker_login(), LONG_LIVED, true);
    store->close();
    EXPECT_EQ(store->state("zerodha"), ProviderSessionState::UNAUTHENTICATED);
    EXPECT_EQ(store->state("never-seen"), ProviderSessionState::UNAUTHENTICATED);
    EXPECT_TRUE(store->remembers("zerodha"));
    EXPECT_FALSE(store->get("zerodha").has_value());

    store->forget("zerodha");
    EXPECT_FALSE(store->remembers("zerodha"));
    EXPECT_FALSE(fs::exists(credential_file()));
    EXPECT_EQ(open_store()->state("zerodha"), ProviderSessionState::UNAUTHENTICATED);
}

// A file that cannot be opened here may open again where it belongs (its key
// restored, its user or machine back): it is kept byte for byte, the store
// says why, and no save may replace it.
TEST_F(CredentialStoreTest, FilesThatCannotBeOpenedHereAreKeptAndReported) {
    struct Case {
        const char* name;
        std::function<void(CredentialStoreTest&)> spoil;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"another user or machine",
         [](CredentialStoreTest& test) {
             fs::remove(test.credential_file());
             test.open_store("user-2")->store_authenticated(broker_login(), LONG_LIVED, true);
         },
         "The saved provider credentials were sealed for another user or machine."},
        {"key file missing", [](CredentialStoreTest& test) { fs::remove(test.key_file()); },
         "The credential key is missing."},
        {"another key",
         [](CredentialStoreTest& test) {
             fs::remove(test.key_file());
             (void)SodiumCredentialProtector(test.key_file(), "user-1").protect("new key");
         },
         "The saved provider credentials were sealed under another key."},
        {"key file open to other users",
         [](CredentialStoreTest& test) { fs::permissions(test.key_file(), fs::perms::group_read, fs::perm_options::add); },
         "The credential key file is open to other users."},
        {"key file damaged", [](CredentialStoreTest& test) { fs::resize_file(test.key_file(), 31); },
         "The credential key file is damaged."},
        {"key file unreadable",
         [](CredentialStoreTest& test) {
             fs::remove(test.key_file());
             fs::create_directory(test.key_file());
         },
         "The credential key file could not be read."},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.name);
        fs::remove_all(folder_.path() / "keys");
        fs::remove_all(credential_file().parent_path());
        open_store()->store_authenticated(broker_login(), LONG_LIVED, true);
        bad.spoil(*this);
        const std::string kept = file_bytes(credential_file());
        core::LogCapture log;
        auto store = open_store();
        EXPECT_FALSE(store->remembers("zerodha"));
        EXPECT_EQ(store->state("zerodha"), ProviderSessionState::UNAUTHENTICATED);
        EXPECT_EQ(store->unavailable_reason(), std::optional<std::string>(bad.reason));
        EXPECT_EQ(log.count_containing("kept unopened"), 1U);
        EXPECT_THROW(store->store_authenticated(broker_login(), LONG_LIVED, true), SecureStorageUnavailableError);
        EXPECT_THROW(store->forget("zerodha"), SecureStorageUnavailableError);
        // A login that keeps nothing leaves the file alone and succeeds.
        store->store_authenticated(broker_login(), LONG_LIVED, false);
        EXPECT_EQ(store->state("zerodha"), ProviderSessionState::AUTHENTICATED);
        EXPECT_EQ(file_bytes(credential_file()), kept);
        EXPECT_TRUE(store->take_damaged_files().empty());
    }
}

// A file the right key cannot open is damaged: set aside beside itself (never
// deleted), reported, and the store starts empty and saves again.
TEST_F(CredentialStoreTest, DamagedFilesAreSetAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        std::function<void(CredentialStoreTest&)> write;
    };
    const std::vector<Case> cases{
        {"truncated",
         [](CredentialStoreTest& test) {
             test.open_store()->store_authenticated(broker_login(), LONG_LIVED, true);
             fs::resize_file(test.credential_file(), fs::file_size(test.credential_file()) - 5);
         }},
        {"too short for a sealed file",
         [](CredentialStoreTest& test) {
             test.write_sealed("{}");
             fs::resize_file(test.credential_file(), 20);
         }},
        {"schema 2",
         [](CredentialStoreTest& test) {
             test.write_sealed(R"({"schema_version":2,"credentials":[{"provider_id":"zerodha","values":{}}]})");
         }},
        {"element not an object",
         [](CredentialStoreTest& test) {
             test.write_sealed(
                 R"({"schema_version":1,"credentials":[{"provider_id":"zerodha","values":{"api_key":"k"}},7]})");
         }},
        {"not JSON", [](CredentialStoreTest& test) { test.write_sealed("{\"schema_version\":1,"); }},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.name);
        fs::remove_all(credential_file().parent_path());
        bad.write(*this);
        const std::string damaged = file_bytes(credential_file());
        core::LogCapture log;
        auto store = open_store();
        EXPECT_FALSE(store->remembers("zerodha"));
        EXPECT_FALSE(store->get("zerodha").has_value());
        EXPECT_EQ(store->state("zerodha"), ProviderSessionState::UNAUTHENTICATED);
        EXPECT_FALSE(store->unavailable_reason().has_value());
        EXPECT_FALSE(fs::exists(credential_file()));
        EXPECT_EQ(store->take_damaged_files(), std::vector<std::string>{std::string(CREDENTIAL_FILE_NAME)});
        std::vector<std::string> aside;
        for (const auto& entry : fs::directory_iterator(credential_file().parent_path())) {
            if (entry.path().filename().string().starts_with("provider_credentials.corrupt-")) {
                EXPECT_EQ(entry.path().extension(), ".dpapi");
                aside.push_back(file_bytes(entry.path()));
            }
        }
        EXPECT_EQ(aside, std::vector<std::string>{damaged});
        EXPECT_EQ(log.count_containing("the protected store was set aside and reset."), 1U);
        store->store_authenticated(broker_login(), LONG_LIVED, true);
        EXPECT_TRUE(open_store()->remembers("zerodha"));
    }
}

TEST_F(CredentialStoreTest, LoadSkipsBlankProvidersAndNonObjectValuesAndRemovesAStaleStagingFile) {
    write_sealed(R"({"schema_version":1,"credentials":[)"
                 R"({"provider_id":"  ","values":{"api_key":"a"}},)"
                 R"({"provider_id":"broken","values":["x"]},)"
                 R"({"provider_id":" Upstox ","credential_ref":"","values":{"api_key":"up-key-\u00e9"}}]})");
    std::ofstream(credential_file().string() + ".tmp") << "stale";
    auto store = open_store();
    EXPECT_FALSE(fs::exists(credential_file().string() + ".tmp"));
    EXPECT_FALSE(store->remembers("broken"));
    EXPECT_EQ(store->state("upstox"), ProviderSessionState::CREDENTIALS_AVAILABLE);
    const auto upstox = store->get("upstox");
    ASSERT_TRUE(upstox.has_value());
    EXPECT_EQ(upstox->value("api_key")->reveal(), "up-key-\xc3\xa9");
    EXPECT_EQ(upstox->metadata.authentication_type.text(), "unknown");
}

TEST_F(CredentialStoreTest, FailedSaveKeepsTheOldFileAndEntryButTheSessionStays) {
    auto store = open_store();
    store->store_authenticated(broker_login(), LONG_LIVED, true);
    const std::string saved = file_bytes(credential_file());

    fail_protect_ = true;
    ProviderCredential relogin = broker_login("at-new-session");
    relogin.values.insert_or_assign("api_key", Secret("key-changed"));
    EXPECT_THROW(
        {
            try {
                store->store_authenticated(relogin, LONG_LIVED, true);
            } catch (const SecureStorageUnavailableError& failure) {
                EXPECT_STREQ(failure.what(), "Provider credentials could not be saved securely.");
                throw;
            }
        },
        SecureStorageUnavailableError);
    EXPECT_EQ(file_bytes(credential_file()), saved);
    EXPECT_FALSE(fs::exists(credential_file().string() + ".tmp"));
    EXPECT_EQ(store->state("zerodha"), ProviderSessionState::AUTHENTICATED);
    EXPECT_EQ(store->get("zerodha")->value("access_token")->reveal(), "at-new-session");
    EXPECT_TRUE(store->remembers("zerodha"));

    fail_protect_ = false;
    store.reset();
    EXPECT_EQ(open_store()->get("zerodha")->value("api_key")->reveal(), "key-abcdef");
}

class ValidatingProvider final : public fakes::StubProvider, public SessionValidationOperation {
public:
    explicit ValidatingProvider(std::string id) : StubProvider(fakes::make_descriptor(std::move(id), "Broker")) {}
    using SessionValidationOperation::validate_authenticated_session;
    bool validate_authenticated_session(const SecretMap& values) override {
        const int now_running = ++running_;
        most_at_once_ = std::max(most_at_once_.load(), now_running);
        overlap_seen_ = overlap_seen_ || (partner_ != nullptr && partner_->running_ > 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        --running_;
        return values.contains("access_token");
    }
    std::atomic<int> running_{0};
    std::atomic<int> most_at_once_{0};
    std::atomic<bool> overlap_seen_{false};
    ValidatingProvider* partner_ = nullptr;
};

TEST(SessionValidationCoordinatorThreads, ChecksOfOneProviderRunOneAfterTheOther) {
    ValidatingProvider first("zerodha");
    ValidatingProvider second("upstox");
    first.partner_ = &second;
    second.partner_ = &first;
    SecretMap session;
    session.emplace("access_token", Secret("t"));
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (ValidatingProvider* provider : {&first, &first, &second}) {
        threads.emplace_back([&, provider] {
            accepted += SESSION_VALIDATION_COORDINATOR.validate(*provider, session) ? 1 : 0;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(first.most_at_once_, 1);
    EXPECT_TRUE(first.overlap_seen_ || second.overlap_seen_) << "different providers check in parallel";
    EXPECT_FALSE(SESSION_VALIDATION_COORDINATOR.validate(first, SecretMap{}));
}

}  // namespace
}  // namespace tav::providers
