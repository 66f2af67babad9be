#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/Errors.hpp"
#include "storage/DataRepository.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;

using testing::at;
using testing::candle_dataset;
using testing::candle_request;
using testing::read_file;
using testing::RepositoryTest;
using testing::write_file;

constexpr const char* CANONICAL_M1 = "EURUSD_0001-01-01_9999-12-31_M1__dukascopy_canonical.csv";

//! Answers true from its `cancel_at`-th question on.
class CountingToken final : public core::CancellationToken {
public:
    explicit CountingToken(int cancel_at) : cancel_at_(cancel_at) {}
    [[nodiscard]] bool is_cancelled() const noexcept override { return ++asked_ >= cancel_at_; }
    [[nodiscard]] int asked() const noexcept { return asked_; }

private:
    int cancel_at_;
    mutable int asked_ = 0;
};

std::vector<OHLCRecord> january_rows(double base = 1.0) {
    return {OHLCRecord(at("2024-01-02T00:00"), base, base + 0.5, base - 0.5, base + 0.25, 10.0),
            OHLCRecord(at("2024-01-02T00:01"), base + 0.1, base + 0.2, base, base + 0.2),
            OHLCRecord(RecordTimestamp::aware(at("2024-01-02T00:02").utc() + core::Microseconds{250}), 0.1, 0.3, 0.1,
                       0.3, 1e16)};
}

class CandlePublicationTest : public RepositoryTest {};

TEST_F(CandlePublicationTest, WritesTheCanonicalFileAndItsMetadata) {
    const fs::path published = repository.publish_universal_dataset(candle_dataset(january_rows()), candle_request());
    EXPECT_EQ(published, candles() / CANONICAL_M1);
    EXPECT_EQ(read_file(published),
              "time,open,high,low,close,volume\r\n"
              "2024-01-02T00:00:00+00:00,1.0,1.5,0.5,1.25,10.0\r\n"
              "2024-01-02T00:01:00+00:00,1.1,1.2,1.0,1.2,\r\n"
              "2024-01-02T00:02:00.000250+00:00,0.1,0.3,0.1,0.3,1e+16\r\n");
    EXPECT_EQ(names_in(candles()), std::vector<std::string>{CANONICAL_M1}) << "no working files stay";

    const core::Json metadata = core::read_json_file(metadata_of(fs::path(CANONICAL_M1).stem().string()));
    EXPECT_EQ(metadata["dataset_type"], "candle");
    EXPECT_EQ(metadata["start_date"], "2024-01-02");
    EXPECT_EQ(metadata["record_count"], 3);
    EXPECT_EQ(metadata["provider"], "dukascopy");

    const auto datasets = repository.scan_datasets();
    ASSERT_EQ(datasets.size(), 1U);
    EXPECT_EQ(datasets[0].available_history(), "2024-01-02 -> 2024-01-02") << "coverage comes from the metadata";
}

TEST_F(CandlePublicationTest, EachPublicationRecordsTheSegmentsTheFilesRowsHoldAndTheListingReadsThem) {
    struct Case {
        const char* symbol;
        const char* timeframe;
        //! The times of each publication into the symbol's one file, in order.
        std::vector<std::vector<const char*>> publications;
        //! The segments recorded after the last one, "first to last" each.
        const char* segments;
    };
    const Case cases[] = {
        // Two imports five and a half years apart.
        {"EURUSD", "M1", {{"2024-09-15T22:00", "2024-09-20T21:59"}, {"2019-02-04T22:00", "2019-02-05T17:00"}},
         "2019-02-04 to 2019-02-05, 2024-09-15 to 2024-09-20"},
        // Four weekdays without data are a pause; a whole week of five is a gap.
        {"GBPUSD", "M1", {{"2024-01-02T10:00"}, {"2024-01-08T10:00"}}, "2024-01-02 to 2024-01-08"},
        {"USDJPY", "M1", {{"2024-01-02T10:00"}, {"2024-01-09T00:00"}}, "2024-01-02 to 2024-01-09"},
        {"EURJPY", "M1", {{"2024-01-02T10:00"}, {"2024-01-10T00:00"}},
         "2024-01-02 to 2024-01-02, 2024-01-10 to 2024-01-10"},
        // The exchanges closed for four sessions after 11 September 2001: no gap in a daily file.
        {"MSFT", "D1", {{"2001-09-07T00:00", "2001-09-10T00:00"}, {"2001-09-17T00:00", "2001-09-18T00:00"}},
         "2001-09-07 to 2001-09-18"},
        // A later import that fills the gap joins the segments again.
        {"USDCHF", "M1", {{"2024-01-02T10:00"}, {"2024-01-20T10:00"}, {"2024-01-08T00:00", "2024-01-15T00:00"}},
         "2024-01-02 to 2024-01-20"},
        // A weekly candle holds its week: weeks in a row leave no gap, a missing week does.
        {"AUDUSD", "W1", {{"2024-01-01T00:00", "2024-01-08T00:00"}, {"2024-01-15T00:00"}}, "2024-01-01 to 2024-01-15"},
        {"NZDUSD", "W1", {{"2024-01-01T00:00"}, {"2024-01-15T00:00"}},
         "2024-01-01 to 2024-01-01, 2024-01-15 to 2024-01-15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        fs::path path;
        for (const auto& times : c.publications) {
            std::vector<OHLCRecord> records;
            for (const char* time : times) {
                records.emplace_back(at(time), 1.1, 1.2, 1.0, 1.15);
            }
            path = repository.publish_universal_dataset(candle_dataset(records, c.symbol),
                                                        candle_request("dukascopy", c.symbol, c.timeframe));
        }
        const core::Json metadata = core::read_json_file(metadata_of(path.stem().string()));
        const auto recorded = coverage_segments_from_metadata(metadata);
        ASSERT_TRUE(recorded) << metadata.dump();
        EXPECT_EQ(coverage_segments_text(*recorded), c.segments);

        const std::vector<MarketDatasetInfo> listed = repository.scan_datasets();
        const auto dataset = std::find_if(listed.begin(), listed.end(),
                                          [&](const MarketDatasetInfo& d) { return d.symbol == c.symbol; });
        ASSERT_NE(dataset, listed.end());
        EXPECT_EQ(coverage_segments_text(dataset->held_segments()), c.segments);
        // A dataset without a gap lists no segments of its own.
        EXPECT_EQ(dataset->coverage_segments.size() > 1, recorded->size() > 1);
    }
}

TEST_F(CandlePublicationTest, DailyBarsAreDatedByTheTradingDayOfTheirExchangeAndVerifyReadsTheirFileAlike) {
    // NSE daily bars open at midnight in Kolkata: 18:30 UTC the evening before.
    struct Case {
        const char* symbol;
        const char* zone;
        const char* timeframe;
        std::vector<const char*> times;
        const char* listed;
    };
    const Case cases[] = {
        {"RELIANCE", "Asia/Kolkata", "D1", {"2013-12-31T18:30", "2014-01-01T18:30", "2022-08-16T18:30"},
         "2014-01-01 -> 2022-08-17"},
        {"TCS", "Asia/Kolkata", "W1", {"2013-12-29T18:30", "2014-01-05T18:30"}, "2013-12-30 -> 2014-01-06"},
        // West of UTC, and intraday bars, keep the day their time falls on.
        {"MSFT", "America/New_York", "D1", {"2024-01-02T05:00", "2024-01-03T05:00"}, "2024-01-02 -> 2024-01-03"},
        {"INFY", "Asia/Kolkata", "M1", {"2013-12-31T18:30", "2013-12-31T18:31"}, "2013-12-31 -> 2013-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        std::vector<OHLCRecord> records;
        for (const char* time : c.times) records.emplace_back(at(time), 1.1, 1.2, 1.0, 1.15);
        DatasetMetadata metadata(core::MarketId::NSE, core::ExchangeId::NSE, c.symbol, "yahoo_finance", c.zone,
                                 c.timeframe, UniversalRecordType::OHLCV);
        const fs::path path = repository.publish_universal_dataset(
            UniversalDataset(std::move(metadata), ohlcv_schema()).with_records(std::move(records)),
            candle_request("yahoo_finance", c.symbol, c.timeframe));
        const std::vector<MarketDatasetInfo> listed = repository.scan_datasets();
        const auto dataset = std::find_if(listed.begin(), listed.end(),
                                          [&](const MarketDatasetInfo& d) { return d.symbol == c.symbol; });
        ASSERT_NE(dataset, listed.end());
        EXPECT_EQ(dataset->available_history(), c.listed);
        const auto recorded = coverage_segments_from_metadata(core::read_json_file(metadata_of(path.stem().string())));
        ASSERT_TRUE(recorded);
        EXPECT_EQ(DataRepository::candle_file_segments(path, c.timeframe, c.zone), *recorded);
    }
    // The gap between the first two RELIANCE bars and the last is listed by trading days too.
    const auto recorded = coverage_segments_from_metadata(core::read_json_file(
        metadata_of("RELIANCE_0001-01-01_9999-12-31_D1__yahoo_finance_canonical")));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(coverage_segments_text(*recorded), "2014-01-01 to 2014-01-02, 2022-08-17 to 2022-08-17");
}

TEST_F(CandlePublicationTest, CanonicalNamesAreMadeSafe) {
    EXPECT_EQ(repository.canonical_candle_path("EUR/USD", "h1", "Yahoo Finance").filename(),
              "EURUSD_0001-01-01_9999-12-31_H1__yahoo_finance_canonical.csv");
    EXPECT_EQ(repository.canonical_candle_path("eur_usd", " -- ", "").filename(),
              "EURUSD_0001-01-01_9999-12-31_M1__provider_canonical.csv");
    EXPECT_EQ(repository.canonical_candle_path("NIFTY", "m-15", "Kite (NSE)!").filename(),
              "NIFTY_0001-01-01_9999-12-31_M_15__kite_nse_canonical.csv");

    const auto request = candle_request(" Yahoo Finance ", "EUR/USD", "h1");
    EXPECT_EQ(repository.publish_universal_dataset(candle_dataset(january_rows()), request).filename(),
              "EURUSD_0001-01-01_9999-12-31_H1__yahoo_finance_canonical.csv");
}

TEST_F(CandlePublicationTest, PublishingMergesOverTheExistingFile) {
    const auto dataset = candle_dataset(january_rows());
    const fs::path path = repository.publish_universal_dataset(dataset, candle_request());
    const std::string first = read_file(path);
    EXPECT_EQ(repository.publish_universal_dataset(dataset, candle_request()), path);
    EXPECT_EQ(read_file(path), first) << "publishing twice gives the same rows";

    // An overlap keeps the rows outside it and takes the new values inside it;
    // two records of one time pass and the later one wins.
    repository.publish_universal_dataset(
        candle_dataset({OHLCRecord(at("2024-01-02T00:01"), 2, 3, 1, 2), OHLCRecord(at("2024-01-02T00:01"), 5, 6, 4, 5),
                        OHLCRecord(at("2024-01-02T00:03"), 7, 8, 6, 7)}),
        candle_request());
    EXPECT_EQ(read_file(path),
              "time,open,high,low,close,volume\r\n"
              "2024-01-02T00:00:00+00:00,1.0,1.5,0.5,1.25,10.0\r\n"
              "2024-01-02T00:01:00+00:00,5.0,6.0,4.0,5.0,\r\n"
              "2024-01-02T00:02:00.000250+00:00,0.1,0.3,0.1,0.3,1e+16\r\n"
              "2024-01-02T00:03:00+00:00,7.0,8.0,6.0,7.0,\r\n");
    EXPECT_EQ(core::read_json_file(metadata_of(path.stem().string()))["end_date"], "2024-01-02");
}

TEST_F(CandlePublicationTest, BadInputFailsBeforeTheFileIsTouched) {
    const fs::path path = repository.publish_universal_dataset(candle_dataset(january_rows()), candle_request());
    const std::string before = read_file(path);

    DatasetMetadata tick_metadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "dukascopy", "UTC",
                                  "Tick", UniversalRecordType::TICK);
    const UniversalDataset ticks = UniversalDataset(tick_metadata, tick_schema())
                                       .with_records(std::vector<TickRecord>{TickRecord(at("2024-01-02T00:00"), 1, 2)});
    const std::vector<std::pair<UniversalDataset, std::string>> refused{
        {ticks, "The repository candle publisher requires an OHLC/OHLCV UniversalDataset."},
        {candle_dataset({OHLCRecord(at("2024-01-02T00:05"), 1.0, 1.1, 0.9, 1.2)}),  // high below close
         "Candle OHLC integrity validation failed."},
        {candle_dataset({OHLCRecord(at("2024-01-02T00:05"), 1.0, 1.1, 1.05, 1.0)}),  // low above open
         "Candle OHLC integrity validation failed."},
        {candle_dataset({OHLCRecord(at("2024-01-02T00:05"), std::nan(""), 1.1, 0.9, 1.0)}),
         "Candle OHLC integrity validation failed."},
        {candle_dataset({OHLCRecord(at("2024-01-02T00:05"), 1, 1, 1, 1), OHLCRecord(at("2024-01-02T00:04"), 1, 1, 1, 1)}),
         "UniversalDataset records are not chronologically ordered."},
        {candle_dataset({OHLCRecord(RecordTimestamp::naive(at("2024-01-02T00:00").wall_clock()), 1, 1, 1, 1)}),
         "Merged candle timestamps are not strictly monotonic."},  // the same instant, written without offset
    };
    for (const auto& [dataset, message] : refused) {
        try {
            (void)repository.publish_universal_dataset(dataset, candle_request());
            ADD_FAILURE() << message;
        } catch (const core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
        EXPECT_EQ(read_file(path), before) << message;
    }

    write_file(path, "time,open,high,low,close\r\n2024-01-02T00:00:00+00:00,1,1,1,1\r\n");
    try {
        (void)repository.publish_universal_dataset(candle_dataset(january_rows()), candle_request());
        FAIL();
    } catch (const core::ValueError& error) {
        EXPECT_EQ(std::string(error.what()), "Existing candle dataset has an unsupported schema.");
    }
    write_file(path, "time,open,high,low,close,volume\r\n2024-01-02T00:00:00+00:00,1,0.5,1,1,\r\n");
    try {
        (void)repository.publish_universal_dataset(candle_dataset(january_rows(3.0)), candle_request("dukascopy", "EURUSD", "M1"));
    } catch (const core::ValueError& error) {
        ADD_FAILURE() << "the new row replaces the broken one: " << error.what();
    }

    fs::remove(path);
    EXPECT_THROW((void)repository.publish_universal_dataset(candle_dataset({}), candle_request()), core::ValueError);
    EXPECT_FALSE(fs::exists(path)) << "nothing to write writes nothing";
    EXPECT_EQ(names_in(candles()), std::vector<std::string>{}) << "no working files stay";
}

TEST_F(CandlePublicationTest, AnotherProvidersCanonicalFileIsNeverMergedInto) {
    const auto request = candle_request("Yahoo Finance");
    const fs::path first = repository.publish_universal_dataset(candle_dataset(january_rows()), request);
    const std::string before = read_file(first);
    EXPECT_EQ(repository.publish_universal_dataset(candle_dataset(january_rows()), request), first)
        << "the same provider merges";

    const fs::path clash = repository.publish_universal_dataset(candle_dataset(january_rows(2.0)),
                                                                candle_request("yahoo_finance"));
    EXPECT_EQ(clash.filename(), "EURUSD_0001-01-01_9999-12-31_M1__yahoo_finance_canonical__yahoo_finance.csv");
    EXPECT_EQ(read_file(first), before);

    // A destination of the request's own is used as it is.
    const fs::path own = temp.path() / "exports" / "eurusd.csv";
    EXPECT_EQ(repository.publish_universal_dataset(candle_dataset(january_rows()),
                                                   candle_request("yahoo_finance", "EURUSD", "M1", own)),
              own);
    EXPECT_EQ(read_file(own), before);
}

TEST_F(CandlePublicationTest, ACancellationAfterTheReplacementRestoresThePreviousFile) {
    const fs::path path = repository.publish_universal_dataset(candle_dataset(january_rows()), candle_request());
    const std::string before = read_file(path);
    const std::string metadata_before = read_file(metadata_of(path.stem().string()));

    // Asked after the lock, before and after the read-back, and after the replacement.
    for (const int cancel_at : {1, 2, 3, 4}) {
        CountingToken token(cancel_at);
        try {
            (void)repository.publish_universal_dataset(candle_dataset(january_rows(5.0)), candle_request(), &token);
            ADD_FAILURE() << cancel_at;
        } catch (const core::CancelledError& error) {
            EXPECT_EQ(std::string(error.what()), "Historical dataset publication was cancelled.");
        }
        EXPECT_EQ(token.asked(), cancel_at);
        EXPECT_EQ(read_file(path), before) << cancel_at;
        EXPECT_EQ(read_file(metadata_of(path.stem().string())), metadata_before);
        EXPECT_EQ(names_in(candles()), std::vector<std::string>{CANONICAL_M1}) << "no working files stay";
    }

    // A file that did not exist before is removed again.
    CountingToken late(4);
    const auto new_series = candle_request("dukascopy", "GBPUSD");
    EXPECT_THROW((void)repository.publish_universal_dataset(candle_dataset(january_rows(), "GBPUSD"), new_series, &late),
                 core::CancelledError);
    EXPECT_EQ(names_in(candles()), std::vector<std::string>{CANONICAL_M1});

    core::NeverCancelled never;
    EXPECT_NO_THROW((void)repository.publish_universal_dataset(candle_dataset(january_rows(5.0)), candle_request(), &never));
    EXPECT_NE(read_file(path), before);
}

TEST_F(CandlePublicationTest, PublicationThreadsIntoOneFileRunOneAfterTheOther) {
    constexpr int THREADS = 4;
    constexpr int ROWS = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            DataRepository own(testing::settings_on(root), testing::fake_context_form);
            std::vector<OHLCRecord> records;
            for (int i = 0; i < ROWS; ++i) {
                const auto time = at("2024-01-02T00:00").utc() + std::chrono::minutes(t * ROWS + i);
                records.emplace_back(RecordTimestamp::aware(time), 1.0, 2.0, 0.5, 1.5);
            }
            try {
                (void)own.publish_universal_dataset(candle_dataset(std::move(records)), candle_request());
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    const std::string text = read_file(candles() / CANONICAL_M1);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), THREADS * ROWS + 1) << "every publication merged over the last";
    EXPECT_EQ(&DataRepository::publication_lock(candles() / CANONICAL_M1),
              &DataRepository::publication_lock(candles() / ".." / "Candle" / "eurusd_0001-01-01_9999-12-31_m1__dukascopy_canonical.csv"));
}

}  // namespace
}  // namespace tav::storage
