// tests/providers/ImportVocabularyTest.cpp
#include <gtest/gtest.h>

#include <chrono>

#include "core/Cancellation.hpp"
#include "core/Errors.hpp"
#include "providers/imports/ImportAdapter.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {
namespace {

using namespace std::chrono_literals;

TEST(ImportColumnMappingTest, ColumnForResolvesRolesByMemberOrTextAndOtherNamesAmongCustomFields) {
    ImportColumnMapping mapping;
    mapping.set_role(ImportColumnRole::OPEN, "Open");
    mapping.set_custom_field("date", "<DATE>");
    mapping.set_custom_field("time", "<TIME>");

    struct Case {
        core::EnumOrText<ImportColumnRole> name;
        std::string column;
    };
    const Case cases[] = {
        {ImportColumnRole::OPEN, "Open"},
        {"open", "Open"},
        {"date", "<DATE>"},
        {" time ", "<TIME>"},
        {ImportColumnRole::CLOSE, ""},
        {"close", ""},
        {"volume_source", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapping.column_for(c.name), c.column) << c.name.text();
    }
}

TEST(ImportColumnMappingTest, ARemappedRoleKeepsItsPlaceInTheListingOrder) {
    ImportColumnMapping mapping;
    mapping.set_role(ImportColumnRole::TIMESTAMP, "Date");
    mapping.set_role(ImportColumnRole::OPEN, "Open");
    mapping.set_role(ImportColumnRole::TIMESTAMP, "Datetime");
    ASSERT_EQ(mapping.roles.size(), 2u);
    EXPECT_EQ(mapping.roles[0], std::make_pair(ImportColumnRole::TIMESTAMP, std::string("Datetime")));
    EXPECT_EQ(mapping.to_dict().dump(), R"({"roles":{"timestamp":"Datetime","open":"Open"},"custom_fields":{}})");
}

TEST(ImportWorkflowErrorTest, CategoryComesFromMemberOrTextAndAnUnknownTextFailsAtConstruction) {
    const ImportWorkflowError from_text("timezone_required",
                                        "Naive intraday timestamps require an explicit source timezone.");
    EXPECT_EQ(from_text.category(), ImportErrorCategory::TIMEZONE_REQUIRED);
    EXPECT_STREQ(from_text.what(), "Naive intraday timestamps require an explicit source timezone.");

    try {
        const ImportWorkflowError bad("no_such_category", "x");
        FAIL() << "constructed with an unknown category";
    } catch (const ImportWorkflowError&) {
        FAIL() << "an unknown category must not yield an import error";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "'no_such_category' is not a valid ImportErrorCategory");
    }

    // The defaults, and the invalid-value family a registry handler catches.
    const ImportMappingRequired mapping;
    const ImportCancelled cancelled;
    EXPECT_EQ(mapping.category(), ImportErrorCategory::MAPPING_REQUIRED);
    EXPECT_STREQ(mapping.what(), "CSV column or metadata mapping requires confirmation.");
    EXPECT_EQ(cancelled.category(), ImportErrorCategory::CANCELLED);
    EXPECT_STREQ(cancelled.what(), "Import cancelled.");
    EXPECT_NE(dynamic_cast<const core::ValueError*>(&cancelled), nullptr);
}

TEST(ImportCancellationTest, OnlyAPresentCancelledTokenCancels) {
    core::CancellationFlag flag;
    EXPECT_FALSE(cancellation_requested(nullptr));
    EXPECT_FALSE(cancellation_requested(&flag));
    EXPECT_NO_THROW(raise_if_import_cancelled(nullptr));
    EXPECT_NO_THROW(raise_if_import_cancelled(&flag));

    flag.cancel();
    EXPECT_TRUE(cancellation_requested(&flag));
    try {
        raise_if_import_cancelled(&flag);
        FAIL() << "a cancelled token must raise";
    } catch (const ImportCancelled& error) {
        EXPECT_STREQ(error.what(), "Import cancelled.");
        EXPECT_EQ(error.category(), ImportErrorCategory::CANCELLED);
    }
}

TEST(ImportSourceTest, FromPathNamesTheFileOrTheFolder) {
    EXPECT_EQ(ImportSource::from_path("/data/fx/EURUSD.csv").display_name, "EURUSD.csv");
    EXPECT_EQ(ImportSource::from_path("/data/fx").display_name, "fx");
    EXPECT_EQ(ImportSource::from_path("/data/fx/").display_name, "fx");
    const ImportSource source = ImportSource::from_path("/data/fx/EURUSD.csv");
    ASSERT_EQ(source.paths.size(), 1u);
    EXPECT_TRUE(source.metadata.is_object() && source.metadata.empty());
}

TEST(ImportRecordsTest, DefaultsAreTheNothingChosenValues) {
    const ImportPreview preview;
    EXPECT_EQ(preview.provider_id, "manual_import");
    EXPECT_EQ(preview.timeframe, "M1");
    EXPECT_EQ(preview.data_type, AcquisitionDataType::TICK);
    EXPECT_EQ(preview.data_type, DataTypeOrText("tick"));
    EXPECT_EQ(preview.market_id, MarketIdOrText("unknown"));
    EXPECT_EQ(preview.exchange_id, ExchangeIdOrText("unknown"));
    EXPECT_EQ(preview.timezone.mode, ImportTimezoneMode::UNKNOWN);

    const core::Json options = ImportOptions{}.to_dict();
    EXPECT_EQ(options["data_type"], "tick");
    EXPECT_EQ(options["format_id"], "unknown");
    EXPECT_EQ(options["timeframe"], "M1");
    EXPECT_TRUE(options["start_datetime"].is_null());
    EXPECT_EQ(options["timezone"]["mode"], "unknown");
    EXPECT_TRUE(options["metadata"].is_object());
}

TEST(ImportFormatDetectionTest, AdapterPriorityCountsAbsentOrEmptyAsZero) {
    struct Case {
        core::Json metadata;
        std::int64_t priority;
    };
    const Case cases[] = {
        {core::Json::object(), 0},
        {{{"adapter_priority", nullptr}}, 0},
        {{{"adapter_priority", ""}}, 0},
        {{{"adapter_priority", 50}}, 50},
        {{{"adapter_priority", " 100 "}}, 100},
        {{{"adapter_priority", "high"}}, 0},
    };
    for (const auto& c : cases) {
        ImportFormatDetection detection;
        detection.metadata = c.metadata;
        EXPECT_EQ(detection.adapter_priority(), c.priority) << c.metadata.dump();
    }
}

TEST(ImportDateTimeTest, IsoTextKeepsTheSourceOffsetAndFraction) {
    const auto wall = core::LocalTime{std::chrono::local_days{std::chrono::year{2024} / 1 / 2}.time_since_epoch()} +
                      9h + 30min + 15s + 250ms;
    EXPECT_EQ((ImportDateTime{wall, std::nullopt}.iso_text()), "2024-01-02T09:30:15.250000");
    EXPECT_EQ((ImportDateTime{wall, 5h + 30min}.iso_text()), "2024-01-02T09:30:15.250000+05:30");
    EXPECT_EQ((ImportDateTime{wall - 250ms, -4h}.iso_text()), "2024-01-02T09:30:15-04:00");
    EXPECT_EQ((ImportDateTime{wall, 5h + 30min}.utc()),
              core::UtcTime{wall.time_since_epoch()} - 5h - 30min);
}

TEST(ImportEnumsTest, RequiredRolesFollowTheShape) {
    const auto bars = required_roles(ImportDataShape::DAILY_BARS);
    EXPECT_EQ(std::vector<ImportColumnRole>(bars.begin(), bars.end()),
              (std::vector{ImportColumnRole::TIMESTAMP, ImportColumnRole::OPEN, ImportColumnRole::HIGH,
                           ImportColumnRole::LOW, ImportColumnRole::CLOSE}));
    EXPECT_EQ(required_roles(ImportDataShape::TICK_BID_ASK).size(), 3u);
    EXPECT_EQ(required_roles(ImportDataShape::TICK_LAST).back(), ImportColumnRole::LAST);
    const auto multi = required_roles(ImportDataShape::MULTI_SYMBOL_TICKS);
    ASSERT_EQ(multi.size(), 1u);
    EXPECT_EQ(multi.front(), ImportColumnRole::TIMESTAMP);
}

}  // namespace
}  // namespace tav::providers::imports
