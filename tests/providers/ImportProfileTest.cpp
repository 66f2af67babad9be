// tests/providers/ImportProfileTest.cpp
#include <gtest/gtest.h>

#include <fstream>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/ImportProfile.hpp"

namespace tav::providers::imports {
namespace {

using testing::ImportTempFolder;

ImportProfile daily_profile(std::string id = "Yahoo-Daily") {
    ImportProfile profile;
    profile.profile_id = std::move(id);
    profile.display_name = "Daily";
    profile.adapter_id = "csv";
    profile.header_fingerprint = "ABCDEF0123456789abcdef01";
    profile.default_column_mapping.set_role(ImportColumnRole::TIMESTAMP, "Date");
    profile.timezone = {ImportTimezoneMode::EXCHANGE_TIME, "Asia/Kolkata", "", empty_metadata()};
    profile.import_options.timeframe = "H1";
    profile.import_options.symbol_id = "RELIANCE";
    profile.import_options.market_id = core::MarketId::NSE;
    profile.import_options.metadata = {{"invalid_row_policy", "reject"}, {"explicit_timeframe", false}};
    profile.validation_config = {{"max_gap", 3}};
    profile.metadata = {{"note", "caf\u00e9"}};
    return profile;
}

TEST(ImportProfileTest, OverridesReplaceOnlyWhatWasChosen) {
    const ImportProfile profile = daily_profile();
    ImportOptions overrides;
    overrides.timeframe = "M1";  // the default: keeps the stored H1
    overrides.metadata = {{"explicit_timeframe", true}};
    const ImportOptions merged = profile.options_with_overrides(overrides);
    EXPECT_EQ(merged.timeframe, "H1");
    EXPECT_EQ(merged.profile_id, "Yahoo-Daily");
    EXPECT_EQ(merged.symbol_id, "RELIANCE");
    EXPECT_EQ(merged.market_id, core::MarketId::NSE);
    EXPECT_EQ(merged.adapter_id, "csv");
    EXPECT_EQ(merged.column_mapping.column_for("timestamp"), "Date");
    EXPECT_EQ(merged.timezone.timezone_name, "Asia/Kolkata");
    EXPECT_EQ(merged.metadata["invalid_row_policy"], "reject");
    EXPECT_EQ(merged.metadata["explicit_timeframe"], true);  // the overrides' entries win
    EXPECT_EQ(merged.metadata["profile_id"], "Yahoo-Daily");
    EXPECT_EQ(merged.metadata["validation_config"], (core::Json{{"max_gap", 3}}));
    EXPECT_EQ(merged.metadata["symbol_resolution_strategy"], "provider_mapping");

    overrides.timeframe = "M15";
    overrides.symbol_id = "TCS";
    overrides.data_type = AcquisitionDataType::CANDLE;
    const ImportOptions chosen = profile.options_with_overrides(overrides);
    EXPECT_EQ(chosen.timeframe, "M15");
    EXPECT_EQ(chosen.symbol_id, "TCS");
    EXPECT_EQ(chosen.data_type, AcquisitionDataType::CANDLE);
}

TEST(ImportProfileTest, RegistryKeysByNormalisedIdAndValidates) {
    ImportProfileRegistry registry({daily_profile()});
    EXPECT_EQ(registry.get("  yahoo-daily ").display_name, "Daily");
    registry.register_profile(daily_profile("YAHOO-DAILY"));
    EXPECT_EQ(registry.all().size(), 1u);

    const ImportProfile copy = registry.duplicate("yahoo-daily", "daily-2");
    EXPECT_EQ(copy.display_name, "Daily Copy");
    EXPECT_EQ(registry.duplicate("yahoo-daily", "daily-3", "Weekly").display_name, "Weekly");
    EXPECT_EQ(registry.find_by_fingerprint(" abcdef0123456789ABCDEF01 ").size(), 3u);
    EXPECT_TRUE(registry.find_by_fingerprint("").empty());
    EXPECT_EQ(registry.find_by_adapter(" CSV ").front().profile_id, "daily-2");  // ordered by id
    EXPECT_TRUE(registry.remove("DAILY-3").has_value());
    EXPECT_FALSE(registry.remove("daily-3").has_value());
    try {
        (void)registry.get("Nope");
        ADD_FAILURE();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported import profile: Nope");
    }

    const auto snapshot = registry.snapshot();
    registry.register_profile(daily_profile("later"));
    EXPECT_EQ(snapshot->all().size(), 2u);  // a session's copy does not change under it

    struct Case {
        void (*spoil)(ImportProfile&);
        const char* message;
    };
    const Case cases[] = {
        {[](ImportProfile& p) { p.profile_id = "  "; }, "Import profile ID is required."},
        {[](ImportProfile& p) { p.display_name = " "; }, "Import profile display name is required."},
        {[](ImportProfile& p) { p.adapter_id = ""; }, "Import profile adapter ID is required."},
        {[](ImportProfile& p) { p.schema_version = 2; }, "Unsupported import profile schema version: 2"},
        {[](ImportProfile& p) { p.skipped_rows = -1; }, "Import profile row offsets cannot be negative."},
    };
    for (const auto& c : cases) {
        ImportProfile profile = daily_profile("bad");
        c.spoil(profile);
        try {
            registry.register_profile(profile);
            ADD_FAILURE() << c.message;
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_THROW((void)registry.get("bad"), core::ValueError);
}

TEST(ImportProfileTest, TheStoreRoundTripsAndWritesSortedAsciiAtomically) {
    ImportTempFolder folder;
    const auto path = folder.path() / "Config" / "import_profiles.json";
    const ImportProfileStore store(path);
    EXPECT_TRUE(store.load().all().empty());  // no file yet

    ImportProfile profile = daily_profile();
    profile.import_options.start_datetime =
        ImportDateTime{core::LocalTime{std::chrono::hours{24 * 19724}}, std::chrono::seconds{19800}};
    profile.default_column_mapping.set_custom_field("time", "Time");
    store.save(ImportProfileRegistry({profile, daily_profile("b")}));

    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("{\n  \"profiles\": [\n    {\n      \"adapter_id\": \"csv\",", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\"caf\\u00e9\""), std::string::npos);
    EXPECT_NE(text.find("\"start_datetime\": \"2024-01-02T00:00:00+05:30\""), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);

    const ImportProfileRegistry loaded = store.load();
    ASSERT_EQ(loaded.all().size(), 2u);
    const ImportProfile& back = loaded.get("yahoo-daily");
    const auto sorted = core::JsonStyle::compact_sorted();
    EXPECT_EQ(core::dump_json(profile_to_json(back), sorted), core::dump_json(profile_to_json(profile), sorted));
    EXPECT_EQ(back.import_options.start_datetime, profile.import_options.start_datetime);
}

TEST(ImportProfileTest, ADamagedFileLoadsNothing) {
    ImportTempFolder folder;
    const auto good = profile_to_json(daily_profile());
    core::Json empty_name = good;
    empty_name["display_name"] = "";
    core::Json bad_role = good;
    bad_role["column_mapping"]["roles"] = {{"price", "P"}};
    core::Json bad_date = good;
    bad_date["import_options"]["start_datetime"] = "yesterday";
    const std::string documents[] = {
        core::dump_json(core::Json{{"version", 2}, {"profiles", core::Json::array()}}),
        core::dump_json(core::Json{{"profiles", core::Json::array({good})}}),
        core::dump_json(core::Json{{"version", 1}, {"profiles", core::Json::array({good, empty_name})}}),
        core::dump_json(core::Json{{"version", 1}, {"profiles", core::Json::array({bad_role})}}),
        core::dump_json(core::Json{{"version", 1}, {"profiles", core::Json::array({bad_date})}}),
        core::dump_json(core::Json{{"version", 1}, {"profiles", core::Json::array({"text"})}}),
        "{\"version\": 1, \"profiles\": [",
        "{\"version\": 1e106, \"profiles\": []}",
        "{\"version\": 18446744073709551615, \"profiles\": []}",
    };
    for (const auto& document : documents) {
        const ImportProfileStore store(folder.write("import_profiles.json", document));
        try {
            (void)store.load();
            ADD_FAILURE() << document;
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), "Saved import profiles are invalid and were not loaded.");
        }
    }
    // Defaults fill what an entry leaves out.
    const ImportProfileStore minimal(folder.write(
        "import_profiles.json",
        R"({"version": 1, "profiles": [{"profile_id": "p", "display_name": "P", "adapter_id": "csv"}]})"));
    const ImportProfile loaded = minimal.load().get("p");
    EXPECT_EQ(loaded.import_options.timeframe, "M1");
    EXPECT_EQ(loaded.import_options.data_type, AcquisitionDataType::TICK);
    EXPECT_EQ(loaded.schema_version, 1);
    EXPECT_EQ(loaded.symbol_resolution_strategy, SymbolResolutionStrategy::PROVIDER_MAPPING);
}

TEST(ImportProfileTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    ImportTempFolder folder;
    const auto path = folder.path() / "import_profiles.json";
    const ImportProfileStore store(path);
    store.save(ImportProfileRegistry({daily_profile()}));
    ImportProfile broken = daily_profile("broken");
    broken.metadata = {{"bytes", std::string("\xFF\xFE", 2)}};  // not UTF-8: JSON cannot hold it
    EXPECT_THROW(store.save(ImportProfileRegistry({broken})), core::Error);
    EXPECT_EQ(store.load().all().size(), 1u);
    EXPECT_EQ(store.load().all().front().profile_id, "Yahoo-Daily");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace tav::providers::imports
