// The instrument master cache: freshness, its file, damaged files and concurrent refreshes.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/FailureKinds.hpp"
#include "core/Json.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/zerodha/InstrumentMasterCache.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers::zerodha {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using State = InstrumentMasterState;

constexpr std::string_view CSV =
    "instrument_token,tradingsymbol,name,tick_size,lot_size,instrument_type,segment,exchange\n"
    "738561,RELIANCE,Reliance Industries,0.05,1,EQ,NSE,NSE\n"
    "2885,TCS,Tata Consultancy \xe0\xa4\x9f\xe0\xa5\x80,0.05,1,EQ,BSE,BSE\n";

//! A settable clock and a loader that counts its calls.
struct InstrumentMasterCacheHarness {
    core::UtcTime now = sys_days{year{2025} / January / 6} + hours{3};
    std::atomic<int> loads{0};
    imports::testing::ImportTempFolder folder;

    [[nodiscard]] fs::path file() const { return folder.path() / "Config" / "instrument_masters" / "zerodha.json"; }

    InstrumentMasterCacheOptions options(std::string version = "1.0") {
        return {.provider_version = std::move(version), .storage_path = file(), .clock = [this] { return now; }};
    }
    InstrumentMasterLoader loader() {
        return [this] {
            ++loads;
            return parse_zerodha_instrument_master(CSV);
        };
    }
};

InstrumentMasterLoader failing_loader(const char* message) {
    return [message]() -> InstrumentMasterParseResult { throw core::ConnectionError(message); };
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(InstrumentMasterCache, DownloadsOnceAndStaysFreshForExactlyTheMaximumAge) {
    InstrumentMasterCacheHarness h;
    InstrumentMasterCache cache(" Zerodha ", h.options());
    EXPECT_EQ(cache.provider_id(), "zerodha");
    auto status = cache.status();
    EXPECT_EQ(status.state, State::MISSING);
    EXPECT_EQ(status.message, "Instrument Master has not been downloaded.");
    EXPECT_EQ(status.to_json()["last_updated"], nullptr);

    const auto first = cache.ensure(h.loader());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->records.size(), 2U);
    EXPECT_EQ(first->downloaded_at, h.now);
    EXPECT_EQ(first->checksum, instrument_master_checksum(first->records));
    EXPECT_EQ(cache.records()->size(), 2U);

    h.now += hours{24};
    EXPECT_EQ(cache.ensure(h.loader()), first);
    EXPECT_EQ(h.loads, 1);
    EXPECT_EQ(cache.status().state, State::FRESH);

    h.now += seconds{1};
    EXPECT_NE(cache.ensure(h.loader()), first);
    EXPECT_EQ(h.loads, 2);

    status = cache.status();
    EXPECT_EQ(status.state, State::FRESH);
    EXPECT_EQ(status.message, "Instrument Master is current.");
    EXPECT_EQ(status.record_count, 2);
    EXPECT_FALSE(status.using_cached_data);
    const auto json = status.to_json();
    EXPECT_EQ(json["state"], "fresh");
    EXPECT_EQ(json["last_updated"], "2025-01-07T03:00:01+00:00");
    EXPECT_EQ(json["provider_version"], "1.0");
    EXPECT_EQ(json["refresh_available"], true);
}

TEST(InstrumentMasterCache, TheFileIsCanonicalAndReloadsAsTheSameSnapshot) {
    InstrumentMasterCacheHarness h;
    std::string checksum;
    {
        InstrumentMasterCache cache("zerodha", h.options());
        checksum = cache.ensure(h.loader())->checksum;
    }
    const std::string text = read_text(h.file());
    EXPECT_EQ(text, canonical_json(core::parse_json(text)));
    EXPECT_NE(text.find("\"record_count\":2"), std::string::npos);
    EXPECT_NE(text.find("\\u091f\\u0940"), std::string::npos);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(h.file().parent_path()), fs::directory_iterator{}), 1);

    h.now += hours{30};
    InstrumentMasterCache reloaded("zerodha", h.options());
    const auto status = reloaded.status();
    EXPECT_EQ(status.state, State::STALE);
    EXPECT_EQ(status.message, "Instrument Master is stale.");
    EXPECT_TRUE(status.using_cached_data);
    EXPECT_EQ(status.checksum, checksum);
    ASSERT_NE(reloaded.snapshot(), nullptr);
    EXPECT_EQ(reloaded.snapshot()->records[1].name, "Tata Consultancy \xe0\xa4\x9f\xe0\xa5\x80");
    EXPECT_EQ(reloaded.snapshot()->validation.received, 2);
}

TEST(InstrumentMasterCache, ADamagedFileIsSetAsideAndTheCacheStartsEmpty) {
    const struct {
        const char* name;
        std::function<void(core::Json&)> damage;
        const char* error;
    } cases[] = {
        {"count off by one", [](core::Json& d) { d["record_count"] = 3; },
         "Instrument Master record count validation failed."},
        {"checksum", [](core::Json& d) { d["records"][0]["name"] = "changed"; },
         "Instrument Master checksum validation failed."},
        {"bad record", [](core::Json& d) { d["records"][0]["tick_size"] = 0; }, "invalid tick size"},
        {"unknown statistic", [](core::Json& d) { d["validation"]["surprise"] = 1; },
         "Unexpected Instrument Master validation field: surprise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentMasterCacheHarness h;
        { InstrumentMasterCache("zerodha", h.options()).ensure(h.loader()); }
        core::Json document = core::parse_json(read_text(h.file()));
        c.damage(document);
        write_text(h.file(), canonical_json(document));

        const InstrumentMasterCache cache("zerodha", h.options());
        EXPECT_EQ(cache.snapshot(), nullptr);
        EXPECT_EQ(cache.status().state, State::CORRUPTED);
        EXPECT_EQ(cache.status().message, std::string("Instrument Master cache is corrupted: ") + c.error);
        EXPECT_FALSE(fs::exists(h.file()));
        EXPECT_TRUE(fs::exists(h.file().string() + ".corrupt"));
    }

    // When the move is impossible (a folder holds the name) the file is deleted.
    InstrumentMasterCacheHarness h;
    fs::create_directories(h.file().parent_path());
    write_text(h.file(), "{not json");
    fs::create_directories(h.file().string() + ".corrupt/occupied");
    const InstrumentMasterCache cache("zerodha", h.options());
    EXPECT_EQ(cache.status().state, State::CORRUPTED);
    EXPECT_FALSE(fs::exists(h.file()));
}

TEST(InstrumentMasterCache, FilesOfAnotherSchemaProviderOrVersionAreLeftInPlace) {
    InstrumentMasterCacheHarness h;
    { InstrumentMasterCache("zerodha", h.options()).ensure(h.loader()); }
    const std::string original = read_text(h.file());

    const struct {
        const char* provider;
        std::string version;
        int schema;
        State state;
        const char* message;
    } cases[] = {
        {"zerodha", "2.0", 1, State::VERSION_MISMATCH, "Instrument Master provider version does not match."},
        {"upstox", "1.0", 1, State::PROVIDER_MISMATCH, "Instrument Master belongs to a different provider."},
        {"zerodha", "1.0", 2, State::VERSION_MISMATCH, "Instrument Master schema version does not match."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        core::Json document = core::parse_json(original);
        document["schema_version"] = c.schema;
        write_text(h.file(), canonical_json(document));
        const InstrumentMasterCache cache(c.provider, h.options(c.version));
        EXPECT_EQ(cache.status().state, c.state);
        EXPECT_EQ(cache.status().message, c.message);
        EXPECT_EQ(cache.snapshot(), nullptr);
        EXPECT_TRUE(fs::exists(h.file()));
        EXPECT_FALSE(fs::exists(h.file().string() + ".corrupt"));
    }
}

TEST(InstrumentMasterCache, AFailedRefreshKeepsThePreviousSnapshot) {
    InstrumentMasterCacheHarness h;
    InstrumentMasterCache cache("zerodha", h.options());
    EXPECT_EQ(test_support::message_of<core::ConnectionError>([&] { cache.ensure(failing_loader("offline")); }),
              "offline");
    EXPECT_EQ(cache.status().state, State::REFRESH_FAILED);
    EXPECT_EQ(cache.status().message, "Refresh failed: offline");
    EXPECT_FALSE(cache.status().using_cached_data);

    const auto empty = [] { return InstrumentMasterParseResult{}; };
    EXPECT_EQ(test_support::message_of<core::ValueError>([&] { cache.ensure(empty); }),
              "Instrument Master download contained no valid records.");

    const auto first = cache.ensure(h.loader());
    EXPECT_EQ(cache.ensure(failing_loader("HTTP 503"), true), first);
    const auto status = cache.status();
    EXPECT_EQ(status.state, State::REFRESH_FAILED);
    EXPECT_EQ(status.message, "Refresh failed: HTTP 503");
    EXPECT_TRUE(status.using_cached_data);
    EXPECT_TRUE(status.refresh_available);
    // The next call recomputes freshness and finds the kept snapshot current.
    EXPECT_EQ(cache.ensure(h.loader()), first);
    EXPECT_EQ(cache.status().state, State::FRESH);

    cache.invalidate();
    EXPECT_EQ(cache.snapshot(), nullptr);
    EXPECT_TRUE(cache.records()->empty());
    EXPECT_EQ(cache.status().message, "Instrument Master cache was invalidated.");
    EXPECT_FALSE(fs::exists(h.file()));
}

TEST(InstrumentMasterCache, ConcurrentCallerThreadsShareOneDownload) {
    InstrumentMasterCacheHarness h;
    InstrumentMasterCache cache("zerodha", {.provider_version = "1.0", .clock = [&h] { return h.now; }});
    std::promise<void> started;
    std::promise<void> release;
    auto released = release.get_future().share();
    const InstrumentMasterLoader slow = [&] {
        ++h.loads;
        started.set_value();
        released.wait();
        return parse_zerodha_instrument_master(CSV);
    };
    auto first = std::async(std::launch::async, [&] { return cache.ensure(slow); });
    started.get_future().wait();
    // While the download runs, the status answers and shows it.
    EXPECT_EQ(cache.status().state, State::REFRESHING);
    EXPECT_EQ(cache.status().message, "Refreshing Instrument Master...");
    EXPECT_FALSE(cache.status().refresh_available);
    auto second = std::async(std::launch::async, [&] { return cache.ensure(slow, true); });
    std::this_thread::sleep_for(milliseconds{50});
    release.set_value();
    const auto a = first.get();
    const auto b = second.get();
    EXPECT_EQ(h.loads, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.status().state, State::FRESH);
}

}  // namespace
}  // namespace tav::providers::zerodha
