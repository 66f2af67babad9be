// Hour-file addresses, LZMA bodies, record decoding and the price-scale choice.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>

#include "instruments/dukascopy_instrument_config.hpp"
#include "providers/dukascopy_downloader/DownloaderLog.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "providers/dukascopy_downloader/StageProfiler.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"
#include "providers/support/Bi5Encoder.hpp"

namespace tav::providers::dukascopy {
namespace {

using testing::Bi5Record;
using testing::encode_records;
using namespace std::chrono;

core::UtcTime hour_file_format_test_at(int y, unsigned m, unsigned d, int h) {
    return core::UtcTime{sys_days{year{y} / month{m} / day{d}}.time_since_epoch() + hours(h)};
}

// The golden record of EURUSD, 5 March 2024 14:00 UTC.
const std::vector<std::uint8_t> GOLDEN{0x00, 0x00, 0x05, 0xDC, 0x00, 0x01, 0xA7, 0xE3, 0x00, 0x01,
                                       0xA7, 0xE0, 0x3F, 0xC0, 0x00, 0x00, 0x40, 0x10, 0x00, 0x00};

std::string golden_payload() { return std::string(GOLDEN.begin(), GOLDEN.end()); }

std::vector<Bi5Record> quotes(std::uint32_t bid, std::uint32_t ask, int count) {
    std::vector<Bi5Record> records;
    for (int i = 0; i < count; ++i) {
        records.push_back({static_cast<std::uint32_t>(i * 1000), ask + i % 3, bid + i % 3, 1.0F, 2.0F});
    }
    return records;
}

TEST(HourFileFormat, SymbolsAreNormalisedAndOnlySafeOnesAccepted) {
    struct Case {
        const char* input;
        const char* symbol;  // nullptr: refused
    };
    const Case cases[] = {
        {" eur/usd ", "EURUSD"}, {"gold", "XAUUSD"},        {"US 500", "USA500IDXUSD"}, {"ger_40", "DEUIDXEUR"},
        {"btc-usd", "BTC-USD"},  {"EURJPY", "EURJPY"},      {"..", nullptr},            {".", nullptr},
        {"EUR\\USD", nullptr},   {"EURUSD?x=1", nullptr},   {"EUR#USD", nullptr},       {"EUR%2FUSD", nullptr},
        {"", nullptr},           {"A23456789012345678901234567890123", nullptr},
    };
    for (const auto& c : cases) {
        if (c.symbol != nullptr) {
            EXPECT_EQ(datafeed_symbol(c.input), c.symbol) << c.input;
        } else {
            try {
                (void)datafeed_symbol(c.input);
                ADD_FAILURE() << c.input;
            } catch (const core::ValueError& e) {
                EXPECT_EQ(std::string(e.what()), std::string("Unsupported Dukascopy symbol: ") + c.input);
            }
        }
    }
    EXPECT_THROW((void)datafeed_symbol(std::string("EUR\0USD", 7)), core::ValueError);
}

TEST(HourFileFormat, TheSharedInstrumentTableHoldsTheDatafeedScales) {
    struct Row {
        const char* symbol;
        const char* display_name;
        int price_scale;
        double pip_size;
        const char* asset_class;
    };
    const Row rows[] = {
        {"EURUSD", "EUR/USD", 100000, 0.0001, "forex"},
        {"EURGBP", "EUR/GBP", 100000, 0.0001, "forex"},
        {"GBPUSD", "GBP/USD", 100000, 0.0001, "forex"},
        {"USDJPY", "USD/JPY", 1000, 0.01, "forex"},
        {"GBPJPY", "GBP/JPY", 1000, 0.01, "forex"},
        {"AUDUSD", "AUD/USD", 100000, 0.0001, "forex"},
        {"USDCAD", "USD/CAD", 100000, 0.0001, "forex"},
        {"USDCHF", "USD/CHF", 100000, 0.0001, "forex"},
        {"NZDUSD", "NZD/USD", 100000, 0.0001, "forex"},
        {"XAUUSD", "Gold", 1000, 0.01, "metal"},
        {"XAGUSD", "Silver", 1000, 0.001, "metal"},
        {"DEUIDXEUR", "Germany 30/40", 1000, 1.0, "index"},
        {"USA30IDXUSD", "US 30", 1000, 1.0, "index"},
        {"USATECHIDXUSD", "Nasdaq 100", 1000, 1.0, "index"},
        {"USA500IDXUSD", "S&P 500", 1000, 0.1, "index"},
        {"GBRIDXGBP", "UK 100", 1000, 1.0, "index"},
        {"JPNIDXJPY", "Japan 225", 1000, 1.0, "index"},
    };
    const auto& table = instruments::dukascopy_instrument_config();
    EXPECT_EQ(table.size(), std::size(rows));
    for (const auto& row : rows) {
        ASSERT_TRUE(table.contains(row.symbol)) << row.symbol;
        const auto& entry = table[row.symbol];
        EXPECT_EQ(entry["dukascopy_symbol"], row.symbol);
        EXPECT_EQ(entry["display_name"], row.display_name) << row.symbol;
        EXPECT_EQ(entry["price_scale"], row.price_scale) << row.symbol;
        EXPECT_DOUBLE_EQ(entry["pip_size"].get<double>(), row.pip_size) << row.symbol;
        EXPECT_EQ(entry["asset_class"], row.asset_class) << row.symbol;
    }
    struct Metal {
        const char* symbol;
        double contract_size;
        const char* contract_id;
        double value;
    };
    for (const auto& m : {Metal{"XAUUSD", 100.0, "METAL_CFD_XAUUSD_100OZ", 1.0},
                          Metal{"XAGUSD", 5000.0, "METAL_CFD_XAGUSD_5000OZ", 5.0}}) {
        const auto& entry = table[m.symbol];
        EXPECT_DOUBLE_EQ(entry["contract_size"].get<double>(), m.contract_size) << m.symbol;
        EXPECT_DOUBLE_EQ(entry["lot_step"].get<double>(), 0.01) << m.symbol;
        EXPECT_DOUBLE_EQ(entry["minimum_quantity"].get<double>(), 0.01) << m.symbol;
        EXPECT_DOUBLE_EQ(entry["maximum_quantity"].get<double>(), 100.0) << m.symbol;
        EXPECT_EQ(entry["volume_precision"], 2) << m.symbol;
        EXPECT_EQ(entry["contract_specification_id"], m.contract_id) << m.symbol;
        EXPECT_EQ(entry["contract_unit"], "ounces") << m.symbol;
        for (const char* key : {"tick_value", "point_value", "pip_value"}) {
            EXPECT_DOUBLE_EQ(entry[key].get<double>(), m.value) << m.symbol << " " << key;
        }
    }
}

TEST(HourFileFormat, PricePrecisionAndVolumeMeaning) {
    // The decimals the datafeed delivers, not those of the pip the pair is quoted in.
    const std::tuple<const char*, int, double> precisions[] = {
        {"EURUSD", 5, 0.00001}, {"USDJPY", 3, 0.001},     {"XAUUSD", 3, 0.001}, {"XAGUSD", 3, 0.001},
        {"USA500IDXUSD", 3, 0.001}, {"DEUIDXEUR", 3, 0.001}, {"EURJPY", 3, 0.001}, {"BTC-USD", 4, 0.0001}};
    for (const auto& [symbol, decimals, tick] : precisions) {
        EXPECT_EQ(price_precision(symbol), decimals) << symbol;
        EXPECT_DOUBLE_EQ(price_tick_size(symbol), tick) << symbol;
    }
    const auto parsed = parse_ticks("EURUSD", hour_file_format_test_at(2024, 3, 5, 14), golden_payload());
    EXPECT_EQ(parsed.volume_capability.semantics, storage::VolumeSemantics::DERIVED_ACTIVITY);
    EXPECT_EQ(parsed.volume_capability.quality, storage::VolumeQuality::PROVIDER_DECLARED);
    EXPECT_EQ(parsed.volume_capability.source_field, "bid_volume+ask_volume");
    EXPECT_FALSE(parsed.volume_capability.unit.has_value());
}

TEST(HourFileFormat, HourFilesAreAddressedWithZeroBasedMonths) {
    EXPECT_EQ(hour_file_url("https://feed.test/datafeed", "EURUSD", hour_file_format_test_at(2024, 3, 5, 14)),
              "https://feed.test/datafeed/EURUSD/2024/02/05/14h_ticks.bi5");
    EXPECT_EQ(hour_file_url("https://feed.test/datafeed", "EURUSD", hour_file_format_test_at(2023, 12, 31, 23)),
              "https://feed.test/datafeed/EURUSD/2023/11/31/23h_ticks.bi5");
}

TEST(HourFileFormat, TheGoldenRecordDecodes) {
    const auto parsed = parse_ticks("EURUSD", hour_file_format_test_at(2024, 3, 5, 14), golden_payload());
    ASSERT_EQ(parsed.table.size(), 1U);
    EXPECT_EQ(parsed.price_scale, 100000);
    const auto& f = parsed.table.frame;
    EXPECT_EQ(f.time[0], core::to_utc_time_ns(hour_file_format_test_at(2024, 3, 5, 14)) + milliseconds(1500));
    EXPECT_DOUBLE_EQ(f.bid[0], 1.08512);
    EXPECT_DOUBLE_EQ(f.ask[0], 1.08515);
    EXPECT_DOUBLE_EQ(parsed.table.mid[0], (1.08512 + 1.08515) / 2);
    EXPECT_DOUBLE_EQ((*f.ask_volume)[0], 1.5);
    EXPECT_DOUBLE_EQ((*f.bid_volume)[0], 2.25);
    EXPECT_DOUBLE_EQ((*f.volume)[0], 3.75);

    // Only whole records count.
    const std::string two = golden_payload() + golden_payload() + "abcde";
    EXPECT_EQ(parse_ticks("EURUSD", hour_file_format_test_at(2024, 3, 5, 14), two).table.size(), 2U);
    EXPECT_TRUE(parse_ticks("EURUSD", hour_file_format_test_at(2024, 3, 5, 14), golden_payload().substr(0, 19)).table.empty());
}

TEST(HourFileFormat, DegenerateRecordsDecodeWithoutFailing) {
    // All-zero prices pass no range: the configured scale is kept with a warning.
    const auto folder = std::filesystem::temp_directory_path() / ("tav-duka-zero-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    {
        DownloaderLog log(folder / "dukascopy.log");
        const auto zero = parse_ticks("USDJPY", hour_file_format_test_at(2024, 3, 5, 14), encode_records(quotes(0, 0, 3)), &log, "addr");
        EXPECT_EQ(zero.price_scale, 1000);
        EXPECT_EQ(zero.table.frame.bid, (std::vector<double>{0.0, 1e-3, 2e-3}));
    }
    std::ifstream in(folder / "dukascopy.log");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Prices of USDJPY at the instrument's scale 1000 lie outside the usual range; the scale is kept."),
              std::string::npos)
        << text;
    std::filesystem::remove_all(folder);

    // Missing volumes stay missing in the sum; prices are unaffected.
    auto records = quotes(108512, 108515, 2);
    records[0].ask_volume = std::numeric_limits<float>::quiet_NaN();
    const auto parsed = parse_ticks("EURUSD", hour_file_format_test_at(2024, 3, 5, 14), encode_records(records));
    ASSERT_EQ(parsed.table.size(), 2U);
    EXPECT_TRUE(std::isnan((*parsed.table.frame.ask_volume)[0]));
    EXPECT_TRUE(std::isnan((*parsed.table.frame.volume)[0]));
    EXPECT_DOUBLE_EQ((*parsed.table.frame.volume)[1], 3.0);
    EXPECT_DOUBLE_EQ(parsed.table.frame.bid[0], 1.08512);
}

// Volumes no quote carries refuse the hour rather than flow into sums and
// the 32-bit volumes of the shared tick hour.
TEST(HourFileFormat, VolumesOutOfRangeRefuseTheHour) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float ask_volume;
        float bid_volume;
    } cases[] = {
        {"infinite ask volume", inf, 1.0F},
        {"negative infinite bid volume", 1.0F, -inf},
        {"negative bid volume", 1.0F, -0.5F},
        {"absurd ask volume", 3e38F, 1.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto records = quotes(108512, 108515, 3);
        records[2].ask_volume = c.ask_volume;
        records[2].bid_volume = c.bid_volume;
        try {
            (void)parse_ticks("EURUSD", hour_file_format_test_at(2024, 3, 5, 14), encode_records(records));
            ADD_FAILURE() << "accepted";
        } catch (const UndecodableBodyError& error) {
            EXPECT_STREQ(error.what(), "The hour file has volumes out of range");
        }
    }
}

TEST(HourFileFormat, DecodeStagesAreTimed) {
    StageProfiler profiler;
    (void)parse_ticks("EURUSD", hour_file_format_test_at(2024, 3, 5, 14), golden_payload(), nullptr, {}, &profiler);
    const auto stages = profiler.snapshot();
    for (const char* stage : {"binary_tick_unpack", "price_scale_detection", "tick_object_creation",
                              "dataframe_creation"}) {
        ASSERT_TRUE(stages.contains(stage)) << stage;
        EXPECT_EQ(stages[stage]["call_count"], 1) << stage;
    }
}

TEST(HourFileFormat, RecordsOutsideTheirHourAreDroppedAndCounted) {
    auto records = quotes(108512, 108515, 4);
    records[1].ms_offset = 3'600'000;
    records[3].ms_offset = 4'000'000'000U;
    const auto folder = std::filesystem::temp_directory_path() / ("tav-duka-hour-" + std::to_string(::getpid()));
    DownloaderLog log(folder / "dukascopy.log");
    const auto parsed = parse_ticks("EURUSD", hour_file_format_test_at(2024, 3, 5, 14), encode_records(records), &log, "https://x/EURUSD");
    EXPECT_EQ(parsed.table.size(), 2U);
    EXPECT_EQ(parsed.out_of_hour_records, 2U);
    EXPECT_EQ(parsed.table.frame.time[1], core::to_utc_time_ns(hour_file_format_test_at(2024, 3, 5, 14)) + milliseconds(2000));
    std::ifstream in(folder / "dukascopy.log");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("event=OUT_OF_HOUR_RECORDS | url=https://x/EURUSD"), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}

// A table reused hour after hour holds exactly what a fresh decode gives,
// whether the earlier hour had more rows, fewer, another scale or none.
TEST(HourFileFormat, AReusedTableDecodesAsAFreshOne) {
    auto dropped = quotes(108512, 108515, 6);
    dropped[2].ms_offset = 3'600'000;
    const std::pair<const char*, std::string> hours[] = {
        {"EURUSD", encode_records(quotes(108512, 108515, 40))},
        {"EURUSD", encode_records(dropped)},
        {"USDJPY", encode_records(quotes(150120, 150123, 3))},
        {"EURUSD", ""},
        {"EURUSD", encode_records(quotes(108512, 108515, 50))},
    };
    ParsedHour reused;
    for (const auto& [symbol, payload] : hours) {
        parse_ticks_into(reused, symbol, hour_file_format_test_at(2024, 3, 5, 14), payload);
        const ParsedHour fresh = parse_ticks(symbol, hour_file_format_test_at(2024, 3, 5, 14), payload);
        EXPECT_TRUE(reused.table == fresh.table) << symbol << " " << payload.size();
        EXPECT_EQ(reused.price_scale, fresh.price_scale);
        EXPECT_EQ(reused.out_of_hour_records, fresh.out_of_hour_records);
    }
}

TEST(HourFileFormat, PriceScaleIsTheInstrumentsOwnAndTheRangeOnlyWarns) {
    struct Case {
        const char* symbol;
        std::uint32_t raw_bid;  // a real price level in datafeed points
        double bid;
        const char* warning;  // part of the logged text, or nullptr for none
    };
    const Case cases[] = {
        // Yen crosses under 50 keep three decimals.
        {"ZARJPY", 7800, 7.8, nullptr},
        {"HKDJPY", 19010, 19.01, nullptr},
        {"MXNJPY", 8512, 8.512, nullptr},
        {"TRYJPY", 4310, 4.31, nullptr},
        {"HUFJPY", 412, 0.412, "outside the usual range; the scale is kept."},
        {"USDJPY", 150120, 150.12, nullptr},
        // Gold from 400 to far above the old range, silver, indices.
        {"XAUUSD", 400000, 400.0, nullptr},
        {"XAUUSD", 5100000, 5100.0, nullptr},
        {"XAGUSD", 29500, 29.5, nullptr},
        {"DEUIDXEUR", 18250500, 18250.5, nullptr},
        {"USA500IDXUSD", 5012250, 5012.25, nullptr},
        {"JPNIDXJPY", 38500000, 38500.0, nullptr},
        {"EURUSD", 108512, 1.08512, nullptr},
        {"GBPNZD", 208120, 2.0812, nullptr},
        {"USDZAR", 1812345, 18.12345, nullptr},
        // A price ten times off for the pair: decoded at its scale, with a warning.
        {"EURUSD", 10851, 0.10851, "outside the usual range; the scale is kept."},
    };
    const auto folder = std::filesystem::temp_directory_path() / ("tav-duka-scale-" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder);
        {
            DownloaderLog log(folder / "dukascopy.log");
            const auto parsed = parse_ticks(c.symbol, hour_file_format_test_at(2024, 3, 5, 14),
                                            encode_records(quotes(c.raw_bid, c.raw_bid + 3, 10)), &log, "addr");
            EXPECT_NEAR(parsed.table.frame.bid[0], c.bid, 1e-9) << c.symbol;
        }
        std::ifstream in(folder / "dukascopy.log");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (c.warning != nullptr) {
            EXPECT_NE(text.find("event=PRICE_SCALE_WARNING"), std::string::npos) << c.symbol << text;
            EXPECT_NE(text.find(c.warning), std::string::npos) << c.symbol << text;
        } else {
            EXPECT_TRUE(text.empty()) << c.symbol << text;
        }
    }
    std::filesystem::remove_all(folder);

    // Every pair of the bundled catalogue decodes at its table scale: three
    // decimals for yen pairs, five for the others, whatever the price level.
    for (const std::string_view pair : BUNDLED_FOREX_SYMBOLS) {
        const bool yen = pair.ends_with("JPY");
        const auto parsed = parse_ticks(pair, hour_file_format_test_at(2024, 3, 5, 14),
                                        encode_records(quotes(12345, 12348, 10)));
        EXPECT_EQ(parsed.price_scale, yen ? 1000 : 100000) << pair;
        EXPECT_EQ(price_precision(pair), yen ? 3 : 5) << pair;
    }
}

TEST(HourFileFormat, BodiesDecompressWithinTheirCaps) {
    const std::string payload = golden_payload() + golden_payload();
    EXPECT_EQ(decompress_hour_body(testing::lzma_alone(payload)), payload);
    EXPECT_EQ(decompress_hour_body(testing::xz(payload)), payload);
    EXPECT_EQ(decompress_hour_body(testing::lzma_known_size(payload)), payload);
    EXPECT_EQ(decompress_hour_body(""), "");

    const std::string bomb = testing::lzma_alone(std::string(2 * 1024 * 1024, '\0'));
    EXPECT_LT(bomb.size(), 64U * 1024U) << "a small body";
    DecodeLimits tight;
    tight.max_payload_bytes = 512 * 1024;
    EXPECT_THROW((void)decompress_hour_body(bomb, tight), UndecodableBodyError);
    EXPECT_EQ(decompress_hour_body(bomb).size(), 2U * 1024U * 1024U);
    DecodeLimits no_memory;
    no_memory.decoder_memory_bytes = 1024;
    EXPECT_THROW((void)decompress_hour_body(testing::lzma_alone(payload), no_memory), UndecodableBodyError);

    const std::string whole = testing::lzma_alone(payload);
    EXPECT_THROW((void)decompress_hour_body(whole.substr(0, whole.size() / 2)), UndecodableBodyError);
    EXPECT_THROW((void)decompress_hour_body("not an lzma stream at all"), UndecodableBodyError);
}

}  // namespace
}  // namespace tav::providers::dukascopy
