#include <gtest/gtest.h>

#include <fstream>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "news/DOZAWriter.hpp"
#include "news/NewsEngine.hpp"
#include "news/NewsFixtures.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::news {
namespace {

using namespace std::chrono;
using Titles = std::vector<std::string>;

core::UtcTime at(std::string_view hhmmss) {
    return core::parse_iso_datetime("2026-01-09T" + std::string(hhmmss) + "Z")->utc_us();
}

NewsEvent event(std::string_view time, std::string_view currency, NewsImpact impact, std::string title) {
    return NewsEvent(at(time), currency, impact, std::move(title));
}

Titles titles(const std::vector<NewsEvent>& events) {
    Titles found;
    for (const NewsEvent& e : events) {
        found.push_back(e.title());
    }
    return found;
}

std::string title_of(const std::optional<NewsEvent>& e) {
    return e ? e->title() : "<none>";
}

// A day of a calendar, handed over out of order.
std::vector<NewsEvent> day() {
    return {
        event("13:30:00", "USD", NewsImpact::HIGH, "NFP"),
        event("08:00:00", "EUR", NewsImpact::LOW, "German CPI"),
        event("13:30:00", "CAD", NewsImpact::MEDIUM, "CA Jobs"),
        event("10:00:00", "GBP", NewsImpact::HIGH, "BOE"),
        event("15:00:00", "USD", NewsImpact::LOW, "Wholesale"),
    };
}

TEST(NewsDatabase, TimeQueries) {
    const NewsDatabase db(day());
    EXPECT_EQ(db.version(), 1U);
    EXPECT_EQ(titles(db.all_events()), (Titles{"German CPI", "BOE", "NFP", "CA Jobs", "Wholesale"}));
    EXPECT_EQ(titles(db.events_at(at("13:30:00"))), (Titles{"NFP", "CA Jobs"})) << "load order within an instant";
    EXPECT_EQ(titles(db.events_between(at("10:00:00"), at("13:30:00"))), (Titles{"BOE", "NFP", "CA Jobs"}));
    EXPECT_EQ(db.events_between(at("13:30:00"), at("10:00:00")), db.events_between(at("10:00:00"), at("13:30:00")));
    EXPECT_EQ(titles(db.upcoming_events(at("13:30:00"))), (Titles{"NFP", "CA Jobs", "Wholesale"}));
    EXPECT_EQ(titles(db.upcoming_events(at("13:30:00"), 1)), (Titles{"NFP"}));
    EXPECT_EQ(titles(db.previous_events(at("13:30:00"))), (Titles{"BOE", "German CPI"}));
    EXPECT_EQ(titles(db.previous_events(at("13:30:00"), 1)), (Titles{"BOE"}));

    const NewsDatabase pair({event("09:59:30", "USD", NewsImpact::LOW, "before"),
                             event("10:00:30", "USD", NewsImpact::LOW, "after")});
    EXPECT_EQ(title_of(pair.nearest_event(at("10:00:00"))), "after");
    EXPECT_EQ(title_of(pair.nearest_event(at("09:59:40"))), "before");
    EXPECT_EQ(title_of(pair.nearest_event(at("12:00:00"))), "after");
    EXPECT_FALSE(NewsDatabase().nearest_event(at("10:00:00")));
}

TEST(NewsDatabase, CurrencyAndImpactFilters) {
    const NewsDatabase db(day());
    const auto start = at("00:00:00");
    const auto end = at("23:59:59");
    struct Case {
        const char* what;
        CurrencyFilter currencies;
        ImpactFilter impacts;
        Titles expected;
    };
    const Case cases[] = {
        {"no filter", std::nullopt, std::nullopt, {"German CPI", "BOE", "NFP", "CA Jobs", "Wholesale"}},
        {"usd, eur, XAU", std::vector<std::string>{" usd ", " eur ", "XAU"}, std::nullopt,
         {"German CPI", "NFP", "Wholesale"}},
        {"only XAU", std::vector<std::string>{"XAU"}, std::nullopt, {}},
        {"empty list", std::vector<std::string>{}, std::nullopt, {}},
        {"high only", std::nullopt, std::vector<NewsImpact>{NewsImpact::HIGH}, {"BOE", "NFP"}},
        {"usd high", std::vector<std::string>{"USD", "usd"}, std::vector<NewsImpact>{NewsImpact::HIGH}, {"NFP"}},
        {"no impacts", std::nullopt, std::vector<NewsImpact>{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(db.events_between_filtered(start, end, c.currencies, c.impacts)), c.expected) << c.what;
    }
    EXPECT_EQ(titles(db.events_between_filtered(at("13:00:00"), at("09:00:00"), std::vector<std::string>{"GBP", "EUR"})),
              (Titles{"BOE"}));
    EXPECT_EQ(titles(db.by_currencies(std::vector<std::string>{"usd", "gbp"})), (Titles{"BOE", "NFP", "Wholesale"}));
    EXPECT_EQ(titles(db.by_currency(" cad ")), (Titles{"CA Jobs"}));
    EXPECT_TRUE(db.by_currency("XAU").empty());
    EXPECT_EQ(titles(db.by_impact("low")), (Titles{"German CPI", "Wholesale"}));
    EXPECT_THROW((void)db.by_impact("SEVERE"), core::ValueError);
    const std::vector<std::string> texts = {"high", "Severe"};
    EXPECT_THROW((void)impacts_from_texts(texts), core::ValueError);

    const std::vector<NewsImpact> high = {NewsImpact::HIGH};
    EXPECT_EQ(title_of(db.next_event(at("10:00:01"), std::nullopt, high)), "NFP");
    EXPECT_EQ(title_of(db.next_event(at("10:00:00"), std::nullopt, high)), "BOE");
    EXPECT_EQ(title_of(db.next_event(at("09:00:00"), std::vector<std::string>{"USD", "CAD"})), "NFP");
    EXPECT_EQ(title_of(db.next_event(at("14:00:00"), std::vector<std::string>{"CAD"})), "<none>");
    EXPECT_EQ(title_of(db.next_event(at("09:00:00"), std::vector<std::string>{})), "<none>");
}

TEST(NewsRuntimeCursor, FollowsReplayTimeBothWays) {
    // Two events at one instant: previous and current are the second of them.
    NewsRuntimeCursor same({event("10:00:00", "USD", NewsImpact::HIGH, "A"),
                            event("10:00:00", "USD", NewsImpact::HIGH, "B")});
    const NewsCursorState there = same.update(at("10:00:00"));
    EXPECT_EQ(title_of(there.previous), "B");
    EXPECT_EQ(title_of(there.current), "B");
    EXPECT_FALSE(there.next);
    EXPECT_EQ(there.index, 2U);
    EXPECT_EQ(same.update(std::nullopt), there);

    // Moving forward, back and forward again gives what a fresh cursor gives at each time.
    NewsRuntimeCursor moving(day());
    for (const char* time : {"07:00:00", "10:00:00", "13:30:00", "14:00:00", "08:30:00", "07:00:00", "13:30:00",
                             "23:00:00", "09:59:59", "15:00:00"}) {
        NewsRuntimeCursor fresh(day());
        EXPECT_EQ(moving.update(at(time)), fresh.update(at(time))) << time;
    }
    NewsRuntimeCursor empty;
    EXPECT_EQ(empty.update(at("10:00:00")), NewsCursorState{});
}

TEST(NewsEngine, SymbolsCursorsAndNextHighImpact) {
    NewsEngine engine{NewsDatabase(day())};
    EXPECT_EQ(engine.events_for_symbol_snapshot("GER40")->size(), 5U) << "a symbol naming no currency gets all";
    EXPECT_EQ(engine.cursor_state_for_symbol("GER40", at("23:00:00")).index, 0U);
    EXPECT_EQ(titles(engine.events_for_symbol("eurusd")), (Titles{"German CPI", "NFP", "Wholesale"}));
    EXPECT_EQ(titles(engine.events_for_symbol("EURUSD", at("09:00:00"), std::nullopt)), (Titles{"NFP", "Wholesale"}));
    EXPECT_EQ(engine.events_for_symbol_snapshot("EURUSD"), engine.events_for_symbol_snapshot("eurusd"));

    const NewsCursorState usd = engine.cursor_state_for_symbol("XAUUSD", at("14:00:00"));
    EXPECT_EQ(title_of(usd.previous), "NFP");
    EXPECT_EQ(title_of(usd.next), "Wholesale");
    // Symbols of the same currencies share one cursor, which moves on incrementally.
    EXPECT_EQ(&engine.cursor_for_symbol("XAUUSD"), &engine.cursor_for_symbol("usd.cash"));
    EXPECT_EQ(engine.cursor_for_symbol("usd.cash").update(std::nullopt), usd);

    const CurrencyFilter all = std::nullopt;
    EXPECT_EQ(title_of(engine.next_high_impact(at("11:00:00"), all)), "NFP");
    EXPECT_EQ(title_of(engine.next_high_impact(at("09:00:00"), all)), "BOE") << "an earlier event after moving back";
    EXPECT_EQ(title_of(engine.next_high_impact(at("13:30:00"), all)), "NFP") << "an event exactly at t";
    EXPECT_EQ(title_of(engine.next_high_impact(at("13:30:01"), all)), "<none>");
    EXPECT_EQ(title_of(engine.next_high_impact(at("09:00:00"), std::vector<std::string>{"gbp"})), "BOE");
    EXPECT_EQ(title_of(engine.next_high_impact(at("09:00:00"), std::vector<std::string>{})), "<none>");

    EXPECT_EQ(titles(engine.current_events(at("13:29:30"))), (Titles{"NFP", "CA Jobs"}));
    EXPECT_TRUE(engine.events_at_replay_time(at("13:29:30")).empty());

    // A reload starts every cached answer afresh.
    engine.replace({event("12:00:00", "USD", NewsImpact::HIGH, "Fed")});
    EXPECT_EQ(engine.version(), 2U);
    EXPECT_EQ(title_of(engine.next_high_impact(at("11:00:00"), all)), "Fed");
    EXPECT_EQ(engine.events_for_symbol_snapshot("GER40")->size(), 1U);
    EXPECT_EQ(engine.cursor_state_for_symbol("XAUUSD", at("14:00:00")).index, 1U);
}

TEST(NewsEngine, LoadsJsonAndDozaAndKeepsContentsOnFailure) {
    test::ScratchFolder scratch;
    const auto file = scratch.path() / "week.json";
    std::ofstream(file) << R"([{"time_utc": "2024-03-05T14:30:00+01:00", "currency": " usd ", "impact": "high",
                             "title": "CPI", "forecast": "0.3%"},
                            {"time_utc": "2024-03-05T13:30:00Z", "currency": "EUR", "impact": "Low"}])";
    NewsEngine engine;
    EXPECT_EQ(engine.version(), 0U);
    const std::vector<NewsEvent> loaded = engine.load_json(file);
    ASSERT_EQ(loaded.size(), 2U);
    EXPECT_EQ(loaded[0].timestamp_utc(), loaded[1].timestamp_utc());
    EXPECT_EQ(loaded[0].impact(), NewsImpact::HIGH);
    EXPECT_EQ(loaded[0].forecast(), "0.3%");
    EXPECT_EQ(loaded[1].title(), "");
    EXPECT_EQ(engine.version(), 1U);

    struct Case {
        const char* name;
        std::string content;
        std::string message;
    };
    const Case bad[] = {
        {"object.json", R"({"time_utc": "2024-03-05T13:30:00Z"})", "News JSON must contain a list of events."},
        {"scalar.json", R"([1])", "Each news event must be a JSON object."},
        {"nocurrency.json", R"([{"time_utc": "2024-03-05T13:30:00Z", "impact": "HIGH"}])", "'currency'"},
        {"inr.json", R"([{"time_utc": "2024-03-05T13:30:00Z", "currency": "INR", "impact": "HIGH"}])",
         "Unsupported news currency: INR"},
        {"severe.json", R"([{"time_utc": "2024-03-05T13:30:00Z", "currency": "USD", "impact": "SEVERE"}])",
         "'SEVERE' is not a valid NewsImpact"},
        {"deep.json", std::string(100000, '['), ""},
    };
    for (const Case& c : bad) {
        const auto path = scratch.path() / c.name;
        std::ofstream(path) << c.content;
        const std::string message = test_support::message_of<core::Error>([&] { (void)engine.load_json(path); });
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message) << c.name;
        }
        EXPECT_EQ(engine.version(), 1U) << c.name;
        EXPECT_EQ(engine.database().size(), 2U) << c.name;
    }
    EXPECT_THROW((void)engine.load_json(scratch.path() / "missing.json"), core::FileNotFoundError);

    // The installed database: only its scheduled events in supported currencies.
    DOZAWriter().write(std::vector<NormalizedNewsEvent>{test::normalized(test::cpi_raw())}, scratch.path());
    EXPECT_EQ(titles(engine.load_doza(scratch.path() / "news.doza")), (Titles{"US CPI"}));
    EXPECT_EQ(engine.version(), 2U);
    EXPECT_THROW((void)engine.load_doza(scratch.path() / "week.json"), DOZADatabaseError);
    EXPECT_EQ(engine.version(), 2U);

    const auto folder = scratch.path() / "feeds";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(file, folder / "b.json");
    std::filesystem::copy_file(file, folder / "a.json");
    std::ofstream(folder / "notes.txt") << "not news";
    EXPECT_EQ(NewsLoader().load_directory(folder).size(), 4U);
}

}  // namespace
}  // namespace tav::news
