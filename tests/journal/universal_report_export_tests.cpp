// Universal report exports: cell forms and the formula guard, the six tables,
// the JSON document, the printable page, names, and the atomic writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <tuple>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "journal/JournalTestSupport.hpp"
#include "journal/UniversalReportExport.hpp"

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using tav::core::Decimal;
using tav::core::UtcTime;
using namespace tav::journal;
using tav::trading::UniversalHistoryProjection;

const UtcTime UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED = sys_days{2026y / January / 2} + 3h + 4min + 5s;

UniversalReportDataset dataset_of(std::vector<UniversalHistoryProjection> rows, ReportScope scope = {}) {
    UniversalReportRequest request;
    request.history_records = std::move(rows);
    request.scope = std::move(scope);
    request.generated_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED;
    request.account_snapshot.account_currency = "USD";
    request.account_snapshot.balance = Decimal("10000.00");
    return build_universal_report(request);
}

UniversalHistoryProjection close_row() {
    UniversalHistoryProjection r;
    r.record_id = "trade:T1:close";
    r.record_type = "position_close";
    r.symbol = "-X";
    r.market = "Forex";
    r.side = "BUY";
    r.event_type = "=SUM(A1)";
    r.account_currency = "USD";
    r.net_pl = Decimal("-12.5");
    r.gross_pl = Decimal("1E+2");
    r.entry_price = Decimal("1.10");
    r.opened_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED - 1h;
    r.event_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED;
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The cell of `column` in data line `line` of a CSV text without quoted commas.
std::string cell(const std::string& csv, std::size_t line, std::string_view column) {
    const auto all = lines(csv);
    auto split = [](const std::string& text) {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char c : text) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else {
                field.push_back(c);
            }
        }
        fields.push_back(field);
        return fields;
    };
    const auto header = split(all.at(0));
    const auto values = split(all.at(line));
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == column) return values.at(i);
    }
    ADD_FAILURE() << "no column " << column;
    return {};
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UniversalReportExportTest, CellForms) {
    struct NumberCase {
        ReportValue value;
        const char* text;
    };
    const std::vector<NumberCase> numbers = {
        {ReportValue{}, ""},
        {Decimal("1E+2"), "100"},
        {Decimal("1.10"), "1.10"},
        {Decimal("-12.5"), "-12.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-07, "0.0000001"},
        {std::int64_t{42}, "42"},
        {std::string("2.50"), "2.50"},
    };
    for (const NumberCase& c : numbers) {
        EXPECT_EQ(decimal_text(c.value), c.text);
    }
    struct ErrorCase {
        ReportValue value;
        const char* message;
    };
    const std::vector<ErrorCase> errors = {
        {std::nan(""), "NaN and Infinity are not exportable"},
        {-std::numeric_limits<double>::infinity(), "NaN and Infinity are not exportable"},
        {std::string("NaN"), "NaN and Infinity are not exportable"},
        {std::string("abc"), "Unsupported numeric value: 'abc'"},
    };
    for (const ErrorCase& c : errors) {
        try {
            (void)decimal_text(c.value);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const tav::core::ValueError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }

    EXPECT_EQ(iso_text(UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED + microseconds{7}), "2026-01-02T03:04:05.000007+00:00");
    EXPECT_EQ(iso_text(tav::storage::OffsetDateTime{local_days{2026y / January / 2} + 8h + 34min + 5s, 5h + 30min}),
              "2026-01-02T08:34:05+05:30");
    EXPECT_EQ(iso_text(tav::storage::OffsetDateTime{local_days{2026y / January / 2}, -3h}),
              "2026-01-02T00:00:00-03:00");
    try {
        (void)iso_text(tav::core::LocalTime{});
        ADD_FAILURE();
    } catch (const tav::core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Report timestamps must be timezone-aware");
    }
    try {
        (void)iso_text(std::string("today"));
        ADD_FAILURE();
    } catch (const tav::core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported timestamp: 'today'");
    }

    // The formula guard, leading tab and carriage return included.
    const std::vector<std::pair<std::string, std::string>> guarded = {
        {"=SUM(A1)", "'=SUM(A1)"}, {"+1", "'+1"},     {"-X", "'-X"},   {"@cmd", "'@cmd"},
        {"\tcmd", "'\tcmd"},       {"\rcmd", "'\rcmd"}, {"EURUSD", "EURUSD"}, {"", ""}};
    for (const auto& [in, out] : guarded) {
        EXPECT_EQ(csv_safe_text(in), out);
    }
    EXPECT_EQ(csv_safe_text(true), "True");
}

TEST(UniversalReportExportTest, CsvTablesAndAuditColumns) {
    ReportScope scope;
    scope.filters = {{"symbol", "EURUSD"}, {"market", "Nope"}, {"market", "All"}};
    auto partial = close_row();
    partial.record_id = "trade:T1:partial:3";
    partial.record_type = "partial_close";
    partial.event_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED - 1min;
    auto cancelled = close_row();
    cancelled.record_id = "order:P7:cancelled";
    cancelled.record_type = "pending_order";
    cancelled.event_type = "Cancelled";
    cancelled.event_at = cancelled.opened_at;
    const auto dataset = dataset_of({close_row(), partial, cancelled}, scope);

    EXPECT_EQ(filters_json_text(scope.filters), R"({"market":"All","symbol":"EURUSD"})");
    EXPECT_EQ(filters_json_text({}), "{}");
    EXPECT_EQ(filters_json_text({{"search", "caf\u00e9 \"x\""}}), "{\"search\":\"caf\u00e9 \\\"x\\\"\"}");

    const std::string history = report_csv_text(dataset, "history");
    ASSERT_EQ(history.back(), '\n');
    const auto all = lines(history);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(all[0].starts_with("schema_version,report_id,generated_at,replay_context_time,application_version,"
                                   "export_scope,export_filters,sort_order,record_count,order_number,record_type,"));
    // Rows in report order: the cancelled order (opened an hour earlier), the partial, the close.
    EXPECT_EQ(cell(history, 1, "record_type"), "pending_order");
    EXPECT_EQ(cell(history, 1, "event_at"), "");  // never triggered
    EXPECT_EQ(cell(history, 1, "opened_at"), "2026-01-02T02:04:05+00:00");
    EXPECT_EQ(cell(history, 2, "event_sequence"), "3");
    EXPECT_EQ(cell(history, 3, "event_sequence"), "");
    EXPECT_EQ(cell(history, 3, "net_pl"), "-12.5");
    EXPECT_EQ(cell(history, 3, "gross_pl"), "100");
    EXPECT_EQ(cell(history, 3, "entry_price"), "1.10000");  // the instrument's five digits
    EXPECT_EQ(cell(history, 3, "symbol"), "'-X");
    EXPECT_EQ(cell(history, 3, "event_type"), "'=SUM(A1)");
    EXPECT_EQ(cell(history, 3, "order_number"), "Unassigned");
    EXPECT_EQ(cell(history, 3, "replay_context_time"), "");
    EXPECT_EQ(cell(history, 3, "export_filters"), R"("{""market"":""All"",""symbol"":""EURUSD""}")");
    EXPECT_EQ(cell(history, 3, "sort_order"), "event_at:ascending");
    EXPECT_EQ(cell(history, 3, "record_count"), "3");
    EXPECT_EQ(cell(history, 3, "generated_at"), "2026-01-02T03:04:05+00:00");

    const std::string account = report_csv_text(dataset, "account");
    EXPECT_EQ(cell(account, 1, "balance"), "10000.00");
    EXPECT_EQ(cell(account, 1, "margin_level_status"), "not_applicable");
    EXPECT_EQ(cell(account, 1, "record_count"), "1");

    try {
        (void)report_csv_text(dataset, "json");
        ADD_FAILURE();
    } catch (const UnsupportedReportFormat& error) {
        EXPECT_STREQ(error.what(), "json");
    }
}

// The history table is written straight from the records; it must equal the
// general table writer over the same rows, cell kinds and edge texts included.
TEST(UniversalReportExportTest, HistoryCsvEqualsTheGeneralTableWriter) {
    const char* texts[] = {"plain", "=SUM(A1)", "+1", "-x", "@home", "\tTab", "\rCR", "a,b", "say \"hi\"",
                           "line\nbreak", "-a,b", "caf\u00e9", ""};
    std::vector<UniversalHistoryProjection> rows;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        UniversalHistoryProjection r = close_row();
        r.record_id = "trade:T" + std::to_string(i) + (i % 4 == 1 ? ":partial:" + std::to_string(i) : ":close");
        r.record_type = i % 4 == 1 ? "partial_close" : (i % 4 == 2 ? "pending_order" : "position_close");
        r.symbol = texts[i];
        r.side = texts[(i + 1) % std::size(texts)];
        r.event_type = i % 4 == 2 ? "cancelled" : texts[(i + 2) % std::size(texts)];
        r.close_reason = texts[(i + 3) % std::size(texts)];
        r.source = texts[(i + 4) % std::size(texts)];
        r.order_number = i % 3 ? std::to_string(i) : "";
        if (i % 2) r.order_type = "BUY_LIMIT";
        r.net_pl = i % 5 ? std::optional(Decimal(static_cast<long long>(i) - 6) / Decimal(8)) : std::nullopt;
        r.event_quantity = Decimal("0.10");
        r.remaining_quantity = i % 3 ? std::optional(Decimal("-0")) : std::nullopt;
        r.taxes = i % 2 ? std::optional(Decimal("1E+3")) : std::nullopt;
        r.event_at = i % 4 == 2 ? r.opened_at : std::optional(UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED + std::chrono::microseconds(i * 250));
        r.closed_at = i % 3 ? std::optional(UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED + std::chrono::seconds(i)) : std::nullopt;
        rows.push_back(std::move(r));
    }
    ReportScope scope;
    scope.filters = {{"search", "a,\"b\""}};
    for (const auto& dataset : {dataset_of(rows, scope), dataset_of({}, scope)}) {
        EXPECT_EQ(report_csv_text(dataset, "history"),
                  serialize_csv(history_columns(), history_rows(dataset), history_numeric()));
    }
}

TEST(UniversalReportExportTest, EmptyDatasetStillWritesEveryHeader) {
    const auto dataset = dataset_of({});
    const std::vector<std::pair<const char*, const ReportColumns*>> tables = {
        {"history", &history_columns()},           {"account", &account_columns()},
        {"performance", &performance_columns()},   {"segments", &segment_columns()},
        {"open_positions", &open_position_columns()}, {"pending_orders", &pending_order_columns()}};
    for (const auto& [kind, columns] : tables) {
        const auto all = lines(report_csv_text(dataset, kind));
        ASSERT_FALSE(all.empty()) << kind;
        EXPECT_EQ(all[0].substr(0, 14), "schema_version") << kind;
        EXPECT_EQ(std::count(all[0].begin(), all[0].end(), ',') + 1, static_cast<long>(columns->size())) << kind;
        const bool one_row = std::string_view(kind) == "account" || std::string_view(kind) == "performance";
        EXPECT_EQ(all.size(), one_row ? 2u : 1u) << kind;
    }
    EXPECT_EQ(cell(report_csv_text(dataset, "account"), 1, "export_filters"), "{}");
    EXPECT_EQ(cell(report_csv_text(dataset, "performance"), 1, "win_rate"), "");
}

TEST(UniversalReportExportTest, OpenPositionsAndPendingOrders) {
    UniversalReportRequest request;
    request.generated_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED;
    tav::trading::PositionActionProjection position;
    position.symbol = "EURUSD";
    position.original_quantity = Decimal("1.00");
    position.entry_price = 1.1;
    position.current_price = 0.1 + 0.2;
    position.open_time = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED;
    request.open_position_records = {position};
    tav::trading::PendingOrderActionProjection order;
    order.order_number = "12";
    order.symbol = "@EVIL";
    order.can_cancel = true;
    request.pending_order_records = {order};
    const auto dataset = build_universal_report(request);

    const std::string positions = report_csv_text(dataset, "open_positions");
    EXPECT_EQ(cell(positions, 1, "original_quantity"), "1.00");
    EXPECT_EQ(cell(positions, 1, "entry_price"), "1.10000");
    EXPECT_EQ(cell(positions, 1, "current_price"), "0.30000000000000004");  // no digit dropped
    EXPECT_EQ(cell(positions, 1, "stop_loss"), "");
    EXPECT_EQ(cell(positions, 1, "status"), "Open");
    const std::string orders = report_csv_text(dataset, "pending_orders");
    EXPECT_EQ(cell(orders, 1, "symbol"), "'@EVIL");
    EXPECT_EQ(cell(orders, 1, "can_modify"), "False");
    EXPECT_EQ(cell(orders, 1, "can_cancel"), "True");
    EXPECT_EQ(cell(orders, 1, "expiry"), "");

    const auto doc = report_json_document(dataset);
    EXPECT_EQ(doc["pending_orders"][0]["can_cancel"], true);
    EXPECT_EQ(doc["pending_orders"][0]["symbol"], "@EVIL");  // no guard in JSON
    EXPECT_EQ(doc["open_positions"][0]["record_count"], 1);

    request.open_position_records[0].unrealized_pl = std::nan("");
    const auto broken = build_universal_report(request);
    EXPECT_THROW((void)report_json_text(broken), tav::core::ValueError);
    EXPECT_THROW((void)report_csv_text(broken, "open_positions"), tav::core::ValueError);
}

TEST(UniversalReportExportTest, JsonDocument) {
    ReportScope scope;
    scope.filters = {{"symbol", "EURUSD"}, {"market", "Nope"}, {"market", "All"}};
    const auto dataset = dataset_of({close_row()}, scope);
    const std::string text = report_json_text(dataset);
    ASSERT_EQ(text.back(), '\n');
    EXPECT_NE(text.substr(text.size() - 2, 1), "\n");

    const auto doc = tav::core::parse_json(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"account", "account_currency", "application_version", "data_quality",
                                              "generated_at", "history", "market_context", "open_positions",
                                              "pending_orders", "performance", "replay_context_time", "report_id",
                                              "schema_version", "scope", "segments"}));
    EXPECT_EQ(doc["schema_version"], 1);
    EXPECT_TRUE(doc["replay_context_time"].is_null());
    EXPECT_EQ(doc["scope"]["filters"], (tav::core::Json{{"market", "All"}, {"symbol", "EURUSD"}}));
    EXPECT_EQ(doc["scope"]["sort"], (tav::core::Json::array({"event_at", "ascending"})));
    const auto& history = doc["history"][0];
    EXPECT_EQ(history["net_pl"], "-12.5");      // exact decimal as number text
    EXPECT_EQ(history["symbol"], "-X");         // no formula guard
    EXPECT_EQ(history["record_count"], 1);      // integers stay numbers
    EXPECT_TRUE(history["stop_loss"].is_null());
    EXPECT_EQ(history["export_filters"], R"({"market":"All","symbol":"EURUSD"})");
    EXPECT_EQ(history.size(), history_columns().size());
    EXPECT_EQ(doc["account"]["balance"], "10000.00");
    EXPECT_NE(text.find("\n  \"account\": {"), std::string::npos);  // 2-space indent, ": "
}

// The summary's figures read the same in CSV, JSON and on the page: money to
// the cent (a mean and a sum of nothing too), ratios with every digit they
// have, prices with the instrument's digits; the page in the number form.
TEST(UniversalReportExportTest, EveryFormatGivesTheSummaryOneForm) {
    std::vector<UniversalHistoryProjection> rows;
    const char* results[] = {"50.00", "30.00", "20.00", "10.00", "-46.00", "-46.20", "-46.20"};
    for (std::size_t i = 0; i < std::size(results); ++i) {
        UniversalHistoryProjection r = close_row();
        r.record_id = "trade:T" + std::to_string(i) + ":close";
        r.symbol = "EURUSD";
        r.gross_pl = Decimal(results[i]);
        r.net_pl = Decimal(results[i]);
        for (auto cost : {&UniversalHistoryProjection::commission, &UniversalHistoryProjection::taxes,
                          &UniversalHistoryProjection::fees, &UniversalHistoryProjection::financing,
                          &UniversalHistoryProjection::swap}) {
            r.*cost = Decimal("0.00");
        }
        r.charges = Decimal("0.00");
        r.entry_price = Decimal("1.0932");
        rows.push_back(std::move(r));
    }
    UniversalHistoryProjection cancelled = close_row();
    cancelled.record_id = "order:P1:cancelled";
    cancelled.record_type = "pending_order";
    cancelled.event_type = "CANCELLED";
    cancelled.net_pl.reset();
    cancelled.entry_price = Decimal("1.0932");
    rows.push_back(cancelled);
    UniversalReportRequest request;
    request.history_records = rows;
    request.generated_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED;
    AccountAnalyticsSnapshot& account = request.account_snapshot;
    account.account_currency = "USD";
    account.balance = Decimal("10000");
    account.used_margin = Decimal("327.29");
    account.margin_level = Decimal("3055.41804180418");
    account.total_costs = Decimal("0.00");
    account.total_charges = Decimal("0.00");
    account.total_commission = Decimal("0.00");
    account.total_taxes = Decimal("0.00");
    account.total_financing = Decimal("0.00");
    const auto dataset = build_universal_report(request);
    ASSERT_TRUE(dataset.performance_summary.average_loss);
    ASSERT_EQ(dataset.performance_summary.average_loss->to_string(), "-46.13333333333333333333333333");

    // Performance: 4 of 7 won; 110.00 won over 138.40 lost; the losers' mean.
    const std::map<std::string, std::string> summary = {{"average_loss", "-46.13"},
                                                        {"average_win", "27.50"},
                                                        {"win_rate", "57.14285714285714285714285714"},
                                                        {"profit_factor", "0.7947976878612716763005780347"},
                                                        {"gross_profit", "110.00"},
                                                        {"gross_loss", "-138.40"},
                                                        {"total_swap", "0.00"}};
    const std::string performance = report_csv_text(dataset, "performance");
    const auto doc = report_json_document(dataset);
    for (const auto& [column, text] : summary) {
        EXPECT_EQ(cell(performance, 1, column), text) << column;
        EXPECT_EQ(doc["performance"][column], text) << column;
    }
    // Segments: a money cell is cents, a zero too (the record type of the
    // cancelled order has no completed trade to sum); a segment of the seven
    // trades has the summary's ratios, every digit.
    const std::string segments = report_csv_text(dataset, "segments");
    const std::regex cents(R"(-?\d+\.\d\d)");
    bool zero_seen = false;
    int whole_segments = 0;
    for (std::size_t line = 1; line < lines(segments).size(); ++line) {
        for (const char* column : {"gross_profit", "gross_loss", "total_costs", "financing", "net_pl"}) {
            const std::string text = cell(segments, line, column);
            EXPECT_TRUE(std::regex_match(text, cents)) << column << " " << text;
            zero_seen = zero_seen || text == "0.00";
        }
        if (cell(segments, line, "completed_trades") == "7") {
            ++whole_segments;
            EXPECT_EQ(cell(segments, line, "win_rate"), summary.at("win_rate"));
            EXPECT_EQ(cell(segments, line, "profit_factor"), summary.at("profit_factor"));
        }
    }
    EXPECT_TRUE(zero_seen);
    EXPECT_GT(whole_segments, 0);
    for (const auto& segment : doc["segments"]) {
        EXPECT_TRUE(std::regex_match(segment["gross_profit"].get<std::string>(), cents)) << segment["segment_key"];
    }
    // The account: money to the cent, its margin level with all its digits,
    // its swap empty (the swap is booked as financing).
    const std::string account_csv = report_csv_text(dataset, "account");
    EXPECT_EQ(cell(account_csv, 1, "margin_level"), "3055.41804180418");
    EXPECT_EQ(cell(account_csv, 1, "balance"), "10000.00");
    EXPECT_EQ(cell(account_csv, 1, "financing"), "0.00");
    EXPECT_EQ(cell(account_csv, 1, "swap"), "");
    EXPECT_TRUE(doc["account"]["swap"].is_null());
    EXPECT_EQ(doc["account"]["margin_level"], "3055.41804180418");
    // Prices keep the instrument's fifth digit.
    EXPECT_EQ(cell(report_csv_text(dataset, "history"), 1, "entry_price"), "1.09320");
    EXPECT_EQ(doc["history"][0]["entry_price"], "1.09320");

    // The page: the same texts as the files, in the number form.
    const std::string html = printable_html(dataset);
    for (const char* shown : {"<th>Average Loss</th><td>-46.13</td>", "<th>Average Win</th><td>27.50</td>",
                              "<th>Win Rate</th><td>57.14285714285714285714285714</td>",
                              "<th>Profit Factor</th><td>0.7947976878612716763005780347</td>",
                              "<th>Gross Loss</th><td>-138.40</td>", "<th>Balance</th><td>10000.00</td>",
                              "<th>Margin Level</th><td>3055.41804180418</td>", "<th>Swap</th><td></td>",
                              "<td>50.00</td>"}) {
        EXPECT_NE(html.find(shown), std::string::npos) << shown;
    }
    EXPECT_EQ(html.find("46.1333"), std::string::npos);
}

TEST(UniversalReportExportTest, PrintableHtmlEscapesEveryUserText) {
    auto r = close_row();
    r.symbol = "<script>alert('x')</script>";
    r.order_number = "A&B \"7\"";
    UniversalReportRequest request;
    request.history_records = {r};
    request.generated_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED;
    request.account_snapshot.data_quality = {"<b>note</b>"};
    request.account_snapshot.account_currency = "U<S>D";
    const std::string html = printable_html(build_universal_report(request));

    EXPECT_TRUE(html.starts_with("<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavrello Report</title>\n<style>"));
    EXPECT_TRUE(html.ends_with("</html>"));
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("A&amp;B &quot;7&quot;"), std::string::npos);
    EXPECT_NE(html.find("U&lt;S&gt;D"), std::string::npos);
    EXPECT_NE(html.find("<th>Net Pl</th>"), std::string::npos);
    EXPECT_NE(html.find("<th>Event At</th>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Trade History</h2>"), std::string::npos);
    EXPECT_NE(html.find("<td>=SUM(A1)</td>"), std::string::npos);  // no formula guard
    EXPECT_NE(html.find("<h2>Data Quality</h2><p>&lt;b&gt;note&lt;/b&gt;</p>"), std::string::npos);
    EXPECT_NE(html.find("Schema 1 | Report OVT-20260102T030405Z-"), std::string::npos);

    EXPECT_NE(printable_html(dataset_of({})).find("<p>No known limitations</p>"), std::string::npos);
}

// The printable page, printed by a real browser on A4 and on Letter, holds
// every field of the account and performance tables within the page: no
// word of the PDF lies beyond the paper's edge, and the figures are there.
using PrintedReport = tav::journal::test::ScratchFolder;

TEST_F(PrintedReport, ThePrintablePagePrintsWholeOnA4AndLetter) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (chromium.isEmpty() || pdftotext.isEmpty()) {
        GTEST_SKIP() << "printing the page takes chromium, and reading the PDF pdftotext (poppler-utils); "
                        "not installed here";
    }
    // A report as a replay leaves it: the nine History filters, trades and a partial close.
    ReportScope scope;
    scope.name = "filtered_history";
    scope.filters = {{"history_type", "All Records"}, {"market", "All"},       {"symbol", ""},
                     {"direction", "All"},            {"result", "All"},       {"status", "All"},
                     {"close_reason", "All"},         {"date_range", "All"},   {"search", ""}};
    std::vector<UniversalHistoryProjection> rows;
    for (int i = 0; i < 3; ++i) {
        UniversalHistoryProjection r = close_row();
        r.record_id = "trade:T" + std::to_string(i) + ":" + (i == 2 ? "partial:1" : "close");
        r.record_type = i == 2 ? "partial_close" : "position_close";
        r.symbol = "EURUSD";
        r.event_type = i == 2 ? "PARTIAL_CLOSE" : "FULL_CLOSE";
        r.product = "Forex CFD";
        r.exchange = "Forex";
        r.order_number = std::to_string(10001 + i);
        r.event_quantity = Decimal("0.30");
        r.gross_pl = Decimal(i == 1 ? "-60.00" : "60.00");
        r.charges = Decimal("4.20");
        r.net_pl = Decimal(i == 1 ? "-64.20" : "55.80");
        rows.push_back(std::move(r));
    }
    UniversalReportRequest request;
    request.history_records = std::move(rows);
    request.scope = scope;
    request.generated_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED + 123456us;
    request.replay_context_time = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED;
    AccountAnalyticsSnapshot& account = request.account_snapshot;
    account.account_currency = "USD";
    account.balance = Decimal("10039.80");
    account.equity = Decimal("10039.80");
    account.realized_pl = Decimal("39.80");
    account.total_costs = Decimal("35.00");
    account.total_charges = Decimal("35.00");
    account.total_commission = Decimal("35.00");
    account.total_taxes = Decimal("0.00");
    account.total_financing = Decimal("0.00");
    const std::string html = printable_html(build_universal_report(request));

    for (const auto& [paper, width, height] :
         {std::tuple{"A4", 595.28, 841.89}, std::tuple{"Letter", 612.0, 792.0}}) {
        SCOPED_TRACE(paper);
        std::string page = html;
        page.insert(page.find("</head>"), std::string("<style>@page{size:") + paper + "}</style>");
        const fs::path source = folder() / (std::string(paper) + ".html");
        const fs::path pdf = folder() / (std::string(paper) + ".pdf");
        std::ofstream(source, std::ios::binary) << page;
        QStringList arguments{"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                              "--disable-component-update", "--disable-sync", "--no-pdf-header-footer",
                              QString::fromStdString("--user-data-dir=" + (folder() / paper).string()),
                              QString::fromStdString("--print-to-pdf=" + pdf.string()),
                              QUrl::fromLocalFile(QString::fromStdString(source.string())).toString()};
        if (::geteuid() == 0) arguments.prepend("--no-sandbox");  // the sandbox refuses root
        QProcess browser;
        browser.start(chromium, arguments);
        ASSERT_TRUE(browser.waitForFinished(120000)) << browser.errorString().toStdString();
        ASSERT_TRUE(fs::exists(pdf)) << browser.readAllStandardError().toStdString();
        if (const char* keep = std::getenv("TAV_REPORT_PRINT_DIR")) {
            fs::copy_file(pdf, fs::path(keep) / pdf.filename(), fs::copy_options::overwrite_existing);
            fs::copy_file(source, fs::path(keep) / source.filename(), fs::copy_options::overwrite_existing);
        }
        QProcess reader;
        reader.start(pdftotext, {"-bbox", QString::fromStdString(pdf.string()), "-"});
        ASSERT_TRUE(reader.waitForFinished(60000));
        const std::string boxes = reader.readAllStandardOutput().toStdString();
        const std::regex page_box(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
        const std::regex word_box(
            R"re(<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(boxes, found, page_box));
        EXPECT_NEAR(std::stod(found[1]), width, 1.0);
        EXPECT_NEAR(std::stod(found[2]), height, 1.0);
        std::string words;
        for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word_box); it != std::sregex_iterator(); ++it) {
            const std::smatch& word = *it;
            EXPECT_LE(std::stod(word[3]), width) << "beyond the right edge: " << word[5];
            EXPECT_LE(std::stod(word[4]), height) << "beyond the bottom edge: " << word[5];
            words += word[5].str() + " ";
        }
        // The summary, its money to the cent.
        for (const char* expected : {"Balance 10039.80", "Realized Pl 39.80", "Net Realized Pl 47.40",
                                     "Win Rate 50 Profit Factor 2 ", "Average Loss -64.20", "Partial Close Treatment",
                                     "Data Quality", "55.80"}) {
            EXPECT_NE(words.find(expected), std::string::npos) << expected << " in: " << words;
        }
    }
}

TEST(UniversalReportExportTest, Names) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CON.csv", "_CON.csv"},
        {"a:b?.csv", "a_b_.csv"},
        {"lpt9", "_lpt9"},
        {"COM10.csv", "COM10.csv"},
        {" . .. ", "Orvanta_Report"},
        {"a  \x01  b.csv", "a _ b.csv"},
        {"..report.. ", "report"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(sanitize_filename(in), out) << in;
    }
    const std::string long_name = std::string(118, 'x') + ". " + std::string(80, 'y');
    EXPECT_EQ(sanitize_filename(long_name), std::string(118, 'x'));
    EXPECT_EQ(sanitize_filename(std::string(60, 'e') + std::string(70, '\xC3') ), std::string(60, 'e') + std::string(60, '\xC3'));

    EXPECT_EQ(default_export_name("package", UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED, ""), "Orvanta_CompleteReport_20260102_030405");
    EXPECT_EQ(default_export_name("history", UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED), "Orvanta_TradeHistory_20260102_030405.csv");
    EXPECT_EQ(default_export_name("json", UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED, ".json"), "Orvanta_UniversalReport_20260102_030405.json");
    EXPECT_EQ(default_export_name("whatever", UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED), "Orvanta_Report_20260102_030405.csv");
}

class UniversalReportWriteTest : public tav::journal::test::ScratchFolder {
protected:
    void TearDown() override {
        detail::set_atomic_write_probe({});
        ScratchFolder::TearDown();
    }
    [[nodiscard]] std::vector<std::string> entries(const fs::path& dir) const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(UniversalReportWriteTest, SingleFilesRefuseToReplaceUnlessAsked) {
    const auto dataset = dataset_of({close_row()});
    const fs::path target = folder() / "Reports" / "nested" / "history.csv";
    EXPECT_EQ(export_csv(dataset, "history", target), target);  // folders created
    EXPECT_EQ(read_file(target), report_csv_text(dataset, "history"));

    std::ofstream(target, std::ios::binary | std::ios::trunc) << "old bytes\r\n";
    try {
        (void)export_json(dataset, target);
        ADD_FAILURE();
    } catch (const ReportExistsError& error) {
        EXPECT_EQ(error.what(), target.string());
    }
    EXPECT_EQ(read_file(target), "old bytes\r\n");
    EXPECT_THROW((void)export_csv(dataset, "pdf", folder() / "x.csv"), UnsupportedReportFormat);
    EXPECT_FALSE(fs::exists(folder() / "x.csv"));

    export_html(dataset, target, true);
    const std::string html = read_file(target);
    EXPECT_EQ(html, printable_html(dataset));
    EXPECT_NE(html.back(), '\n');
    EXPECT_EQ(entries(target.parent_path()), (std::vector<std::string>{"history.csv"}));
}

TEST_F(UniversalReportWriteTest, TargetAppearingDuringTheWriteFailsAtTheSecondCheck) {
    const fs::path target = folder() / "late.json";
    detail::set_atomic_write_probe([](const fs::path& path) { std::ofstream(path) << "someone else"; });
    EXPECT_THROW((void)export_json(dataset_of({}), target), ReportExistsError);
    EXPECT_EQ(read_file(target), "someone else");
    EXPECT_EQ(entries(folder()), (std::vector<std::string>{"late.json"}));  // temporary file removed
}

TEST_F(UniversalReportWriteTest, PackageIsSwappedInWhole) {
    const auto dataset = dataset_of({close_row()});
    const fs::path target = folder() / default_export_name("package", dataset.generated_at, "");
    export_report_package(dataset, target);
    const std::vector<std::string> files = {"account_snapshot.csv",     "metadata.json",   "open_positions.csv",
                                            "pending_orders.csv",       "performance_segments.csv",
                                            "performance_summary.csv",  "printable_report.html",
                                            "trade_history.csv"};
    EXPECT_EQ(entries(target), files);
    EXPECT_EQ(read_file(target / "metadata.json"), report_json_text(dataset));
    EXPECT_EQ(read_file(target / "trade_history.csv"), report_csv_text(dataset, "history"));

    std::ofstream(target / "stale.txt") << "old";
    EXPECT_THROW((void)export_report_package(dataset, target), ReportExistsError);
    EXPECT_TRUE(fs::exists(target / "stale.txt"));

    export_report_package(dataset, target, true);
    EXPECT_EQ(entries(target), files);  // the old folder's extra file is gone
    EXPECT_EQ(entries(folder()), (std::vector<std::string>{target.filename().string()}));  // no previous, no staging
}

TEST_F(UniversalReportWriteTest, FailedPackageLeavesThePreviousFolder) {
    const fs::path target = folder() / "package";
    export_report_package(dataset_of({}), target);
    std::ofstream(target / "marker.txt") << "keep";

    UniversalReportRequest request;
    request.generated_at = UNIVERSAL_REPORT_EXPORT_TESTS_GENERATED;
    tav::trading::PositionActionProjection position;
    position.margin_used = std::numeric_limits<double>::infinity();
    request.open_position_records = {position};
    EXPECT_THROW((void)export_report_package(build_universal_report(request), target, true), tav::core::ValueError);
    EXPECT_EQ(read_file(target / "marker.txt"), "keep");
    EXPECT_EQ(entries(folder()), (std::vector<std::string>{"package"}));
}

}  // namespace
