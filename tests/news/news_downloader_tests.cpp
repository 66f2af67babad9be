// The news downloader: installing local exports and exports fetched from a
// loopback HTTPS server, merging, verifying, deleting, and the failures that
// must leave the installed database untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "news/DOZAReader.hpp"
#include "news/ForexFactoryProvider.hpp"
#include "news/NewsDownloader.hpp"
#include "news/NewsFixtures.hpp"
#include "news/NewsManagerSettings.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::news {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

const std::string HEADER = "Title,Country,Date,Time,Impact,Forecast\n";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NewsDownloaderTest : public ::testing::Test {
protected:
    NewsDownloader make(std::string host = {}, bool mock = false) {
        NewsDownloaderOptions options;
        options.database_path = folder_.path() / "News";
        options.providers = {std::make_shared<ForexFactoryProvider>(nullptr, nullptr, nullptr, std::move(host))};
        for (auto& planned : planned_news_providers()) {
            options.providers.push_back(planned);
        }
        options.include_mock_provider = mock;
        options.ca_file = server_ca_;
        return NewsDownloader(std::move(options));
    }

    fs::path file(const std::string& name, const std::string& text) {
        const fs::path path = folder_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    ScratchFolder folder_;
    std::string server_ca_;
};

TEST_F(NewsDownloaderTest, ImportsFilesWithProgressAndReplacesTheDatabase) {
    NewsDownloader downloader = make();
    EXPECT_FALSE(downloader.query_database().installed);
    std::vector<DownloadProgress> reports;
    const auto result = downloader.import_files(
        "ForexFactory",
        {file("a.csv", HEADER + "CPI,USD,01-15-2025,8:30am,High,0.3%\n"),
         file("b.json", R"([{"title":"GDP","country":"EUR","date":"2025-01-16T10:00:00+01:00","impact":"Medium"}])")},
        false, [&](const DownloadProgress& p) { reports.push_back(p); });
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Installed 2 news events.");
    std::vector<double> percents;
    for (const auto& report : reports) {
        percents.push_back(report.percent_complete);
    }
    EXPECT_EQ(percents, (std::vector<double>{0, 22.5, 70, 90, 100}));
    EXPECT_EQ(reports[0].status_text, "Processing a.csv");
    EXPECT_EQ(reports.back().processed_events, 2);
    EXPECT_EQ(downloader.last_progress().current_phase, "Completed");
    const DatabaseInfo info = downloader.query_database();
    EXPECT_TRUE(info.installed);
    EXPECT_EQ(info.event_count, 2);
    EXPECT_EQ(info.validation_status, "passed");
    EXPECT_EQ(result.database_info->event_count, 2);

    // A failing second file installs nothing: the database keeps its bytes.
    const std::string before = slurp(downloader.database_file());
    const auto failed = downloader.import_files(
        "ForexFactory", {file("c.csv", HEADER + "PPI,USD,01-17-2025,8:30am,High,\n"), file("d.csv", "Title\nX\n")});
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.message, "Forex Factory record 0 is missing required field: country");
    EXPECT_EQ(slurp(downloader.database_file()), before);

    // Replacing: a new import without update_existing holds only its own events.
    const auto replaced = downloader.import_files("ForexFactory", {fs::path(folder_.path() / "c.csv")});
    ASSERT_TRUE(replaced.success) << replaced.message;
    EXPECT_EQ(downloader.query_database().event_count, 1);
}

// One export's events are installed as its provider validated them; exports imported
// together are one batch, checked as a whole: a release in two of them is refused.
TEST_F(NewsDownloaderTest, ExportsImportedTogetherAreValidatedAsOneBatch) {
    NewsDownloader downloader = make();
    const fs::path week = file("week.csv", HEADER + "CPI,USD,01-15-2025,8:30am,High,0.3%\n");
    const fs::path again = file("again.csv", HEADER + "CPI,USD,01-15-2025,8:30am,High,0.3%\n");
    ASSERT_TRUE(downloader.import_files("ForexFactory", {week}).success);
    const std::string before = slurp(downloader.database_file());
    const auto twice = downloader.import_files("ForexFactory", {week, again});
    EXPECT_FALSE(twice.success);
    EXPECT_EQ(twice.message, "Normalized events failed DOZA validation: duplicate-internal-event-id, "
                             "duplicate-release-id, duplicate-provider-release-id");
    EXPECT_EQ(slurp(downloader.database_file()), before);
}

TEST_F(NewsDownloaderTest, UpdatesMergeNewerReleases) {
    NewsDownloader downloader = make();
    ASSERT_TRUE(downloader
                    .import_files("ForexFactory", {file("a.csv", HEADER + "CPI,USD,01-15-2025,8:30am,High,0.3%\n"
                                                                          "PPI,USD,01-16-2025,8:30am,High,0.2%\n")})
                    .success);
    // The same CPI release again (replaced), and a new one.
    const auto merged = downloader.import_files(
        "forexfactory", {file("b.csv", HEADER + "CPI,USD,01-15-2025,8:30am,High,0.3%\nGDP,EUR,01-17-2025,10:00am,Low,\n")},
        true);
    ASSERT_TRUE(merged.success) << merged.message;
    EXPECT_EQ(downloader.query_database().event_count, 3);
    // The provider is recorded as it was asked for.
    const core::Json metadata = DOZAReader().read_metadata(downloader.database_file());
    EXPECT_EQ(metadata.at("providers").at(0).at("provider_name"), "forexfactory");

    // The week again with its forecasts moved: each event's newer release replaces the stored one.
    const auto moved = downloader.import_files(
        "ForexFactory",
        {file("c.csv", HEADER + "CPI,USD,01-15-2025,8:30am,High,0.5%\nPPI,USD,01-16-2025,8:30am,High,0.2%\n"
                                "GDP,EUR,01-17-2025,10:00am,Low,1.1%\n")},
        true);
    ASSERT_TRUE(moved.success) << moved.message;
    std::vector<std::pair<std::string, std::string>> forecasts;
    for (const NewsEvent& event : DOZAReader().read(downloader.database_file()).to_runtime_events()) {
        forecasts.emplace_back(event.title(), event.forecast());
    }
    EXPECT_EQ(forecasts, (std::vector<std::pair<std::string, std::string>>{
                             {"CPI", "0.5%"}, {"PPI", "0.2%"}, {"GDP", "1.1%"}}));
    EXPECT_EQ(downloader.query_database().event_count, 3);

    // A merge into a database that cannot be read changes nothing.
    std::string cut = slurp(downloader.database_file());
    cut.resize(cut.size() / 2);
    std::ofstream(downloader.database_file(), std::ios::binary | std::ios::trunc) << cut;
    const auto refused = downloader.import_files("ForexFactory", {fs::path(folder_.path() / "a.csv")}, true);
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_EQ(slurp(downloader.database_file()), cut);
}

TEST_F(NewsDownloaderTest, ImportFailuresWriteNothing) {
    NewsDownloader downloader = make();
    struct Case {
        std::string provider;
        std::vector<fs::path> paths;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"ForexFactory", {}, "No import files selected."},
        {"ForexFactory", {file("empty.csv", HEADER)}, "Provider produced no normalized events."},
        {"ForexFactory", {file("week.pdf", "x")}, "Unsupported Forex Factory export format: pdf"},
        {"Nobody", {file("a.csv", HEADER)}, "No news provider is configured."},
    };
    for (const Case& c : cases) {
        const auto result = downloader.import_files(c.provider, c.paths);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.message);
        ASSERT_TRUE(result.database_info);
        EXPECT_FALSE(result.database_info->installed);
    }
    EXPECT_FALSE(fs::exists(downloader.database_file()));

    // A cancel holds until the next initialize(); shutdown() makes the next import start afresh.
    const fs::path good = file("good.csv", HEADER + "CPI,USD,01-15-2025,8:30am,High,\n");
    downloader.cancel();
    EXPECT_EQ(downloader.last_progress().current_phase, "Cancelled");
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto cancelled = downloader.import_files("ForexFactory", {good});
        EXPECT_EQ(cancelled.message, "Import cancelled.");
        EXPECT_TRUE(cancelled.cancelled);
    }
    downloader.initialize();
    EXPECT_TRUE(downloader.import_files("ForexFactory", {good}).success);
    downloader.shutdown();
    EXPECT_FALSE(downloader.initialized());
    EXPECT_TRUE(downloader.import_files("ForexFactory", {good}).success);
}

TEST_F(NewsDownloaderTest, VerifyDeleteAndUnreadableDatabases) {
    NewsDownloader downloader = make();
    EXPECT_EQ(downloader.verify().message, "No DOZA database is installed.");
    EXPECT_FALSE(downloader.verify().success);
    const auto nothing = downloader.delete_database();
    EXPECT_TRUE(nothing.success);
    EXPECT_EQ(nothing.message, "News database deleted.");
    EXPECT_EQ(downloader.update().message,
              "Incremental update requires provider input; use download with normalized provider events.");

    ASSERT_TRUE(downloader.import_files("ForexFactory", {file("a.csv", HEADER + "CPI,USD,01-15-2025,8:30am,High,\n")})
                    .success);
    const auto passed = downloader.verify();
    EXPECT_TRUE(passed.success);
    EXPECT_EQ(passed.message, "News database verification passed.");

    // A damaged (cut short) file: installed, failed, and verify reports the reader's errors.
    fs::resize_file(downloader.database_file(), fs::file_size(downloader.database_file()) / 2);
    EXPECT_EQ(downloader.query_database().validation_status, "failed");
    const auto damaged = downloader.verify();
    EXPECT_FALSE(damaged.success);
    EXPECT_FALSE(damaged.message.empty());
    EXPECT_TRUE(downloader.delete_database().success);
    EXPECT_FALSE(fs::exists(downloader.database_file()));

    // A folder in the database's place is reported, never thrown.
    fs::create_directories(downloader.database_file());
    const DatabaseInfo folder_info = downloader.query_database();
    EXPECT_TRUE(folder_info.installed);
    EXPECT_EQ(folder_info.validation_status, "failed");
    EXPECT_FALSE(downloader.verify().success);
    EXPECT_EQ(downloader.delete_database().message.rfind("Unable to delete database: ", 0), 0U);
}

TEST_F(NewsDownloaderTest, ProviderRoadAndMissingAddresses) {
    NewsDownloader downloader = make({}, true);
    DownloadRequest request;
    request.provider = "Mock";
    const auto preview = downloader.download(request);
    ASSERT_TRUE(preview.success) << preview.message;
    EXPECT_EQ(preview.events.size(), 5U);
    EXPECT_FALSE(preview.database_info->installed);
    EXPECT_EQ(preview.database_info->validation_status, "preview");
    EXPECT_FALSE(fs::exists(downloader.database_file()));

    request.provider = "ForexFactory";
    request.settings = {{"payload", HEADER + "CPI,USD,01-15-2025,8:30am,High,\n"}, {"source_format", "csv"}};
    const auto installed = downloader.download(request);
    ASSERT_TRUE(installed.success) << installed.message;
    EXPECT_EQ(installed.message, "Parsed 1 Forex Factory export events.");
    EXPECT_TRUE(installed.database_info->installed);

    // No export host: nothing to fetch, for a known provider, an unknown format or a planned provider.
    EXPECT_EQ(downloader.download_provider("ForexFactory", "json").message, "Unable to download News from ForexFactory.");
    EXPECT_EQ(downloader.download_provider("TradingEconomics", "csv").message,
              "Unable to download News from TradingEconomics.");
    EXPECT_EQ(downloader.download_provider("Elsewhere", "csv").message, "Unable to download News from None.");
    EXPECT_EQ(downloader.get_provider_info("forexfactory").name, "ForexFactory");
    EXPECT_EQ(downloader.get_provider_info().name, "None");
    EXPECT_EQ(downloader.download_url("ForexFactory", "  ", "csv").message, "Download URL is required.");
    EXPECT_EQ(downloader.download_url("ForexFactory", "http://127.0.0.1:9/week.csv?key=1", "csv").message,
              "Download failed: Unsupported URL: http://127.0.0.1:9/week.csv");
}

TEST_F(NewsDownloaderTest, FetchesExportsOverHttps) {
    providers::testing::TlsTestServer server;
    const std::string json = R"([{"title":"CPI m/m","country":"USD","date":"2025-01-15T08:30:00-05:00","impact":"High"}])";
    server.routes().Get("/ff_calendar_thisweek.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("\xEF\xBB\xBF" + json, "application/json");
    });
    server.routes().Get("/ff_calendar_thisweek.csv", [](const httplib::Request&, httplib::Response& res) {
        res.status = 429;
    });
    server.routes().Get("/ff_calendar_thisweek.xml", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
    });
    server.routes().Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server.base_url() + "/ff_calendar_thisweek.json");
    });
    server.routes().Get("/cleartext", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.1:9/ff_calendar_thisweek.json");
    });
    server.routes().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server.routes().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(MAX_NEWS_EXPORT_BYTES + 1, ' '), "text/plain");
    });
    server.start();
    server_ca_ = server.ca_file();
    NewsDownloader downloader = make(server.base_url().substr(std::string("https://").size()));

    std::vector<std::string> phases;
    const auto fetched = downloader.download_provider("ForexFactory", " JSON", false,
                                                      [&](const DownloadProgress& p) { phases.push_back(p.current_phase); });
    ASSERT_TRUE(fetched.success) << fetched.message;
    EXPECT_EQ(fetched.message, "Installed 1 news events.");
    EXPECT_EQ(phases, (std::vector<std::string>{"Connecting", "Downloading", "Building DOZA", "Verifying", "Completed"}));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0].path, "/ff_calendar_thisweek.json");
    EXPECT_EQ(log[0].headers.find("User-Agent")->second, "Orvanta-Simulator/1.0");

    const std::string before = slurp(downloader.database_file());
    EXPECT_EQ(downloader.download_provider("ForexFactory", "csv").message,
              "Unable to download News from ForexFactory. The provider is temporarily rate limiting requests. Try "
              "again later or choose another supported format.");
    EXPECT_EQ(downloader.download_provider("ForexFactory", "xml").message,
              "Unable to download News from ForexFactory. The export host answered HTTP Error 500: Internal Server "
              "Error.");
    // Unreachable hosts name the cause: nothing listening, and a certificate nobody vouches for.
    const std::string closed = make("127.0.0.1:1").download_provider("ForexFactory", "json").message;
    EXPECT_EQ(closed.rfind("Unable to download News from ForexFactory. No connection to the export host: ", 0), 0U)
        << closed;
    server_ca_.clear();
    const std::string untrusted =
        make(server.base_url().substr(std::string("https://").size())).download_provider("ForexFactory", "json").message;
    EXPECT_EQ(untrusted.rfind("Unable to download News from ForexFactory. The secure (TLS) connection failed: ", 0), 0U)
        << untrusted;
    server_ca_ = server.ca_file();
    EXPECT_EQ(downloader.download_url("ForexFactory", server.base_url() + "/ff_calendar_thisweek.csv", "csv").message,
              "Download failed: HTTP Error 429: Too Many Requests");
    EXPECT_EQ(downloader.download_url("ForexFactory", server.base_url() + "/huge", "csv").message,
              "Download failed: response exceeds 16 MiB");
    EXPECT_FALSE(downloader.download_url("ForexFactory", server.base_url() + "/cleartext", "json").success);
    EXPECT_FALSE(downloader.download_url("ForexFactory", server.base_url() + "/loop", "json").success);
    EXPECT_EQ(slurp(downloader.database_file()), before);

    const auto redirected = downloader.download_url("ForexFactory", server.base_url() + "/moved?session=abc", "json");
    EXPECT_TRUE(redirected.success) << redirected.message;

    // A failure's text never carries the address's query.
    const auto refused = downloader.download_url("ForexFactory", "https://127.0.0.1:1/week.csv?token=secret", "csv");
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message.find("secret"), std::string::npos) << refused.message;
}

// An export host that never answers, and one that sends a byte now and then, each end
// the download within its network time-out with the cause, and install nothing.
TEST_F(NewsDownloaderTest, AHungOrTricklingExportHostEndsTheDownloadInTime) {
    providers::testing::TlsTestServer server;
    server.routes().Get("/ff_calendar_thisweek.json", [&server](const httplib::Request&, httplib::Response& res) {
        while (!server.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        res.set_content("[]", "application/json");
    });
    server.routes().Get("/ff_calendar_thisweek.csv", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/csv", [&server](std::size_t sent, httplib::DataSink& sink) {
            if (server.stopping() || sent >= HEADER.size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return sink.write(HEADER.data() + sent, 1);
        });
    });
    server.start();
    server_ca_ = server.ca_file();
    NewsDownloaderOptions options;
    options.database_path = folder_.path() / "News";
    options.providers = {std::make_shared<ForexFactoryProvider>(nullptr, nullptr, nullptr,
                                                                server.base_url().substr(std::string("https://").size()))};
    options.ca_file = server_ca_;
    options.network_timeout = std::chrono::seconds(2);
    NewsDownloader downloader(std::move(options));
    struct Case {
        const char* format;
        const char* message;
    };
    for (const Case& c : {Case{"json", "Unable to download News from ForexFactory. The export host is not answering: "
                                       "no answer came in time."},
                          Case{"csv", "Unable to download News from ForexFactory. The export host is too slow: the "
                                      "export only trickled in and the download timed out."}}) {
        const auto started = std::chrono::steady_clock::now();
        const DownloadResult result = downloader.download_provider("ForexFactory", c.format);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8)) << c.format;
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_FALSE(fs::exists(downloader.database_file()));
}

TEST(NewsDownloaderLocation, DefaultLocationIsTheWorkspaceNewsFolder) {
    ScratchFolder root;
    NewsDownloaderOptions options;
    options.project_root = root.path();
    const NewsDownloader downloader(options);
    const storage::UserDataManager workspace(storage::ApplicationLayout::from_project_root(root.path()));
    EXPECT_EQ(downloader.database_file(), workspace.get_news_directory() / "news.doza");
}

TEST(NewsManagerSettingsFile, KeepsTheExportHostInTheConfigFolder) {
    ScratchFolder root;
    const fs::path file = news_manager_settings_file(root.path());
    EXPECT_EQ(file, root.path() / "workspace" / "Config" / "news_manager.json");
    EXPECT_EQ(load_news_manager_settings(file).export_host, "nfs.faireconomy.media");
    EXPECT_EQ(ForexFactoryProvider().official_export_endpoints().at("xml"),
              "https://nfs.faireconomy.media/ff_calendar_thisweek.xml");
    save_news_manager_settings(file, NewsManagerSettings{"calendar.example.test:8443"});
    EXPECT_EQ(load_news_manager_settings(file).export_host, "calendar.example.test:8443");
    for (const char* text : {"{", "[]", R"({"export_host": 3})", R"({"export_host": "  "})"}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(load_news_manager_settings(file).export_host, "nfs.faireconomy.media") << text;
    }
}

TEST(NewsDownloaderText, StripsQueriesFromAddresses) {
    EXPECT_EQ(strip_url_queries("Failed https://h.test/a?k=1#top and 'http://x/y?z' done?"),
              "Failed https://h.test/a#top and 'http://x/y' done?");
}

}  // namespace
}  // namespace tav::news
