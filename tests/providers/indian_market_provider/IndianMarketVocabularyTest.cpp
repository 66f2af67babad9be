// Indian exchanges, normalisers, trading calendar and symbol translation.

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/AsciiText.hpp"
#include "instruments/CalendarErrors.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/indian_market_provider/IndianExchangeRegistry.hpp"
#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"
#include "providers/indian_market_provider/IndianSymbolTranslator.hpp"
#include "providers/indian_market_provider/IndianTradingCalendar.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers::indian {
namespace {

using namespace std::chrono;
using core::ExchangeId;

constexpr Date day(int y, unsigned m, unsigned d) { return Date{year{y} / month{m} / std::chrono::day{d}}; }
constexpr core::LocalTime at(Date date, int hour = 0) { return core::LocalTime{date} + hours{hour}; }

std::filesystem::path repository_resources() {
    const char* root = std::getenv("TAV_SOURCE_DIR");
    return std::filesystem::path(root != nullptr ? root : ".") / "resources";
}

TEST(IndianMarketVocabulary, ExchangeTextsAreMatchedExactlyAndForeignVenuesRefused) {
    const struct {
        core::EnumOrText<ExchangeId> given;
        ExchangeId expected;
    } cases[] = {
        {"bse", ExchangeId::BSE}, {"nse", ExchangeId::NSE}, {ExchangeId::BSE, ExchangeId::BSE},
        {"BSE", ExchangeId::NSE}, {"xyz", ExchangeId::NSE}, {"", ExchangeId::NSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_exchange(c.given), c.expected) << c.given.text();
    }
    EXPECT_EQ(market_for_exchange("bse"), core::MarketId::BSE);
    EXPECT_EQ(market_for_exchange("BSE"), core::MarketId::NSE);
    for (const auto* foreign : {"nasdaq", "forex", "unknown"}) {
        EXPECT_EQ(test_support::message_of<core::KeyError>([&] { (void)normalize_exchange(foreign); }),
                  std::string("Unsupported Indian exchange: ") + foreign);
    }
    EXPECT_THROW((void)market_for_exchange(ExchangeId::NYSE), core::KeyError);
}

TEST(IndianMarketVocabulary, RecordTypesAndInstrumentTypes) {
    using storage::UniversalRecordType;
    EXPECT_EQ(normalize_record_type("tick"), UniversalRecordType::TICK);
    EXPECT_EQ(normalize_record_type("ohlc"), UniversalRecordType::OHLCV);
    EXPECT_EQ(normalize_record_type(UniversalRecordType::QUOTE), UniversalRecordType::OHLCV);
    EXPECT_EQ(normalize_record_type("candles"), UniversalRecordType::OHLCV);

    const struct {
        const char* symbol;
        core::InstrumentType expected;
    } cases[] = {
        {"nifty_50", core::InstrumentType::INDEX},    {" sensex ", core::InstrumentType::INDEX},
        {"NIFTY BANK", core::InstrumentType::EQUITY}, {"BANKNIFTY", core::InstrumentType::INDEX},
        {"nifty25janfut", core::InstrumentType::FUTURE}, {"RELIANCE", core::InstrumentType::EQUITY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(instrument_type_for_symbol(c.symbol), c.expected) << c.symbol;
    }
}

TEST(IndianExchangeRegistry, ListsByIdTextAndReplacesByRegistration) {
    IndianExchangeRegistry registry;
    const auto all = registry.all();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].exchange_id, ExchangeId::BSE);
    EXPECT_EQ(all[0].display_name, "BSE Limited");
    EXPECT_EQ(all[1].display_name, "National Stock Exchange of India");
    EXPECT_EQ(all[1].timezone_name, "Asia/Kolkata");
    EXPECT_EQ(all[1].currency, "INR");
    EXPECT_EQ(registry.get("anything").exchange_id, ExchangeId::NSE);

    registry.register_exchange(
        {.exchange_id = ExchangeId::NSE, .display_name = "NSE (test)", .market_id = core::MarketId::NSE});
    EXPECT_EQ(registry.get(ExchangeId::NSE).display_name, "NSE (test)");
    EXPECT_EQ(registry.all().size(), 2U);

    const IndianExchangeRegistry bse_only({default_indian_exchanges()[1]});
    EXPECT_EQ(test_support::message_of<core::KeyError>([&] { (void)bse_only.get("nse"); }),
              "Unsupported Indian exchange: nse");
}

TEST(IndianTradingCalendar, ExplicitModeHolidaysHalfDaysAndWeekends) {
    // 2025-01-05 is a Sunday, 2025-01-07 a Tuesday.
    const IndianTradingCalendar calendar(std::set<Date>{day(2025, 1, 5), day(2025, 1, 8)},
                                         std::set<Date>{day(2025, 1, 7)});
    EXPECT_FALSE(calendar.packaged());
    EXPECT_EQ(calendar.version(), "india-market-calendar-v1");

    const auto half = calendar.sessions_for(day(2025, 1, 7));
    EXPECT_TRUE(half.half_day);
    EXPECT_FALSE(half.holiday);
    ASSERT_EQ(half.sessions.size(), 3U);
    EXPECT_EQ(half.sessions[0].session_id, "pre_open");
    EXPECT_TRUE(half.sessions[0].metadata_only);
    EXPECT_EQ(half.sessions[1].session_id, "regular");
    EXPECT_EQ(half.sessions[1].display_name, "Regular Session");
    EXPECT_EQ(half.sessions[1].start_time, hours{9} + minutes{15});
    EXPECT_EQ(half.sessions[1].end_time, hours{15});
    EXPECT_EQ(half.sessions[2].session_id, "post_close");
    EXPECT_EQ(half.sessions[2].start_time, hours{15} + minutes{40});
    EXPECT_EQ(calendar.sessions_for(day(2025, 1, 6)).sessions[1].end_time, hours{15} + minutes{30});

    const auto sunday = calendar.sessions_for(day(2025, 1, 5), "bse");
    EXPECT_TRUE(sunday.holiday);
    EXPECT_TRUE(sunday.sessions.empty());
    EXPECT_EQ(sunday.reason, "Weekend");
    EXPECT_EQ(sunday.exchange_id, ExchangeId::BSE);
    EXPECT_EQ(calendar.sessions_for(day(2025, 1, 8)).reason, "Market holiday");

    // A half-day list alone is explicit mode too, with no holidays.
    const IndianTradingCalendar plain(std::nullopt, std::set<Date>{}, "v9");
    EXPECT_FALSE(plain.packaged());
    EXPECT_EQ(plain.version(), "v9");
    // Friday 2025-01-10 to Monday 2025-01-13 skips the weekend; Monday to Sunday holds five sessions.
    EXPECT_EQ(plain.skipped_holidays(at(day(2025, 1, 10), 15), at(day(2025, 1, 13), 9), "nse"),
              (std::vector<Date>{day(2025, 1, 11), day(2025, 1, 12)}));
    EXPECT_EQ(count_regular_sessions(at(day(2025, 1, 13)), at(day(2025, 1, 19), 23), "nse", plain), 5);
    EXPECT_THROW((void)plain.sessions_for(day(2025, 1, 13), "nasdaq"), core::KeyError);
}

class PackagedCalendarTest : public ::testing::Test {
protected:
    void SetUp() override { instruments::set_default_calendar_resources_folder(repository_resources()); }
    void TearDown() override { instruments::set_default_calendar_resources_folder(repository_resources()); }
};

TEST_F(PackagedCalendarTest, ReadsTheShippedExchangeCalendars) {
    const IndianTradingCalendar calendar;
    EXPECT_TRUE(calendar.packaged());
    EXPECT_TRUE(calendar.holidays().empty());
    EXPECT_EQ(calendar.version(), instruments::resolved_exchange_calendar("NSE_EQ").calendar_version());
    EXPECT_EQ(IndianTradingCalendar::calendar_id("bse"), "BSE_EQ");
    EXPECT_EQ(IndianTradingCalendar::calendar_id("BSE"), "NSE_EQ");

    const auto republic_day = calendar.sessions_for(day(2026, 1, 26), "bse");
    EXPECT_TRUE(republic_day.holiday);
    EXPECT_EQ(republic_day.reason, "Republic Day");
    EXPECT_EQ(calendar.sessions_for(day(2026, 1, 25)).reason, "Weekend");

    const auto tuesday = calendar.sessions_for(day(2026, 1, 27));
    ASSERT_EQ(tuesday.sessions.size(), 3U);
    EXPECT_EQ(tuesday.sessions[1].session_id, "regular");
    EXPECT_EQ(tuesday.sessions[1].display_name, "Regular");
    EXPECT_EQ(tuesday.sessions[1].start_time, hours{9} + minutes{15});
    EXPECT_EQ(tuesday.sessions[1].end_time, hours{15} + minutes{30});
    EXPECT_FALSE(tuesday.sessions[1].metadata_only);
    EXPECT_TRUE(tuesday.sessions[2].metadata_only);
    // Monday 2026-01-26 is a holiday: that week holds four regular sessions.
    EXPECT_EQ(count_regular_sessions(at(day(2026, 1, 26)), at(day(2026, 2, 1)), "nse", calendar), 4);
}

TEST_F(PackagedCalendarTest, AMissingCalendarFailsConstructionWithoutFallingBack) {
    const imports::testing::ImportTempFolder empty;
    instruments::set_default_calendar_resources_folder(empty.path());
    EXPECT_THROW(IndianTradingCalendar{}, instruments::CalendarError);
    // Explicit mode does not read the packaged calendars.
    EXPECT_NO_THROW(IndianTradingCalendar(std::set<Date>{}, std::nullopt));
}

class FakeSymbolAdapter : public IndianSymbolAdapter {
public:
    std::string translate_symbol(std::string_view id, ExchangeId exchange) override {
        return std::string(id) + (exchange == ExchangeId::BSE ? "-B" : "-EQ");
    }
    std::string provider_symbol(std::string_view symbol, ExchangeId exchange) override {
        return core::ascii_upper(core::enum_text(exchange)) + ":" + std::string(symbol);
    }
};

TEST(IndianSymbolTranslator, AliasesWithoutAdapterAndTheAdapterWhenGiven) {
    const IndianSymbolTranslator plain;
    EXPECT_EQ(plain.aliases().size(), 7U);
    EXPECT_EQ(plain.exchange_symbol("nifty50"), "NIFTY 50");
    EXPECT_EQ(plain.exchange_symbol("bank_nifty"), "NIFTY BANK");
    EXPECT_EQ(plain.exchange_symbol("tata motors"), "TATAMOTORS");
    EXPECT_EQ(plain.provider_symbol("nifty50", "bse"), "NIFTY 50");

    const IndianSymbolTranslator custom(nullptr, {{"my alias", "MY ALIAS EQ"}});
    EXPECT_EQ(custom.exchange_symbol("MYALIAS"), "MY ALIAS EQ");
    EXPECT_EQ(custom.exchange_symbol("nifty50"), "NIFTY50");

    const IndianSymbolTranslator broker(std::make_shared<FakeSymbolAdapter>());
    EXPECT_EQ(broker.exchange_symbol(" reliance ", "bse"), "RELIANCE-B");
    EXPECT_EQ(broker.provider_symbol("reliance"), "NSE:RELIANCE-EQ");
}

TEST(IndianSymbolTranslator, CanonicalIndianSymbolRecord) {
    const auto symbol = canonical_indian_symbol("nifty_bank", {.exchange_id = "bse", .provider_id = "zerodha",
                                                               .provider_symbol = "BSE:NIFTY BANK"});
    EXPECT_EQ(symbol.symbol_id, "NIFTYBANK");
    const auto& m = symbol.metadata;
    EXPECT_EQ(m.symbol, "NIFTYBANK");
    EXPECT_EQ(m.display_name, "NIFTYBANK");
    EXPECT_EQ(m.market_id, core::MarketId::BSE);
    EXPECT_EQ(m.exchange_id, ExchangeId::BSE);
    EXPECT_EQ(m.instrument_type, core::InstrumentType::EQUITY);
    EXPECT_EQ(m.currency, "INR");
    EXPECT_DOUBLE_EQ(m.tick_size, 0.05);
    EXPECT_DOUBLE_EQ(m.lot_size, 1.0);
    EXPECT_EQ(m.trading_session, "india_equity_regular");
    EXPECT_EQ(m.trading_calendar, "BSE_EQ");
    EXPECT_EQ(m.price_precision, 2);
    EXPECT_EQ(m.volume_precision, 0);
    EXPECT_EQ(m.preferred_provider, "zerodha");
    EXPECT_EQ(m.provider_symbol, "BSE:NIFTY BANK");
    EXPECT_EQ(m.provider_symbols, (std::map<std::string, std::string>{{"zerodha", "BSE:NIFTY BANK"}}));
    EXPECT_EQ(m.search_keywords, (std::vector<std::string>{"NIFTYBANK", "NIFTYBANK", "bse"}));
    ASSERT_EQ(symbol.provider_mappings.size(), 1U);
    EXPECT_EQ(symbol.provider_mappings[0].provider_symbol, "BSE:NIFTY BANK");

    const auto index = canonical_indian_symbol("nifty50", {.display_name = "Nifty 50"});
    EXPECT_EQ(index.metadata.instrument_type, core::InstrumentType::INDEX);
    EXPECT_EQ(index.metadata.provider_symbol, "NIFTY50");
    EXPECT_EQ(index.metadata.preferred_provider, "indian_market");
    EXPECT_EQ(index.metadata.trading_calendar, "NSE_EQ");
    EXPECT_EQ(index.metadata.search_keywords[1], "Nifty 50");
    EXPECT_EQ(canonical_indian_symbol("x", {.instrument_type = core::InstrumentType::ETF}).metadata.instrument_type,
              core::InstrumentType::ETF);
}

}  // namespace
}  // namespace tav::providers::indian
