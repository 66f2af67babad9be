// trading/history/UniversalHistoryProjection.cpp
#include "trading/history/UniversalHistoryProjection.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <unordered_set>
#include <variant>

#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "instruments/default_trading_products.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

namespace {

using core::Decimal;
using OptDecimal = std::optional<Decimal>;

// ---- value readers ----

// A price, level or ratio: the exact decimal of the double's shortest text.
OptDecimal exact(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    try {
        return Decimal::from_double(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

OptDecimal exact(const std::optional<double>& value) { return value ? exact(*value) : std::nullopt; }

// Money of the account currency: to the cent the account booked.
OptDecimal cash(double value) { return account_money(value); }

OptDecimal cash_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const OptDecimal parsed = Decimal::try_parse(text);
    return parsed ? OptDecimal(account_money(*parsed)) : std::nullopt;
}

OptDecimal quantity(std::string_view text) {
    if (text.empty()) return std::nullopt;
    try {
        return instruments::PositionQuantity(text).amount();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

OptDecimal quantity(double value) {
    try {
        return instruments::PositionQuantity(value).amount();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<core::UtcTime> time_of(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return storage::canonical_utc_datetime(storage::TimeValue(text));
}

std::optional<std::string> present(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

void apply_presentation(UniversalHistoryProjection& row, const instruments::TradeUiProjection& ui) {
    row.quantity_label = ui.quantity_label;
    row.quantity_precision = ui.quantity_precision;
    row.account_currency = ui.account_currency;
    row.price_precision = ui.price_precision();
}

// The money of one close: gross, the costs it bears and their net.
struct CloseMoney {
    Decimal gross;
    Decimal commission;
    Decimal taxes;
    Decimal fees;
    Decimal swap;

    [[nodiscard]] Decimal charges() const { return account_money(commission + taxes + fees + swap); }
    [[nodiscard]] Decimal net() const { return account_money(gross - charges()); }
    CloseMoney& operator-=(const CloseMoney& other) {
        gross -= other.gross;
        commission -= other.commission;
        taxes -= other.taxes;
        fees -= other.fees;
        swap -= other.swap;
        return *this;
    }
};

// A partial close bears its share of the opening commission besides its own
// closing commission, and its share of the swap: the position's commission is
// allocated once, over its closes.
CloseMoney partial_close_money(const PartialCloseEvent& event) {
    CloseMoney m;
    m.gross = cash(event.gross_profit).value_or(Decimal());
    m.commission = cash(event.allocated_entry_commission).value_or(Decimal()) +
                   cash(event.exit_commission).value_or(Decimal());
    m.swap = cash(event.allocated_swap).value_or(Decimal());
    return m;
}

const instruments::TradingProductRegistry& product_registry() {
    static const instruments::TradingProductRegistry registry = instruments::default_trading_product_registry();
    return registry;
}

struct MarketLabels {
    std::string market;
    std::string exchange;
    std::string product;
};

MarketLabels labels_for(const std::string& symbol, const instruments::TradeUiProjection& ui, const Trade* trade) {
    if (symbol.empty() || symbol == ui.symbol) return {ui.market, ui.exchange, ui.product_name};
    MarketLabels unknown{"Unknown", "Unknown", "Unknown Product"};
    if (trade == nullptr || trade->trading_product_id.empty()) return unknown;
    const auto& registry = product_registry();
    if (!registry.contains(trade->trading_product_id)) return unknown;
    const instruments::TradingProduct& product = registry.get(trade->trading_product_id);
    const auto& markets = product.market_ids();
    auto has = [&markets](core::MarketId id) { return std::find(markets.begin(), markets.end(), id) != markets.end(); };
    MarketLabels labels{"Unknown", "Unknown", product.display_name()};
    if (has(core::MarketId::NSE)) {
        labels.market = "India";
        labels.exchange = "NSE";
    } else if (has(core::MarketId::BSE)) {
        labels.market = "India";
        labels.exchange = "BSE";
    } else if (has(core::MarketId::FOREX)) {
        labels.market = "Forex";
        labels.exchange = "Forex";
    }
    return labels;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string title_case(std::string_view text) {
    std::string out = lower_ascii(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// ---- sorting ----

using SortKey = std::variant<std::monostate, std::string, Decimal, core::UtcTime, long long>;

SortKey key_of(const UniversalHistoryProjection& r, std::string_view field) {
    auto text = [](const std::string& v) -> SortKey { return v; };
    auto opt_text = [](const std::optional<std::string>& v) -> SortKey {
        if (!v) return std::monostate{};
        return *v;
    };
    auto dec = [](const OptDecimal& v) -> SortKey {
        if (!v) return std::monostate{};
        return *v;
    };
    auto time = [](const std::optional<core::UtcTime>& v) -> SortKey {
        if (!v) return std::monostate{};
        return *v;
    };
    if (field == "record_id") return text(r.record_id);
    if (field == "record_type") return text(r.record_type);
    if (field == "trade_id") return opt_text(r.trade_id);
    if (field == "order_id") return opt_text(r.order_id);
    if (field == "parent_trade_id") return opt_text(r.parent_trade_id);
    if (field == "symbol") return text(r.symbol);
    if (field == "market") return text(r.market);
    if (field == "exchange") return text(r.exchange);
    if (field == "product") return text(r.product);
    if (field == "side") return text(r.side);
    if (field == "order_type") return opt_text(r.order_type);
    if (field == "event_type") return text(r.event_type);
    if (field == "close_reason") return text(r.close_reason);
    if (field == "original_quantity") return dec(r.original_quantity);
    if (field == "event_quantity") return dec(r.event_quantity);
    if (field == "cumulative_closed_quantity") return dec(r.cumulative_closed_quantity);
    if (field == "remaining_quantity") return dec(r.remaining_quantity);
    if (field == "quantity_label") return text(r.quantity_label);
    if (field == "quantity_precision") return static_cast<long long>(r.quantity_precision);
    if (field == "entry_price") return dec(r.entry_price);
    if (field == "exit_price") return dec(r.exit_price);
    if (field == "stop_loss") return dec(r.stop_loss);
    if (field == "take_profit") return dec(r.take_profit);
    if (field == "gross_pl") return dec(r.gross_pl);
    if (field == "commission") return dec(r.commission);
    if (field == "taxes") return dec(r.taxes);
    if (field == "fees") return dec(r.fees);
    if (field == "financing") return dec(r.financing);
    if (field == "swap") return dec(r.swap);
    if (field == "charges") return dec(r.charges);
    if (field == "net_pl") return dec(r.net_pl);
    if (field == "account_currency") return text(r.account_currency);
    if (field == "opened_at") return time(r.opened_at);
    if (field == "event_at") return time(r.event_at);
    if (field == "closed_at") return time(r.closed_at);
    if (field == "status") return text(r.status);
    if (field == "source") return text(r.source);
    if (field == "order_number") return text(r.order_number);
    if (field == "price_precision") return static_cast<long long>(r.price_precision);
    if (field == "r_multiple") return dec(r.r_multiple);
    return std::monostate{};
}

bool is_sortable_field(std::string_view field) {
    static const std::unordered_set<std::string_view> fields{
        "record_id",      "record_type",    "trade_id",       "order_id",
        "parent_trade_id", "symbol",        "market",         "exchange",
        "product",        "side",           "order_type",     "event_type",
        "close_reason",   "original_quantity", "event_quantity", "cumulative_closed_quantity",
        "remaining_quantity", "quantity_label", "quantity_precision", "entry_price",
        "exit_price",     "stop_loss",      "take_profit",    "gross_pl",
        "commission",     "taxes",          "fees",           "financing",
        "swap",           "charges",        "net_pl",         "account_currency",
        "opened_at",      "event_at",       "closed_at",      "status",
        "source",         "order_number",   "price_precision", "r_multiple"};
    return fields.contains(field);
}

}  // namespace

// ---- rows ----

std::string UniversalHistoryProjection::format_quantity(const OptDecimal& value) const {
    if (!value) return {};
    try {
        return value->quantize(-std::max(0, quantity_precision)).to_string();
    } catch (const std::exception&) {
        return value->to_string();
    }
}

Decimal partial_close_net(const PartialCloseEvent& event) { return partial_close_money(event).net(); }

Decimal opening_commission_not_in_history(const Trade& trade) {
    // Each partial close takes its share out of the opening commission.
    return cash(trade.entry_commission).value_or(Decimal());
}

UniversalHistoryProjection UniversalHistoryProjection::from_closed_record(const TradeRecord& record,
                                                                          const instruments::TradeUiProjection& ui,
                                                                          const Trade* trade) {
    UniversalHistoryProjection row;
    row.record_id = "trade:" + record.trade_id + ":close";
    row.record_type = std::string(HISTORY_RECORD_POSITION_CLOSE);
    row.trade_id = record.trade_id;
    row.parent_trade_id = record.trade_id;
    row.symbol = !record.symbol.empty() ? record.symbol : ui.symbol;
    const MarketLabels labels = labels_for(row.symbol, ui, trade);
    row.market = labels.market;
    row.exchange = labels.exchange;
    row.product = labels.product;
    row.side = record.direction;
    row.order_type = "Market";
    row.event_type = "FULL_CLOSE";
    row.close_reason = !record.close_reason.empty() ? record.close_reason : "UNKNOWN";

    OptDecimal original = trade != nullptr ? quantity(trade->original_quantity_exact) : quantity(record.lot_size);
    if (!original) original = quantity(record.lot_size);
    row.original_quantity = original;
    row.cumulative_closed_quantity = original;
    if (original) row.remaining_quantity = Decimal(0);

    row.entry_price = exact(record.entry_price);
    row.exit_price = exact(record.exit_price);
    row.stop_loss = exact(record.stop_loss);
    row.take_profit = exact(record.take_profit);

    // The record holds the whole position; the row stands for its final
    // close only, since each earlier partial close has a row of its own.
    CloseMoney close;
    close.gross = cash(record.gross_profit).value_or(Decimal());
    close.commission = cash(record.commission).value_or(Decimal());
    close.swap = cash(record.swap).value_or(Decimal());
    OptDecimal financing;
    if (trade != nullptr) {
        const OptDecimal taxes = cash_text(trade->total_taxes_exact);
        const OptDecimal charges = cash_text(trade->total_charges_exact);
        financing = cash_text(trade->total_financing_exact);
        close.taxes = taxes.value_or(Decimal());
        // Charges the commission does not account for; never negative.
        if (charges && *charges > close.commission) close.fees = *charges - close.commission;
    }
    row.event_quantity = original;
    if (trade != nullptr) {
        const std::span<const PartialCloseEvent> earlier = earlier_partial_closes(*trade);
        // A record written before it held the whole position (its size the
        // remainder's) holds the final close alone.
        const OptDecimal recorded = quantity(record.lot_size);
        const bool whole = !original || !recorded || *recorded >= *original;
        for (const PartialCloseEvent& event : earlier) {
            if (whole) {
                const CloseMoney part = partial_close_money(event);
                close -= part;
                if (financing) *financing -= part.swap;
            }
            const OptDecimal closed = quantity(event.closed_volume);
            if (row.event_quantity && closed) *row.event_quantity -= *closed;
        }
    }
    row.gross_pl = account_money(close.gross);
    row.commission = account_money(close.commission);
    row.swap = account_money(close.swap);
    row.charges = close.charges();
    row.net_pl = close.net();
    if (trade != nullptr) {
        row.taxes = account_money(close.taxes);
        row.fees = account_money(close.fees);
        if (financing) row.financing = account_money(*financing);
    }
    row.opened_at = time_of(record.entry_time);
    row.event_at = time_of(record.exit_time);
    row.closed_at = row.event_at;
    row.status = "Closed";
    row.source = "TradeHistoryManager";
    row.order_number = record.order_number();
    if (row.order_number.empty() && trade != nullptr) row.order_number = trade->order_number();
    // The whole trade's R, which the record keeps exactly.
    if (record.risk_amount > 0.0) row.r_multiple = exact(record.rr_achieved);
    apply_presentation(row, ui);
    return row;
}

UniversalHistoryProjection UniversalHistoryProjection::from_partial_event(const Trade& trade,
                                                                          const PartialCloseEvent& event,
                                                                          std::size_t sequence,
                                                                          const instruments::TradeUiProjection& ui) {
    UniversalHistoryProjection row;
    const std::string& identity = !trade.trade_id.empty() ? trade.trade_id : event.trade_id;
    row.record_id = "trade:" + identity + ":partial:" + std::to_string(sequence);
    row.record_type = std::string(HISTORY_RECORD_PARTIAL_CLOSE);
    row.trade_id = identity;
    row.parent_trade_id = identity;
    row.symbol = !trade.instrument_id.empty() ? trade.instrument_id.str() : ui.symbol;
    const MarketLabels labels = labels_for(row.symbol, ui, &trade);
    row.market = labels.market;
    row.exchange = labels.exchange;
    row.product = labels.product;
    row.side = trade.direction;
    row.order_type = "Market";
    row.event_type = "PARTIAL_CLOSE";
    row.close_reason = "PARTIAL_CLOSE";
    row.original_quantity = quantity(trade.original_quantity_exact);
    row.event_quantity = quantity(event.closed_volume);
    row.remaining_quantity = quantity(event.remaining_volume);
    if (row.original_quantity && row.remaining_quantity) {
        row.cumulative_closed_quantity = *row.original_quantity - *row.remaining_quantity;
    }
    row.entry_price = exact(trade.entry_price);
    row.stop_loss = exact(trade.stop_loss);
    row.take_profit = exact(trade.take_profit);
    row.exit_price = exact(event.close_price);
    const CloseMoney part = partial_close_money(event);
    row.gross_pl = part.gross;
    row.commission = part.commission;
    row.taxes = account_money(part.taxes);
    row.fees = account_money(part.fees);
    row.financing = part.swap;
    row.swap = part.swap;
    row.charges = part.charges();
    row.net_pl = part.net();
    row.opened_at = trade.entry_time;
    row.event_at = event.close_time;
    row.status = row.remaining_quantity && row.remaining_quantity->is_zero() ? "Closed" : "Partially Closed";
    row.source = "Trade.partial_close_events";
    row.order_number = trade.order_number();
    apply_presentation(row, ui);
    return row;
}

UniversalHistoryProjection UniversalHistoryProjection::from_pending_order(const PendingOrder& order,
                                                                          const instruments::TradeUiProjection& ui) {
    UniversalHistoryProjection row;
    const std::string state(core::enum_text(order.state));
    row.record_id = "order:" + order.order_id() + ":" + lower_ascii(state);
    row.record_type = std::string(HISTORY_RECORD_PENDING_ORDER);
    row.trade_id = present(order.linked_trade_id);
    row.order_id = order.order_id();
    row.symbol = ui.symbol;
    row.market = ui.market;
    row.exchange = ui.exchange;
    row.product = ui.product_name;
    row.side = std::string(order.direction());
    row.order_type = std::string(order.label());
    row.event_type = state;
    row.close_reason = state;
    row.original_quantity = quantity(order.lot_size);
    row.entry_price = exact(order.entry_price);
    row.stop_loss = exact(order.stop_loss);
    row.take_profit = exact(order.take_profit);
    row.opened_at = order.created_at;
    row.event_at = order.triggered_at ? *order.triggered_at : order.created_at;
    row.status = title_case(state);
    row.source = "PendingOrderManager";
    row.order_number = order.order_number();
    apply_presentation(row, ui);
    return row;
}

// ---- model ----

UniversalHistoryModel::UniversalHistoryModel(std::vector<UniversalHistoryProjection> rows) {
    records_.reserve(rows.size());
    index_.reserve(rows.size());
    for (UniversalHistoryProjection& row : rows) {
        if (index_.emplace(row.record_id, records_.size()).second) records_.push_back(std::move(row));
    }
}

const UniversalHistoryProjection* UniversalHistoryModel::find(std::string_view record_id) const {
    const auto it = index_.find(std::string(record_id));
    return it == index_.end() ? nullptr : &records_[it->second];
}

std::vector<UniversalHistoryProjection> UniversalHistoryModel::filter(const Filter& c) const {
    const std::string symbol = lower_ascii(c.symbol);
    const std::string market = lower_ascii(c.market);
    std::vector<UniversalHistoryProjection> out;
    for (const UniversalHistoryProjection& row : records_) {
        if (!symbol.empty() && lower_ascii(row.symbol) != symbol) continue;
        if (!market.empty() && lower_ascii(row.market) != market) continue;
        if (!c.record_type.empty() && row.record_type != c.record_type) continue;
        if (!c.close_reason.empty() && row.close_reason != c.close_reason) continue;
        if (c.date_from && (!row.event_at || *row.event_at < *c.date_from)) continue;
        if (c.date_to && (!row.event_at || *row.event_at > *c.date_to)) continue;
        out.push_back(row);
    }
    return out;
}

std::vector<UniversalHistoryProjection> UniversalHistoryModel::sorted(std::string_view field, bool reverse) const {
    std::vector<UniversalHistoryProjection> out = records_;
    if (!is_sortable_field(field)) return out;
    std::vector<std::pair<SortKey, std::size_t>> keys;
    keys.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(key_of(out[i], field), i);
    std::stable_sort(keys.begin(), keys.end(), [reverse](const auto& a, const auto& b) {
        const bool a_absent = std::holds_alternative<std::monostate>(a.first);
        const bool b_absent = std::holds_alternative<std::monostate>(b.first);
        if (a_absent || b_absent) {
            // Absent values go last, or first when reversed.
            return reverse ? (a_absent && !b_absent) : (!a_absent && b_absent);
        }
        return reverse ? b.first < a.first : a.first < b.first;
    });
    std::vector<UniversalHistoryProjection> ordered;
    ordered.reserve(out.size());
    for (const auto& [key, index] : keys) ordered.push_back(std::move(out[index]));
    return ordered;
}

UniversalHistoryModel build_universal_history(const std::vector<TradeRecord>& closed_records,
                                              const std::vector<std::shared_ptr<Trade>>& trades,
                                              const std::vector<std::shared_ptr<PendingOrder>>& pending_orders,
                                              const instruments::TradeUiProjection& trade_ui) {
    std::unordered_map<std::string_view, const Trade*> by_id;
    by_id.reserve(trades.size());
    for (const auto& trade : trades) {
        if (trade) by_id.emplace(trade->trade_id, trade.get());
    }
    std::unordered_set<std::string_view> recorded;
    recorded.reserve(closed_records.size());
    std::vector<UniversalHistoryProjection> rows;
    rows.reserve(closed_records.size() + pending_orders.size());
    for (const TradeRecord& record : closed_records) {
        recorded.insert(record.trade_id);
        const auto it = by_id.find(record.trade_id);
        rows.push_back(UniversalHistoryProjection::from_closed_record(record, trade_ui,
                                                                      it == by_id.end() ? nullptr : it->second));
    }
    for (const auto& trade : trades) {
        if (!trade) continue;
        const bool has_record = recorded.contains(trade->trade_id);
        std::size_t number = 0;
        for (const PartialCloseEvent& event : trade->partial_close_events) {
            ++number;
            if (has_record && event.remaining_volume == 0.0) continue;
            rows.push_back(UniversalHistoryProjection::from_partial_event(*trade, event, number, trade_ui));
        }
    }
    for (const auto& order : pending_orders) {
        if (!order || order->state == PendingOrderState::PENDING) continue;
        rows.push_back(UniversalHistoryProjection::from_pending_order(*order, trade_ui));
    }
    return UniversalHistoryModel(std::move(rows));
}

// ---- details ----

std::string history_time_text(core::UtcTime instant) {
    return core::format_iso_utc(instant, core::IsoPrecision::AUTO, ' ');
}

std::string history_duration_text(const std::optional<core::UtcTime>& start, const std::optional<core::UtcTime>& end) {
    if (!start || !end || *end < *start) return std::string(NOT_RECORDED);
    const long long seconds = std::chrono::floor<std::chrono::seconds>(*end - *start).count();
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

namespace {

std::string shown(std::string text) { return text.empty() ? std::string(NOT_RECORDED) : std::move(text); }

std::string shown(const std::optional<std::string>& text) { return text ? shown(*text) : std::string(NOT_RECORDED); }

std::string shown_value(const OptDecimal& value, const HistoryValueFormatter& formatter) {
    if (!value) return std::string(NOT_RECORDED);
    return shown(formatter ? formatter(*value) : value->to_string());
}

std::string shown_time(const std::optional<core::UtcTime>& instant) {
    return instant ? history_time_text(*instant) : std::string(NOT_RECORDED);
}

bool is_internal_identity(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (const char c : text) {
        if (c != '-') digits.push_back(c);
    }
    if (digits.size() < 24) return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string position_text(const UniversalHistoryProjection& row) {
    const std::string& source = row.parent_trade_id && !row.parent_trade_id->empty() ? *row.parent_trade_id
                                : row.trade_id                                     ? *row.trade_id
                                                                                   : std::string();
    const std::string id(core::trim_ascii(source));
    if (id.empty() || is_internal_identity(id)) return std::string(NOT_RECORDED);
    return id;
}

}  // namespace

std::vector<HistoryDetailRow> history_detail_rows(const UniversalHistoryProjection& row,
                                                  const HistoryValueFormatter& price_formatter,
                                                  const HistoryValueFormatter& money_formatter) {
    const auto price = [&](const OptDecimal& v) { return shown_value(v, price_formatter); };
    const auto cash = [&](const OptDecimal& v) { return shown_value(v, money_formatter); };
    const auto qty = [&](const OptDecimal& v) { return shown(row.format_quantity(v)); };
    return {
        {"Order Number", row.order_number.empty() ? "Unassigned" : row.order_number},
        {"Position ID", position_text(row)},
        {"Symbol", shown(row.symbol)},
        {"Market", shown(row.market)},
        {"Exchange", shown(row.exchange)},
        {"Product", shown(row.product)},
        {"Side", shown(row.side)},
        {"Order Type", shown(row.order_type)},
        {"Event Type", shown(row.event_type)},
        {"Close Reason", shown(row.close_reason)},
        {"Original Quantity", qty(row.original_quantity)},
        {"Event Quantity", qty(row.event_quantity)},
        {"Remaining Quantity", qty(row.remaining_quantity)},
        {"Entry Price", price(row.entry_price)},
        {"Exit Price", price(row.exit_price)},
        {"Stop Loss", price(row.stop_loss)},
        {"Take Profit", price(row.take_profit)},
        {"Gross P/L", cash(row.gross_pl)},
        {"Commission", cash(row.commission)},
        {"Taxes", cash(row.taxes)},
        {"Fees", cash(row.fees)},
        {"Financing", cash(row.financing)},
        {"Swap", cash(row.swap)},
        {"Charges", cash(row.charges)},
        {"Net P/L", cash(row.net_pl)},
        {"Open Time", shown_time(row.opened_at)},
        {"Event Time", shown_time(row.event_at)},
        {"Close Time", shown_time(row.closed_at)},
        {"Account Currency", shown(row.account_currency)},
        {"Duration", history_duration_text(row.opened_at, row.closed_at ? row.closed_at : row.event_at)},
    };
}

}  // namespace tav::trading
