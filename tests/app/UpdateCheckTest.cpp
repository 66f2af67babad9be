// The update check over a loopback HTTP server (never the internet) and the
// dialog that runs it: results, refusals, slow servers, redirects, closing
// and destroying during a check.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "support/EventLoopWait.hpp"
#include "app/UpdateCheckDialog.hpp"
#include "app/UpdateChecker.hpp"
#include "app/help_actions.hpp"
#include "core/Json.hpp"

namespace tav::app {
namespace {

using namespace std::chrono_literals;

constexpr const char* HOST = "tavrello.example";

std::string manifest_text(std::string_view version = "1.0.10") {
    return core::dump_json(core::Json{{"schema_version", 1},
                                      {"product", "Tavrello"},
                                      {"version", std::string(version)},
                                      {"download_url", "https://tavrello.example/download"},
                                      {"download_available", true}});
}


//! A loopback server on 127.0.0.1 and a random port. A held route answers
//! only when released (or after a bounded wait), so tests can keep a check
//! in flight.
class LoopbackServer {
public:
    LoopbackServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~LoopbackServer() {
        release();
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return server_; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] QUrl url(const std::string& path = "/releases/latest.json") const {
        return QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(port_) + path));
    }
    void serve(int status, std::string content_type, std::string body) {
        server_.Get("/releases/latest.json", [=, this](const httplib::Request& request, httplib::Response& response) {
            last_accept_ = request.get_header_value("Accept");
            last_agent_ = request.get_header_value("User-Agent");
            ++hits_;
            response.status = status;
            response.set_content(body, content_type.c_str());
        });
    }
    void hold() {
        server_.Get("/releases/latest.json", [this](const httplib::Request&, httplib::Response& response) {
            ++hits_;
            std::unique_lock lock(mutex_);
            released_cv_.wait_for(lock, 10s, [this] { return released_; });
            response.set_content(manifest_text(), "application/json");
        });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_all();
    }
    [[nodiscard]] int hits() const { return hits_; }
    [[nodiscard]] std::string last_accept() const { return last_accept_; }
    [[nodiscard]] std::string last_agent() const { return last_agent_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> hits_{0};
    std::string last_accept_;
    std::string last_agent_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
};

NetworkUpdateChecker::Options options_for(const QUrl& endpoint, std::chrono::milliseconds timeout = 5000ms) {
    NetworkUpdateChecker::Options options;
    options.endpoint = endpoint;
    options.approved_host = HOST;
    options.installed_version = "1.0.1";
    options.timeout = timeout;
    return options;
}

//! Runs one network check to its end.
std::optional<UpdateResult> run_check(NetworkUpdateChecker::Options options) {
    NetworkUpdateChecker checker(std::move(options), nullptr);
    std::optional<UpdateResult> result;
    QObject::connect(&checker, &UpdateChecker::finished, [&](const UpdateResult& r) { result = r; });
    checker.start();
    EXPECT_FALSE(result) << "reported from inside start";
    EXPECT_TRUE(test_support::wait_until([&] { return result.has_value(); }));
    return result;
}

TEST(NetworkUpdateChecker, ReadsTheManifestWithTheProductHeaders) {
    LoopbackServer server;
    server.serve(200, "application/json; charset=utf-8", manifest_text("1.0.10"));
    const auto result = run_check(options_for(server.url()));
    ASSERT_TRUE(result);
    EXPECT_EQ(update_state_name(result->state), "UPDATE_AVAILABLE");
    EXPECT_EQ(result->latest_version, "1.0.10");
    ASSERT_TRUE(result->manifest);
    EXPECT_EQ(result->manifest->download_url, "https://tavrello.example/download");
    EXPECT_EQ(server.last_accept(), "application/json");
    EXPECT_EQ(server.last_agent(), "Tavrello/1.0.1");
}

TEST(NetworkUpdateChecker, ServedFailuresEndInTheirStates) {
    std::string over = manifest_text();
    over.resize(MAX_MANIFEST_BYTES + 1, ' ');
    std::string large = manifest_text();
    large.resize(4 * MAX_MANIFEST_BYTES, ' ');
    struct Case {
        const char* name;
        int status;
        std::string type;
        std::string body;
        std::string state;
    };
    const std::vector<Case> cases = {
        {"up to date", 200, "application/json", manifest_text("1.0.1"), "UP_TO_DATE"},
        {"status 204", 204, "application/json", "", "SERVER_ERROR"},
        {"status 404", 404, "application/json", "{}", "SERVER_ERROR"},
        {"status 503", 503, "text/html", "busy", "SERVER_ERROR"},
        {"text/plain", 200, "text/plain", manifest_text(), "UNSUPPORTED_RESPONSE"},
        {"65,537 bytes", 200, "application/json", over, "UNSUPPORTED_RESPONSE"},
        {"256 KiB", 200, "application/json", large, "UNSUPPORTED_RESPONSE"},
        {"byte-order mark", 200, "application/json", "\xEF\xBB\xBF" + manifest_text(), "INVALID_MANIFEST"},
        {"schema 2", 200, "application/json", R"({"schema_version": 2})", "UNSUPPORTED_RESPONSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.serve(c.status, c.type, c.body);
        const auto result = run_check(options_for(server.url()));
        ASSERT_TRUE(result);
        EXPECT_EQ(update_state_name(result->state), c.state);
        EXPECT_EQ(result->installed_version, "1.0.1");
    }
}

TEST(NetworkUpdateChecker, NoServerSlowServerAndNoHostAreNetworkUnavailable) {
    QUrl closed;
    {
        LoopbackServer server;
        closed = server.url();
    }
    auto result = run_check(options_for(closed));
    ASSERT_TRUE(result);
    EXPECT_EQ(update_state_name(result->state), "NETWORK_UNAVAILABLE");

    LoopbackServer slow;
    slow.hold();
    result = run_check(options_for(slow.url(), 300ms));
    ASSERT_TRUE(result);
    EXPECT_EQ(update_state_name(result->state), "NETWORK_UNAVAILABLE");
    slow.release();

    // Without a release host nothing is sent at all.
    LoopbackServer idle;
    idle.serve(200, "application/json", manifest_text());
    auto options = options_for(idle.url());
    options.approved_host.clear();
    result = run_check(options);
    ASSERT_TRUE(result);
    EXPECT_EQ(update_state_name(result->state), "NETWORK_UNAVAILABLE");
    EXPECT_EQ(idle.hits(), 0);

    options = options_for(idle.url());
    options.installed_version = "1.0";
    result = run_check(options);
    ASSERT_TRUE(result);
    EXPECT_EQ(update_state_name(result->state), "INVALID_MANIFEST");
    EXPECT_EQ(idle.hits(), 0);
}

TEST(NetworkUpdateChecker, TheProductionBuildWithoutAHostSendsNothing) {
    if (!approved_release_host().empty()) {
        GTEST_SKIP() << "this build names a release host";
    }
    const auto options = NetworkUpdateChecker::production_options();
    EXPECT_TRUE(options.endpoint.isEmpty());
    EXPECT_EQ(options.installed_version, "1.0.1");
    const auto result = run_check(options);
    ASSERT_TRUE(result);
    EXPECT_EQ(update_state_name(result->state), "NETWORK_UNAVAILABLE");
}

TEST(NetworkUpdateChecker, RedirectsToAnotherOriginAreNotFollowed) {
    LoopbackServer elsewhere;
    elsewhere.serve(200, "application/json", manifest_text());
    LoopbackServer origin;
    const auto target = elsewhere.url().toString().toStdString();
    origin.server().Get("/releases/latest.json", [target](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(target);
    });
    const auto result = run_check(options_for(origin.url()));
    ASSERT_TRUE(result);
    EXPECT_NE(result->state, UpdateState::UPDATE_AVAILABLE);
    EXPECT_EQ(elsewhere.hits(), 0);
}

//! A checker the test finishes by hand.
class FakeChecker final : public UpdateChecker {
public:
    void start() override { ++starts; }
    void abort() override { ++aborts; }
    void complete(const UpdateResult& result) { emit finished(result); }
    int starts = 0;
    int aborts = 0;
};

UpdateResult available_result(bool download_available, bool with_notes) {
    UpdateResult result;
    result.state = UpdateState::UPDATE_AVAILABLE;
    result.installed_version = "1.0.1";
    result.latest_version = "1.0.10";
    ReleaseManifest manifest;
    manifest.product = "Tavrello";
    manifest.version = "1.0.10";
    manifest.release_date = "2026-05-01";
    manifest.download_url = "https://tavrello.example/download";
    if (with_notes) {
        manifest.release_notes_url = "https://tavrello.example/releases/1.0.10";
    }
    manifest.download_available = download_available;
    result.manifest = manifest;
    return result;
}

struct DialogPorts {
    std::vector<std::string> opened;
    bool answer = true;
    std::vector<QString> warnings;
    ResourceOpener opener() {
        return [this](const std::string& url) {
            opened.push_back(url);
            return answer;
        };
    }
    WarningPort warn() {
        return [this](QWidget*, const QString&, const QString& text) { warnings.push_back(text); };
    }
};

TEST(UpdateCheckDialog, StartsOnTheNextTurnAndShowsEachOutcome) {
    DialogPorts ports;
    auto* checker = new FakeChecker;
    UpdateCheckDialog dialog(nullptr, checker, ports.opener(), true, ports.warn(), HOST);
    EXPECT_EQ(dialog.windowTitle(), "Check for Updates");
    EXPECT_EQ(dialog.accessibleName(), "Tavrello update check");
    EXPECT_EQ(dialog.minimumWidth(), 460);
    EXPECT_EQ(dialog.title_label()->text(), "Checking for updates...");
    EXPECT_EQ(dialog.detail_label()->text(), "Installed version: 1.0.1\n\nConnecting securely to Tavrello...");
    EXPECT_TRUE(dialog.action_button()->isHidden());
    EXPECT_TRUE(dialog.notes_button()->isHidden());
    EXPECT_EQ(dialog.button_box()->standardButtons(), QDialogButtonBox::Cancel);
    EXPECT_EQ(checker->starts, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(checker->starts, 1);
    dialog.start_check();
    EXPECT_EQ(checker->starts, 1);

    checker->complete(available_result(false, true));
    EXPECT_FALSE(dialog.checking());
    EXPECT_EQ(dialog.title_label()->text(), "A new Tavrello version is available.");
    EXPECT_EQ(dialog.detail_label()->text(),
              "Installed version: 1.0.1\nLatest version: 1.0.10\nRelease date: 2026-05-01\n\nThe certified installer "
              "is not published yet. The official download page will show the current release status.");
    EXPECT_EQ(dialog.action_button()->text(), "View Release Status");
    EXPECT_FALSE(dialog.action_button()->isHidden());
    EXPECT_FALSE(dialog.notes_button()->isHidden());
    EXPECT_EQ(dialog.button_box()->standardButtons(), QDialogButtonBox::Close);
    dialog.action_button()->click();
    dialog.notes_button()->click();
    EXPECT_EQ(ports.opened, (std::vector<std::string>{"https://tavrello.example/download",
                                                      "https://tavrello.example/releases/1.0.10"}));
    EXPECT_TRUE(ports.warnings.empty());

    dialog.apply_result(available_result(true, false));
    EXPECT_EQ(dialog.action_button()->text(), "Download Update");
    EXPECT_TRUE(dialog.notes_button()->isHidden());
    EXPECT_EQ(dialog.detail_label()->text(), "Installed version: 1.0.1\nLatest version: 1.0.10\nRelease date: 2026-05-01");

    UpdateResult current;
    current.state = UpdateState::UP_TO_DATE;
    current.installed_version = "1.0.1";
    current.latest_version = "1.0.1";
    dialog.apply_result(current);
    EXPECT_EQ(dialog.title_label()->text(), "Tavrello is up to date.");
    EXPECT_EQ(dialog.detail_label()->text(), "Installed version: 1.0.1\nLatest version: 1.0.1");
    EXPECT_TRUE(dialog.action_button()->isHidden());
    EXPECT_EQ(dialog.button_box()->standardButtons(), QDialogButtonBox::Ok);

    for (const auto state : {UpdateState::NETWORK_UNAVAILABLE, UpdateState::SERVER_ERROR, UpdateState::INVALID_MANIFEST,
                             UpdateState::UNSUPPORTED_RESPONSE, UpdateState::CHECK_FAILED}) {
        dialog.apply_result(failed_update_result(state, "1.0.1"));
        EXPECT_EQ(dialog.title_label()->text(), "Could not check for updates.");
        EXPECT_EQ(dialog.detail_label()->text(),
                  "Please check your internet connection and try again later.\n\nInstalled version: 1.0.1");
        EXPECT_EQ(dialog.button_box()->standardButtons(), QDialogButtonBox::Ok);
    }
}

TEST(UpdateCheckDialog, WithoutAHostItSaysSoAndAsksNobody) {
    DialogPorts ports;
    auto* checker = new FakeChecker;
    UpdateCheckDialog dialog(nullptr, checker, ports.opener(), true, ports.warn(), std::string());
    QCoreApplication::processEvents();
    EXPECT_EQ(checker->starts, 0);
    EXPECT_FALSE(dialog.checking());
    EXPECT_EQ(dialog.title_label()->text(), "Updates cannot be checked.");
    EXPECT_EQ(dialog.detail_label()->text(), "No website is configured for this build. Tavrello has no address to "
                                             "check for updates.\n\nInstalled version: 1.0.1");
    EXPECT_FALSE(dialog.detail_label()->text().contains("internet"));
    EXPECT_EQ(dialog.button_box()->standardButtons(), QDialogButtonBox::Ok);
}

TEST(UpdateCheckDialog, RefusedOrFailedPagesWarnAndStayOpen) {
    DialogPorts ports;
    auto* checker = new FakeChecker;
    UpdateCheckDialog dialog(nullptr, checker, ports.opener(), false, ports.warn(), HOST);
    dialog.show();
    auto result = available_result(true, true);
    result.manifest->download_url = "https://evil.example/download";  // not approved, whatever served it
    dialog.apply_result(result);
    dialog.action_button()->click();
    EXPECT_TRUE(ports.opened.empty());
    ports.answer = false;
    dialog.notes_button()->click();
    EXPECT_EQ(ports.opened.size(), 1U);
    ASSERT_EQ(ports.warnings.size(), 2U);
    EXPECT_EQ(ports.warnings[0], "Unable to open the Tavrello download page in your default browser. Please check "
                                 "your browser settings and internet connection.");
    EXPECT_EQ(ports.warnings[1], "Unable to open the Tavrello release notes in your default browser. Please check "
                                 "your browser settings and internet connection.");
    EXPECT_TRUE(dialog.isVisible());
}

TEST(UpdateCheckDialog, CancelDuringTheCheckHidesAtOnceAndTheLateResultStaysHidden) {
    auto* checker = new FakeChecker;
    UpdateCheckDialog dialog(nullptr, checker, [](const std::string&) { return true; }, false, {}, HOST);
    int rejected = 0;
    QObject::connect(&dialog, &QDialog::rejected, [&] { ++rejected; });
    dialog.show();
    dialog.start_check();
    dialog.button_box()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.closed_while_checking());
    EXPECT_EQ(rejected, 0);

    checker->complete(available_result(true, true));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.title_label()->text(), "Checking for updates...");
}

TEST(UpdateCheckDialog, ASlowServerNeverBlocksTheEventLoop) {
    LoopbackServer slow;
    slow.hold();
    auto* checker = new NetworkUpdateChecker(options_for(slow.url(), 8000ms), nullptr);
    UpdateCheckDialog dialog(nullptr, checker, {}, true, {}, HOST);
    int beats = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
    heartbeat.start(5);
    ASSERT_TRUE(test_support::wait_until([&] { return slow.hits() == 1 && beats >= 20; }));
    EXPECT_TRUE(dialog.checking());  // the server still holds the answer while the loop turns
    slow.release();
    ASSERT_TRUE(test_support::wait_until([&] { return !dialog.checking(); }));
    EXPECT_EQ(dialog.title_label()->text(), "A new Tavrello version is available.");
}

TEST(UpdateCheckDialog, DestroyingTheWindowDuringACheckIsSafe) {
    LoopbackServer slow;
    slow.hold();
    auto* window = new QWidget;
    auto* checker = new NetworkUpdateChecker(options_for(slow.url(), 8000ms), nullptr);
    QPointer<UpdateCheckDialog> dialog = new UpdateCheckDialog(window, checker, {}, true, {}, HOST);
    window->show();
    dialog->show();
    ASSERT_TRUE(test_support::wait_until([&] { return slow.hits() == 1; }));
    delete window;
    EXPECT_TRUE(dialog.isNull());
    slow.release();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The modal path: the window goes away while the dialog's own loop runs.
    // It uses the production checker, so only a build without a release host
    // (which sends nothing) runs it.
    if (!approved_release_host().empty()) {
        return;
    }
    auto* modal_parent = new QWidget;
    modal_parent->show();
    QTimer::singleShot(50, modal_parent, [modal_parent] { modal_parent->deleteLater(); });
    run_update_check_dialog(modal_parent);  // returns once its parent is gone
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tav::app
