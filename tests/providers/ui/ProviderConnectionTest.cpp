// The broker connection and login dialogs, and the Provider Manager tab end
// to end: a Zerodha-shaped fake broker whose login returns to a loopback
// callback, driven from the tab's buttons with the boxes scripted.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/interactive_authentication/BrokerLoginFakes.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationRunner.hpp"
#include "providers/interactive_authentication/LoopbackCallbackReceiver.hpp"
#include "providers/provider_credential_lifecycle/CredentialProtector.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/ui/ManagerRecordsTable.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "providers/ui/BrokerConnectionDialog.hpp"
#include "providers/ui/InteractiveAuthenticationDialog.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "providers/zerodha/ZerodhaProviderDescription.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/EventLoopWait.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui {
namespace {

using test_support::wait_until;

//! A Zerodha-shaped broker: its login page "returns" to a loopback callback on a free port.
class LoopbackBroker final : public fakes::StubProvider,
                             public ProviderLifecycle,
                             public InteractiveAuthenticationOperations,
                             public SessionValidationOperation,
                             public LogoutOperation,
                             public InstrumentMasterOperations {
public:
    LoopbackBroker() : StubProvider(zerodha::zerodha_descriptor()) {}

    [[nodiscard]] const ProviderCredentialSpec& credential_spec() const override { return needs; }
    InteractiveAuthenticationChallenge begin_interactive_authentication(const SecretMap& values,
                                                                        const std::string&) override {
        ++logins_begun;
        const std::lock_guard lock(mutex);
        begun_with = values;
        InteractiveAuthenticationChallenge challenge;
        challenge.provider_id = "zerodha";
        challenge.authentication_url = "https://kite.example/connect/login?api_key=" + values.at("api_key").reveal();
        challenge.callback_url = "http://127.0.0.1:" + std::to_string(fakes::free_loopback_port()) + "/callback";
        callback_url = challenge.callback_url;
        challenge.callback_path = "/callback";
        challenge.timeout_seconds = 5;
        return challenge;
    }
    AuthenticatedSessionResult complete_interactive_authentication(
        const SecretMap&, const InteractiveAuthenticationCallback& callback) override {
        AuthenticatedSessionResult session{.provider_id = "zerodha", .success = true, .message = "Session created."};
        session.credential_values.emplace("access_token",
                                          Secret("at-" + callback.parameters.at("request_token").reveal()));
        return session;
    }
    using SessionValidationOperation::validate_authenticated_session;
    bool validate_authenticated_session(const SecretMap&) override { return true; }
    std::optional<bool> logout() override { return logout_answer; }
    core::Json refresh_instrument_master(bool) override {
        ++refreshes;
        return core::Json{{"record_count", 1234}};
    }
    storage::MetadataMap instrument_master_status() const override {
        return {{"state", "fresh"}, {"record_count", 1234}};
    }

    ProviderCredentialSpec needs = zerodha::zerodha_credential_spec();
    std::atomic<int> logins_begun{0};
    std::atomic<int> refreshes{0};
    std::optional<bool> logout_answer = false;
    std::mutex mutex;
    SecretMap begun_with;
    //! The latest challenge's loopback address.
    std::string callback_url;
    [[nodiscard]] std::string last_callback_url() {
        const std::lock_guard lock(mutex);
        return callback_url;
    }
};

//! Stands in for the user's browser: follows the login page back to the
//! broker's loopback callback, or never comes back.
class FakeBrowser {
public:
    FakeBrowser(LoopbackBroker& broker, bool returns) : broker_(broker), returns_(returns) {
        set_default_browser_opener([this](const std::string& url) { return open(url); });
    }
    ~FakeBrowser() {
        set_default_browser_opener([](const std::string&) { return false; });
        for (auto& thread : threads_) thread.join();
    }
    std::atomic<int> opened{0};

private:
    bool open(const std::string&) {
        ++opened;
        if (returns_) {
            const CallbackAddress address = parse_callback_address(broker_.last_callback_url());
            threads_.emplace_back([address] {
                const std::string host = "127.0.0.1:" + std::to_string(address.port);
                for (int attempt = 0; attempt < 100; ++attempt) {
                    if (fakes::loopback_get(address.port, address.path + "?request_token=rt-42&status=success", host) ==
                        200) {
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        }
        return true;
    }
    LoopbackBroker& broker_;
    bool returns_;
    std::vector<std::thread> threads_;
};

struct ProviderConnectionTestBox {
    std::string kind, title, text;
};

class RecordingNotifier final : public Notifier {
public:
    void information(QWidget*, const QString& t, const QString& x) override { boxes.push_back({"information", t.toStdString(), x.toStdString()}); }
    void warning(QWidget*, const QString& t, const QString& x) override { boxes.push_back({"warning", t.toStdString(), x.toStdString()}); }
    void critical(QWidget*, const QString& t, const QString& x) override { boxes.push_back({"critical", t.toStdString(), x.toStdString()}); }
    bool question_yes_no(QWidget*, const QString& t, const QString& x) override {
        boxes.push_back({"question", t.toStdString(), x.toStdString()});
        return answer_yes;
    }
    [[nodiscard]] std::string last() const { return boxes.empty() ? "" : boxes.back().title + ": " + boxes.back().text; }
    std::vector<ProviderConnectionTestBox> boxes;
    bool answer_yes = true;
};

class CallbackDialogs final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    int run_dialog(QDialog& dialog) override { return on_dialog(dialog); }
    std::function<int(QDialog&)> on_dialog;
};

class ProviderConnectionTestMemorySettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString& key) const override { return values.value(key); }
    void set_value(const QString& key, const QVariant& value) override { values[key] = value; }
    void clear() override { values.clear(); }
    void sync() override {}
    QMap<QString, QVariant> values;
};

ProviderCredentialSpec needs_without_help() {
    return ProviderCredentialSpec{
        .authentication_type = AuthenticationType::API_KEY,
        .required_fields = {ProviderCredentialField{.field_id = "token", .display_name = "Token", .description = "Your token"},
                            ProviderCredentialField{.field_id = "region",
                                                    .display_name = "Region",
                                                    .metadata = {{"ui_hidden", true}, {"default_value", "  eu  "}}}}};
}

TEST(BrokerConnectionDialogTest, ZerodhaFormShowsTypedFieldsOnlyAndChecksTheFirstMissingValue) {
    auto notifier = std::make_shared<RecordingNotifier>();
    BrokerConnectionDialog dialog(zerodha::zerodha_descriptor(), zerodha::zerodha_credential_spec(), nullptr, false,
                                  notifier);
    ASSERT_EQ(dialog.field_entries.size(), 2U) << "the callback and the access token are hidden";
    QLineEdit* key = dialog.field_entries.at("api_key");
    QLineEdit* secret = dialog.field_entries.at("api_secret");
    EXPECT_EQ(key->placeholderText(), "Paste your Zerodha API Key");
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.redirect_url().toStdString(), zerodha::ZERODHA_REDIRECT_URL);
    EXPECT_FALSE(dialog.setup_help_button->isHidden());
    EXPECT_FALSE(dialog.remember_box->isChecked());
    dialog.setup_help_button->click();
    EXPECT_EQ(dialog.setup_help_button->text(), "Hide Setup Help");
    EXPECT_FALSE(dialog.setup_help_panel->isHidden());

    key->setText("   ");
    dialog.validate_and_accept();
    secret->setText("s3cret-value");
    dialog.validate_and_accept();
    ASSERT_EQ(notifier->boxes.size(), 2U) << "blank-only counts as missing; only the first missing field is named";
    EXPECT_EQ(notifier->last(), "Broker Connection: Enter your Zerodha API Key.");
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    key->setText("  key-abcdef  ");
    dialog.validate_and_accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const ProviderCredential credential = dialog.credential();
    EXPECT_EQ(credential.values.at("api_key").reveal(), "key-abcdef");
    EXPECT_EQ(credential.values.at("callback_url").reveal(), zerodha::ZERODHA_REDIRECT_URL)
        << "the hidden required default passes validation";
    EXPECT_EQ(credential.metadata.metadata.at("source"), "historical_data_manager_broker_connection");
}

TEST(BrokerConnectionDialogTest, OtherProvidersUseDescriptionsAndHaveNoSetupHelp) {
    auto notifier = std::make_shared<RecordingNotifier>();
    BrokerConnectionDialog dialog(fakes::make_descriptor("keyed", "Keyed Data"), needs_without_help(), nullptr, true,
                                  notifier);
    EXPECT_TRUE(dialog.setup_help_button->isHidden());
    EXPECT_TRUE(dialog.remember_box->isChecked());
    EXPECT_EQ(dialog.field_entries.at("token")->placeholderText(), "Your token");
    dialog.validate_and_accept();
    EXPECT_EQ(notifier->last(), "Broker Connection: Enter Token.");
    EXPECT_EQ(dialog.credential().values.at("region").reveal(), "eu");
}

class LoginDialogTest : public ::testing::Test {
protected:
    SecretMap keys() const {
        SecretMap values;
        values.emplace("api_key", Secret("key-abcdef"));
        values.emplace("api_secret", Secret("secret-ghijkl"));
        return values;
    }
    std::shared_ptr<LoopbackBroker> broker = std::make_shared<LoopbackBroker>();
};

TEST_F(LoginDialogTest, LoginRunsOnceAndASecondExecOnlyRunsTheModalLoop) {
    FakeBrowser browser(*broker, true);
    QPointer<InteractiveAuthenticationDialog> dialog = new InteractiveAuthenticationDialog(broker, keys());
    EXPECT_FALSE(dialog->login_started()) << "nothing runs before exec";
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    ASSERT_TRUE(dialog->authentication_result());
    EXPECT_TRUE(dialog->authentication_result()->success);
    EXPECT_EQ(dialog->authentication_result()->credential_values.at("access_token").reveal(), "at-rt-42");

    QTimer::singleShot(0, dialog, [&] { dialog->reject(); });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected) << "after the login ended, Cancel closes at once";
    EXPECT_EQ(broker->logins_begun, 1);
    EXPECT_EQ(browser.opened, 1);
    dialog->dispose();
    EXPECT_TRUE(wait_until([&] { return dialog.isNull(); }));
}

TEST_F(LoginDialogTest, ClosingDuringTheLoginCancelsItAndWaitsForTheResult) {
    FakeBrowser browser(*broker, false);
    QPointer<InteractiveAuthenticationDialog> dialog = new InteractiveAuthenticationDialog(broker, keys());
    QString status_while_waiting;
    bool refused_while_running = false;
    QTimer::singleShot(0, dialog, [&] {
        (void)wait_until([&] { return dialog->status_label->text() == "Complete the broker login in your browser."; });
        status_while_waiting = dialog->status_label->text();
        dialog->close();  // the title bar
        refused_while_running = dialog->isVisible();
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_EQ(status_while_waiting, "Complete the broker login in your browser.");
    EXPECT_TRUE(refused_while_running);
    ASSERT_TRUE(dialog->authentication_result());
    EXPECT_EQ(dialog->authentication_result()->error_category, "authentication_cancelled");
    EXPECT_FALSE(dialog->cancel_button->isEnabled());
    dialog->dispose();
}

class ProviderManagerTabTest : public storage::testing::RepositoryTest {
protected:
    ProviderManagerTabTest()
        : geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat) {
        store = std::make_shared<ProviderCredentialLifecycleStore>(temp.path() / "provider_credentials.dpapi");
    }
    std::unique_ptr<MarketDataManagerDialog> make_window() {
        ManagerWindowServices services;
        services.notifier = notifier;
        services.dialogs = dialogs;
        services.ui_settings = std::make_shared<ProviderConnectionTestMemorySettings>();
        services.geometry_settings = &geometry;
        services.manager_factory = [this](storage::DataRepository& repo) {
            auto registry = std::make_shared<ProviderRegistry>();
            (void)registry->register_provider(broker);
            ProviderDescriptor open = fakes::make_descriptor("open_data", "Open Data");
            open.authentication_type = AuthenticationType::PUBLIC;
            (void)registry->register_provider(std::make_shared<fakes::StubProvider>(open));
            HistoricalDataManager::Collaborators parts;
            parts.provider_registry = registry;
            parts.repository = &repo;
            return std::make_unique<HistoricalDataManager>(std::move(parts));
        };
        return std::make_unique<MarketDataManagerDialog>(&repository, nullptr, [] { return QStringLiteral("UTC"); },
                                                         store, QStringLiteral("USD"), std::move(services));
    }
    static int row_of(const MarketDataManagerDialog& window, const QString& name) {
        for (int row = 0; row < window.provider_table->rowCount(); ++row) {
            if (window.provider_table->item(row, 0)->text() == name) return row;
        }
        return -1;
    }
    static QString health(const MarketDataManagerDialog& window, const QString& name) {
        return window.provider_table->item(row_of(window, name), 5)->text();
    }

    std::shared_ptr<LoopbackBroker> broker = std::make_shared<LoopbackBroker>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<CallbackDialogs> dialogs = std::make_shared<CallbackDialogs>();
    std::shared_ptr<ProviderCredentialLifecycleStore> store;
    QSettings geometry;
};

TEST_F(ProviderManagerTabTest, BrokerIsConnectedThroughTheBrowserLoginThenLoggedOutAndForgotten) {
    FakeBrowser browser(*broker, true);
    std::vector<std::string> opened;
    dialogs->on_dialog = [&](QDialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        if (auto* form = qobject_cast<BrokerConnectionDialog*>(&dialog)) {
            form->field_entries.at("api_key")->setText("key-abcdef");
            form->field_entries.at("api_secret")->setText("secret-ghijkl");
            form->validate_and_accept();
            return form->result();
        }
        return dialog.exec();  // the real browser login
    };
    auto window = make_window();
    ASSERT_EQ(window->tabs->widget(1)->findChild<QTableWidget*>(), window->provider_table);
    ASSERT_EQ(window->provider_table->rowCount(), 2);
    EXPECT_EQ(health(*window, "Open Data"), "Not Required");
    EXPECT_EQ(health(*window, "Zerodha Kite Connect"), "Not Configured");
    EXPECT_EQ(window->provider_table->item(row_of(*window, "Zerodha Kite Connect"), 6)->text(),
              "Fresh | 1,234 records | Never");
    // Every column but the last is as wide as its header and its texts, up to a limit.
    const QTableWidget& table = *window->provider_table;
    for (int column = 0; column + 1 < table.columnCount(); ++column) {
        const QFontMetrics header(table.horizontalHeader()->font());
        EXPECT_GE(table.columnWidth(column), header.horizontalAdvance(table.horizontalHeaderItem(column)->text()))
            << column;
        for (int row = 0; row < table.rowCount(); ++row) {
            const QTableWidgetItem& item = *table.item(row, column);
            const int text = table.fontMetrics().horizontalAdvance(item.text());
            EXPECT_GE(table.columnWidth(column), std::min(text, RECORDS_COLUMN_FIT_LIMIT)) << column << ":" << row;
            if (text > table.columnWidth(column)) {
                EXPECT_EQ(item.toolTip(), item.text()) << "a cut text is whole in its tooltip";
            }
        }
    }

    window->provider_table->selectRow(row_of(*window, "Open Data"));
    EXPECT_TRUE(window->connect_provider_button->isHidden()) << "a public provider offers no Connect";
    EXPECT_TRUE(window->refresh_master_button->isHidden());
    window->provider_table->selectRow(row_of(*window, "Zerodha Kite Connect"));
    EXPECT_FALSE(window->connect_provider_button->isHidden());
    EXPECT_FALSE(window->refresh_master_button->isHidden());
    EXPECT_FALSE(window->configure_provider_button->isEnabled());

    window->connect_provider_button->click();

    EXPECT_EQ(opened, (std::vector<std::string>{"BrokerConnectionDialog", "InteractiveAuthenticationDialog"}));
    EXPECT_EQ(notifier->last(), "Broker Connection: Zerodha Kite Connect is connected.");
    EXPECT_EQ(health(*window, "Zerodha Kite Connect"), "Authenticated");
    {
        const std::lock_guard lock(broker->mutex);
        EXPECT_EQ(broker->begun_with.at("callback_url").reveal(), zerodha::ZERODHA_REDIRECT_URL);
    }
    ASSERT_TRUE(store->get("zerodha"));
    EXPECT_EQ(store->get("zerodha")->values.at("access_token").reveal(), "at-rt-42");

    window->logout_provider_button->click();
    EXPECT_EQ(notifier->last(),
              "Broker Logout: The local session was cleared, but the broker could not confirm remote invalidation.");
    EXPECT_EQ(health(*window, "Zerodha Kite Connect"), "Disconnected");
    EXPECT_FALSE(store->get("zerodha")) << "nothing was remembered, so nothing is left after logout";

    notifier->answer_yes = true;
    window->forget_provider_button->click();
    EXPECT_EQ(notifier->last(), "Forget Credentials: Remove all saved credentials and active sessions for Zerodha Kite "
                                "Connect?");
    EXPECT_EQ(health(*window, "Zerodha Kite Connect"), "Not Configured");
}

// A protector that opens nothing: the key is missing, or the bytes are damaged.
class ProviderConnectionTestRefusingProtector final : public CredentialProtector {
public:
    explicit ProviderConnectionTestRefusingProtector(bool key_missing) : key_missing_(key_missing) {}
    ProtectedBytes protect(std::string_view) override { throw SecureStorageUnavailableError("not in this test"); }
    std::string unprotect(const ProtectedBytes&) override {
        if (key_missing_) throw CredentialKeyUnavailableError("The credential key is missing.");
        throw SecureStorageUnavailableError("The saved provider credentials could not be opened.");
    }

private:
    bool key_missing_;
};

// Saved credentials that cannot be opened here are kept, and the tab says why
// for as long as that lasts; a file the right key cannot open is set aside,
// and the user is told once.
TEST_F(ProviderManagerTabTest, SavedCredentialsThatCannotBeOpenedAreExplainedOnTheTab) {
    for (const bool key_missing : {true, false}) {
        SCOPED_TRACE(key_missing ? "key missing" : "damaged file");
        const std::filesystem::path file =
            temp.path() / (key_missing ? "kept" : "damaged") / "provider_credentials.dpapi";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "sealed bytes";
        store = std::make_shared<ProviderCredentialLifecycleStore>(
            file, std::make_unique<ProviderConnectionTestRefusingProtector>(key_missing));
        notifier->boxes.clear();
        auto window = make_window();
        QCoreApplication::processEvents();
        if (key_missing) {
            EXPECT_FALSE(window->credential_store_notice->isHidden());
            EXPECT_NE(window->credential_store_notice->text().toStdString().find(
                          "kept as they are: The credential key is missing."),
                      std::string::npos);
            EXPECT_TRUE(notifier->boxes.empty());
            EXPECT_TRUE(std::filesystem::exists(file)) << "kept byte for byte";
        } else {
            EXPECT_TRUE(window->credential_store_notice->isHidden());
            ASSERT_EQ(notifier->boxes.size(), 1U);
            EXPECT_EQ(notifier->boxes[0].title, "Saved Data Could Not Be Read");
            EXPECT_FALSE(std::filesystem::exists(file)) << "set aside";
            window->update_provider_table();
            QCoreApplication::processEvents();
            EXPECT_EQ(notifier->boxes.size(), 1U) << "said once";
        }
    }
}

// Forget Credentials over saved credentials whose key is missing clears the
// session and says why the saved file stays, instead of asking for a restart.
TEST_F(ProviderManagerTabTest, ForgettingCredentialsWhoseKeyIsMissingNamesTheCause) {
    const std::filesystem::path file = temp.path() / "kept" / "provider_credentials.dpapi";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "sealed bytes";
    store = std::make_shared<ProviderCredentialLifecycleStore>(
        file, std::make_unique<ProviderConnectionTestRefusingProtector>(true));
    ProviderCredential session;
    session.metadata = {.provider_id = "zerodha", .credential_ref = "default",
                        .authentication_type = AuthenticationType::API_KEY_SECRET};
    session.values.emplace("api_key", Secret("key-abcdef"));
    session.values.emplace("access_token", Secret("at-1"));
    store->set(session);
    auto window = make_window();
    window->provider_table->selectRow(row_of(*window, "Zerodha Kite Connect"));
    notifier->answer_yes = true;
    notifier->boxes.clear();
    window->forget_provider_button->click();
    ASSERT_EQ(notifier->boxes.size(), 2U);
    EXPECT_EQ(notifier->boxes[1].kind, "critical");
    EXPECT_EQ(notifier->last(),
              "Forget Credentials: The session of Zerodha Kite Connect was cleared, but its saved credentials cannot "
              "be removed: they cannot be opened here. The credential key is missing. They are kept unchanged; "
              "forget them again once they can be opened, or delete provider_credentials.dpapi to remove every saved "
              "credential.");
    EXPECT_FALSE(store->get("zerodha")) << "the session is cleared";
    EXPECT_TRUE(std::filesystem::exists(file)) << "kept byte for byte";
}

TEST_F(ProviderManagerTabTest, InstrumentMasterRefreshWaitsForDownloadsAndReportsItsCount) {
    dialogs->on_dialog = [](QDialog&) { return QDialog::Rejected; };
    // A connected broker: the refresh's gate reuses the stored session.
    ProviderCredential session;
    session.metadata = {.provider_id = "zerodha", .credential_ref = "default",
                        .authentication_type = AuthenticationType::API_KEY_SECRET};
    session.values.emplace("api_key", Secret("key-abcdef"));
    session.values.emplace("api_secret", Secret("secret-ghijkl"));
    session.values.emplace("callback_url", Secret(std::string(zerodha::ZERODHA_REDIRECT_URL)));
    session.values.emplace("access_token", Secret("at-1"));
    store->set(session);
    auto window = make_window();
    window->provider_table->selectRow(row_of(*window, "Zerodha Kite Connect"));

    QObject download;
    window->track_download(&download, nullptr, {});
    window->refresh_master_button->click();
    EXPECT_EQ(notifier->last(), "Instrument Master: Wait for active historical downloads to finish before refreshing "
                                "the Instrument Master.");
    window->finish_download(&download);

    window->refresh_master_button->click();
    EXPECT_FALSE(window->refresh_master_button->isEnabled()) << "one refresh per provider at a time";
    ASSERT_TRUE(wait_until([&] { return !window->instrument_master_refreshing("zerodha"); }));
    EXPECT_EQ(notifier->last(), "Instrument Master: Instrument Master refreshed successfully.\n\n1,234 records available.");
    EXPECT_EQ(broker->refreshes, 1);
    EXPECT_TRUE(window->refresh_master_button->isEnabled());
}

}  // namespace
}  // namespace tav::providers::ui
