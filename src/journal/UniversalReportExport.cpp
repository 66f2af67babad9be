// journal/UniversalReportExport.cpp
#include "journal/UniversalReportExport.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/FileNames.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/Uuid.hpp"

namespace tav::journal {

namespace fs = std::filesystem;
using trading::UniversalHistoryProjection;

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

namespace {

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

// One cell's text as the CSV tables write it.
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

}  // namespace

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

// ---- table rows ----

namespace {

ReportValue opt(const std::optional<core::Decimal>& value) {
    return value ? ReportValue(*value) : ReportValue();
}
ReportValue opt(const std::optional<double>& value) {
    return value ? ReportValue(*value) : ReportValue();
}
ReportValue opt(const std::optional<core::UtcTime>& value) {
    return value ? ReportValue(*value) : ReportValue();
}
ReportValue opt(const std::optional<std::string>& value) {
    return value ? ReportValue(*value) : ReportValue(std::string());
}
ReportValue count(std::size_t value) {
    return ReportValue(static_cast<std::int64_t>(value));
}

std::string join_notes(const std::vector<std::string>& notes) {
    std::string out;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i) out.append(NOTE_SEPARATOR);
        out.append(notes[i]);
    }
    return out;
}

std::string order_number_text(const std::string& number) {
    return number.empty() ? std::string("Unassigned") : number;
}

// The audit cells shared by every row of one table.
struct Audit {
    ReportValue report_id;
    ReportValue generated_at;
    ReportValue replay_context_time;
    ReportValue application_version;
    ReportValue export_scope;
    ReportValue export_filters;
    ReportValue sort_order;
    std::int64_t schema_version = 0;

    explicit Audit(const UniversalReportDataset& dataset)
        : report_id(dataset.report_id),
          generated_at(dataset.generated_at),
          replay_context_time(dataset.replay_context_time ? ReportValue(*dataset.replay_context_time) : ReportValue()),
          application_version(dataset.application_version),
          export_scope(dataset.scope.name),
          export_filters(filters_json_text(dataset.scope.filters)),
          sort_order(dataset.scope.sort.first + ":" + dataset.scope.sort.second),
          schema_version(dataset.schema_version) {}

    [[nodiscard]] ReportRow row(std::size_t record_count) const {
        ReportRow row;
        row.set("schema_version", schema_version);
        row.set("report_id", report_id);
        row.set("generated_at", generated_at);
        row.set("replay_context_time", replay_context_time);
        row.set("application_version", application_version);
        row.set("export_scope", export_scope);
        row.set("export_filters", export_filters);
        row.set("sort_order", sort_order);
        row.set("record_count", count(record_count));
        return row;
    }
};

bool is_all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<core::Decimal> event_sequence(const UniversalHistoryProjection& record) {
    constexpr std::string_view MARKER = ":partial:";
    if (record.record_type != trading::HISTORY_RECORD_PARTIAL_CLOSE) {
        return std::nullopt;
    }
    const std::string_view id = record.record_id;
    const std::size_t colon = id.rfind(':');
    if (colon == std::string_view::npos || colon + 1 < MARKER.size()) {
        return std::nullopt;
    }
    const std::string_view digits = id.substr(colon + 1);
    if (!is_all_digits(digits) || id.substr(colon + 1 - MARKER.size(), MARKER.size()) != MARKER) {
        return std::nullopt;
    }
    // Digits too long for 64 bits still read exactly as a decimal.
    return core::Decimal(digits);
}

// A pending order that never triggered has no event time of its own.
std::optional<core::UtcTime> history_event_at(const UniversalHistoryProjection& record) {
    if (record.record_type == trading::HISTORY_RECORD_PENDING_ORDER && record.event_at &&
        record.event_at == record.opened_at &&
        (core::equals_upper(record.event_type, "EXPIRED") || core::equals_upper(record.event_type, "REJECTED") ||
         core::equals_upper(record.event_type, "CANCELLED"))) {
        return std::nullopt;
    }
    return record.event_at;
}

}  // namespace

namespace {

// The history table's own cells of one record (those after the audit cells),
// in column order. `sink` takes text cells, optional decimals and times, and
// any other value.
template <class Sink>
void history_cells(const UniversalHistoryProjection& r, Sink& sink) {
    sink.text("order_number", order_number_text(r.order_number));
    sink.text("record_type", r.record_type);
    sink.text("symbol", r.symbol);
    sink.text("market", r.market);
    sink.text("exchange", r.exchange);
    sink.text("product", r.product);
    sink.text("side", r.side);
    sink.optional_text("order_type", r.order_type);
    sink.text("event_type", r.event_type);
    sink.decimal("event_sequence", event_sequence(r));
    sink.text("close_reason", r.close_reason);
    sink.decimal("original_quantity", r.original_quantity);
    sink.decimal("event_quantity", r.event_quantity);
    sink.decimal("cumulative_closed_quantity", r.cumulative_closed_quantity);
    sink.decimal("remaining_quantity", r.remaining_quantity);
    sink.text("quantity_unit", r.quantity_label);
    sink.decimal("entry_price", r.entry_price);
    sink.decimal("exit_price", r.exit_price);
    sink.decimal("stop_loss", r.stop_loss);
    sink.decimal("take_profit", r.take_profit);
    sink.decimal("gross_pl", r.gross_pl);
    sink.decimal("commission", r.commission);
    sink.decimal("taxes", r.taxes);
    sink.decimal("fees", r.fees);
    sink.decimal("financing", r.financing);
    sink.decimal("swap", r.swap);
    sink.decimal("total_costs", r.charges);
    sink.decimal("net_pl", r.net_pl);
    sink.text("account_currency", r.account_currency);
    sink.time("opened_at", r.opened_at);
    sink.time("event_at", history_event_at(r));
    sink.time("closed_at", r.closed_at);
    sink.text("status", r.status);
    sink.text("source", r.source);
}

// Collects the cells into a ReportRow.
struct RowSink {
    ReportRow& row;
    void text(std::string_view column, const std::string& value) { row.set(std::string(column), value); }
    void decimal(std::string_view column, const std::optional<core::Decimal>& value) {
        row.set(std::string(column), opt(value));
    }
    void time(std::string_view column, const std::optional<core::UtcTime>& value) {
        row.set(std::string(column), opt(value));
    }
    void optional_text(std::string_view column, const std::optional<std::string>& value) {
        row.set(std::string(column), opt(value));
    }
};

// Writes the cells straight into CSV text, as serialize_csv writes the same
// row: the common kinds (texts, decimals, UTC times) without building values.
class CsvSink {
public:
    CsvSink(std::string& out, const ReportColumns& columns, const NumericColumns& numeric, std::size_t first)
        : out_(out) {
        for (std::size_t i = first; i < columns.size(); ++i) is_number_.push_back(numeric.contains(columns[i]));
    }
    //! Starts a row: the next cell is the first one written here.
    void start_row() noexcept { next_ = 0; }

    void text(std::string_view, std::string_view value) {
        if (number_next()) {
            append_csv_cell(out_, ReportValue(std::string(value)), true);
            return;
        }
        // The formula guard of csv_safe_text, then the quoting of append_csv_field.
        const bool guarded = !value.empty() && (value.front() == '=' || value.front() == '+' || value.front() == '-' ||
                                                value.front() == '@' || value.front() == '\t' || value.front() == '\r');
        if (!needs_quotes(value)) {
            if (guarded) out_.push_back('\'');
            out_.append(value);
            return;
        }
        std::string guarded_text;
        if (guarded) guarded_text = "'" + std::string(value);
        append_csv_field(out_, guarded ? std::string_view(guarded_text) : value);
    }
    void optional_text(std::string_view column, const std::optional<std::string>& value) {
        text(column, value ? std::string_view(*value) : std::string_view());
    }
    void decimal(std::string_view, const std::optional<core::Decimal>& value) {
        // A decimal's text holds no character that needs quoting; absent is empty either way.
        if (number_next()) {
            if (value) value->append_to(out_);
        } else {
            append_csv_cell(out_, opt(value), false);
        }
    }
    void time(std::string_view, const std::optional<core::UtcTime>& value) {
        separate();
        if (value) {
            char buffer[core::ISO_TEXT_CAPACITY];
            out_.append(buffer, core::write_iso_utc(buffer, *value, core::IsoPrecision::AUTO));
        }
    }

private:
    //! Writes the separator before a cell and tells whether it is a numeric column.
    bool number_next() {
        separate();
        return is_number_[next_ - 1];
    }
    void separate() {
        if (next_++ > 0) out_.push_back(',');
    }

    std::string& out_;
    std::vector<bool> is_number_;
    std::size_t next_ = 0;
};

// Reserves `capacity` bytes of `out`. A fresh buffer of many megabytes gets
// its memory page by page on first touch, one fault per 4 KiB page; on Linux
// the buffer's whole 2 MiB stretches are offered huge pages, so that a
// single fault backs each of them.
void reserve_large(std::string& out, std::size_t capacity) {
    out.reserve(capacity);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
    if (out.capacity() < 4 * HUGE_PAGE) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
    const std::uintptr_t first = (begin + out.size() + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (begin + out.capacity()) & ~(HUGE_PAGE - 1);
    if (last > first) {
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint: failure is harmless
    }
#endif
}

std::string history_csv_text(const UniversalReportDataset& dataset) {
    const ReportColumns& columns = history_columns();
    const NumericColumns& numeric = history_numeric();
    std::string out;
    append_csv_header(out, columns);
    // The audit cells are the same on every row: their text is made once.
    const ReportRow audit_row = Audit(dataset).row(dataset.history_records.size());
    std::string audit_text;
    for (std::size_t i = 0; i < AUDIT_COLUMNS.size(); ++i) {
        append_csv_cell(audit_text, *audit_row.find(columns[i]), numeric.contains(columns[i]));
        audit_text.push_back(',');
    }
    reserve_large(out, out.size() + dataset.history_records.size() * (audit_text.size() + 320));
    CsvSink sink(out, columns, numeric, AUDIT_COLUMNS.size());
    for (const UniversalHistoryProjection& r : dataset.history_records) {
        out.append(audit_text);
        sink.start_row();
        history_cells(r, sink);
        out.push_back('\n');
    }
    return out;
}

}  // namespace

std::vector<ReportRow> history_rows(const UniversalReportDataset& dataset) {
    const Audit audit(dataset);
    std::vector<ReportRow> rows;
    rows.reserve(dataset.history_records.size());
    const std::size_t total = dataset.history_records.size();
    for (const UniversalHistoryProjection& r : dataset.history_records) {
        ReportRow row = audit.row(total);
        RowSink sink{row};
        history_cells(r, sink);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ReportRow> account_rows(const UniversalReportDataset& dataset) {
    const AccountAnalyticsSnapshot& s = dataset.account_snapshot;
    ReportRow row = Audit(dataset).row(1);
    row.set("account_currency", s.account_currency);
    row.set("balance", s.balance);
    row.set("equity", s.equity);
    row.set("used_margin", s.used_margin);
    row.set("free_margin", s.free_margin);
    row.set("margin_level", opt(s.margin_level));
    row.set("margin_level_status", std::string(s.margin_level ? "available" : "not_applicable"));
    row.set("unrealized_pl", s.unrealized_pl);
    row.set("realized_pl", s.realized_pl);
    row.set("total_costs", opt(s.total_costs));
    row.set("total_charges", opt(s.total_charges));
    row.set("commission", ReportValue());
    row.set("taxes", opt(s.total_taxes));
    row.set("fees", ReportValue());
    row.set("financing", opt(s.total_financing));
    row.set("swap", ReportValue());
    row.set("open_position_count", count(s.open_position_count));
    row.set("pending_order_count", count(s.pending_order_count));
    row.set("data_quality", join_notes(s.data_quality));
    return {std::move(row)};
}

std::vector<ReportRow> performance_rows(const UniversalReportDataset& dataset) {
    const PerformanceSummary& p = dataset.performance_summary;
    ReportRow row = Audit(dataset).row(1);
    row.set("date_range_start", opt(p.first_event_time));
    row.set("date_range_end", opt(p.last_event_time));
    row.set("account_currency", opt(p.account_currency));
    row.set("closed_trade_count", count(p.closed_trade_count));
    row.set("partial_close_event_count", count(p.partial_close_event_count));
    row.set("pending_trigger_count", count(p.pending_trigger_count));
    row.set("pending_cancel_count", count(p.pending_cancel_count));
    row.set("pending_reject_count", count(p.pending_reject_count));
    row.set("pending_expire_count", count(p.pending_expire_count));
    row.set("winning_trade_count", count(p.winning_trade_count));
    row.set("losing_trade_count", count(p.losing_trade_count));
    row.set("breakeven_trade_count", count(p.breakeven_trade_count));
    row.set("gross_profit", opt(p.gross_profit));
    row.set("gross_loss", opt(p.gross_loss));
    row.set("net_realized_pl", opt(p.net_realized_pl));
    row.set("total_commission", opt(p.total_commission));
    row.set("total_taxes", opt(p.total_taxes));
    row.set("total_fees", opt(p.total_fees));
    row.set("total_financing", opt(p.total_financing));
    row.set("total_swap", opt(p.total_swap));
    row.set("total_costs", opt(p.total_costs));
    row.set("average_win", opt(p.average_win));
    row.set("average_loss", opt(p.average_loss));
    row.set("largest_win", opt(p.largest_win));
    row.set("largest_loss", opt(p.largest_loss));
    row.set("win_rate", opt(p.win_rate));
    row.set("profit_factor", opt(p.profit_factor));
    row.set("win_rate_definition", std::string(WIN_RATE_DEFINITION));
    row.set("profit_factor_definition", std::string(PROFIT_FACTOR_DEFINITION));
    row.set("partial_close_treatment", std::string(PARTIAL_CLOSE_TREATMENT));
    row.set("pending_event_treatment", std::string(PENDING_EVENT_TREATMENT));
    row.set("data_quality", join_notes(p.data_quality));
    return {std::move(row)};
}

std::vector<ReportRow> segment_rows(const UniversalReportDataset& dataset) {
    const Audit audit(dataset);
    std::vector<ReportRow> rows;
    for (const PerformanceSegment& segment : dataset.performance_segments) {
        const PerformanceSummary& s = segment.summary;
        ReportRow row = audit.row(dataset.performance_segments.size());
        row.set("segment_dimension", segment.dimension);
        row.set("segment_key", segment.segment_id);
        row.set("segment_label", segment.value.empty() ? std::string(SEGMENT_NOT_RECORDED) : segment.value);
        row.set("account_currency", opt(s.account_currency));
        row.set("completed_trades", count(s.closed_trade_count));
        row.set("wins", count(s.winning_trade_count));
        row.set("losses", count(s.losing_trade_count));
        row.set("break_even", count(s.breakeven_trade_count));
        row.set("gross_profit", opt(s.gross_profit));
        row.set("gross_loss", opt(s.gross_loss));
        row.set("total_costs", opt(s.total_costs));
        row.set("financing", opt(s.total_financing));
        row.set("net_pl", opt(s.net_realized_pl));
        row.set("average_result", ReportValue());
        row.set("win_rate", opt(s.win_rate));
        row.set("profit_factor", opt(s.profit_factor));
        row.set("data_quality", join_notes(s.data_quality));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ReportRow> open_position_rows(const UniversalReportDataset& dataset) {
    const Audit audit(dataset);
    std::vector<ReportRow> rows;
    for (const trading::PositionActionProjection& p : dataset.open_position_records) {
        ReportRow row = audit.row(dataset.open_position_records.size());
        row.set("order_number", order_number_text(p.order_number));
        row.set("symbol", p.symbol);
        row.set("market", p.market);
        row.set("exchange", p.exchange);
        row.set("product", p.product_type);
        row.set("side", p.side);
        row.set("original_quantity", p.original_quantity);
        row.set("remaining_quantity", p.remaining_quantity);
        row.set("closed_quantity", p.closed_quantity);
        row.set("quantity_unit", p.quantity_label);
        row.set("entry_price", p.entry_price);
        row.set("current_price", opt(p.current_price));
        row.set("stop_loss", opt(p.stop_loss));
        row.set("take_profit", opt(p.take_profit));
        row.set("unrealized_pl", p.unrealized_pl);
        row.set("realized_pl", p.realized_pl);
        row.set("margin", p.margin_used);
        row.set("charges", p.charges_accrued);
        row.set("account_currency", p.account_currency);
        row.set("opened_at", opt(p.open_time));
        row.set("status", std::string("Open"));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ReportRow> pending_order_rows(const UniversalReportDataset& dataset) {
    const Audit audit(dataset);
    std::vector<ReportRow> rows;
    for (const trading::PendingOrderActionProjection& o : dataset.pending_order_records) {
        ReportRow row = audit.row(dataset.pending_order_records.size());
        row.set("order_number", order_number_text(o.order_number));
        row.set("symbol", o.symbol);
        row.set("market", o.market);
        row.set("exchange", o.exchange);
        row.set("product", o.product_type);
        row.set("side", o.side);
        row.set("order_type", o.order_type);
        row.set("quantity", o.quantity);
        row.set("quantity_unit", o.quantity_label);
        row.set("entry_price", o.entry_price);
        row.set("stop_loss", opt(o.stop_loss));
        row.set("take_profit", opt(o.take_profit));
        row.set("created_at", opt(o.creation_time));
        row.set("expiry", opt(o.expiry));
        row.set("state", o.trigger_state);
        row.set("can_modify", o.can_modify);
        row.set("can_cancel", o.can_cancel);
        row.set("account_currency", o.account_currency);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string report_csv_text(const UniversalReportDataset& dataset, std::string_view kind) {
    if (kind == "history") return history_csv_text(dataset);
    if (kind == "account") return serialize_csv(account_columns(), account_rows(dataset), account_numeric());
    if (kind == "performance") {
        return serialize_csv(performance_columns(), performance_rows(dataset), performance_numeric());
    }
    if (kind == "segments") return serialize_csv(segment_columns(), segment_rows(dataset), segment_numeric());
    if (kind == "open_positions") {
        return serialize_csv(open_position_columns(), open_position_rows(dataset), open_position_numeric());
    }
    if (kind == "pending_orders") {
        return serialize_csv(pending_order_columns(), pending_order_rows(dataset), pending_order_numeric());
    }
    throw UnsupportedReportFormat(std::string(kind));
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

constexpr std::string_view HTML_STYLE =
    "<style>"
    "body{font-family:\"Segoe UI\",Arial,sans-serif;color:#111;margin:24px;font-size:12px}"
    "h1{font-size:22px}"
    "h2{font-size:15px;margin-top:22px}"
    "table{border-collapse:collapse;width:100%;margin-bottom:14px}"
    "th,td{border:1px solid #bbb;padding:5px;text-align:left;vertical-align:top}"
    "th{background:#eee}"
    "@media print{body{margin:10mm}tr{page-break-inside:avoid}}"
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

void append_table(std::string& out, std::string_view title, const ReportColumns& columns,
                  const std::vector<ReportRow>& rows) {
    out.append("<h2>").append(html_escape(title)).append("</h2><table><thead><tr>");
    for (std::string_view column : columns) {
        out.append("<th>").append(html_escape(header_label(column))).append("</th>");
    }
    out.append("</tr></thead><tbody>");
    for (const ReportRow& row : rows) {
        out.append("<tr>");
        for (std::string_view column : columns) {
            const ReportValue* value = row.find(column);
            out.append("<td>").append(value ? html_escape(plain_text(*value)) : std::string()).append("</td>");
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
    append_table(out, "Account Snapshot", account_columns(), account_rows(dataset));
    append_table(out, "Performance Summary", performance_columns(), performance_rows(dataset));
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
