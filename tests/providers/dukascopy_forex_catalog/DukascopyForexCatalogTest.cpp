// The Dukascopy forex catalogue: normalisation, the cache file it merges and
// ignores, refreshes over the loopback instrument-list fake with their waits
// and failures, the generic forex configuration and readers across a refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/Errors.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"
#include "providers/support/DukascopyInstrumentListServer.hpp"

namespace tav::providers::dukascopy {
namespace {

namespace fs = std::filesystem;
using testing::DukascopyInstrumentListServer;
using testing::InstrumentListAnswer;

std::string dukascopy_forex_catalog_test_read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class DukascopyForexCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("tav_fxcat_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        server.stop();
        fs::remove_all(root);
    }
    [[nodiscard]] fs::path cache() const { return root / "Config" / "dukascopy_forex_catalog.json"; }
    InstrumentListSettings settings() {
        return InstrumentListSettings{.service_address = server.base_url(),
                                      .ca_file = server.ca_file(),
                                      .sleep = [this](double seconds) { waits.push_back(seconds); }};
    }
    DukascopyForexCatalog over_server(std::vector<InstrumentListAnswer> answers) {
        server.script(std::move(answers));
        server.start();
        return DukascopyForexCatalog(cache(), {}, settings());
    }

    fs::path root;
    DukascopyInstrumentListServer server;
    std::vector<double> waits;
};

TEST(DukascopyForexSymbol, NormalisationKeepsSixAsciiLetters) {
    for (const char* good : {"eur/usd", "EUR-USD", "EUR1USD", " eur_usd "}) {
        EXPECT_EQ(normalize_dukascopy_forex_symbol(good), "EURUSD") << good;
    }
    for (const char* bad : {"", "EURUSDX", "GOLD", "\xC3\x89URUSD"}) {
        try {
            (void)normalize_dukascopy_forex_symbol(bad);
            ADD_FAILURE() << bad;
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), "Dukascopy Forex symbols must be six ASCII letters.");
        }
    }
}

TEST_F(DukascopyForexCatalogTest, ACacheIsMergedIntoTheSnapshotOrIgnoredWhole) {
    struct Case {
        const char* text;
        std::size_t count;
        const char* source;
        const char* refreshed_at;
    };
    const Case cases[] = {
        {R"({"refreshed_at": "2026-01-02T03:04:05+00:00", "source": "https://x/2.0/", "symbols": ["EURUSD", "USDNOK"]})",
         70, "https://x/2.0/", "2026-01-02T03:04:05+00:00"},
        {R"({"symbols": ["usd/inr"]})", 71, "cache", ""},
        {R"({"source": "", "symbols": ["EURUSD"]})", 70, "cache", ""},
        // Ignored: the bundled snapshot.
        {R"({"source": "s", "symbols": ["EURUSDX"]})", 70, "bundled_official_snapshot", ""},
        {R"({"source": "s", "symbols": []})", 70, "bundled_official_snapshot", ""},
        {R"({"source": "s", "symbols": "EURUSD"})", 70, "bundled_official_snapshot", ""},
        {R"({"source": 5, "symbols": ["EURUSD"]})", 70, "bundled_official_snapshot", ""},
        {R"({"source": "s"})", 70, "bundled_official_snapshot", ""},
        {R"(["EURUSD"])", 70, "bundled_official_snapshot", ""},
        {R"({"symbols": ["EURUSD")", 70, "bundled_official_snapshot", ""},
    };
    for (const Case& c : cases) {
        write_text(cache(), c.text);
        const DukascopyForexCatalog catalog(cache());
        EXPECT_EQ(catalog.symbols().size(), c.count) << c.text;
        EXPECT_EQ(catalog.source(), c.source) << c.text;
        const core::Json status = catalog.status();
        EXPECT_EQ(status["instrument_count"], c.count) << c.text;
        EXPECT_EQ(status["refreshed_at"], c.refreshed_at) << c.text;
        EXPECT_EQ(status["provider"], "dukascopy");
        EXPECT_EQ(status["last_refresh_error"], "");
        EXPECT_EQ(dukascopy_forex_catalog_test_read_text(cache()), c.text) << "construction never changes the cache";
    }
    fs::remove(cache());
    EXPECT_EQ(DukascopyForexCatalog(cache()).source(), "bundled_official_snapshot");
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(DukascopyForexCatalogTest, ARefreshKeepsTheForexPairsAloneAndSavesThem) {
    DukascopyForexCatalog catalog = over_server({{.body = R"([{"name": "EUR/USD", "nameLong": "Euro"},
        {"id": "USDTRY", "name": ""}, {"name": "BTCUSD"}, {"id": "XAUUSD"}, "EURGBP", {"name": 5}])"}});
    ASSERT_TRUE(catalog.refresh());
    EXPECT_EQ(catalog.symbols(), (std::vector<std::string>{"EURUSD", "USDTRY"}));
    const std::string source = server.base_url() + "/2.0/";
    EXPECT_EQ(catalog.source(), source);
    EXPECT_EQ(catalog.status()["instrument_count"], 2);
    EXPECT_TRUE(catalog.contains("usd/try"));
    EXPECT_FALSE(catalog.contains("EURGBP")) << "the snapshot is not merged back by a refresh";

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].path, "/2.0/");
    EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "Tavrello/1.0 Historical Data Manager");
    EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/json");
    EXPECT_EQ(server.queries(), (std::vector<std::string>{"fields=id,name,nameLong&path=api/instrumentList"}));

    // One line, keys sorted, the catalogue's own time; no temporary file left.
    const std::string refreshed = catalog.state()->refreshed_at;
    EXPECT_TRUE(refreshed.ends_with("+00:00")) << refreshed;
    EXPECT_EQ(dukascopy_forex_catalog_test_read_text(cache()), R"({"refreshed_at": ")" + refreshed + R"(", "source": ")" + source +
                                      R"(", "symbols": ["EURUSD", "USDTRY"]})");
    EXPECT_FALSE(fs::exists(root / "Config" / "dukascopy_forex_catalog.tmp"));

    // The next catalogue merges the snapshot back in.
    const DukascopyForexCatalog next(cache());
    EXPECT_EQ(next.symbols().size(), 70U);
    EXPECT_EQ(next.source(), source);
}

TEST_F(DukascopyForexCatalogTest, OnlyA429IsTriedAgainAfterItsClampedWait) {
    const std::string good = R"([{"name": "EURUSD"}])";
    struct Case {
        std::vector<InstrumentListAnswer> answers;
        std::vector<double> waits;
        std::size_t requests;
        bool refreshed;
    };
    const Case cases[] = {
        {{{429, "", "5"}, {200, good}}, {2.0}, 2, true},
        {{{429, "", "0"}, {200, good}}, {0.25}, 2, true},
        {{{429, "", "Wed, 21 Oct 2015 07:28:00 GMT"}, {200, good}}, {0.5}, 2, true},
        {{{429, "", std::nullopt}}, {0.5, 1.0}, 3, false},
        {{{500, "busy"}, {200, good}}, {}, 1, false},
    };
    for (const Case& c : cases) {
        DukascopyInstrumentListServer local;
        local.script(c.answers);
        local.start();
        waits.clear();
        DukascopyForexCatalog catalog(cache(), {},
                                      {.service_address = local.base_url(),
                                       .ca_file = local.ca_file(),
                                       .sleep = [this](double seconds) { waits.push_back(seconds); }});
        EXPECT_EQ(catalog.refresh(), c.refreshed);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(local.requests().size(), c.requests);
        if (!c.refreshed) {
            const std::string error = catalog.status()["last_refresh_error"];
            EXPECT_TRUE(error.starts_with("Dukascopy instrument refresh failed: ")) << error;
            EXPECT_EQ(catalog.symbols().size(), 70U);
        }
        local.stop();
        fs::remove(cache());
    }
}

TEST_F(DukascopyForexCatalogTest, AFailedRefreshKeepsTheListAndTheFileAndSaysWhy) {
    struct Case {
        std::function<std::vector<std::string>()> fetcher;
        std::string error;
    };
    const std::vector<Case> cases{
        {[] { return std::vector<std::string>{}; }, "Official instrument catalog contained no Forex pairs."},
        {[] { return std::vector<std::string>{"EURUSD", "GOLD"}; }, "Dukascopy Forex symbols must be six ASCII letters."},
        {[]() -> std::vector<std::string> { throw core::RuntimeError(""); }, "Error"},
    };
    write_text(cache(), R"({"source": "earlier", "symbols": ["USDINR"]})");
    for (const Case& c : cases) {
        DukascopyForexCatalog catalog(cache(), c.fetcher);
        EXPECT_FALSE(catalog.refresh());
        EXPECT_EQ(catalog.status()["last_refresh_error"], c.error);
        EXPECT_EQ(catalog.symbols().size(), 71U);
        EXPECT_EQ(catalog.source(), "earlier");
    }
    EXPECT_EQ(dukascopy_forex_catalog_test_read_text(cache()), R"({"source": "earlier", "symbols": ["USDINR"]})");

    // The service's own failures carry the service's reason after the fixed lead.
    const std::pair<const char*, const char*> answers[] = {
        {R"({"name": "EURUSD"})", "Dukascopy instrument refresh failed: Dukascopy instrument API did not return a list."},
        {R"([{"name": "BTCUSD"}])",
         "Dukascopy instrument refresh failed: Dukascopy instrument API returned no recognised Forex pairs."},
    };
    server.start();
    for (const auto& [body, error] : answers) {
        server.script({{200, body}});
        DukascopyForexCatalog catalog(cache(), {}, settings());
        EXPECT_FALSE(catalog.refresh());
        EXPECT_EQ(catalog.status()["last_refresh_error"], error);
        // A success clears the error again.
        server.script({{200, R"([{"name": "EURUSD"}])"}});
        EXPECT_TRUE(catalog.refresh());
        EXPECT_EQ(catalog.status()["last_refresh_error"], "");
        write_text(cache(), R"({"source": "earlier", "symbols": ["USDINR"]})");
    }
}

TEST_F(DukascopyForexCatalogTest, ACacheThatCannotBeWrittenFailsAfterTheListChanged) {
    write_text(root / "blocked", "a file where the folder should be");
    DukascopyForexCatalog catalog(root / "blocked" / "dukascopy_forex_catalog.json",
                                  [] { return std::vector<std::string>{"EURUSD"}; });
    EXPECT_ANY_THROW((void)catalog.refresh());
    EXPECT_EQ(catalog.symbols(), (std::vector<std::string>{"EURUSD"}));
}

TEST_F(DukascopyForexCatalogTest, GenericConfigurationAndMembership) {
    const DukascopyForexCatalog catalog(cache());
    const core::Json config = catalog.generic_forex_config();
    EXPECT_EQ(config.size(), 70U);
    EXPECT_EQ(config.begin().key(), "AUDCAD");
    EXPECT_EQ(config["USDJPY"], (core::Json{{"dukascopy_symbol", "USDJPY"},
                                            {"display_name", "USD/JPY"},
                                            {"price_scale", 1000},
                                            {"pip_size", 0.01},
                                            {"asset_class", "forex"}}));
    EXPECT_EQ(config["EURUSD"]["display_name"], "EUR/USD");
    EXPECT_EQ(config["EURUSD"]["price_scale"], 100000);
    EXPECT_EQ(config["EURUSD"]["pip_size"], 0.0001);
    EXPECT_TRUE(catalog.contains("eur/usd"));
    EXPECT_FALSE(catalog.contains("GOLD"));
    EXPECT_FALSE(catalog.contains("BTCUSD"));
}

TEST_F(DukascopyForexCatalogTest, ThreadsReadEitherTheOldOrTheNewList) {
    bool small = false;
    DukascopyForexCatalog catalog(cache(), [&small] {
        small = !small;
        return small ? std::vector<std::string>{"EURUSD", "USDJPY"} : std::vector<std::string>(
                                                                          BUNDLED_FOREX_SYMBOLS.begin(),
                                                                          BUNDLED_FOREX_SYMBOLS.end());
    });
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!stop) {
            const auto state = catalog.state();
            const std::size_t size = state->symbols.size();
            if ((size != 2 && size != 70) || catalog.contains("USDJPY") == false) {
                ++mixed;
            }
        }
    });
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(catalog.refresh());
    }
    stop = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace tav::providers::dukascopy
