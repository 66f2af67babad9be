#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/Errors.hpp"
#include "instruments/dukascopy_instrument_config.hpp"
#include "instruments/symbol_library.hpp"

namespace tav::instruments {
namespace {

using core::ExchangeId;
using core::InstrumentType;
using core::MarketId;

CanonicalSymbol symbol(const std::string& id, const std::string& display, std::vector<std::string> keywords = {},
                       std::vector<SymbolProviderMapping> mappings = {}) {
    CanonicalSymbol s;
    s.symbol_id = id;
    s.metadata.display_name = display;
    s.metadata.search_keywords = std::move(keywords);
    s.provider_mappings = std::move(mappings);
    return s;
}

SymbolProviderMapping mapping(const std::string& provider, const std::string& provider_symbol,
                              std::vector<std::string> aliases = {}, const std::string& specific_id = {}) {
    SymbolProviderMapping m;
    m.provider_id = provider;
    m.provider_symbol = provider_symbol;
    m.aliases = std::move(aliases);
    m.provider_specific_id = specific_id;
    return m;
}

std::vector<std::string> ids(const std::vector<SymbolRef>& symbols) {
    std::vector<std::string> out;
    for (const auto& s : symbols) {
        out.push_back(s->symbol_id);
    }
    return out;
}

std::string id_of(const SymbolRef& s) { return s ? s->symbol_id : "<none>"; }

TEST(SymbolNormalisation, CanonicalIdsAndLookupKeys) {
    struct Case {
        const char* text;
        const char* id;
        const char* key;
    };
    const Case cases[] = {
        {"  eur/usd\t", "EURUSD", "eurusd"},
        {"EUR_USD", "EURUSD", "eurusd"},
        {"brk-b", "BRK-B", "brk-b"},
        {"Nasdaq 100", "NASDAQ100", "nasdaq100"},
        {"nifty.50", "NIFTY.50", "nifty.50"},
        {" / _ ", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_symbol_id(c.text), c.id) << c.text;
        EXPECT_EQ(normalize_lookup_key(c.text), c.key) << c.text;
    }
    EXPECT_EQ(normalize_market_id("NSE"), MarketId::UNKNOWN);
    EXPECT_EQ(normalize_market_id("nse"), MarketId::NSE);
    EXPECT_EQ(normalize_market_id(std::nullopt), MarketId::UNKNOWN);
    EXPECT_EQ(normalize_exchange_id(ExchangeId::CME), ExchangeId::CME);
    EXPECT_EQ(normalize_instrument_type("crypto"), InstrumentType::CRYPTO);
    EXPECT_EQ(normalize_symbol_status("active"), SymbolStatus::ACTIVE);
    EXPECT_EQ(normalize_symbol_status("Active"), SymbolStatus::INACTIVE);
    EXPECT_EQ(normalize_symbol_status("suspended"), SymbolStatus::INACTIVE);
    EXPECT_EQ(normalize_symbol_status(std::nullopt), SymbolStatus::INACTIVE);
}

TEST(SymbolRegistry, StoresUnderTheCanonicalIdAndFindsByAnySpelling) {
    SymbolRegistry registry;
    const SymbolRef stored = registry.register_symbol(symbol("eur/usd", "EUR/USD"));
    EXPECT_EQ(stored->symbol_id, "EURUSD");
    EXPECT_EQ(stored->metadata.symbol, "EURUSD");
    EXPECT_EQ(stored->metadata.internal_identifier, "EURUSD");
    EXPECT_EQ(registry.get("EUR_USD"), stored);
    EXPECT_EQ(registry.find(" eur/usd "), stored);
    EXPECT_EQ(registry.find("GBPUSD"), nullptr);
    try {
        (void)registry.get("GBPUSD");
        FAIL() << "get of an unknown id must fail";
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "Unknown symbol: GBPUSD");
    }

    // A kept internal identifier is indexed as an alias of its own.
    CanonicalSymbol gold = symbol("XAUUSD", "Gold");
    gold.metadata.internal_identifier = "METAL_XAU";
    registry.register_symbol(gold);
    EXPECT_EQ(registry.get("xauusd")->metadata.internal_identifier, "METAL_XAU");
    EXPECT_EQ(id_of(registry.find_by_alias("metal_xau")), "XAUUSD");
}

TEST(SymbolRegistry, LookupsGoThroughTheirIndexes) {
    SymbolRegistry registry({
        symbol("XAUUSD", "Gold"),
        symbol("EURUSD", "Euro Dollar", {"fiber"},
               {mapping("dukascopy", "EURUSD", {"EUR/USD"}, "instrument-1"), mapping("kite", "EURINR-FUT")}),
    });
    // No alias key is "gold": the display index answers.
    EXPECT_EQ(id_of(registry.find_by_alias("gold")), "XAUUSD");
    EXPECT_EQ(id_of(registry.find_by_display_name(" euro dollar ")), "EURUSD");
    EXPECT_EQ(id_of(registry.find_by_alias("FIBER")), "EURUSD");
    EXPECT_EQ(id_of(registry.find_by_alias("instrument-1")), "EURUSD");
    EXPECT_EQ(id_of(registry.find_by_provider("Dukascopy", "eurusd")), "EURUSD");
    EXPECT_EQ(id_of(registry.find_by_provider("dukascopy", "eur/usd")), "EURUSD");
    EXPECT_EQ(id_of(registry.find_by_provider("DUKASCOPY", "instrument-1")), "EURUSD");
    EXPECT_EQ(id_of(registry.find_by_provider("kite", "eurinr-fut")), "EURUSD");
    EXPECT_EQ(registry.find_by_provider("kite", "eurusd"), nullptr);
    EXPECT_EQ(registry.find_by_alias(""), nullptr);
    EXPECT_EQ(registry.find_by_display_name("gold dollar"), nullptr);
}

TEST(SymbolRegistry, ReRegistrationDropsEveryKeyOfTheFirst) {
    SymbolRegistry registry;
    registry.register_symbol(symbol("EURUSD", "Euro", {"fiber"}, {mapping("dukascopy", "EUR-X", {"single-currency"})}));
    const SymbolRef second = registry.register_symbol(symbol("eur_usd", "EUR/USD"));
    EXPECT_EQ(registry.size(), 1U);
    EXPECT_EQ(registry.get("EURUSD"), second);
    EXPECT_EQ(registry.find_by_alias("fiber"), nullptr);
    EXPECT_EQ(registry.find_by_alias("single-currency"), nullptr);
    EXPECT_EQ(registry.find_by_provider("dukascopy", "EUR-X"), nullptr);
    EXPECT_EQ(registry.find_by_display_name("Euro"), nullptr);
    EXPECT_EQ(registry.find_by_display_name("eur/usd"), second);
}

TEST(SymbolRegistry, RemovalLeavesATakenOverKeyUnresolved) {
    SymbolRegistry registry({symbol("AAA", "First", {"shared"}), symbol("BBB", "Second", {"shared"})});
    EXPECT_EQ(id_of(registry.find_by_alias("shared")), "BBB");  // the one indexed last owns it
    EXPECT_EQ(id_of(registry.remove("bbb")), "BBB");
    EXPECT_EQ(registry.remove("BBB"), nullptr);
    EXPECT_EQ(registry.find_by_alias("shared"), nullptr);
    EXPECT_EQ(registry.find_by_alias("second"), nullptr);
    EXPECT_EQ(id_of(registry.find_by_alias("first")), "AAA");
    EXPECT_EQ(ids(registry.symbols()), (std::vector<std::string>{"AAA"}));

    // Re-registering the survivor keeps the key it lost gone, and a symbol kept
    // by a caller outlives its removal.
    const SymbolRef kept = registry.get("AAA");
    registry.remove("AAA");
    EXPECT_EQ(kept->metadata.display_name, "First");
    EXPECT_EQ(registry.size(), 0U);
    EXPECT_EQ(registry.find_by_alias("aaa"), nullptr);
}

TEST(SymbolRegistry, RefusesInvalidSymbolsWithoutChangingAnything) {
    SymbolRegistry registry({symbol("EURUSD", "EUR/USD", {"fiber"})});
    CanonicalSymbol bad_market = symbol("GBPUSD", "Cable");
    bad_market.metadata.market_id = static_cast<MarketId>(99);
    CanonicalSymbol bad_exchange = symbol("GBPUSD", "Cable");
    bad_exchange.metadata.exchange_id = static_cast<ExchangeId>(99);
    CanonicalSymbol bad_type = symbol("GBPUSD", "Cable");
    bad_type.metadata.instrument_type = static_cast<InstrumentType>(99);
    CanonicalSymbol both_missing = symbol(" /_", "");  // the id is tested first
    struct Case {
        CanonicalSymbol symbol;
        const char* message;
    };
    const Case cases[] = {
        {both_missing, "Canonical symbol ID is required."},
        {symbol("EURUSD", ""), "Symbol display name is required."},
        {bad_market, "Symbol market_id must be a MarketId."},
        {bad_exchange, "Symbol exchange_id must be an ExchangeId."},
        {bad_type, "Symbol instrument_type must be an InstrumentType."},
    };
    for (const auto& c : cases) {
        try {
            registry.register_symbol(c.symbol);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const core::ValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(ids(registry.symbols()), (std::vector<std::string>{"EURUSD"}));
    EXPECT_EQ(registry.get("EURUSD")->display_name(), "EUR/USD");
    EXPECT_EQ(id_of(registry.find_by_alias("fiber")), "EURUSD");
    EXPECT_THROW(SymbolRegistry({symbol("A", "A"), symbol("B", "")}), core::ValueError);
}

class SymbolSearch : public ::testing::Test {
protected:
    void SetUp() override {
        auto add = [this](const std::string& id, MarketId market, ExchangeId exchange, InstrumentType type,
                          const std::string& currency, const std::string& status,
                          std::vector<SymbolProviderMapping> mappings = {}) {
            CanonicalSymbol s = symbol(id, id, {}, std::move(mappings));
            s.metadata.market_id = market;
            s.metadata.exchange_id = exchange;
            s.metadata.instrument_type = type;
            s.metadata.currency = currency;
            s.metadata.status = status;
            registry.register_symbol(s);
        };
        add("USDJPY", MarketId::FOREX, ExchangeId::FOREX_VIRTUAL, InstrumentType::CURRENCY_PAIR, "jpy", "active",
            {mapping("dukascopy", "USDJPY")});
        add("RELIANCE", MarketId::NSE, ExchangeId::NSE, InstrumentType::EQUITY, "INR", "active",
            {mapping("Kite", "NSE:RELIANCE", {}, "hidden-token-usd")});
        add("EURUSD", MarketId::FOREX, ExchangeId::FOREX_VIRTUAL, InstrumentType::CURRENCY_PAIR, "USD", "suspended",
            {mapping("dukascopy", "EURUSD")});
        add("MYSTERY", MarketId::UNKNOWN, ExchangeId::UNKNOWN, InstrumentType::UNKNOWN, "", "inactive");
    }

    std::vector<std::string> search(const SymbolQuery& query) const { return ids(registry.search(query)); }

    SymbolRegistry registry;
};

TEST_F(SymbolSearch, FiltersCombineAndResultsStayInIdOrder) {
    using V = std::vector<std::string>;
    const V all{"EURUSD", "MYSTERY", "RELIANCE", "USDJPY"};
    EXPECT_EQ(search(SymbolQuery{}), all);
    EXPECT_EQ(search(""), all);
    EXPECT_EQ(search(std::nullopt), all);
    EXPECT_EQ(ids(registry.symbols()), all);

    EXPECT_EQ(search("usd"), (V{"EURUSD", "USDJPY"}));  // the provider-specific id is not searched
    EXPECT_EQ(search("eur/usd"), (V{"EURUSD"}));
    EXPECT_EQ(search("nse:rel"), (V{"RELIANCE"}));

    SymbolQuery unknown_market;
    unknown_market.market_id = "NSE";  // no market text: means unknown
    EXPECT_EQ(search(unknown_market), (V{"MYSTERY"}));
    SymbolQuery nse;
    nse.market_id = MarketId::NSE;
    EXPECT_EQ(search(nse), (V{"RELIANCE"}));

    SymbolQuery active;
    active.status = SymbolStatus::ACTIVE;
    EXPECT_EQ(search(active), (V{"RELIANCE", "USDJPY"}));
    SymbolQuery inactive;
    inactive.status = "inactive";
    EXPECT_EQ(search(inactive), (V{"EURUSD", "MYSTERY"}));  // an unknown status counts as inactive

    SymbolQuery forex_active_by_provider;
    forex_active_by_provider.text = "usd";
    forex_active_by_provider.exchange_id = "forex";
    forex_active_by_provider.instrument_type = InstrumentType::CURRENCY_PAIR;
    forex_active_by_provider.provider_id = " DukasCopy ";
    forex_active_by_provider.status = "active";
    EXPECT_EQ(search(forex_active_by_provider), (V{"USDJPY"}));

    SymbolQuery kite;
    kite.provider_id = "kite";
    EXPECT_EQ(search(kite), (V{"RELIANCE"}));
    SymbolQuery yen;
    yen.currency = " JPY ";
    EXPECT_EQ(search(yen), (V{"USDJPY"}));

    EXPECT_EQ(ids(registry.find_by_market("forex")), (V{"EURUSD", "USDJPY"}));
    EXPECT_EQ(ids(registry.find_by_market("FOREX")), (V{"MYSTERY"}));
    EXPECT_EQ(ids(registry.find_by_exchange(ExchangeId::NSE)), (V{"RELIANCE"}));
    EXPECT_EQ(ids(registry.find_by_instrument("currency_pair")), (V{"EURUSD", "USDJPY"}));
    EXPECT_EQ(ids(registry.find_by_currency(" usd ")), (V{"EURUSD"}));
    EXPECT_EQ(ids(registry.find_by_currency("JPY")), (V{"USDJPY"}));
}

TEST_F(SymbolSearch, AnswersFollowEveryChange) {
    using V = std::vector<std::string>;
    EXPECT_EQ(search("usd"), (V{"EURUSD", "USDJPY"}));
    registry.register_symbol(symbol("AUDUSD", "Aussie"));
    registry.remove("USDJPY");
    EXPECT_EQ(search("usd"), (V{"AUDUSD", "EURUSD"}));
    registry.register_symbol(symbol("EURUSD", "Euro"));  // its old keys are no longer searched
    EXPECT_EQ(search("nse:"), (V{"RELIANCE"}));
    EXPECT_EQ(search("dukascopy"), V{});

    // A copy answers for itself once either side changes.
    SymbolRegistry copy = registry;
    copy.remove("AUDUSD");
    EXPECT_EQ(ids(copy.search("usd")), (V{"EURUSD"}));
    EXPECT_EQ(search("usd"), (V{"AUDUSD", "EURUSD"}));
    // Every occurrence inside one symbol's keys counts once; keys never run into each other.
    registry.register_symbol(symbol("USDUSD", "usd usd", {"usd", "xusdx"}));
    EXPECT_EQ(search("usd"), (V{"AUDUSD", "EURUSD", "USDUSD"}));
    EXPECT_EQ(search("audusdaussie"), V{});
    EXPECT_EQ(search(std::string("usd\0", 4)), V{});
}

TEST_F(SymbolSearch, ThreadsSearchingOneRegistryShareItsIndex) {
    const std::vector<std::string> expected{"EURUSD", "USDJPY"};
    std::vector<int> agreed(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < agreed.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                agreed[t] += ids(registry.search("usd")) == expected ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(agreed, std::vector<int>(4, 50));
}

TEST(CanonicalSymbolText, MatchesEverySearchedValueButTheProviderId) {
    CanonicalSymbol s = symbol("NIFTY50", "Nifty 50", {"benchmark"},
                               {mapping("kite", "NSE:NIFTY 50", {"NIFTY_INDEX"}, "token-256265")});
    s.metadata.description = "Indian large caps";
    s.metadata.internal_identifier = "IDX-NIFTY";
    for (const char* text : {"", "nifty50", "NIFTY 50", "large", "idx-", "bench", "nse:nifty", "niftyindex"}) {
        EXPECT_TRUE(s.matches_text(text)) << text;
    }
    for (const char* text : {"token", "256265", "sensex"}) {
        EXPECT_FALSE(s.matches_text(text)) << text;
    }
    EXPECT_EQ(s.display_name(), "Nifty 50");
    s.metadata.display_name.clear();
    EXPECT_EQ(s.display_name(), "NIFTY50");
    EXPECT_EQ(mapping("Kite", "A B", {"", "c_d"}, "X").normalized_provider(), "kite");
    EXPECT_EQ(mapping("Kite", "A B", {"", "c_d"}, "X").lookup_keys(), (std::vector<std::string>{"ab", "x", "cd"}));
}

TEST(SymbolRegistryBuilders, FromSpecificationsAndProviderConfiguration) {
    const auto& config = dukascopy_instrument_config();
    std::vector<InstrumentSpecification> pairs;
    for (const auto& [name, entry] : config.items()) {
        if (entry.value("asset_class", "") == "forex") {
            pairs.push_back(specification_from_config(name, entry));
        }
    }
    ASSERT_EQ(pairs.size(), 9U);
    const SymbolRegistry forex = SymbolRegistry::from_instrument_specifications(pairs);
    // Market, quote currency and instrument type are alias keys of every pair: the last one indexed owns them.
    EXPECT_EQ(id_of(forex.find_by_alias("usd")), "NZDUSD");
    EXPECT_EQ(id_of(forex.find_by_alias("forex")), "NZDUSD");
    EXPECT_EQ(id_of(forex.find_by_alias("currency_pair")), "NZDUSD");
    EXPECT_EQ(id_of(forex.find_by_alias("jpy")), "GBPJPY");

    const SymbolRef eurusd = forex.get("EURUSD");
    EXPECT_EQ(eurusd->status(), SymbolStatus::ACTIVE);
    EXPECT_EQ(eurusd->metadata.description, "EUR/USD");
    EXPECT_EQ(eurusd->metadata.search_keywords,
              (std::vector<std::string>{"EURUSD", "EUR/USD", "forex", "forex", "USD", "currency_pair", "EURUSD"}));
    ASSERT_EQ(eurusd->provider_mappings.size(), 1U);
    const SymbolProviderMapping& m = eurusd->provider_mappings.front();
    EXPECT_EQ(m.provider_id, "dukascopy");
    EXPECT_EQ(m.provider_symbol, "EURUSD");
    EXPECT_EQ(m.aliases, (std::vector<std::string>{"EURUSD"}));
    EXPECT_EQ(m.provider_specific_id, "EURUSD");
    EXPECT_EQ(m.metadata, (std::map<std::string, std::string>{{"source", "instrument_specification"}}));

    const SymbolRegistry all = SymbolRegistry::from_dukascopy_config(config);
    EXPECT_EQ(all.size(), config.size());
    EXPECT_EQ(id_of(all.find_by_alias("gold")), "XAUUSD");
    EXPECT_EQ(id_of(all.find_by_provider("dukascopy", "xauusd")), "XAUUSD");
    EXPECT_EQ(ids(all.find_by_instrument(InstrumentType::CURRENCY_PAIR)).size(), 9U);
}

}  // namespace
}  // namespace tav::instruments
