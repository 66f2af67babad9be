// journal/UniversalReportTables.cpp
//
// The rows of the report's tables (history, account, performance, segments,
// open positions, pending orders) and their CSV texts; the history table,
// the largest, is written straight into CSV text without rows between.
#include "journal/UniversalReportExport.hpp"
#include "journal/report_csv_cells.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/NumberText.hpp"
#include "trading/cost_money.hpp"

namespace tav::journal {

using trading::UniversalHistoryProjection;

std::string join_notes(const std::vector<std::string>& notes) {
    std::string out;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i) out.append(NOTE_SEPARATOR);
        out.append(notes[i]);
    }
    return out;
}

std::optional<core::Decimal> report_money(const std::optional<core::Decimal>& value) {
    if (!value) return std::nullopt;
    return trading::account_money(*value);
}

std::optional<core::Decimal> report_price(const std::optional<core::Decimal>& value, int precision) {
    precision = std::clamp(precision, 0, 12);
    if (!value || value->scale() >= precision) return value;
    try {
        return value->quantize(-precision);  // exact: only zeros are added
    } catch (const core::ValueError&) {
        return value;
    }
}

namespace {

ReportValue opt(const std::optional<core::Decimal>& value) {
    return value ? ReportValue(*value) : ReportValue();
}
ReportValue opt(const std::optional<core::UtcTime>& value) {
    return value ? ReportValue(*value) : ReportValue();
}
ReportValue opt(const std::optional<std::string>& value) {
    return value ? ReportValue(*value) : ReportValue(std::string());
}
// Money of the book's doubles, to the cent the account shows.
ReportValue cash(double value) {
    const std::optional<core::Decimal> cents = trading::account_money(value);
    return cents ? ReportValue(*cents) : ReportValue(value);
}
ReportValue money(const std::optional<core::Decimal>& value) { return opt(report_money(value)); }
ReportValue money(const core::Decimal& value) { return ReportValue(trading::account_money(value)); }
// A price of the book's doubles with the instrument's fraction digits.
ReportValue price(const std::optional<double>& value, int precision) {
    if (!value) return ReportValue();
    if (!std::isfinite(*value)) return ReportValue(*value);  // refused as the cell form refuses it
    return opt(report_price(core::Decimal::from_double(*value), precision));
}
ReportValue count(std::size_t value) {
    return ReportValue(static_cast<std::int64_t>(value));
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
    sink.decimal("entry_price", report_price(r.entry_price, r.price_precision));
    sink.decimal("exit_price", report_price(r.exit_price, r.price_precision));
    sink.decimal("stop_loss", report_price(r.stop_loss, r.price_precision));
    sink.decimal("take_profit", report_price(r.take_profit, r.price_precision));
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
    row.set("balance", money(s.balance));
    row.set("equity", money(s.equity));
    row.set("used_margin", money(s.used_margin));
    row.set("free_margin", money(s.free_margin));
    row.set("margin_level", opt(s.margin_level));
    row.set("margin_level_status", std::string(s.margin_level ? "available" : "not_applicable"));
    row.set("unrealized_pl", money(s.unrealized_pl));
    row.set("realized_pl", money(s.realized_pl));
    row.set("total_costs", money(s.total_costs));
    row.set("total_charges", money(s.total_charges));
    // The charges are commission and fees; taxes and financing come beside them.
    row.set("commission", money(s.total_commission));
    row.set("taxes", money(s.total_taxes));
    row.set("fees", s.total_charges && s.total_commission ? money(*s.total_charges - *s.total_commission)
                                                          : ReportValue());
    row.set("financing", money(s.total_financing));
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
    row.set("gross_profit", money(p.gross_profit));
    row.set("gross_loss", money(p.gross_loss));
    row.set("net_realized_pl", money(p.net_realized_pl));
    row.set("total_commission", money(p.total_commission));
    row.set("total_taxes", money(p.total_taxes));
    row.set("total_fees", money(p.total_fees));
    row.set("total_financing", money(p.total_financing));
    row.set("total_swap", money(p.total_swap));
    row.set("total_costs", money(p.total_costs));
    row.set("average_win", money(p.average_win));
    row.set("average_loss", money(p.average_loss));
    row.set("largest_win", money(p.largest_win));
    row.set("largest_loss", money(p.largest_loss));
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
        row.set("gross_profit", money(s.gross_profit));
        row.set("gross_loss", money(s.gross_loss));
        row.set("total_costs", money(s.total_costs));
        row.set("financing", money(s.total_financing));
        row.set("net_pl", money(s.net_realized_pl));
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
        row.set("entry_price", price(p.entry_price, p.price_precision));
        row.set("current_price", price(p.current_price, p.price_precision));
        row.set("stop_loss", price(p.stop_loss, p.price_precision));
        row.set("take_profit", price(p.take_profit, p.price_precision));
        row.set("unrealized_pl", cash(p.unrealized_pl));
        row.set("realized_pl", cash(p.realized_pl));
        row.set("margin", cash(p.margin_used));
        row.set("charges", cash(p.charges_accrued));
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
        row.set("entry_price", price(o.entry_price, o.price_precision));
        row.set("stop_loss", price(o.stop_loss, o.price_precision));
        row.set("take_profit", price(o.take_profit, o.price_precision));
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


}  // namespace tav::journal
