// journal/UniversalReportExport.cpp
#include "journal/UniversalReportExport.hpp"
#include "journal/report_csv_cells.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/FileNames.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/Uuid.hpp"

namespace tav::journal {

namespace fs = std::filesystem;

// ---- rows ----

void ReportRow::set(std::string column, ReportValue value) {
    cells_.emplace_back(std::move(column), std::move(value));
}

const ReportValue* ReportRow::find(std::string_view column) const noexcept {
    for (const auto& [name, value] : cells_) {
        if (name == column) {
            return &value;
        }
    }
    return nullptr;
}

// ---- columns ----

namespace {

ReportColumns with_audit(std::initializer_list<std::string_view> own) {
    ReportColumns out(AUDIT_COLUMNS.begin(), AUDIT_COLUMNS.end());
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

constexpr std::array<std::string_view, 7> AUDIT_TEXT = {"report_id",    "generated_at",   "replay_context_time",
                                                        "application_version", "export_scope", "export_filters",
                                                        "sort_order"};

// Every column of `columns` that is neither an audit text column nor in `text`.
NumericColumns numeric_except(const ReportColumns& columns, std::initializer_list<std::string_view> text) {
    NumericColumns out;
    for (std::string_view column : columns) {
        const bool is_text = std::find(AUDIT_TEXT.begin(), AUDIT_TEXT.end(), column) != AUDIT_TEXT.end() ||
                             std::find(text.begin(), text.end(), column) != text.end();
        if (!is_text) {
            out.insert(column);
        }
    }
    return out;
}

}  // namespace

const ReportColumns& history_columns() {
    static const ReportColumns columns = with_audit(
        {"order_number", "record_type", "symbol", "market", "exchange", "product", "side", "order_type", "event_type",
         "event_sequence", "close_reason", "original_quantity", "event_quantity", "cumulative_closed_quantity",
         "remaining_quantity", "quantity_unit", "entry_price", "exit_price", "stop_loss", "take_profit", "gross_pl",
         "commission", "taxes", "fees", "financing", "swap", "total_costs", "net_pl", "account_currency", "opened_at",
         "event_at", "closed_at", "status", "source"});
    return columns;
}

const ReportColumns& account_columns() {
    static const ReportColumns columns = with_audit(
        {"account_currency", "balance", "equity", "used_margin", "free_margin", "margin_level", "margin_level_status",
         "unrealized_pl", "realized_pl", "total_costs", "total_charges", "commission", "taxes", "fees", "financing",
         "swap", "open_position_count", "pending_order_count", "data_quality"});
    return columns;
}

const ReportColumns& performance_columns() {
    static const ReportColumns columns = with_audit(
        {"date_range_start", "date_range_end", "account_currency", "closed_trade_count", "partial_close_event_count",
         "pending_trigger_count", "pending_cancel_count", "pending_reject_count", "pending_expire_count",
         "winning_trade_count", "losing_trade_count", "breakeven_trade_count", "gross_profit", "gross_loss",
         "net_realized_pl", "total_commission", "total_taxes", "total_fees", "total_financing", "total_swap",
         "total_costs", "average_win", "average_loss", "largest_win", "largest_loss", "win_rate", "profit_factor",
         "win_rate_definition", "profit_factor_definition", "partial_close_treatment", "pending_event_treatment",
         "data_quality"});
    return columns;
}

const ReportColumns& segment_columns() {
    static const ReportColumns columns = with_audit(
        {"segment_dimension", "segment_key", "segment_label", "account_currency", "completed_trades", "wins", "losses",
         "break_even", "gross_profit", "gross_loss", "total_costs", "financing", "net_pl", "average_result", "win_rate",
         "profit_factor", "data_quality"});
    return columns;
}

const ReportColumns& open_position_columns() {
    static const ReportColumns columns = with_audit(
        {"order_number", "symbol", "market", "exchange", "product", "side", "original_quantity", "remaining_quantity",
         "closed_quantity", "quantity_unit", "entry_price", "current_price", "stop_loss", "take_profit",
         "unrealized_pl", "realized_pl", "margin", "charges", "account_currency", "opened_at", "status"});
    return columns;
}

const ReportColumns& pending_order_columns() {
    static const ReportColumns columns = with_audit(
        {"order_number", "symbol", "market", "exchange", "product", "side", "order_type", "quantity", "quantity_unit",
         "entry_price", "stop_loss", "take_profit", "created_at", "expiry", "state", "can_modify", "can_cancel",
         "account_currency"});
    return columns;
}

const NumericColumns& history_numeric() {
    static const NumericColumns columns = {
        "schema_version", "record_count", "event_sequence", "original_quantity", "event_quantity",
        "cumulative_closed_quantity", "remaining_quantity", "entry_price", "exit_price", "stop_loss", "take_profit",
        "gross_pl", "commission", "taxes", "fees", "financing", "swap", "total_costs", "net_pl"};
    return columns;
}

const NumericColumns& account_numeric() {
    static const NumericColumns columns =
        numeric_except(account_columns(), {"account_currency", "margin_level_status", "data_quality"});
    return columns;
}

const NumericColumns& performance_numeric() {
    static const NumericColumns columns = numeric_except(
        performance_columns(), {"date_range_start", "date_range_end", "account_currency", "win_rate_definition",
                                "profit_factor_definition", "partial_close_treatment", "pending_event_treatment",
                                "data_quality"});
    return columns;
}

const NumericColumns& segment_numeric() {
    static const NumericColumns columns = numeric_except(
        segment_columns(), {"segment_dimension", "segment_key", "segment_label", "account_currency", "data_quality"});
    return columns;
}

const NumericColumns& open_position_numeric() {
    static const NumericColumns columns =
        numeric_except(open_position_columns(), {"order_number", "symbol", "market", "exchange", "product", "side",
                                                 "quantity_unit", "account_currency", "opened_at", "status"});
    return columns;
}

const NumericColumns& pending_order_numeric() {
    static const NumericColumns columns = numeric_except(
        pending_order_columns(), {"order_number", "symbol", "market", "exchange", "product", "side", "order_type",
                                  "quantity_unit", "created_at", "expiry", "state", "can_modify", "can_cancel",
                                  "account_currency"});
    return columns;
}

// ---- cell forms ----

namespace {

bool is_timestamp(const ReportValue& value) noexcept {
    return std::holds_alternative<core::UtcTime>(value) || std::holds_alternative<storage::OffsetDateTime>(value) ||
           std::holds_alternative<core::LocalTime>(value);
}

// The printed literal form of a value, for error messages.
std::string literal_text(const ReportValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "None"; }
        std::string operator()(const std::string& text) const { return storage::repr_text(text); }
        std::string operator()(bool flag) const { return flag ? "True" : "False"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(const core::Decimal& number) const {
            return "Decimal('" + number.to_sci_string() + "')";
        }
        std::string operator()(double number) const { return core::shortest_repr(number); }
        std::string operator()(core::UtcTime time) const { return storage::TimeValue(time).repr(); }
        std::string operator()(const storage::OffsetDateTime& time) const { return storage::TimeValue(time).repr(); }
        std::string operator()(core::LocalTime time) const { return storage::repr_naive(time); }
    };
    return std::visit(Visitor{}, value);
}

std::string double_text(double number) {
    if (!std::isfinite(number)) {
        throw core::ValueError("NaN and Infinity are not exportable");
    }
    return core::Decimal::from_double(number).to_string();
}

void append_offset_text(std::string& out, std::chrono::seconds offset) {
    long long total = offset.count();
    out.push_back(total < 0 ? '-' : '+');
    total = total < 0 ? -total : total;
    char buffer[16];
    const long long seconds = total % 60;
    const int length = seconds != 0 ? std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", total / 3600,
                                                    (total / 60) % 60, seconds)
                                    : std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", total / 3600,
                                                    (total / 60) % 60);
    out.append(buffer, static_cast<std::size_t>(length));
}

// The text form of a value, without the formula guard.
std::string plain_text(const ReportValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "True" : "False";
    }
    if (std::holds_alternative<std::monostate>(value)) {
        return {};
    }
    if (is_timestamp(value)) {
        return iso_text(value);
    }
    return decimal_text(value);
}

}  // namespace

std::string decimal_text(const ReportValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        return {};
    }
    if (const auto* number = std::get_if<core::Decimal>(&value)) {
        return number->to_string();
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return double_text(*number);
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        const std::string_view trimmed = core::trim_ascii(*text);
        if (const auto parsed = core::Decimal::try_parse(trimmed)) {
            return parsed->to_string();
        }
        const std::string lowered = [&] {
            std::string out(trimmed);
            for (char& c : out) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return out;
        }();
        for (std::string_view word : {"nan", "+nan", "-nan", "snan", "inf", "+inf", "-inf", "infinity", "+infinity",
                                      "-infinity"}) {
            if (lowered == word) {
                throw core::ValueError("NaN and Infinity are not exportable");
            }
        }
    }
    throw core::ValueError("Unsupported numeric value: " + literal_text(value));
}

std::string iso_text(const ReportValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        return {};
    }
    if (const auto* utc = std::get_if<core::UtcTime>(&value)) {
        return core::format_iso_utc(*utc, core::IsoPrecision::AUTO);
    }
    if (const auto* offset = std::get_if<storage::OffsetDateTime>(&value)) {
        std::string out = core::format_iso_naive(offset->local, core::IsoPrecision::AUTO);
        append_offset_text(out, offset->utc_offset);
        return out;
    }
    if (std::holds_alternative<core::LocalTime>(value)) {
        throw core::ValueError("Report timestamps must be timezone-aware");
    }
    throw core::ValueError("Unsupported timestamp: " + literal_text(value));
}

std::string csv_safe_text(const ReportValue& value) {
    std::string text = plain_text(value);
    if (!text.empty()) {
        switch (text.front()) {
            case '=':
            case '+':
            case '-':
            case '@':
            case '\t':
            case '\r':
                text.insert(text.begin(), '\'');
                break;
            default:
                break;
        }
    }
    return text;
}

std::string filters_json_text(const std::vector<std::pair<std::string, std::string>>& filters) {
    core::Json object = core::Json::object();
    for (const auto& [key, value] : filters) {
        object[key] = value;
    }
    core::JsonStyle style = core::JsonStyle::compact_sorted();
    style.ensure_ascii = false;
    return core::dump_json(object, style);
}

// ---- CSV ----

bool needs_quotes(std::string_view field) noexcept {
    for (const char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

void append_csv_field(std::string& out, std::string_view field) {
    if (!needs_quotes(field)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void append_csv_cell(std::string& out, const ReportValue& value, bool is_number) {
    if (is_timestamp(value)) {
        append_csv_field(out, iso_text(value));
    } else if (is_number) {
        append_csv_field(out, decimal_text(value));
    } else {
        append_csv_field(out, csv_safe_text(value));
    }
}

void append_csv_header(std::string& out, const ReportColumns& columns) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out.push_back(',');
        append_csv_field(out, columns[i]);
    }
    out.push_back('\n');
}

std::string serialize_csv(const ReportColumns& columns, const std::vector<ReportRow>& rows,
                          const NumericColumns& numeric) {
    static const ReportValue ABSENT{};
    std::string out;
    out.reserve(64 + rows.size() * columns.size() * 12);
    append_csv_header(out, columns);
    std::vector<bool> is_number(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        is_number[i] = numeric.contains(columns[i]);
    }
    for (const ReportRow& row : rows) {
        const auto& cells = row.cells();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) out.push_back(',');
            // Rows built here hold their cells in column order; look further only when not.
            const ReportValue* value =
                i < cells.size() && cells[i].first == columns[i] ? &cells[i].second : row.find(columns[i]);
            append_csv_cell(out, value ? *value : ABSENT, is_number[i]);
        }
        out.push_back('\n');
    }
    return out;
}

// ---- JSON ----

namespace {

core::Json json_value(const ReportValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return nullptr;
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    if (is_timestamp(value)) return iso_text(value);
    return decimal_text(value);
}

core::Json json_row(const ReportRow& row) {
    core::Json object = core::Json::object();
    for (const auto& [column, value] : row.cells()) {
        object[column] = json_value(value);
    }
    return object;
}

core::Json json_rows(const std::vector<ReportRow>& rows) {
    core::Json array = core::Json::array();
    for (const ReportRow& row : rows) {
        array.push_back(json_row(row));
    }
    return array;
}

}  // namespace

core::Json report_json_document(const UniversalReportDataset& dataset) {
    core::Json filters = core::Json::object();
    for (const auto& [key, value] : dataset.scope.filters) {
        filters[key] = value;
    }
    core::Json doc = core::Json::object();
    doc["schema_version"] = dataset.schema_version;
    doc["report_id"] = dataset.report_id;
    doc["generated_at"] = iso_text(dataset.generated_at);
    doc["replay_context_time"] =
        dataset.replay_context_time ? core::Json(iso_text(*dataset.replay_context_time)) : core::Json(nullptr);
    doc["application_version"] = dataset.application_version;
    doc["account_currency"] = dataset.account_currency ? core::Json(*dataset.account_currency) : core::Json(nullptr);
    doc["market_context"] = dataset.market_context;
    doc["scope"] = core::Json{{"name", dataset.scope.name},
                              {"filters", std::move(filters)},
                              {"sort", core::Json::array({dataset.scope.sort.first, dataset.scope.sort.second})}};
    doc["account"] = json_row(account_rows(dataset).front());
    doc["performance"] = json_row(performance_rows(dataset).front());
    doc["segments"] = json_rows(segment_rows(dataset));
    doc["history"] = json_rows(history_rows(dataset));
    doc["open_positions"] = json_rows(open_position_rows(dataset));
    doc["pending_orders"] = json_rows(pending_order_rows(dataset));
    doc["data_quality"] = dataset.data_quality;
    return doc;
}

std::string report_json_text(const UniversalReportDataset& dataset) {
    core::JsonStyle style = core::JsonStyle::indented(2, true);
    style.ensure_ascii = false;
    style.allow_nan = false;
    style.final_newline = true;
    return core::dump_json(report_json_document(dataset), style);
}

// ---- HTML ----

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            case '"': out.append("&quot;"); break;
            case '\'': out.append("&#x27;"); break;
            default: out.push_back(c);
        }
    }
    return out;
}

namespace {

// The page prints whole on A4 and Letter as on a narrow screen. The one-row
// tables (the account and the performance summary) are written as field and
// value pairs, whose values may break inside a long word (a report id, the
// filter JSON); the history table wraps at words, breaks a time before its
// clock and its offset, and prints in a smaller type, its header repeated
// on every page.
constexpr std::string_view HTML_STYLE =
    "<style>"
    "body{font-family:\"Segoe UI\",Arial,sans-serif;color:#111;margin:24px;font-size:12px}"
    "h1{font-size:22px}"
    "h2{font-size:15px;margin-top:22px}"
    "table{border-collapse:collapse;width:100%;margin-bottom:14px}"
    "th,td{border:1px solid #bbb;padding:5px;text-align:left;vertical-align:top;overflow-wrap:break-word}"
    "th{background:#eee}"
    "table.fields{table-layout:fixed}"
    "table.fields th{width:32%}"
    "table.fields td{overflow-wrap:anywhere}"
    "thead{display:table-header-group}"
    "@media print{body{margin:10mm}tr{page-break-inside:avoid}h2{page-break-after:avoid}"
    "table.rows{font-size:10px}table.rows th,table.rows td{padding:3px}}"
    "</style>";

std::string header_label(std::string_view column) {
    std::string out(column);
    bool word_start = true;
    for (char& c : out) {
        if (c == '_') c = ' ';
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            word_start = true;
        } else {
            c = static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
            word_start = false;
        }
    }
    return out;
}

// A table of one row: a line per column, its label and its value.
void append_fields(std::string& out, std::string_view title, const ReportColumns& columns, const ReportRow& row) {
    out.append("<h2>").append(html_escape(title)).append("</h2><table class=\"fields\"><tbody>");
    for (std::string_view column : columns) {
        const ReportValue* value = row.find(column);
        out.append("<tr><th>").append(html_escape(header_label(column))).append("</th><td>");
        out.append(value ? html_escape(plain_text(*value)) : std::string()).append("</td></tr>");
    }
    out.append("</tbody></table>");
}

// A cell's text; a time may break before its clock and before its offset
// (the text itself is unchanged: <wbr> only marks where a line may end).
std::string cell_html(const ReportValue& value) {
    std::string text = html_escape(plain_text(value));
    const bool time = std::holds_alternative<core::UtcTime>(value) ||
                      std::holds_alternative<storage::OffsetDateTime>(value) ||
                      std::holds_alternative<core::LocalTime>(value);
    const std::size_t clock = text.find('T');
    if (!time || clock == std::string::npos) return text;
    const std::size_t offset = text.find_first_of("+-", clock);
    if (offset != std::string::npos) text.insert(offset, "<wbr>");
    text.insert(clock, "<wbr>");
    return text;
}

void append_table(std::string& out, std::string_view title, const ReportColumns& columns,
                  const std::vector<ReportRow>& rows) {
    out.append("<h2>").append(html_escape(title)).append("</h2><table class=\"rows\"><thead><tr>");
    for (std::string_view column : columns) {
        out.append("<th>").append(html_escape(header_label(column))).append("</th>");
    }
    out.append("</tr></thead><tbody>");
    for (const ReportRow& row : rows) {
        out.append("<tr>");
        for (std::string_view column : columns) {
            const ReportValue* value = row.find(column);
            out.append("<td>").append(value ? cell_html(*value) : std::string()).append("</td>");
        }
        out.append("</tr>");
    }
    out.append("</tbody></table>");
}

}  // namespace

std::string printable_html(const UniversalReportDataset& dataset) {
    std::string out;
    out.append("<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavrello Report</title>\n");
    out.append(HTML_STYLE);
    out.append("</head><body><h1>Tavrello Universal Report</h1><p>");
    out.append(html_escape("Schema " + std::to_string(dataset.schema_version) + " | Report " + dataset.report_id +
                           " | Generated " + iso_text(dataset.generated_at)));
    out.append("</p>");
    append_fields(out, "Account Snapshot", account_columns(), account_rows(dataset).front());
    append_fields(out, "Performance Summary", performance_columns(), performance_rows(dataset).front());
    static const ReportColumns HISTORY_HTML_COLUMNS = {
        "event_at", "order_number", "symbol",   "market",      "exchange", "product",
        "event_type", "event_quantity", "gross_pl", "total_costs", "net_pl", "account_currency"};
    append_table(out, "Trade History", HISTORY_HTML_COLUMNS, history_rows(dataset));
    out.append("<h2>Data Quality</h2><p>");
    out.append(html_escape(dataset.data_quality.empty() ? std::string("No known limitations")
                                                        : join_notes(dataset.data_quality)));
    out.append("</p></body></html>");
    return out;
}

// ---- names ----

std::string default_export_name(std::string_view kind, core::UtcTime generated_at, std::string_view suffix) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> LABELS = {{
        {"history", "TradeHistory"},
        {"account", "AccountSnapshot"},
        {"performance", "Performance"},
        {"segments", "PerformanceSegments"},
        {"open_positions", "OpenPositions"},
        {"pending_orders", "PendingOrders"},
        {"json", "UniversalReport"},
        {"html", "PrintableReport"},
        {"package", "CompleteReport"},
    }};
    std::string_view label = "Report";
    for (const auto& [key, text] : LABELS) {
        if (key == kind) label = text;
    }
    const auto seconds = std::chrono::floor<std::chrono::seconds>(generated_at);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss<std::chrono::seconds> clock{seconds - day};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02u%02u_%02d%02d%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return sanitize_filename("Orvanta_" + std::string(label) + "_" + stamp + std::string(suffix));
}

namespace {

}  // namespace

std::string sanitize_filename(std::string_view text, std::string_view fallback, std::size_t max_length) {
    return core::sanitize_filename(text, fallback, max_length);
}

// ---- writes ----

namespace {

std::function<void(const fs::path&)>& atomic_write_probe() {
    static std::function<void(const fs::path&)> probe;
    return probe;
}

void refuse_existing(const fs::path& target, bool overwrite) {
    std::error_code error;
    if (!overwrite && fs::exists(fs::symlink_status(target, error))) {
        throw ReportExistsError(target.string());
    }
}

void create_parent(const fs::path& target) {
    const fs::path parent = target.parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent);
    }
}

void remove_quietly(const fs::path& path) noexcept {
    std::error_code error;
    fs::remove_all(path, error);
}

}  // namespace

namespace detail {
void set_atomic_write_probe(std::function<void(const fs::path& target)> probe) {
    atomic_write_probe() = std::move(probe);
}
}  // namespace detail

fs::path atomic_write_text(const fs::path& target, std::string_view text, bool overwrite) {
    create_parent(target);
    refuse_existing(target, overwrite);
    core::AtomicFile file(target, core::AtomicFileOptions{}
                                      .with_temp_name(core::temp_names::hidden_unique())
                                      .with_sync(true)
                                      .with_validator([&](const fs::path&) {
                                          if (const auto& probe = atomic_write_probe()) probe(target);
                                          refuse_existing(target, overwrite);
                                      }));
    file.writer().write(text);
    file.commit();
    return target;
}

fs::path export_csv(const UniversalReportDataset& dataset, std::string_view kind, const fs::path& target,
                    bool overwrite) {
    return atomic_write_text(target, report_csv_text(dataset, kind), overwrite);
}

fs::path export_json(const UniversalReportDataset& dataset, const fs::path& target, bool overwrite) {
    return atomic_write_text(target, report_json_text(dataset), overwrite);
}

fs::path export_html(const UniversalReportDataset& dataset, const fs::path& target, bool overwrite) {
    return atomic_write_text(target, printable_html(dataset), overwrite);
}

fs::path export_report_package(const UniversalReportDataset& dataset, const fs::path& target, bool overwrite) {
    create_parent(target);
    refuse_existing(target, overwrite);
    const std::string name = target.filename().string();
    const fs::path staging =
        target.parent_path() / ("." + sanitize_filename(name) + "." + core::random_uuid4() + ".tmp");
    const fs::path previous = target.parent_path() / ("." + name + ".previous");
    try {
        fs::create_directory(staging);
        atomic_write_text(staging / "metadata.json", report_json_text(dataset));
        atomic_write_text(staging / "account_snapshot.csv", report_csv_text(dataset, "account"));
        atomic_write_text(staging / "performance_summary.csv", report_csv_text(dataset, "performance"));
        atomic_write_text(staging / "performance_segments.csv", report_csv_text(dataset, "segments"));
        atomic_write_text(staging / "trade_history.csv", report_csv_text(dataset, "history"));
        atomic_write_text(staging / "open_positions.csv", report_csv_text(dataset, "open_positions"));
        atomic_write_text(staging / "pending_orders.csv", report_csv_text(dataset, "pending_orders"));
        atomic_write_text(staging / "printable_report.html", printable_html(dataset));
        if (fs::exists(fs::symlink_status(target))) {
            fs::remove_all(previous);
            fs::rename(target, previous);
        }
        fs::rename(staging, target);
        remove_quietly(previous);
    } catch (...) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(target, error)) && fs::exists(fs::symlink_status(previous, error))) {
            fs::rename(previous, target, error);
        }
        remove_quietly(staging);
        throw;
    }
    remove_quietly(staging);
    return target;
}

}  // namespace tav::journal
