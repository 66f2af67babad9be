// Reading the broker's instrument list and the canonical JSON of its records.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Sha256.hpp"
#include "providers/zerodha/InstrumentMasterRecord.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers::zerodha {
namespace {

using namespace std::chrono;
using instruments::Date;

constexpr std::string_view HEADER =
    "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,lot_size,"
    "instrument_type,segment,exchange,foo\n";

TEST(ZerodhaInstrumentMasterParser, AcceptsGoodRowsAndDescribesEachRejection) {
    const std::string csv = std::string(HEADER) +
                            "738561,2885,RELIANCE,Reliance Industries,0,,,0.05,1,EQ,NSE,NSE,x\n"  // row 2
                            "738561,2886,RELIANCE2,Dup token,0,,,0.05,1,EQ,NSE,NSE,\n"            // row 3
                            "1,1,GOLD,Gold,0,,,1,1,FUT,MCX,MCX,\n"                                // row 4
                            "2,2,NIFTY25JAN24000CE,,0,30-01-2025,24000,0.05,75,CE,NFO-OPT,NFO,\n"  // row 5
                            "3,3,ZERO,,0,,,0,1,EQ,NSE,NSE,\n"                                     // row 6
                            "4,4,BADEXP,,0,2025/01/30,,0.05,1,EQ,NSE,NSE,\n"                      // row 7
                            "5,5,BADSTRIKE,,0,,-1,0.05,1,EQ,NSE,NSE,\n"                           // row 8
                            "6,6,reliance,Dup symbol,0,,,0.05,1,EQ,NSE,NSE,\n"                    // row 9
                            "7,7,,No symbol,0,,,0.05,1,EQ,NSE,NSE,\n"                             // row 10
                            "8,8,SEG,,0,,,0.05,1,EQ,NSE OPT,NSE,\n"                               // row 11
                            ",9,NOTOKEN,,0,,,0.05,1,EQ,NSE,NSE,\n"                                // row 12
                            "10,10,RELIANCE,Reliance BSE,0,30/01/2025,,0.05,1,EQ,BSE,BSE,,surplus\n"  // row 13
                            "11,11,BADLOT,,0,,,0.05,abc,EQ,NSE,NSE,\n";                           // row 14
    const auto [records, stats] = parse_zerodha_instrument_master(csv);

    EXPECT_EQ(stats.unexpected_fields, 1);
    EXPECT_EQ(stats.received, 13);
    EXPECT_EQ(stats.accepted, 3);
    EXPECT_EQ(stats.rejected, 10);
    EXPECT_EQ(stats.duplicate_tokens, 1);
    EXPECT_EQ(stats.duplicate_symbols, 1);
    EXPECT_EQ(stats.errors, (std::vector<std::string>{
                                "row 3: duplicate instrument token 738561",
                                "row 4: missing or unsupported exchange",
                                "row 6: invalid tick size",
                                "row 7: malformed expiry",
                                "row 8: malformed strike",
                                "row 9: duplicate trading symbol nse:reliance",
                                "row 10: missing trading symbol",
                                "row 11: invalid segment",
                                "row 12: missing instrument token",
                                "row 14: invalid lot size",
                            }));

    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].trading_symbol, "RELIANCE");
    EXPECT_EQ(records[0].instrument_type, core::InstrumentType::EQUITY);
    EXPECT_EQ(records[0].metadata.at("foo"), "x");
    EXPECT_FALSE(records[0].metadata.contains("expiry"));
    EXPECT_EQ(records[0].status, "active");
    EXPECT_TRUE(records[0].tradable);

    const auto& option = records[1];
    EXPECT_EQ(option.exchange_id, core::ExchangeId::NSE);
    EXPECT_EQ(option.instrument_type, core::InstrumentType::OPTION);
    EXPECT_EQ(option.option_type, "CE");
    EXPECT_EQ(option.expiry, Date{year{2025} / January / 30});
    EXPECT_EQ(option.strike, 24000.0);
    EXPECT_DOUBLE_EQ(option.lot_size, 75.0);

    // The same symbol on another exchange is no duplicate; the surplus cell is ignored.
    EXPECT_EQ(records[2].exchange_id, core::ExchangeId::BSE);
    EXPECT_EQ(records[2].expiry, Date{year{2025} / January / 30});
    EXPECT_EQ(records[2].metadata.size(), 11U);
}

TEST(ZerodhaInstrumentMasterParser, OptionalColumnsAndTheErrorListLimit) {
    const std::string csv =
        "instrument_token,trading_symbol,exchange,segment,tick_size,lot_size,isin,status,tradable,aliases,"
        "option_type,instrument_type\n"
        "\n"
        " 42 , tcs ,bse,BSE,0.05,1, ine467b01029 , Suspended ,no, TCS Ltd || Tata Consultancy ,,\n";
    const auto [records, stats] = parse_zerodha_instrument_master(csv);
    ASSERT_EQ(records.size(), 1U);
    const auto& r = records[0];
    EXPECT_EQ(r.instrument_token, "42");
    EXPECT_EQ(r.trading_symbol, "tcs");
    EXPECT_EQ(r.canonical_symbol_id(), "TCS");
    EXPECT_EQ(r.isin, "INE467B01029");
    EXPECT_EQ(r.status, "suspended");
    EXPECT_FALSE(r.tradable);
    EXPECT_EQ(r.aliases, (std::vector<std::string>{"TCS Ltd", "Tata Consultancy"}));
    // The segment stands in for an empty instrument type.
    EXPECT_EQ(r.instrument_type, core::InstrumentType::EQUITY);
    EXPECT_EQ(r.search_values(),
              (std::vector<std::string>{"tcs", "INE467B01029", "bse", "BSE", "42", "TCS Ltd", "Tata Consultancy"}));

    std::string bad(HEADER);
    for (int i = 0; i < 250; ++i) {
        bad += std::to_string(i) + ",0,SYM" + std::to_string(i) + ",,0,,,0.05,1,EQ,NSE,MCX,\n";
    }
    const auto many = parse_zerodha_instrument_master(bad).validation;
    EXPECT_EQ(many.rejected, 250);
    EXPECT_EQ(many.errors.size(), 100U);
    EXPECT_EQ(many.errors.back(), "row 101: missing or unsupported exchange");
    EXPECT_TRUE(parse_zerodha_instruments("").empty());
}

TEST(ZerodhaInstrumentMasterParser, FieldParsers) {
    const struct {
        const char* raw;
        core::InstrumentType type;
    } types[] = {
        {"EQ", core::InstrumentType::EQUITY},      {" ce ", core::InstrumentType::OPTION},
        {"PE", core::InstrumentType::OPTION},      {"NFO-OPT", core::InstrumentType::OPTION},
        {"FUT", core::InstrumentType::FUTURE},     {"INDICES", core::InstrumentType::EQUITY},
        {"INDEX", core::InstrumentType::INDEX},    {"ETF", core::InstrumentType::ETF},
        {"OPTETF", core::InstrumentType::ETF},     {"option", core::InstrumentType::OPTION},
        {"future", core::InstrumentType::FUTURE},  {"equity", core::InstrumentType::EQUITY},
    };
    for (const auto& t : types) {
        EXPECT_EQ(zerodha_instrument_type(t.raw), t.type) << t.raw;
    }
    EXPECT_EQ(normalize_zerodha_exchange(" bfo "), core::ExchangeId::BSE);
    EXPECT_EQ(normalize_zerodha_exchange("CDS"), core::ExchangeId::NSE);
    EXPECT_EQ(normalize_zerodha_exchange("MCX"), core::ExchangeId::UNKNOWN);

    for (const auto* yes : {"1", "Y", "yes", "TRUE", "active", "Tradable"}) {
        EXPECT_TRUE(parse_bool(yes, false)) << yes;
    }
    for (const auto* no : {"0", "n", "No", "false", "disabled", "INACTIVE"}) {
        EXPECT_FALSE(parse_bool(no, true)) << no;
    }
    EXPECT_TRUE(parse_bool("maybe", true));
    EXPECT_FALSE(parse_bool("", false));

    EXPECT_EQ(parse_optional_date("2025-01-30", "expiry"), Date{year{2025} / January / 30});
    EXPECT_EQ(parse_optional_date("3-1-2025", "expiry"), Date{year{2025} / January / 3});
    EXPECT_EQ(parse_optional_date("", "expiry"), std::nullopt);
    for (const auto* bad : {"2025/01/30", "31-02-2025", "30.01.2025", "2025-01"}) {
        EXPECT_EQ(test_support::message_of<core::ValueError>([&] { (void)parse_optional_date(bad, "expiry"); }),
                  "malformed expiry")
            << bad;
    }
    // Sizes and strikes no instrument has (above 10^12) are refused like unreadable ones.
    for (const auto* bad : {"0", "-1", "nan", "inf", "x", "", "1e13", "1e300"}) {
        EXPECT_THROW((void)parse_required_positive_float(bad, "tick size"), core::ValueError) << bad;
    }
    EXPECT_EQ(parse_required_positive_float("1e12", "lot size"), 1e12);
    EXPECT_EQ(parse_optional_float("0", "strike"), 0.0);
    for (const auto* bad : {"inf", "-0.5", "2e12", "1e308"}) {
        EXPECT_EQ(test_support::message_of<core::ValueError>([&] { (void)parse_optional_float(bad, "strike"); }),
                  "malformed strike")
            << bad;
    }
    EXPECT_TRUE(segment_is_valid(" NFO-OPT "));
    EXPECT_TRUE(segment_is_valid("BCD_FUT"));
    EXPECT_FALSE(segment_is_valid("--"));
    EXPECT_FALSE(segment_is_valid("NSE OPT"));
    EXPECT_EQ(normalize_instrument_search("Bajaj-Auto Ltd."), "bajajautoltd");
}

TEST(InstrumentMasterCanonicalJson, GoldenTextsOfNumbersAndNonAsciiText) {
    const struct {
        core::Json value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {0.05, "0.05"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {123456.789, "123456.789"},
        {42, "42"},
        {"Caf\xc3\xa9 \"q\"\\/\n", "\"Caf\\u00e9 \\\"q\\\"\\\\/\\n\""},
        {"\xf0\x9d\x84\x9e", "\"\\ud834\\udd1e\""},
        {core::Json{{"b", nullptr}, {"a", core::Json::array({true, false})}}, "{\"a\":[true,false],\"b\":null}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonical_json(c.value), c.text);
    }
}

TEST(InstrumentMasterCanonicalJson, RecordObjectAndChecksumAreFixed) {
    InstrumentMasterRecord record{.instrument_token = "2",
                                  .exchange_id = core::ExchangeId::NSE,
                                  .trading_symbol = "NIFTY25JAN24000CE",
                                  .name = "NIFTY",
                                  .tick_size = 0.05,
                                  .lot_size = 75.0,
                                  .segment = "NFO-OPT",
                                  .instrument_type = core::InstrumentType::OPTION,
                                  .expiry = Date{year{2025} / January / 30},
                                  .strike = 24000.0,
                                  .option_type = "CE",
                                  .aliases = {"N50"},
                                  .metadata = {{"tradingsymbol", "NIFTY25JAN24000CE"}, {"name", "NIFTY"}}};
    const std::string text = canonical_json(instrument_master_record_to_dict(record));
    EXPECT_EQ(text,
              "{\"aliases\":[\"N50\"],\"exchange_id\":\"nse\",\"expiry\":\"2025-01-30\",\"instrument_token\":\"2\","
              "\"instrument_type\":\"option\",\"isin\":\"\",\"lot_size\":75.0,\"metadata\":{\"name\":\"NIFTY\","
              "\"tradingsymbol\":\"NIFTY25JAN24000CE\"},\"name\":\"NIFTY\",\"option_type\":\"CE\",\"segment\":"
              "\"NFO-OPT\",\"series\":\"\",\"status\":\"active\",\"strike\":24000.0,\"tick_size\":0.05,"
              "\"tradable\":true,\"trading_symbol\":\"NIFTY25JAN24000CE\",\"underlying\":\"\"}");
    EXPECT_EQ(instrument_master_checksum({record}), core::sha256_hex("[" + text + "]"));
    EXPECT_EQ(instrument_master_record_from_dict(instrument_master_record_to_dict(record)), record);

    EXPECT_EQ(test_support::message_of<core::ValueError>([] {
                  (void)instrument_master_record_from_dict(core::Json{{"instrument_token", "1"},
                                                                      {"trading_symbol", "X"},
                                                                      {"segment", "NSE OPT"}});
              }),
              "Instrument Master cache contains invalid required metadata.");
    EXPECT_THROW((void)instrument_master_record_from_dict(core::Json{
                     {"instrument_token", "1"}, {"trading_symbol", "X"}, {"segment", "NSE"}, {"exchange_id", "nyse"}}),
                 core::KeyError);
}

// The checksum lays the records' text out directly; it must stay the digest
// of the sorted writer's text of their object forms, whatever they hold.
TEST(InstrumentMasterCanonicalJson, ChecksumIsTheDigestOfTheWrittenRecordObjects) {
    const auto tree_checksum = [](const std::vector<InstrumentMasterRecord>& records) {
        core::Json list = core::Json::array();
        for (const auto& record : records) {
            list.push_back(instrument_master_record_to_dict(record));
        }
        return core::sha256_hex(canonical_json(list));
    };
    InstrumentMasterRecord rich{.instrument_token = "12\"34",
                                .exchange_id = core::ExchangeId::BSE,
                                .trading_symbol = "SENSEX\\FUT",
                                .name = "Caf\xc3\xa9 \xe0\xa4\xa8 \xf0\x9d\x84\x9e\t\x01\x7f",
                                .isin = "INE002A01018",
                                .tick_size = 1e-05,
                                .lot_size = 1e16,
                                .segment = "BFO-FUT",
                                .instrument_type = core::InstrumentType::FUTURE,
                                .series = "EQ",
                                .expiry = Date{year{2025} / February / 27},
                                .strike = -0.0,
                                .option_type = "PE",
                                .underlying = "SENSEX",
                                .tradable = false,
                                .status = "suspended",
                                .aliases = {"a|b", "", "\xf0\x9f\x98\x80"},
                                .metadata = {{"Zeta", "1"}, {"alpha", "\n"}, {"\xc3\xa9", "x"}, {"a b", ""}}};
    InstrumentMasterRecord odd_numbers{.instrument_token = "9", .trading_symbol = "X", .tick_size = 123456.789,
                                       .strike = std::numeric_limits<double>::quiet_NaN()};
    InstrumentMasterRecord infinite{.instrument_token = "10", .trading_symbol = "Y",
                                    .lot_size = std::numeric_limits<double>::infinity()};
    std::vector<InstrumentMasterRecord> many;
    for (int i = 0; i < 2000; ++i) {  // past the digest's block size
        many.push_back(InstrumentMasterRecord{.instrument_token = std::to_string(i),
                                              .trading_symbol = "S" + std::to_string(i),
                                              .strike = i * 0.05,
                                              .metadata = {{"instrument_token", std::to_string(i)}}});
    }
    const std::vector<std::vector<InstrumentMasterRecord>> lists{
        {}, {InstrumentMasterRecord{}}, {rich}, {odd_numbers, infinite, rich}, many};
    for (const auto& records : lists) {
        EXPECT_EQ(instrument_master_checksum(records), tree_checksum(records)) << records.size() << " records";
    }
    EXPECT_EQ(instrument_master_checksum({}), core::sha256_hex("[]"));

    InstrumentMasterRecord broken{.instrument_token = "1", .trading_symbol = "\xc3("};
    EXPECT_THROW((void)tree_checksum({broken}), core::ValueError);
    EXPECT_THROW((void)instrument_master_checksum({broken}), core::ValueError);
}

}  // namespace
}  // namespace tav::providers::zerodha
