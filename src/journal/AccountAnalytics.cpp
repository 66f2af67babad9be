#include "journal/AccountAnalytics.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "journal/JournalErrors.hpp"
#include "trading/cost_money.hpp"

namespace tav::journal {

using trading::UniversalHistoryProjection;

// ---- coercion ----

std::optional<core::Decimal> coerce_optional(std::optional<double> value) noexcept {
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    try {
        return core::Decimal::from_double(*value);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<core::Decimal> coerce_optional(std::optional<std::string_view> text) noexcept {
    if (!text) {
        return std::nullopt;
    }
    return core::Decimal::try_parse(*text);
}

// ---- definitions ----

const MetricDefinition* find_metric_definition(std::string_view key) noexcept {
    for (const auto& [name, definition] : METRIC_DEFINITIONS) {
        if (name == key) {
            return &definition;
        }
    }
    return nullptr;
}

namespace {

// Python's str.title() over ASCII: a letter after a non-letter is upper-cased,
// every other letter lower-cased.
std::string title_case(std::string_view text) {
    std::string out(text);
    bool after_letter = false;
    for (char& c : out) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (upper || lower) {
            if (!after_letter && lower) {
                c = static_cast<char>(c - 'a' + 'A');
            } else if (after_letter && upper) {
                c = static_cast<char>(c - 'A' + 'a');
            }
            after_letter = true;
        } else {
            after_letter = static_cast<unsigned char>(c) >= 0x80 && after_letter;
        }
    }
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace

ResolvedMetricDefinition metric_definition(std::string_view key) {
    if (const MetricDefinition* found = find_metric_definition(key)) {
        return ResolvedMetricDefinition{std::string(found->name),
                                        std::string(found->source),
                                        std::string(found->classification),
                                        std::string(found->definition),
                                        std::string(found->included_records),
                                        std::string(found->excluded_records),
                                        found->supported};
    }
    std::string spaced(key);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    return ResolvedMetricDefinition{title_case(spaced),
                                    "Not recorded",
                                    "D",
                                    "No canonical definition is registered.",
                                    "None",
                                    "All records",
                                    false};
}

// ---- snapshot ----

std::string open_position_commission_note(std::string_view amount) {
    return "Realized P/L and costs include " + std::string(amount) +
           " of commission charged when positions still open were opened; the history rows carry it once they close.";
}

AccountAnalyticsSnapshot AccountAnalyticsSnapshot::from_canonical(const trading::AccountManager& account,
                                                                  const trading::MarginSnapshot& margin,
                                                                  std::size_t open_position_count,
                                                                  std::size_t pending_order_count,
                                                                  const trading::TradeCostReconciliationResult* cost_state,
                                                                  std::optional<core::UtcTime> snapshot_time) {
    AccountAnalyticsSnapshot s;
    s.snapshot_time = snapshot_time;
    const auto cash = [](double value) { return trading::account_money(value).value_or(core::Decimal{}); };
    s.used_margin = cash(margin.used_margin);
    s.margin_level = coerce_optional(std::optional<double>(margin.margin_level));
    if (s.used_margin.is_zero()) {
        s.margin_level.reset();
    }
    const std::optional<std::string>& currency = account.account_currency();
    if (!currency || currency->empty()) {
        s.account_currency = std::string(UNKNOWN_CURRENCY);
        s.data_quality.emplace_back(NOTE_CURRENCY_NOT_RECORDED);
    } else {
        s.account_currency = ascii_upper(*currency);
    }
    s.balance = cash(account.balance());
    s.equity = cash(margin.equity);
    s.free_margin = cash(margin.free_margin);
    s.unrealized_pl = cash(account.floating_pnl());
    s.realized_pl = cash(account.closed_pnl());
    if (cost_state != nullptr) {
        s.total_costs = trading::account_money(cost_state->total_cost);
        s.total_charges = trading::account_money(cost_state->total_charges);
        s.total_commission = trading::account_money(cost_state->total_commission);
        s.total_taxes = trading::account_money(cost_state->total_taxes);
        s.total_financing = trading::account_money(cost_state->total_financing);
    }
    s.open_position_count = open_position_count;
    s.pending_order_count = pending_order_count;
    return s;
}

// ---- filtering ----

namespace {

using RowRefs = std::vector<const UniversalHistoryProjection*>;

// The record ids met so far, for keeping each id's first row: an open
// addressing table of row positions (no allocation per row), each slot holding
// the position plus one and the high half of the id's hash. (Rows are large:
// no history in memory comes near 2^32 of them.)
class SeenRecordIds {
public:
    explicit SeenRecordIds(const std::vector<UniversalHistoryProjection>& rows)
        : rows_(rows), slots_(std::bit_ceil(std::max<std::size_t>(16, rows.size() * 2))), mask_(slots_.size() - 1) {}

    //! True when the id of `rows[position]` is new (and remembers it).
    bool insert(std::size_t position) {
        const std::string_view id = rows_[position].record_id;
        const std::size_t hash = std::hash<std::string_view>{}(id);
        const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.position == 0) {
                slot = {static_cast<std::uint32_t>(position + 1), tag};
                return true;
            }
            if (slot.tag == tag && rows_[slot.position - 1].record_id == id) return false;
        }
    }

private:
    struct Slot {
        std::uint32_t position = 0;  // 0: empty
        std::uint32_t tag = 0;
    };
    const std::vector<UniversalHistoryProjection>& rows_;
    std::vector<Slot> slots_;
    std::size_t mask_;
};

RowRefs filtered_refs(const std::vector<UniversalHistoryProjection>& rows, const HistoryFilter& filter) {
    RowRefs out;
    out.reserve(rows.size());
    SeenRecordIds seen(rows);
    std::unordered_set<std::string_view> session;
    if (filter.session_trade_ids) {
        session.insert(filter.session_trade_ids->begin(), filter.session_trade_ids->end());
    }
    const auto in_session = [&](const std::optional<std::string>& id) { return id && session.contains(*id); };
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const UniversalHistoryProjection& row = rows[position];
        if (!seen.insert(position)) {
            continue;
        }
        if (filter.date_from && (!row.event_at || *row.event_at < *filter.date_from)) {
            continue;
        }
        if (filter.date_to && (!row.event_at || *row.event_at > *filter.date_to)) {
            continue;
        }
        if (filter.session_trade_ids && !in_session(row.trade_id) && !in_session(row.parent_trade_id)) {
            continue;
        }
        out.push_back(&row);
    }
    return out;
}

RowRefs unique_refs(const std::vector<UniversalHistoryProjection>& rows) { return filtered_refs(rows, {}); }

// The same filtering over rows held elsewhere.
RowRefs filtered_refs(std::span<const UniversalHistoryProjection* const> rows, const HistoryFilter& filter) {
    RowRefs out;
    out.reserve(rows.size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows.size());
    std::unordered_set<std::string_view> session;
    if (filter.session_trade_ids) {
        session.insert(filter.session_trade_ids->begin(), filter.session_trade_ids->end());
    }
    const auto in_session = [&](const std::optional<std::string>& id) { return id && session.contains(*id); };
    for (const UniversalHistoryProjection* row : rows) {
        if (!seen.insert(row->record_id).second) continue;
        if (filter.date_from && (!row->event_at || *row->event_at < *filter.date_from)) continue;
        if (filter.date_to && (!row->event_at || *row->event_at > *filter.date_to)) continue;
        if (filter.session_trade_ids && !in_session(row->trade_id) && !in_session(row->parent_trade_id)) continue;
        out.push_back(row);
    }
    return out;
}

// The cost fields the accumulator sums, in the order of its sums.
constexpr std::array<std::optional<core::Decimal> UniversalHistoryProjection::*, 6> COST_MEMBERS = {
    &UniversalHistoryProjection::commission, &UniversalHistoryProjection::taxes,
    &UniversalHistoryProjection::fees,       &UniversalHistoryProjection::financing,
    &UniversalHistoryProjection::swap,       &UniversalHistoryProjection::charges};

PerformanceSummary summarize_refs(const RowRefs& rows) {
    PerformanceAccumulator accumulator;
    for (const UniversalHistoryProjection* row : rows) accumulator.add(*row);
    return accumulator.summary();
}

}  // namespace

void PerformanceAccumulator::add(const UniversalHistoryProjection& row) {
    PerformanceSummary& s = counts_;
    ++s.record_count;
    if (row.event_at) {
        if (!s.first_event_time || *row.event_at < *s.first_event_time) s.first_event_time = row.event_at;
        if (!s.last_event_time || *row.event_at > *s.last_event_time) s.last_event_time = row.event_at;
    }
    const bool completed = row.record_type == trading::HISTORY_RECORD_POSITION_CLOSE;
    if (!completed) {
        if (row.record_type == trading::HISTORY_RECORD_PENDING_ORDER) {
            if (core::equals_upper(row.event_type, "TRIGGERED")) {
                ++s.pending_trigger_count;
            } else if (core::equals_upper(row.event_type, "CANCELLED")) {
                ++s.pending_cancel_count;
            } else if (core::equals_upper(row.event_type, "REJECTED")) {
                ++s.pending_reject_count;
            } else if (core::equals_upper(row.event_type, "EXPIRED")) {
                ++s.pending_expire_count;
            }
            return;
        }
        if (row.record_type != trading::HISTORY_RECORD_PARTIAL_CLOSE) return;
        ++s.partial_close_event_count;
    } else {
        ++s.closed_trade_count;
    }

    // A close, final or partial: its money is booked and counts in its trade.
    if (!row.account_currency.empty() &&
        std::none_of(currencies_.begin(), currencies_.end(),
                     [&](const std::string& code) { return core::equals_upper(row.account_currency, code); })) {
        currencies_.push_back(ascii_upper(row.account_currency));
    }
    const std::string& key = row.parent_trade_id && !row.parent_trade_id->empty() ? *row.parent_trade_id
                             : row.trade_id && !row.trade_id->empty()             ? *row.trade_id
                                                                                  : row.record_id;
    const auto [found, inserted] = trade_index_.try_emplace(key, trades_.size());
    if (inserted) trades_.emplace_back();
    TradeResult& trade = trades_[found->second];
    if (!trade.changed) {
        trade.changed = true;
        changed_.push_back(found->second);
    }
    trade.completed = trade.completed || completed;
    if (row.net_pl) {
        net_sum_ += *row.net_pl;
        trade.net += *row.net_pl;
    } else {
        every_net_ = false;
        trade.every_net = false;
    }
    if (row.gross_pl) {
        trade.gross += *row.gross_pl;
    } else {
        every_gross_ = false;
    }
    for (std::size_t i = 0; i < COST_FIELDS; ++i) {
        std::optional<core::Decimal>& total = costs_[i];
        if (!total) continue;
        const std::optional<core::Decimal>& value = row.*COST_MEMBERS[i];
        if (value) {
            *total += *value;
        } else {
            total.reset();  // absent as soon as one close lacks it
        }
    }
}

void PerformanceAccumulator::count_changed_trades() const {
    // Each trade is judged by its whole result, its partial closes included;
    // the partial closes of a position still open count in the sums only. A
    // changed trade leaves the totals as it was counted and joins them again.
    bool win_lost = false;
    bool loss_lost = false;
    for (const std::size_t index : changed_) {
        TradeResult& trade = trades_[index];
        trade.changed = false;
        if (trade.counted_gross.sign() > 0) {
            gross_profit_ -= trade.counted_gross;
        } else if (trade.counted_gross.sign() < 0) {
            gross_loss_ -= trade.counted_gross;
        }
        switch (trade.counted) {
            case Outcome::WIN:
                --wins_;
                win_sum_ -= trade.counted_net;
                win_lost = win_lost || trade.counted_net == largest_win_;
                break;
            case Outcome::LOSS:
                --losses_;
                loss_sum_ -= trade.counted_net;
                loss_lost = loss_lost || trade.counted_net == largest_loss_;
                break;
            case Outcome::BREAKEVEN:
                --breakevens_;
                break;
            case Outcome::NONE:
                break;
        }
        if (trade.gross.sign() > 0) {
            gross_profit_ += trade.gross;
        } else if (trade.gross.sign() < 0) {
            gross_loss_ += trade.gross;
        }
        trade.counted_gross = trade.gross;
        trade.counted_net = trade.net;
        trade.counted = Outcome::NONE;
        if (!trade.completed || !trade.every_net) continue;
        const core::Decimal& net = trade.net;
        const int sign = net.sign();
        if (sign > 0) {
            trade.counted = Outcome::WIN;
            ++wins_;
            win_sum_ += net;
            if (!largest_win_ || net > *largest_win_) largest_win_ = net;
        } else if (sign < 0) {
            trade.counted = Outcome::LOSS;
            ++losses_;
            loss_sum_ += net;
            if (!largest_loss_ || net < *largest_loss_) largest_loss_ = net;
        } else {
            trade.counted = Outcome::BREAKEVEN;
            ++breakevens_;
        }
    }
    changed_.clear();
    // A trade that held an extreme changed: the extreme is looked for again.
    if (win_lost || loss_lost) {
        if (win_lost) largest_win_.reset();
        if (loss_lost) largest_loss_.reset();
        for (const TradeResult& trade : trades_) {
            if (win_lost && trade.counted == Outcome::WIN && (!largest_win_ || trade.counted_net > *largest_win_)) {
                largest_win_ = trade.counted_net;
            }
            if (loss_lost && trade.counted == Outcome::LOSS &&
                (!largest_loss_ || trade.counted_net < *largest_loss_)) {
                largest_loss_ = trade.counted_net;
            }
        }
    }
}

PerformanceSummary PerformanceAccumulator::summary() const {
    count_changed_trades();
    PerformanceSummary s = counts_;
    const bool mixed = currencies_.size() > 1;
    if (mixed) s.data_quality.emplace_back(NOTE_MIXED_CURRENCIES);
    if (!every_net_) s.data_quality.emplace_back(NOTE_MISSING_NET_PL);
    s.winning_trade_count = wins_;
    s.losing_trade_count = losses_;
    s.breakeven_trade_count = breakevens_;
    if (every_gross_ && !mixed) {
        s.gross_profit = gross_profit_;
        s.gross_loss = gross_loss_;
    }
    if (every_net_ && !mixed) s.net_realized_pl = net_sum_;
    if (!mixed) {
        s.total_commission = costs_[0];
        s.total_taxes = costs_[1];
        s.total_fees = costs_[2];
        s.total_financing = costs_[3];
        s.total_swap = costs_[4];
        s.total_costs = costs_[5];
    }
    const std::size_t decided = s.winning_trade_count + s.losing_trade_count;
    if (decided > 0) {
        s.win_rate = core::Decimal(s.winning_trade_count) * core::Decimal(100) / core::Decimal(decided);
    }
    if (s.gross_profit && s.gross_loss && s.gross_loss->sign() < 0) {
        s.profit_factor = *s.gross_profit / s.gross_loss->abs();
    }
    if (!mixed) {
        if (s.winning_trade_count > 0) {
            s.average_win = win_sum_ / core::Decimal(s.winning_trade_count);
            s.largest_win = largest_win_;
        }
        if (s.losing_trade_count > 0) {
            s.average_loss = loss_sum_ / core::Decimal(s.losing_trade_count);
            s.largest_loss = largest_loss_;
        }
    }
    if (currencies_.size() == 1) s.account_currency = currencies_.front();
    return s;
}

std::vector<const UniversalHistoryProjection*> filter_history_refs(const std::vector<UniversalHistoryProjection>& rows,
                                                                  const HistoryFilter& filter) {
    return filtered_refs(rows, filter);
}

std::vector<UniversalHistoryProjection> filter_history(const std::vector<UniversalHistoryProjection>& rows,
                                                       const HistoryFilter& filter) {
    std::vector<UniversalHistoryProjection> out;
    const RowRefs refs = filtered_refs(rows, filter);
    out.reserve(refs.size());
    for (const UniversalHistoryProjection* row : refs) {
        out.push_back(*row);
    }
    return out;
}

PerformanceSummary summarize_performance(const std::vector<UniversalHistoryProjection>& rows,
                                         const HistoryFilter& filter) {
    return summarize_refs(filtered_refs(rows, filter));
}

PerformanceSummary summarize_performance_refs(std::span<const UniversalHistoryProjection* const> rows,
                                         const HistoryFilter& filter) {
    return summarize_refs(filtered_refs(rows, filter));
}

// ---- segments ----

namespace {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The next code point of the UTF-8 text at `i`, advancing `i`. A byte that
// starts no valid sequence comes back as its value plus 0x110000 (beyond every
// code point), so the caller copies it unchanged.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0x110000 + lead;
    }
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0x110000 + lead;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    i += length;
    return cp;
}

char32_t fold_code_point(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z') {
        return cp + 32;
    }
    if (cp < 0x80) {
        return cp;
    }
    if (cp == 0xB5) {
        return 0x3BC;  // micro sign -> Greek mu
    }
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
        return cp + 32;
    }
    if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) {
        return cp | 1;
    }
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
        return (cp & 1) ? cp + 1 : cp;
    }
    if (cp == 0x178) {
        return 0xFF;
    }
    if (cp == 0x17F) {
        return 's';
    }
    if ((cp >= 0x391 && cp <= 0x3A1) || (cp >= 0x3A3 && cp <= 0x3AB)) {
        return cp + 32;
    }
    if (cp == 0x3C2) {
        return 0x3C3;  // final sigma
    }
    if (cp >= 0x410 && cp <= 0x42F) {
        return cp + 32;
    }
    if (cp >= 0x400 && cp <= 0x40F) {
        return cp + 80;
    }
    return cp;
}

}  // namespace

std::string case_fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = next_code_point(text, i);
        if (cp >= 0x110000) {
            out.push_back(static_cast<char>(cp - 0x110000));
        } else if (cp == 0xDF) {
            out += "ss";
        } else if (cp == 0x130) {
            out += "i\xCC\x87";  // capital I with dot above -> i + combining dot
        } else {
            append_utf8(out, fold_code_point(cp));
        }
    }
    return out;
}

namespace {

using TextField = std::string UniversalHistoryProjection::*;

std::optional<std::pair<std::string_view, TextField>> segment_field(std::string_view dimension) {
    static constexpr std::array<std::pair<std::string_view, TextField>, 7> MEMBERS = {{
        {"symbol", &UniversalHistoryProjection::symbol},
        {"market", &UniversalHistoryProjection::market},
        {"exchange", &UniversalHistoryProjection::exchange},
        {"product", &UniversalHistoryProjection::product},
        {"side", &UniversalHistoryProjection::side},
        {"close_reason", &UniversalHistoryProjection::close_reason},
        {"record_type", &UniversalHistoryProjection::record_type},
    }};
    for (const auto& [label, field] : SEGMENT_FIELDS) {
        if (dimension == label || dimension == field) {
            for (const auto& [name, member] : MEMBERS) {
                if (name == field) {
                    return std::pair(name, member);
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

namespace {

using SegmentField = std::pair<std::string_view, TextField>;

SegmentField required_segment_field(std::string_view dimension) {
    const auto field = segment_field(dimension);
    if (!field) throw JournalValueError("Unsupported performance dimension: " + std::string(dimension));
    return *field;
}

// The groups of one dimension in the order rows meet them, each with its
// summary. A few groups are found by comparing texts (the last one first);
// beyond that a hash index takes over.
class DimensionGroups {
public:
    explicit DimensionGroups(TextField member) : member_(member) {}

    //! The summary of the group `row` belongs to.
    PerformanceAccumulator& of(const UniversalHistoryProjection& row) {
        const std::string& raw = row.*member_;
        const std::string_view text = raw.empty() ? SEGMENT_NOT_RECORDED : std::string_view(raw);
        if (last_ >= texts_.size() || !same_text(texts_[last_], text)) last_ = find(text);
        return summaries_[last_];
    }

    //! The dimension's segments, groups ordered by case-folded text with ties
    //! in first-seen order.
    void append_segments(std::vector<PerformanceSegment>& out, std::string_view dimension,
                         std::string_view field_name) const {
        std::vector<std::string> folded;
        folded.reserve(texts_.size());
        for (const std::string_view text : texts_) folded.push_back(case_fold(text));
        std::vector<std::size_t> order(texts_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return folded[a] < folded[b]; });
        out.reserve(out.size() + texts_.size());
        for (const std::size_t g : order) {
            std::string value(texts_[g]);
            out.push_back(PerformanceSegment{std::string(field_name) + ":" + value, std::string(dimension),
                                             std::move(value), summaries_[g].summary()});
        }
    }

private:
    static constexpr std::size_t SCANNED_GROUPS = 16;

    // Group texts are short: compared in line, without a library call.
    static bool same_text(std::string_view a, std::string_view b) noexcept {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    std::size_t find(std::string_view text) {
        if (index_.empty()) {
            for (std::size_t g = 0; g < texts_.size(); ++g) {
                if (same_text(texts_[g], text)) return g;
            }
            if (texts_.size() < SCANNED_GROUPS) return add(text);
            for (std::size_t g = 0; g < texts_.size(); ++g) index_.emplace(texts_[g], g);
        }
        const auto [it, inserted] = index_.try_emplace(text, texts_.size());
        if (inserted) add(text);
        return it->second;
    }
    std::size_t add(std::string_view text) {
        texts_.push_back(text);
        summaries_.emplace_back();
        return texts_.size() - 1;
    }

    TextField member_;
    std::vector<std::string_view> texts_;
    std::vector<PerformanceAccumulator> summaries_;
    std::unordered_map<std::string_view, std::size_t> index_;
    std::size_t last_ = 0;
};

// The dimension's segments over unique rows, in one pass: each row joins its
// group's summary as it comes.
void append_segments(std::vector<PerformanceSegment>& out, const RowRefs& rows, std::string_view dimension,
                     const SegmentField& field) {
    DimensionGroups groups(field.second);
    for (const UniversalHistoryProjection* row : rows) groups.of(*row).add(*row);
    groups.append_segments(out, dimension, field.first);
}

}  // namespace

std::vector<PerformanceSegment> segment_performance(const std::vector<UniversalHistoryProjection>& rows,
                                                    std::string_view dimension) {
    const SegmentField field = required_segment_field(dimension);
    std::vector<PerformanceSegment> segments;
    append_segments(segments, unique_refs(rows), dimension, field);
    return segments;
}

std::vector<PerformanceSegment> segment_performance_refs(std::span<const UniversalHistoryProjection* const> rows,
                                                    std::string_view dimension) {
    const SegmentField field = required_segment_field(dimension);
    std::vector<PerformanceSegment> segments;
    append_segments(segments, filtered_refs(rows, {}), dimension, field);
    return segments;
}

std::vector<PerformanceSegment> segment_performance(const std::vector<UniversalHistoryProjection>& rows,
                                                    std::span<const std::string> dimensions) {
    std::vector<SegmentField> fields;
    fields.reserve(dimensions.size());
    for (const std::string& dimension : dimensions) fields.push_back(required_segment_field(dimension));
    const RowRefs unique = unique_refs(rows);
    std::vector<PerformanceSegment> segments;
    for (std::size_t d = 0; d < dimensions.size(); ++d) append_segments(segments, unique, dimensions[d], fields[d]);
    return segments;
}

PerformanceBreakdown performance_breakdown(const std::vector<UniversalHistoryProjection>& rows,
                                           std::span<const std::string> dimensions) {
    std::vector<DimensionGroups> groups;
    groups.reserve(dimensions.size());
    for (const std::string& dimension : dimensions) groups.emplace_back(required_segment_field(dimension).second);
    PerformanceAccumulator summary;
    // One pass over the rows, which are large: each is read once for all.
    for (const UniversalHistoryProjection* row : unique_refs(rows)) {
        summary.add(*row);
        for (DimensionGroups& dimension : groups) dimension.of(*row).add(*row);
    }
    PerformanceBreakdown out;
    out.summary = summary.summary();
    for (std::size_t d = 0; d < dimensions.size(); ++d) {
        groups[d].append_segments(out.segments, dimensions[d], required_segment_field(dimensions[d]).first);
    }
    return out;
}

// ---- dialog texts ----

std::string metric_date_range_text(const std::optional<core::UtcTime>& date_from,
                                   const std::optional<core::UtcTime>& date_to) {
    if (!date_from && !date_to) {
        return "All canonical history";
    }
    const std::string start = date_from ? core::format_iso_utc(*date_from, core::IsoPrecision::AUTO) : "Beginning";
    const std::string end = date_to ? core::format_iso_utc(*date_to, core::IsoPrecision::AUTO) : "Latest";
    return start + " to " + end;
}

std::vector<std::pair<std::string, std::string>> metric_detail_rows(std::string_view metric_key,
                                                                    std::string_view value_text,
                                                                    const std::optional<core::UtcTime>& date_from,
                                                                    const std::optional<core::UtcTime>& date_to,
                                                                    const std::optional<std::string>& account_currency,
                                                                    const std::vector<std::string>& data_quality) {
    const ResolvedMetricDefinition definition = metric_definition(metric_key);
    std::string quality;
    for (const std::string& note : data_quality) {
        if (!quality.empty()) {
            quality += '\n';
        }
        quality += note;
    }
    return {
        {"Metric", definition.name},
        {"Value", std::string(value_text)},
        {"Supported", definition.supported ? "Yes" : "No"},
        {"Classification", definition.classification},
        {"Canonical source", definition.source},
        {"Definition", definition.definition},
        {"Included", definition.included_records},
        {"Excluded", definition.excluded_records},
        {"Date range", metric_date_range_text(date_from, date_to)},
        {"Account currency", account_currency && !account_currency->empty() ? *account_currency : "Not recorded"},
        {"Data quality", data_quality.empty() ? std::string("No known limitations") : quality},
    };
}

}  // namespace tav::journal
