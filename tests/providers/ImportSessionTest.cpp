// tests/providers/ImportSessionTest.cpp
//
// The import session over a real repository on a temporary workspace: which
// adapter owns a source, the gates before the pipeline, and the outcomes of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/Errors.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/ImportAdapterRegistry.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportSession.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::imports {
namespace {

using testing::ImportTempFolder;
using testing::tick_file;

//! An adapter that claims every source and previews what it was given.
class FakeAdapter final : public ImportAdapter {
public:
    FakeAdapter(std::string id, int priority, double confidence, ImportPreview preview = {})
        : id_(std::move(id)), priority_(priority), confidence_(confidence), preview_(std::move(preview)) {}
    [[nodiscard]] std::string adapter_id() const override { return id_; }
    [[nodiscard]] std::string display_name() const override { return id_; }
    [[nodiscard]] std::vector<ImportFormat> supported_formats() const override { return {ImportFormat::CSV}; }
    [[nodiscard]] std::optional<ImportFormatDetection> detect(const ImportSource&) const override {
        ImportFormatDetection detection;
        detection.adapter_id = id_;
        detection.confidence = confidence_;
        detection.metadata = {{"adapter_priority", priority_}};
        return detection;
    }
    [[nodiscard]] ImportPreview preview(const ImportSource& source, const ImportOptions&) const override {
        ImportPreview preview = preview_;
        preview.detection = *detect(source);
        return preview;
    }
    [[nodiscard]] ImportAdapterResult import_data(const ImportSource&, const ImportOptions&,
                                                  const ImportProgressCallback&,
                                                  const core::CancellationToken*) const override {
        throw core::ValueError("fake adapter reads nothing");
    }

private:
    std::string id_;
    int priority_;
    double confidence_;
    ImportPreview preview_;
};

ImportOptions utc_options() {
    ImportOptions options;
    options.symbol_id = "EURUSD";
    options.market_id = core::MarketId::FOREX;
    options.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
    options.timezone = {ImportTimezoneMode::UTC, "UTC", "", empty_metadata()};
    return options;
}

class ImportSessionTest : public storage::testing::RepositoryTest {
protected:
    ImportTempFolder files_;

    ImportSession session_for(const std::filesystem::path& file,
                              std::shared_ptr<const ImportAdapterRegistry> adapters = nullptr) {
        return ImportSession(ImportSource::from_path(file), repository, std::move(adapters));
    }
    static std::shared_ptr<const ImportAdapterRegistry> only(std::shared_ptr<const ImportAdapter> adapter) {
        return std::make_shared<const ImportAdapterRegistry>(
            std::vector<ImportAdapterRegistry::AdapterPointer>{std::move(adapter)});
    }
};

TEST_F(ImportSessionTest, TheBestClaimOwnsTheSource) {
    const auto yahoo = files_.write("AAPL.csv",
                                    "Date,Open,High,Low,Close,Adj Close,Volume\n"
                                    "2024-01-02,187.15,188.44,183.89,185.64,185.40,82488700\n"
                                    "2024-01-03,184.22,185.88,183.43,184.25,184.01,58414500\n");
    const auto plain = files_.write("ticks.csv", tick_file(3, 0, ""));
    const ImportAdapterRegistry defaults = default_import_adapter_registry();
    EXPECT_EQ(defaults.detect(ImportSource::from_path(yahoo)).adapter_id, "yahoo_finance_csv");
    EXPECT_EQ(defaults.detect(ImportSource::from_path(plain)).adapter_id, "csv");
    EXPECT_EQ(defaults.detect(ImportSource::from_path(yahoo), " CSV ").adapter_id, "csv");
    std::vector<std::string> ids;
    for (const auto& adapter : defaults.all()) ids.push_back(adapter->adapter_id());
    EXPECT_EQ(ids, (std::vector<std::string>{"csv", "histdata", "yahoo_finance_csv"}));

    struct Case {
        const char* override_id;
        const char* message;
    };
    for (const Case& c : {Case{"Yahoo_Finance_CSV", "Import adapter could not detect source: Yahoo_Finance_CSV"},
                          Case{"mt5", "Unsupported import adapter: mt5"}}) {
        try {
            (void)defaults.detect(ImportSource::from_path(plain), c.override_id);
            ADD_FAILURE() << c.override_id;
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }

    // Equal priority and confidence: the id that sorts later wins; priority beats confidence.
    const ImportAdapterRegistry fakes({std::make_shared<FakeAdapter>("beta", 5, 0.5),
                                       std::make_shared<FakeAdapter>("alpha", 5, 0.5),
                                       std::make_shared<FakeAdapter>("low", 1, 0.99)});
    EXPECT_EQ(fakes.detect(ImportSource::from_path(plain)).adapter_id, "beta");
    EXPECT_THROW((void)ImportAdapterRegistry{}.detect(ImportSource::from_path(plain)), core::ValueError);
}

TEST_F(ImportSessionTest, GatesBeforeThePipelineFailWithTheirCategory) {
    const auto file = files_.write("x.csv", "x\n");
    ImportPreview ranged;
    ranged.imported_symbol = "EURUSD";
    ranged.timeframe = "M1";
    ranged.start_datetime = ImportDateTime{core::LocalTime{}, std::chrono::seconds{0}};
    ranged.end_datetime = ranged.start_datetime;
    ranged.metadata = {{"data_shape", "unknown"}, {"mapped_columns", {{"timestamp", "Time"}}}};

    struct Case {
        const char* label;
        ImportPreview preview;
        ImportOptions options;
        const char* category;
        const char* error;
    };
    ImportOptions explicit_zone;
    explicit_zone.metadata = {{"require_explicit_timezone", true}};
    ImportPreview no_symbol = ranged;
    no_symbol.imported_symbol.clear();
    ImportPreview no_range = ranged;
    no_range.end_datetime.reset();
    const std::vector<Case> cases{
        {"zone only", ranged, explicit_zone, "timezone_required", "Required import fields are unresolved: Timezone."},
        {"symbol and zone", no_symbol, explicit_zone, "metadata_required",
         "Required import fields are unresolved: Symbol, Timezone."},
        {"no symbol at all", no_symbol, {}, "validation_failed", "Imported symbol could not be resolved."},
        {"no range", no_range, {}, "validation_failed",
         "Import preview must provide a date range before acquisition."},
        {"the adapter's failure", ranged, {}, nullptr, "fake adapter reads nothing"},
    };
    for (const Case& c : cases) {
        ImportSession session = session_for(file, only(std::make_shared<FakeAdapter>("fake", 1, 0.5, c.preview)));
        const ImportResult result = session.run(c.options);
        EXPECT_EQ(result.status, ImportSessionStatus::FAILED) << c.label;
        EXPECT_FALSE(result.success) << c.label;
        ASSERT_FALSE(result.errors.empty()) << c.label;
        EXPECT_NE(std::find(result.errors.begin(), result.errors.end(), c.error), result.errors.end())
            << c.label << ": " << result.errors.front();
        EXPECT_EQ(result.statistics.contains("error_category"), c.category != nullptr) << c.label;
        if (c.category != nullptr) {
            EXPECT_EQ(result.statistics.at("error_category"), c.category) << c.label;
        }
    }

    // A mapping the user must confirm: refused without roles, accepted with one.
    const auto ambiguous = files_.write("EURUSD.csv", "Date,Bid,Ask\n03/04/2024 10:00,1.1,1.2\n"
                                                      "04/05/2024 10:00,1.1,1.2\n");
    ImportResult refused = session_for(ambiguous).run(utc_options());
    EXPECT_EQ(refused.statistics.at("error_category"), "mapping_required");
    EXPECT_EQ(refused.errors, (std::vector<std::string>{"CSV column or metadata mapping requires confirmation."}));
    ImportOptions mapped = utc_options();
    mapped.column_mapping.set_role(ImportColumnRole::TIMESTAMP, "Date");
    mapped.column_mapping.set_role(ImportColumnRole::BID, "Bid");
    mapped.column_mapping.set_role(ImportColumnRole::ASK, "Ask");
    EXPECT_EQ(session_for(ambiguous).run(mapped).status, ImportSessionStatus::COMPLETED);

    // A failure inside the pipeline keeps the adapter's category, so the user can fix the settings.
    const auto last_prices = files_.write("GBPUSD.csv", "Timestamp,Last\n2024-01-02 00:00:00,1.27\n"
                                                        "2024-01-02 00:00:01,1.28\n");
    const ImportResult unmapped = session_for(last_prices).run(utc_options());
    EXPECT_EQ(unmapped.status, ImportSessionStatus::FAILED);
    EXPECT_EQ(unmapped.statistics.value("error_category", ""), "mapping_required") << unmapped.to_dict().dump();

    ImportOptions profiled;
    profiled.profile_id = "nobody";
    ImportSession session = session_for(ambiguous);
    EXPECT_THROW((void)session.run(profiled), core::ValueError);
    EXPECT_EQ(session.status(), ImportSessionStatus::PENDING);
}

// Two tick files that share their first day but not their last: each is
// stored under, and registered with, its own full range, not the range of
// the first rows the preview read.
TEST_F(ImportSessionTest, EachImportIsNamedAndRegisteredWithItsWholeRange) {
    const auto to_third = files_.write("a/EURUSD.csv", tick_file(400, 100, "2024-01-03"));
    const auto to_fourth = files_.write("b/EURUSD.csv", tick_file(400, 100, "2024-01-04"));
    std::vector<std::string> stored;
    for (const auto& file : {to_third, to_fourth}) {
        ImportSession session = session_for(file);
        const ImportResult result = session.run(utc_options());
        ASSERT_EQ(result.status, ImportSessionStatus::COMPLETED) << result.to_dict().dump();
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.statistics.at("rows"), 400);
        EXPECT_EQ(result.statistics.at("stage_count"), 5);
        EXPECT_TRUE(result.statistics.contains("files"));
        EXPECT_TRUE(result.statistics.contains("bytes_written"));
        EXPECT_EQ(result.statistics.at("bytes_read"), static_cast<std::int64_t>(std::filesystem::file_size(file)));
        EXPECT_TRUE(result.acquisition_result->at("registered").get<bool>());
        stored.push_back(std::filesystem::path(result.acquisition_result->at("vaza_path").get<std::string>())
                             .filename()
                             .string());
    }
    EXPECT_EQ(stored, (std::vector<std::string>{"EURUSD_2024-01-02_2024-01-03_ticks.vaza",
                                                "EURUSD_2024-01-02_2024-01-04_ticks.vaza"}));
    EXPECT_EQ(names_in(ticks()).size(), 2u);
    std::ifstream metadata(metadata_of("EURUSD_2024-01-02_2024-01-04_ticks"));
    const auto registered = core::Json::parse(metadata);
    EXPECT_EQ(registered.value("end_date", std::string()), "2024-01-04") << registered.dump();
    // The container says what it holds, as a downloaded one does: its check finds nothing to note.
    const storage::VAZADatasetCapability checked =
        storage::inspect_vaza_replay_capability(ticks() / stored.back(), "EURUSD", "csv");
    EXPECT_TRUE(checked.errors.empty()) << checked.errors.front();
    EXPECT_TRUE(checked.notices.empty()) << checked.notices.front();
}

TEST_F(ImportSessionTest, SkippedRegistrationAndCancellation) {
    const auto file = files_.write("EURUSD.csv", tick_file(20, 0, ""));
    ImportSession unregistered = session_for(file);
    const ImportResult kept = unregistered.run(utc_options(), {}, nullptr, false);
    EXPECT_EQ(kept.status, ImportSessionStatus::COMPLETED);
    EXPECT_FALSE(kept.acquisition_result->at("registered").get<bool>());

    // A second run reuses the preview and runs a new job.
    const ImportResult again = unregistered.run();
    EXPECT_EQ(again.preview->to_dict(), kept.preview->to_dict());

    core::CancellationFlag cancelled;
    cancelled.cancel();
    ImportSession session = session_for(file);
    const ImportResult result = session.run(utc_options(), {}, &cancelled);
    EXPECT_EQ(result.status, ImportSessionStatus::CANCELLED);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.errors.empty());
}

}  // namespace
}  // namespace tav::providers::imports
