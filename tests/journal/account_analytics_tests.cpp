// The exact account analytics: coercion, the snapshot, history filtering, the
// performance summary over scripted history rows, segments and the metric
// registry with its fallback and dialog texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "journal/AccountAnalytics.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/StatisticsManager.hpp"

namespace tav::journal {
namespace {

using core::Decimal;
using trading::UniversalHistoryProjection;
using OptDec = std::optional<Decimal>;

OptDec dec(const char* text) { return Decimal(text); }

core::UtcTime at(long long seconds) { return core::UtcTime{std::chrono::seconds{seconds}}; }

UniversalHistoryProjection closed(const std::string& id, OptDec net, OptDec gross, std::string currency = "USD") {
    UniversalHistoryProjection row;
    row.record_id = id;
    row.record_type = "position_close";
    row.trade_id = id;
    row.net_pl = net;
    row.gross_pl = gross;
    row.account_currency = std::move(currency);
    row.commission = Decimal("-1.5");
    row.taxes = Decimal("-0.25");
    row.fees = Decimal("0");
    row.financing = Decimal("-0.10");
    row.swap = Decimal("0.05");
    row.charges = Decimal("-1.80");
    return row;
}

UniversalHistoryProjection other(const std::string& id, const char* type, std::string event = {}) {
    UniversalHistoryProjection row;
    row.record_id = id;
    row.record_type = type;
    row.event_type = std::move(event);
    row.gross_pl = Decimal("999");
    row.net_pl = Decimal("999");
    row.account_currency = "JPY";
    return row;
}

HistoryFilter bounds(std::optional<core::UtcTime> from, std::optional<core::UtcTime> to) {
    HistoryFilter filter;
    filter.date_from = from;
    filter.date_to = to;
    return filter;
}

HistoryFilter session(std::vector<std::string> ids) {
    HistoryFilter filter;
    filter.session_trade_ids = std::move(ids);
    return filter;
}

std::string text(const OptDec& value) { return value ? value->to_string() : "absent"; }

TEST(AccountAnalyticsTest, Coercion) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> value;
        const char* optional;
        const char* strict;
    };
    const Case cases[] = {
        {0.1, "0.1", "0.1"}, {1e-05, "0.00001", "0.00001"}, {10000.0, "10000.0", "10000.0"},
        {std::nullopt, "absent", "0"}, {inf, "absent", "0"}, {std::nan(""), "absent", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(coerce_decimal(c.value, CoercionMode::OPTIONAL)), c.optional);
        EXPECT_EQ(text(coerce_decimal(c.value, CoercionMode::STRICT)), c.strict);
    }
    using Text = std::optional<std::string_view>;
    EXPECT_EQ(text(coerce_optional(Text("12.50"))), "12.50");
    EXPECT_EQ(text(coerce_optional(Text("abc"))), "absent");
    EXPECT_EQ(text(coerce_optional(Text("NaN"))), "absent");
    EXPECT_EQ(coerce_strict(Text("Infinity")).to_string(), "0");
    EXPECT_EQ(text(coerce_optional(dec("3.10"))), "3.10");
}

TEST(AccountAnalyticsTest, SnapshotFromCanonical) {
    trading::AccountManager account(10000.0);
    trading::MarginSnapshot margin{0.0, 0.0, 10000.0, 10000.0, 500.0};
    const std::vector<int> positions = {1, 2};
    const std::vector<int> orders = {3};

    // An unset currency, no cost state, no margin used.
    AccountAnalyticsSnapshot s = AccountAnalyticsSnapshot::from_canonical(account, margin, positions, orders);
    EXPECT_EQ(s.account_currency, "Unknown");
    EXPECT_EQ(s.data_quality, std::vector<std::string>{"Account currency is not recorded."});
    EXPECT_FALSE(s.margin_level) << "forced absent at zero used margin";
    EXPECT_FALSE(s.total_costs || s.total_charges || s.total_taxes || s.total_financing);
    EXPECT_EQ(s.balance, Decimal("10000"));
    EXPECT_EQ(s.open_position_count, 2U);
    EXPECT_EQ(s.pending_order_count, 1U);
    EXPECT_FALSE(s.snapshot_time);

    account.set_account_currency("eur");
    margin.used_margin = 10.0;
    margin.margin_level = std::numeric_limits<double>::infinity();
    trading::TradeCostReconciliationResult costs;
    costs.total_charges = Decimal("1.20");
    costs.total_commission = Decimal("1.2");
    costs.total_taxes = Decimal("0.30");
    costs.total_financing = Decimal("-0.05");
    costs.total_cost = Decimal("1.45");
    s = AccountAnalyticsSnapshot::from_canonical(account, margin, 0, 0, &costs, at(60));
    EXPECT_EQ(s.account_currency, "EUR");
    EXPECT_TRUE(s.data_quality.empty());
    EXPECT_FALSE(s.margin_level) << "a non-finite level is absent";
    EXPECT_EQ(text(s.total_costs), "1.45");
    EXPECT_EQ(text(s.total_charges), "1.20");
    EXPECT_EQ(text(s.total_commission), "1.20");
    EXPECT_EQ(text(s.total_taxes), "0.30");
    EXPECT_EQ(text(s.total_financing), "-0.05");
    EXPECT_EQ(s.snapshot_time, at(60));

    margin.margin_level = 100000.0;
    s = AccountAnalyticsSnapshot::from_canonical(account, margin, 0, 0);
    EXPECT_EQ(text(s.margin_level), "100000.0");
    EXPECT_EQ(s.used_margin.to_string(), "10.00");

    // The book adds doubles; the snapshot holds the cents the account shows.
    trading::AccountManager booked(10000.0);
    booked.apply_closed_amount(200.00000000000017);
    booked.apply_closed_amount(-50.400000000000546);
    ASSERT_NE(booked.balance(), 10149.6);
    s = AccountAnalyticsSnapshot::from_canonical(booked, margin, 0, 0);
    EXPECT_EQ(s.balance.to_string(), "10149.60");
    EXPECT_EQ(s.realized_pl.to_string(), "149.60");
}

// The partial close `id` of the position `trade`, with the costs of `closed`.
UniversalHistoryProjection partial(const std::string& id, const std::string& trade, OptDec net, OptDec gross) {
    UniversalHistoryProjection row = closed(id, net, gross);
    row.record_type = "partial_close";
    row.trade_id = trade;
    row.parent_trade_id = trade;
    return row;
}

// A scripted history: three completed trades (+50, +30, -20, gross equal to
// net), a partial close of the first (+10) and one of a position still open
// (+7), pending orders whose figures must stay out of the money, and a
// duplicate of the first row.
std::vector<UniversalHistoryProjection> scripted_history() {
    std::vector<UniversalHistoryProjection> rows = {
        closed("a", dec("50"), dec("50")), closed("b", dec("30"), dec("30")), closed("c", dec("-20"), dec("-20")),
        partial("p1", "a", dec("10"), dec("10")), partial("p2", "open", dec("7"), dec("7")),
        other("o1", "pending_order", "triggered"), other("o2", "pending_order", "CANCELLED"),
        other("o3", "pending_order", "Rejected"), other("o4", "pending_order", "EXPIRED"),
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].event_at = at(static_cast<long long>(100 * (i + 1)));
    }
    rows[5].event_at.reset();
    rows.push_back(closed("a", dec("1000"), dec("1000")));
    return rows;
}

TEST(AccountAnalyticsTest, SummaryOfScriptedHistory) {
    const PerformanceSummary s = summarize_performance(scripted_history());
    struct Count {
        const char* name;
        std::size_t actual;
        std::size_t expected;
    };
    const Count counts[] = {
        {"record_count", s.record_count, 9},           {"closed_trade_count", s.closed_trade_count, 3},
        {"partial_close_event_count", s.partial_close_event_count, 2},
        {"pending_trigger_count", s.pending_trigger_count, 1},
        {"pending_cancel_count", s.pending_cancel_count, 1},
        {"pending_reject_count", s.pending_reject_count, 1},
        {"pending_expire_count", s.pending_expire_count, 1},
        {"winning_trade_count", s.winning_trade_count, 2},  {"losing_trade_count", s.losing_trade_count, 1},
        {"breakeven_trade_count", s.breakeven_trade_count, 0},
    };
    for (const Count& c : counts) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
    struct Money {
        const char* name;
        OptDec actual;
        const char* expected;
    };
    const Money money[] = {
        // Every close's money counts; trade a is a win of 60 with its partial close.
        {"win_rate", s.win_rate, "66.66666666666666666666666667"},
        {"profit_factor", s.profit_factor, "4.85"},
        {"average_win", s.average_win, "45"},
        {"average_loss", s.average_loss, "-20"},
        {"largest_win", s.largest_win, "60"},
        {"largest_loss", s.largest_loss, "-20"},
        {"net_realized_pl", s.net_realized_pl, "77"},
        {"gross_profit", s.gross_profit, "97"},
        {"gross_loss", s.gross_loss, "-20"},
        {"total_commission", s.total_commission, "-7.5"},
        {"total_taxes", s.total_taxes, "-1.25"},
        {"total_fees", s.total_fees, "0"},
        {"total_financing", s.total_financing, "-0.50"},
        {"total_swap", s.total_swap, "0.25"},
        {"total_costs", s.total_costs, "-9.00"},
    };
    for (const Money& m : money) {
        EXPECT_EQ(text(m.actual), m.expected) << m.name;
    }
    EXPECT_EQ(s.first_event_time, at(100));
    EXPECT_EQ(s.last_event_time, at(900));
    EXPECT_EQ(s.account_currency, "USD") << "only closes name the currency";
    EXPECT_TRUE(s.data_quality.empty());
}

TEST(AccountAnalyticsTest, SummaryEdgeCases) {
    const std::string mixed_note(NOTE_MIXED_CURRENCIES);
    const std::string net_note(NOTE_MISSING_NET_PL);
    struct Case {
        const char* name;
        std::vector<UniversalHistoryProjection> rows;
        const char* win_rate;
        const char* profit_factor;
        const char* net;
        const char* gross_profit;
        const char* total_costs;
        const char* total_commission;
        std::optional<std::string> currency;
        std::vector<std::string> notes;
    };
    auto no_charges = closed("y", dec("-5"), dec("-5"));
    no_charges.charges.reset();
    const Case cases[] = {
        {"empty", {}, "absent", "absent", "0", "0", "0", "0", std::nullopt, {}},
        {"only break-even",
         {closed("a", dec("0"), dec("0")), closed("b", dec("0.00"), dec("0"))},
         "absent", "absent", "0.00", "0", "-3.60", "-3.0", "USD", {}},
        {"only winners", {closed("a", dec("5"), dec("5"))}, "100", "absent", "5", "5", "-1.80", "-1.5", "USD", {}},
        {"one without net",
         {closed("a", dec("10"), dec("10")), closed("b", std::nullopt, dec("3")), closed("c", dec("-10"), dec("-10"))},
         "50", "1.3", "absent", "13", "-5.40", "-4.5", "USD", {net_note}},
        {"usd and EUR",
         {closed("a", dec("10"), dec("10"), "usd"), closed("b", dec("-4"), dec("-4"), "EUR")},
         "50", "absent", "absent", "absent", "absent", "absent", std::nullopt, {mixed_note}},
        {"mixed and missing net: notes in order",
         {closed("a", std::nullopt, dec("10"), "usd"), closed("b", dec("-4"), dec("-4"), "EUR")},
         "0", "absent", "absent", "absent", "absent", "absent", std::nullopt, {mixed_note, net_note}},
        {"usd and USD are one", {closed("a", dec("10"), dec("10"), "usd"), closed("b", dec("-4"), dec("-4"))},
         "50", "2.5", "6", "10", "-3.60", "-3.0", "USD", {}},
        {"a row without charges", {closed("x", dec("5"), dec("5")), no_charges},
         "50", "1", "0", "5", "absent", "-3.0", "USD", {}},
        {"no currency at all", {closed("a", dec("1"), dec("1"), "")}, "100", "absent", "1", "1", "-1.80", "-1.5",
         std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const PerformanceSummary s = summarize_performance(c.rows);
        EXPECT_EQ(text(s.win_rate), c.win_rate) << c.name;
        EXPECT_EQ(text(s.profit_factor), c.profit_factor) << c.name;
        EXPECT_EQ(text(s.net_realized_pl), c.net) << c.name;
        EXPECT_EQ(text(s.gross_profit), c.gross_profit) << c.name;
        EXPECT_EQ(text(s.total_costs), c.total_costs) << c.name;
        EXPECT_EQ(text(s.total_commission), c.total_commission) << c.name;
        EXPECT_EQ(s.account_currency, c.currency) << c.name;
        EXPECT_EQ(s.data_quality, c.notes) << c.name;
    }
    // Mixed currencies still count, but give no averages or extremes.
    const PerformanceSummary mixed = summarize_performance(cases[4].rows);
    EXPECT_EQ(mixed.winning_trade_count, 1U);
    EXPECT_EQ(mixed.losing_trade_count, 1U);
    EXPECT_FALSE(mixed.average_win || mixed.largest_loss || mixed.gross_loss);
    // The empty history has no times and no averages.
    const PerformanceSummary empty = summarize_performance({});
    EXPECT_FALSE(empty.first_event_time || empty.last_event_time || empty.average_win || empty.largest_win);
    EXPECT_EQ(empty.record_count, 0U);
    // The row without net P/L still leaves the others' counts.
    const PerformanceSummary partial_net = summarize_performance(cases[3].rows);
    EXPECT_EQ(partial_net.winning_trade_count, 1U);
    EXPECT_EQ(partial_net.losing_trade_count, 1U);
}

TEST(AccountAnalyticsTest, FilterBoundsAndSessionIds) {
    const auto rows = scripted_history();  // times 100..900, o1 untimed, a duplicated
    const auto ids = [](const std::vector<UniversalHistoryProjection>& out) {
        std::string joined;
        for (const auto& row : out) {
            joined += row.record_id + " ";
        }
        return joined;
    };
    EXPECT_EQ(ids(filter_history(rows)), "a b c p1 p2 o1 o2 o3 o4 ");
    EXPECT_EQ(ids(filter_history(rows, bounds(at(200), at(400)))), "b c p1 ");
    EXPECT_EQ(ids(filter_history(rows, bounds(std::nullopt, at(700)))), "a b c p1 p2 o2 ") << "untimed dropped once bounded";
    EXPECT_EQ(ids(filter_history(rows, bounds(at(0), std::nullopt))), "a b c p1 p2 o2 o3 o4 ");

    auto session_rows = rows;
    session_rows[3].parent_trade_id = "b";
    EXPECT_EQ(ids(filter_history(session_rows, session({"b"}))), "b p1 ");
    EXPECT_EQ(ids(filter_history(session_rows, session({}))), "");
    const PerformanceSummary nothing =
        summarize_performance(session_rows, session({}));
    EXPECT_EQ(nothing.record_count, 0U);
    EXPECT_EQ(summarize_performance(session_rows).record_count, 9U);
}

TEST(AccountAnalyticsTest, SegmentsByDimension) {
    std::vector<UniversalHistoryProjection> rows = {closed("1", dec("5"), dec("5")), closed("2", dec("-1"), dec("-1")),
                                                    closed("3", dec("2"), dec("2")), closed("3", dec("9"), dec("9"))};
    rows[0].market = "forex";
    rows[1].market = "";
    rows[2].market = "Forex";
    for (const std::string_view dimension : {"Market", "market"}) {
        const auto segments = segment_performance(rows, dimension);
        ASSERT_EQ(segments.size(), 3U);
        const char* expected[][2] = {{"market:forex", "forex"}, {"market:Forex", "Forex"},
                                     {"market:Not recorded", "Not recorded"}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(segments[i].segment_id, expected[i][0]);
            EXPECT_EQ(segments[i].value, expected[i][1]);
            EXPECT_EQ(segments[i].dimension, dimension);
            EXPECT_EQ(segments[i].summary.record_count, 1U);
        }
        EXPECT_EQ(text(segments[1].summary.net_realized_pl), "2") << "the duplicate row is dropped";
    }
    rows[0].symbol = "b";
    rows[1].symbol = "A";
    rows[2].symbol = "a";
    std::vector<std::string> values;
    for (const auto& segment : segment_performance(rows, "Symbol")) {
        values.push_back(segment.value);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"A", "a", "b"}));
    EXPECT_EQ(segment_performance(rows, "Record Type").front().segment_id, "record_type:position_close");
    try {
        (void)segment_performance(rows, "Strategy");
        ADD_FAILURE() << "no error";
    } catch (const JournalValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported performance dimension: Strategy");
    }
}

// Segments are summarised in one pass over the rows; each must equal the
// summary of its group's rows taken on their own, in every dimension.
TEST(AccountAnalyticsTest, OnePassSegmentsEqualTheSummaryOfEachGroup) {
    std::vector<UniversalHistoryProjection> rows = {
        closed("1", dec("5.10"), dec("6")),       closed("2", dec("-1"), dec("-0.5")),
        closed("3", std::nullopt, dec("2")),      closed("4", dec("0"), std::nullopt, "usd"),
        closed("1", dec("9"), dec("9")),          other("5", "partial_close"),
        other("6", "pending_order", "cancelled"), other("7", "pending_order", "Triggered"),
        closed("8", dec("1E+30"), dec("0.0001")), closed("9", dec("-3.333"), dec("-3"), "")};
    rows[1].taxes.reset();
    rows[8].commission.reset();
    const char* symbols[] = {"EURUSD", "eurusd", "", "Straße", "EURUSD", "X", "X", "", "strasse", "EURUSD"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].symbol = symbols[i];
        rows[i].side = i % 3 == 0 ? "BUY" : (i % 3 == 1 ? "SELL" : "");
        rows[i].close_reason = i % 2 ? "TAKE_PROFIT" : "STOP_LOSS";
        rows[i].event_at = at(1000 - static_cast<long long>(i) * 7);
    }
    const std::vector<UniversalHistoryProjection> unique = filter_history(rows);
    std::vector<PerformanceSegment> separately;
    std::vector<std::string> dimensions;
    for (const auto& [label, field] : SEGMENT_FIELDS) {
        dimensions.emplace_back(label);
        const std::vector<PerformanceSegment> segments = segment_performance(rows, label);
        for (const PerformanceSegment& segment : segments) {
            SCOPED_TRACE(segment.segment_id);
            std::vector<UniversalHistoryProjection> group;
            for (const UniversalHistoryProjection& row : unique) {
                const std::string& value = field == "symbol" ? row.symbol
                                           : field == "side" ? row.side
                                           : field == "close_reason" ? row.close_reason
                                           : field == "record_type" ? row.record_type
                                           : field == "market" ? row.market
                                           : field == "exchange" ? row.exchange
                                                                 : row.product;
                if ((value.empty() ? std::string(SEGMENT_NOT_RECORDED) : value) == segment.value) group.push_back(row);
            }
            EXPECT_EQ(segment.summary, summarize_performance(group));
        }
        separately.insert(separately.end(), segments.begin(), segments.end());
    }
    EXPECT_EQ(segment_performance(rows, dimensions), separately);
}

// The report's single pass (summary and every dimension together, one removal
// of repeated ids) against the separate calls on the same rows: the awkward
// rows of the test above, then many rows with repeated ids and more groups
// than are found by comparing texts.
TEST(AccountAnalyticsTest, BreakdownEqualsTheSeparateSummaries) {
    std::vector<UniversalHistoryProjection> awkward = {
        closed("1", dec("5.10"), dec("6")),       closed("2", dec("-1"), dec("-0.5")),
        closed("3", std::nullopt, dec("2")),      closed("4", dec("0"), std::nullopt, "usd"),
        closed("1", dec("9"), dec("9")),          other("5", "partial_close"),
        other("6", "pending_order", "cancelled"), other("7", "pending_order", "Triggered"),
        closed("8", dec("1E+30"), dec("0.0001")), closed("9", dec("-3.333"), dec("-3"), "")};
    awkward[1].taxes.reset();
    awkward[8].commission.reset();
    std::vector<UniversalHistoryProjection> many;
    for (int i = 0; i < 2000; ++i) {
        UniversalHistoryProjection row =
            i % 7 == 3 ? other("id-" + std::to_string(i % 1500), i % 2 ? "partial_close" : "pending_order", "EXPIRED")
                       : closed("id-" + std::to_string(i % 1500), Decimal(i % 41 - 20) / Decimal(8), dec("1.25"));
        row.symbol = "S" + std::to_string(i % 37);  // beyond the groups found by comparing texts
        row.market = i % 5 ? "Forex" : "forex";
        row.side = i % 3 ? "BUY" : "";
        row.close_reason = "R" + std::to_string(i % 11);
        row.event_at = at(5000 - i % 333);
        many.push_back(std::move(row));
    }
    std::vector<std::string> dimensions;
    for (const auto& [label, field] : SEGMENT_FIELDS) dimensions.emplace_back(label);
    dimensions.emplace_back("symbol");  // a field name, and a dimension asked twice
    for (const auto* rows : {&awkward, &many}) {
        const PerformanceBreakdown breakdown = performance_breakdown(*rows, dimensions);
        EXPECT_EQ(breakdown.summary, summarize_performance(*rows));
        EXPECT_EQ(breakdown.segments, segment_performance(*rows, dimensions));
        EXPECT_EQ(performance_breakdown(*rows, {}).summary, summarize_performance(*rows));
    }
    const std::vector<std::string> unsupported = {"Symbol", "Strategy"};
    EXPECT_THROW((void)performance_breakdown(many, unsupported), JournalValueError);

    // Each id's first row stays, in input order.
    std::vector<std::string> expected;
    std::set<std::string> seen;
    for (const auto& row : many) {
        if (seen.insert(row.record_id).second) expected.push_back(row.record_id + "@" + std::to_string(row.event_at->time_since_epoch().count()));
    }
    std::vector<std::string> kept;
    for (const auto& row : filter_history(many)) {
        kept.push_back(row.record_id + "@" + std::to_string(row.event_at->time_since_epoch().count()));
    }
    EXPECT_EQ(kept, expected);
}

TEST(AccountAnalyticsTest, CaseFold) {
    const std::pair<const char*, const char*> cases[] = {
        {"EURUSD", "eurusd"}, {"Straße", "strasse"}, {"ÀÉÎ", "àéî"}, {"ΣΑΣ", "σασ"}, {"ς", "σ"},
        {"МОСКВА", "москва"}, {"Ōsaka", "ōsaka"},  {"\xff", "\xff"},
    };
    for (const auto& [input, folded] : cases) {
        EXPECT_EQ(case_fold(input), folded) << input;
    }
}

TEST(AccountAnalyticsTest, MetricRegistryAndFallback) {
    ASSERT_EQ(METRIC_DEFINITIONS.size(), 17U);
    EXPECT_EQ(METRIC_DEFINITIONS.front().first, "balance");
    EXPECT_EQ(METRIC_DEFINITIONS.back().first, "risk_adjusted_returns");
    const MetricDefinition* win_rate = find_metric_definition("win_rate");
    ASSERT_NE(win_rate, nullptr);
    EXPECT_EQ(win_rate->definition,
              "Winning completed trades divided by winning plus losing completed trades; break-even excluded.");
    EXPECT_EQ(metric_definition("drawdown").supported, false);
    EXPECT_EQ(metric_definition("profit_factor").classification, "C");

    const ResolvedMetricDefinition fallback = metric_definition("average_hold_time");
    EXPECT_EQ(fallback, (ResolvedMetricDefinition{"Average Hold Time", "Not recorded", "D",
                                                  "No canonical definition is registered.", "None", "All records",
                                                  false}));
}

TEST(AccountAnalyticsTest, DialogTexts) {
    const core::UtcTime start = at(1704067200);  // 2024-01-01T00:00:00Z
    const core::UtcTime end = at(1704153600) + std::chrono::microseconds(250000);
    const std::tuple<std::optional<core::UtcTime>, std::optional<core::UtcTime>, const char*> ranges[] = {
        {std::nullopt, std::nullopt, "All canonical history"},
        {start, std::nullopt, "2024-01-01T00:00:00+00:00 to Latest"},
        {std::nullopt, end, "Beginning to 2024-01-02T00:00:00.250000+00:00"},
        {start, end, "2024-01-01T00:00:00+00:00 to 2024-01-02T00:00:00.250000+00:00"},
    };
    for (const auto& [from, to, expected] : ranges) {
        EXPECT_EQ(metric_date_range_text(from, to), expected);
    }
    const auto rows = metric_detail_rows("win_rate", "50.00%", start, std::nullopt, std::string("USD"),
                                         {"first note", "second note"});
    ASSERT_EQ(rows.size(), 11U);
    const std::vector<std::string> labels = {"Metric",     "Value",    "Supported", "Classification",
                                             "Canonical source", "Definition", "Included", "Excluded",
                                             "Date range", "Account currency", "Data quality"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(rows[i].first, labels[i]);
    }
    EXPECT_EQ(rows[0].second, "Win Rate");
    EXPECT_EQ(rows[2].second, "Yes");
    EXPECT_EQ(rows[9].second, "USD");
    EXPECT_EQ(rows[10].second, "first note\nsecond note");
    const auto bare = metric_detail_rows("average_hold_time", "-");
    EXPECT_EQ(bare[2].second, "No");
    EXPECT_EQ(bare[9].second, "Not recorded");
    EXPECT_EQ(bare[10].second, "No known limitations");
}

// The journal statistics and the account analytics judge the same trades by
// their own definitions: break-even trades count in the first win rate only,
// and without losses the first profit factor is 0.0, the second absent.
TEST(AccountAnalyticsTest, DefinitionsDifferFromTheJournalStatistics) {
    struct Case {
        const char* name;
        std::vector<double> profits;
        double statistics_win_rate;
        double statistics_profit_factor;
        const char* analytics_win_rate;
        const char* analytics_profit_factor;
    };
    const Case cases[] = {
        {"two wins and a break-even", {50.0, 30.0, 0.0}, 200.0 / 3.0, 0.0, "100", "absent"},
        {"a win, a loss, two break-even", {40.0, -10.0, 0.0, 0.0}, 25.0, 4.0, "50", "4"},
        {"only break-even", {0.0, 0.0}, 0.0, 0.0, "absent", "absent"},
    };
    for (const Case& c : cases) {
        std::vector<trading::TradeRecord> records;
        std::vector<UniversalHistoryProjection> rows;
        for (std::size_t i = 0; i < c.profits.size(); ++i) {
            trading::TradeRecord record;
            record.trade_id = "t" + std::to_string(i);
            record.profit_loss = c.profits[i];
            record.gross_profit = c.profits[i];
            records.push_back(record);
            const Decimal amount = Decimal::from_double(c.profits[i]);
            rows.push_back(closed(record.trade_id, amount, amount));
        }
        const TradingStatistics statistics = StatisticsManager().calculate(records);
        const PerformanceSummary summary = summarize_performance(rows);
        EXPECT_DOUBLE_EQ(statistics.win_rate, c.statistics_win_rate) << c.name;
        EXPECT_DOUBLE_EQ(statistics.profit_factor, c.statistics_profit_factor) << c.name;
        EXPECT_EQ(text(summary.win_rate), c.analytics_win_rate) << c.name;
        EXPECT_EQ(text(summary.profit_factor), c.analytics_profit_factor) << c.name;
    }
}

}  // namespace
}  // namespace tav::journal
