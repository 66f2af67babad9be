#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"
#include "storage/DataManager.hpp"
#include "storage/TempFolder.hpp"
#include "storage/candle_timeframe_inference.hpp"
#include "storage/volume_capability.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

//! A context in a fixed zone, as the instruments layer would hand it over.
class ZoneContext final : public LoaderReplayContext {
public:
    explicit ZoneContext(const char* zone, std::optional<VolumeCapability> volume = std::nullopt)
        : zone_(*core::find_zone(zone)), volume_(std::move(volume)) {}
    [[nodiscard]] core::UtcTime canonical_timestamp(core::LocalTime naive) const override {
        return core::UtcTime{core::local_to_utc(naive, zone_, core::LocalTimePolicy::EARLIER)->time_since_epoch()};
    }
    [[nodiscard]] std::optional<VolumeCapability> declared_volume_capability() const override { return volume_; }
    [[nodiscard]] core::Json to_dict() const override { return core::Json{{"timezone_name", zone_.name()}}; }

private:
    const date::time_zone& zone_;
    std::optional<VolumeCapability> volume_;
};

std::string iso(core::UtcTime time) { return core::format_iso_naive(core::LocalTime{time.time_since_epoch()}); }

std::vector<std::string> times_of(const core::CandleSeries& series) {
    std::vector<std::string> out;
    for (const auto time : series.times()) {
        out.push_back(iso(time));
    }
    return out;
}

class DataManagerTest : public ::testing::Test {
protected:
    TempFolder temp;
    DataManager manager;

    const core::CandleSeries& load(const std::string& text, const std::string& name = "eurusd_2024-01-01_M1.csv") {
        const fs::path path = temp.path() / name;
        write_file(path, text);
        return manager.load_csv(path);
    }
    void expect_failure(const std::string& text, const std::string& message) {
        try {
            (void)manager.normalize_csv_text(text);
            ADD_FAILURE() << "no failure for:\n" << text;
        } catch (const core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), message) << text;
        }
    }
};

TEST_F(DataManagerTest, ReadsTheCommonExportShapes) {
    struct Case {
        const char* name;
        const char* text;
        const char* first_time;
    };
    const Case cases[] = {
        {"Date and Time columns", "Date,Time,Open,High,Low,Close\n2024.01.02,00:05,1,2,0.5,1.5\n2024.01.02,00:06,1,2,0.5,1.5\n",
         "2024-01-02T00:05:00"},
        {"bracketed MetaTrader columns",
         "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<TICKVOL>\n20240102,000500,1,2,0.5,1.5,7\n", "2024-01-02T00:05:00"},
        {"datetime alias", " DateTime ,open,high,low,close\n2024-01-02 00:05:00,1,2,0.5,1.5\n", "2024-01-02T00:05:00"},
        {"timestamp alias with offset", "timestamp,open,high,low,close\n2024-01-02T05:35:00+05:30,1,2,0.5,1.5\n",
         "2024-01-02T00:05:00"},
        {"date only", "Date,Open,High,Low,Close\n2024-01-02,1,2,0.5,1.5\n2024-01-03,1,2,0.5,1.5\n", "2024-01-02T00:00:00"},
        {"slashes, month first", "time,open,high,low,close\n01/02/2024 00:05,1,2,0.5,1.5\n", "2024-01-02T00:05:00"},
        {"dots, day first", "time,open,high,low,close\n02.01.2024 00:05:00,1,2,0.5,1.5\n", "2024-01-02T00:05:00"},
        {"full date-times in both", "date,time,open,high,low,close\n2023-05-05 10:00,2024-01-02 00:05,1,2,0.5,1.5\n",
         "2024-01-02T00:05:00"},
        {"epoch seconds", "time,open,high,low,close\n1704067200,1,2,0.5,1.5\n", "2024-01-01T00:00:00"},
        {"epoch milliseconds", "time,open,high,low,close\n1704067200000,1,2,0.5,1.5\n", "2024-01-01T00:00:00"},
        {"epoch microseconds", "time,open,high,low,close\n1704067200000000,1,2,0.5,1.5\n", "2024-01-01T00:00:00"},
        {"epoch nanoseconds", "time,open,high,low,close\n1704067200000000000,1,2,0.5,1.5\n", "2024-01-01T00:00:00"},
        {"fractional epoch seconds", "time,open,high,low,close\n1704067200.5,1,2,0.5,1.5\n", "2024-01-01T00:00:00"},
        {"compact date, clock time", "time,open,high,low,close\n20240102 00:05,1,2,0.5,1.5\n", "2024-01-02T00:05:00"},
        {"offset without colon", "time,open,high,low,close\n2024/01/02 05:35:00 +0530,1,2,0.5,1.5\n",
         "2024-01-02T00:05:00"},
        {"unreadable times are dropped", "time,open,high,low,close\n2024-13-01 00:00,9,9,9,9\n2024-01-02T00:05,1,2,0.5,1.5\n",
         "2024-01-02T00:05:00"},
    };
    for (const auto& c : cases) {
        const core::CandleSeries series = manager.normalize_csv_text(c.text);
        ASSERT_FALSE(series.empty()) << c.name;
        EXPECT_EQ(iso(series.times()[0]), c.first_time) << c.name;
        EXPECT_EQ(series.row(0).close, 1.5) << c.name;
        EXPECT_FALSE(series.has_volume()) << c.name << ": only a column named volume is kept";
    }
}

//! "YYYY-MM-DD HH:MM:SS" (or "T") and "YYYYMMDD HHMMSS" are read at fixed
//! places; the same text with a fraction ".0" goes through the general
//! readers. Valid or not, at the edges of every field, both must agree, in a
//! file with "\r\n" line ends whose last row has none.
TEST_F(DataManagerTest, FixedLayoutTimesReadAsTheGeneralReadersDo) {
    const char* const texts[] = {
        "2024-02-29 23:59:59", "2024-02-29T00:00:00", "2023-02-29 00:00:00", "2024-04-31 00:00:00",
        "2024-12-31 23:59:59", "2024-00-10 00:00:00", "2024-13-10 00:00:00", "2024-01-00 00:00:00",
        "2024-01-01 24:00:00", "2024-01-01 23:60:00", "2024-01-01 23:59:60", "2024-01-01_00:00:00",
        "0000-01-01 00:00:00", "2024-1a-01 00:00:00", "2024-01-01 0a:00:00", "20240229 235959",
        "20230229 000000",     "20240101 240000",     "20240101 236000",     "20240101 235960",
        "20241301 000000",     "2024010a 000000",     "20240101 00000a",     "20240101T000000",
    };
    //! The times read, or the refusal's message.
    const auto read = [&](const std::string& time) {
        try {
            return times_of(manager.normalize_csv_text(
                "time,open,high,low,close\r\n2000-01-01 00:00:00,1,2,0.5,1.5\r\n" + time + ",1,2,0.5,1.5"));
        } catch (const core::ValueError& error) {
            return std::vector<std::string>{error.what()};
        }
    };
    const auto check = [&](const std::string& label) {
        for (const std::string text : texts) {
            EXPECT_EQ(read(text), read(text + ".0")) << label << text;
        }
    };
    check("no context: ");
    EXPECT_EQ(read("2024-02-29 23:59:59"), (std::vector<std::string>{"2000-01-01T00:00:00", "2024-02-29T23:59:59"}));
    EXPECT_EQ(read("20240229 235959"), (std::vector<std::string>{"2000-01-01T00:00:00", "2024-02-29T23:59:59"}));
    EXPECT_EQ(read("2024-02-30 00:00:00"), (std::vector<std::string>{"2000-01-01T00:00:00"}));
    manager.set_replay_context(std::make_shared<ZoneContext>("Asia/Kolkata"));
    check("with a context: ");
}

TEST_F(DataManagerTest, LoadingSetsSymbolTimeframeAndVolumeCapability) {
    const auto& series = load(
        "time,open,high,low,close,volume,spread\n"
        "2024-01-01 00:30,1,2,0.5,1.5,\n"
        "2024-01-01 00:00,1,2,0.5,1.5,5\n"
        "2024-01-01 00:15,1,2,0.5,1.5,7\n"
        "2024-01-01 00:15,3,4,2.5,3.5,9\n"
        "2024-01-01 00:45,x,2,0.5,1.5,1\n"
        "bad time,1,2,0.5,1.5,1\n");
    EXPECT_EQ(times_of(series),
              (std::vector<std::string>{"2024-01-01T00:00:00", "2024-01-01T00:15:00", "2024-01-01T00:30:00"}));
    EXPECT_EQ(series.row(1).close, 3.5) << "the last row of a time stays";
    EXPECT_EQ(series.row(2).volume, std::nullopt) << "a missing volume keeps its row";
    EXPECT_EQ(manager.symbol, "EURUSD");
    EXPECT_EQ(manager.source_timeframe, "M15");
    EXPECT_TRUE(manager.has_data());
    EXPECT_EQ(dataframe_volume_capability(&series).semantics, VolumeSemantics::DERIVED_ACTIVITY);
    EXPECT_EQ(series.attribute(REPLAY_CONTEXT_ATTRIBUTE), nullptr);

    const auto& without_volume = load("time,open,high,low,close\n2024-01-01 00:00,1,2,0.5,1.5\n", "gbpusd.csv");
    EXPECT_FALSE(without_volume.has_volume());
    EXPECT_EQ(dataframe_volume_capability(&without_volume).semantics, VolumeSemantics::UNAVAILABLE);
    EXPECT_EQ(manager.symbol, "GBPUSD");
    EXPECT_EQ(manager.source_timeframe, "M1");
}

TEST_F(DataManagerTest, RefusalsLeaveTheLoadedTableAsItWas) {
    load("time,open,high,low,close\n2024-01-01 00:00,1,2,0.5,1.5\n");
    expect_failure("Time,Open,Close,Volume\n2024-01-01,1,1,1\n", "CSV is missing required columns: high, low");
    expect_failure("", "CSV is missing required columns: time, open, high, low, close");
    expect_failure("time,open,high,low,close\n1960-03-01 00:00,1,2,0.5,1.5\n1960-04-01 00:00,1,2,0.5,1.5\n",
                   "Time column contains unsupported dates outside 1970-2100: 1960-1960. Check timestamp unit or CSV "
                   "format.");
    expect_failure("time,open,high,low,close\n2024-01-01 00:00,a,b,c,d\n2024-01-01 00:01,,,,\n",
                   "No valid candle rows were found.");
    expect_failure("time,open,high,low,close\n", "No valid candle rows were found.");
    expect_failure("time,open,high,low,close\nnot a time,1,2,0.5,1.5\n", "No valid candle rows were found.");

    EXPECT_THROW((void)load("time,open,high,low,close\n2024-01-01 00:00,x,x,x,x\n", "gbpusd.csv"), core::ValueError);
    EXPECT_EQ(manager.symbol, "EURUSD");
    EXPECT_EQ(manager.source_df().size(), 1U);
    EXPECT_THROW((void)manager.load_csv(temp.path() / "absent.csv"), core::FileNotFoundError);
}

TEST_F(DataManagerTest, AReplayContextMakesNaiveTimesCanonicalUtc) {
    const char* text = "Date,Time,Open,High,Low,Close\n2024-01-02,09:15,1,2,0.5,1.5\n";
    EXPECT_EQ(iso(manager.normalize_csv_text(text).times()[0]), "2024-01-02T09:15:00") << "naive without a context";

    const VolumeCapability declared(VolumeSemantics::REAL_EXCHANGE_VOLUME, "volume", VolumeQuality::PROVIDER_DECLARED);
    manager.set_replay_context(std::make_shared<ZoneContext>("Asia/Kolkata", declared));
    const core::CandleSeries series = manager.normalize_csv_text(text);
    EXPECT_EQ(iso(series.times()[0]), "2024-01-02T03:45:00");
    ASSERT_NE(series.attribute(REPLAY_CONTEXT_ATTRIBUTE), nullptr);
    EXPECT_EQ((*series.attribute(REPLAY_CONTEXT_ATTRIBUTE))["timezone_name"], "Asia/Kolkata");
    EXPECT_EQ(dataframe_volume_capability(&series), declared) << "the context's declared volume wins";

    // Times with an offset are converted, not re-read; epoch numbers carry no zone.
    EXPECT_EQ(iso(manager.normalize_csv_text("time,open,high,low,close\n2024-01-02T09:15:00Z,1,2,0.5,1.5\n").times()[0]),
              "2024-01-02T09:15:00");
    EXPECT_EQ(iso(manager.normalize_csv_text("time,open,high,low,close\n1704067200,1,2,0.5,1.5\n").times()[0]),
              "2023-12-31T18:30:00");
}

TEST_F(DataManagerTest, AHandedOverTableIsNormalisedAsACopy) {
    core::CandleSeries table;
    table.append(core::from_epoch_us(120'000'000), 1, 2, 0.5, 1.5, 3.0);
    table.append(core::from_epoch_us(60'000'000), 1, 2, 0.5, 1.5, 4.0);
    table.append(core::from_epoch_us(60'000'000), 2, 3, 1.5, 2.5, 5.0);
    table.append(core::from_epoch_us(180'000'000), std::nan(""), 2, 0.5, 1.5, 6.0);

    const auto& stored = manager.set_dataframe(table);
    EXPECT_EQ(table.size(), 4U) << "the caller's table is not changed";
    EXPECT_EQ(table.row(0).close, 1.5);
    EXPECT_EQ(table.attribute(VOLUME_CAPABILITY_ATTRIBUTE), nullptr);
    EXPECT_EQ(manager.symbol, "EURUSD");
    ASSERT_EQ(stored.size(), 2U);
    EXPECT_EQ(stored.row(0).close, 2.5);
    EXPECT_EQ(stored.row(1).volume, 3.0);

    manager.set_replay_context(std::make_shared<ZoneContext>("Asia/Kolkata"));
    EXPECT_EQ(iso(manager.set_dataframe(table, "NIFTY", CandleTimeBasis::NAIVE).times()[0]), "1969-12-31T18:31:00");
    EXPECT_EQ(iso(manager.set_dataframe(table, "NIFTY").times()[0]), "1970-01-01T00:01:00");
    EXPECT_EQ(manager.symbol, "NIFTY");
}

//! A file in time order with complete, distinct rows is returned as read; the
//! same rows after one skipped row go through the sorting copy. Both must agree.
TEST_F(DataManagerTest, RowsReadInOrderEqualTheSortedCopy) {
    struct Case {
        const char* header;
        const char* skipped_row;  //!< an earlier, incomplete row
        const char* rows;
    };
    const std::vector<Case> cases{
        {"time,open,high,low,close,volume", "2023-12-31 23:00:00,x,1,1,1,1",
         "2024-01-01 00:00:00,1.10000,1.10020,1.09980,1.10010,5\n"
         "2024-01-01 00:01:00,-0.0,1e3,1_000.5, inf ,\n"
         "2024-01-01 00:02:00,1.5,2,0.5,1,nan\n"
         "2024-01-01 00:03:00,1.5,2,0.5,1,x\n"
         "2024-01-01 00:04:00,0.30000000000000001665,2,0.5,1,-0.0\n"},
        {"time,open,high,low,close", "2023-12-31T23:00:00+01:00,1,1,1,", "2024-01-01T00:00:00+00:00,1,2,0.5,1.5\n"
                                                                         "2024-01-01T00:01:00Z,1,2,0.5,1.5\n"
                                                                         "20240101 000200,1,2,0.5,1.5\n"},
        {"time,open,high,low,close,volume", "1704067100,1,1,,1,1",
         "1704067200,1,2,0.5,1.5,7\n1704067260,1,2,0.5,1.5,\n1704067320.5,1,2,0.5,1.5,8\n"},
        {"<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>", "2023.12.31,23:00,1,1,1,nan",
         "2024.01.01,00:00,1,2,0.5,1.5,3\n2024.01.01,00:01,1,2,0.5,1.5,4\n"},
    };
    const auto check = [&](const std::string& label) {
        for (const auto& c : cases) {
            const std::string header = std::string(c.header) + "\n";
            const core::CandleSeries read = manager.normalize_csv_text(header + c.rows);
            const core::CandleSeries copied = manager.normalize_csv_text(header + c.skipped_row + "\n" + c.rows);
            ASSERT_EQ(read.size(), copied.size()) << label << c.rows;
            ASSERT_EQ(read.has_volume(), copied.has_volume()) << label << c.rows;
            EXPECT_EQ(read.attributes(), copied.attributes()) << label << c.rows;
            for (std::size_t i = 0; i < read.size(); ++i) {
                EXPECT_EQ(read.times()[i], copied.times()[i]) << label << c.rows << i;
                for (const auto& [a, b] : {std::pair{read.opens(), copied.opens()}, {read.highs(), copied.highs()},
                                           {read.lows(), copied.lows()}, {read.closes(), copied.closes()},
                                           {read.volumes(), copied.volumes()}}) {
                    if (i < a.size()) {
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i]))
                            << label << c.rows << i;
                    }
                }
            }
        }
    };
    check("no context: ");
    manager.set_replay_context(std::make_shared<ZoneContext>("Asia/Kolkata"));
    check("with a context: ");
}

TEST(CandleTimeframeInference, TheMedianSpacingNamesTheTimeframe) {
    using std::chrono::days;
    using std::chrono::hours;
    using std::chrono::minutes;
    const auto series = [](std::vector<core::Microseconds> gaps) {
        std::vector<core::UtcTime> times{core::UtcTime{} + days(19'723)};  // 2024-01-01, a Monday
        for (const auto gap : gaps) {
            times.push_back(times.back() + gap);
        }
        return infer_source_timeframe(times);
    };
    EXPECT_EQ(series({}), "M1");
    EXPECT_EQ(series({minutes(15), minutes(15), minutes(15)}), "M15");
    EXPECT_EQ(series({days(1), days(1), days(1), days(1), days(3), days(1), days(1)}), "D1") << "weekend gaps";
    EXPECT_EQ(series({days(7), days(7)}), "W1");
    EXPECT_EQ(series({days(31), days(29), days(31), days(30)}), "MN1");
    EXPECT_EQ(series({days(28)}), "MN1") << "from 40320 minutes";
    EXPECT_EQ(series({hours(2), hours(2)}), "H1");
    EXPECT_EQ(series({hours(4)}), "H4");
    EXPECT_EQ(series({minutes(10)}), "M5");
    EXPECT_EQ(series({minutes(30)}), "M30");
    EXPECT_EQ(series({minutes(4), minutes(5)}), "M1") << "4.5 minutes round to the even 4";
    EXPECT_EQ(series({minutes(5), minutes(6)}), "M5") << "5.5 minutes round to the even 6";
}

TEST(CandleLoaderSymbol, FromAFileName) {
    EXPECT_EQ(DataManager::symbol_from_path("/data/eurusd_2024-01-01_2024-03-31_M1.csv"), "EURUSD");
    EXPECT_EQ(DataManager::symbol_from_path("ticks/xauusd.tar.gz"), "XAUUSD.TAR");
    EXPECT_EQ(DataManager::symbol_from_path(""), "UNKNOWN");
    EXPECT_EQ(DataManager::symbol_from_path("folder/"), "UNKNOWN");
}

}  // namespace
}  // namespace tav::storage
