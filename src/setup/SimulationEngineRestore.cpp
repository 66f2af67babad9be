// setup/SimulationEngineRestore.cpp
#include "setup/SimulationEngineRestore.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/SharedText.hpp"
#include "setup/SavedSimulationRecords.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/AccountManager.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"
#include "trading/StopOutEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/orders/DraftOrder.hpp"
#include "trading/orders/PendingOrderManager.hpp"
#include "trading/trade_cost_reconciliation.hpp"
#include "trading/trade_state.hpp"

namespace tav::setup {

namespace {

using core::Json;

const Json NULL_JSON = nullptr;

const Json& member(const Json& document, std::string_view key) {
    if (!document.is_object()) return NULL_JSON;
    const auto found = document.find(key);
    return found == document.end() ? NULL_JSON : *found;
}

bool has_member(const Json& document, std::string_view key) {
    return document.is_object() && document.contains(key);
}

bool is_empty(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

std::optional<double> parse_double(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double number_or(const Json& value, double fallback) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) return parse_double(value.get_ref<const std::string&>()).value_or(fallback);
    return fallback;
}

double number_member(const Json& document, std::string_view key, double fallback) {
    const Json& value = member(document, key);
    return is_empty(value) ? fallback : number_or(value, fallback);
}

int int_member(const Json& document, std::string_view key, int fallback, int empty_value) {
    const Json& value = member(document, key);
    if (!has_member(document, key)) return fallback;
    if (is_empty(value)) return empty_value;
    return static_cast<int>(number_or(value, fallback));
}

bool bool_member(const Json& document, std::string_view key, bool fallback) {
    const Json& value = member(document, key);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    return fallback;
}

std::string text_member(const Json& document, std::string_view key, std::string_view fallback) {
    const Json& value = member(document, key);
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) return value.get<std::string>();
    if (value.is_number() || value.is_boolean()) return value.dump();
    return std::string(fallback);
}

std::string lower_trimmed(std::string text) {
    const auto not_space = [](unsigned char c) { return std::isspace(c) == 0; };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

core::Decimal decimal_of(double value) { return core::Decimal::from_double(value); }

}  // namespace

// ---- configure ----------------------------------------------------------------

void configure_stop_out_engine(trading::StopOutEngine& engine, const Json& margin_call_level,
                               const Json& stop_out_level) {
    engine.configure(margin_call_level.is_null() ? Json(DEFAULT_MARGIN_CALL_LEVEL.to_double()) : margin_call_level,
                     stop_out_level.is_null() ? Json(DEFAULT_STOP_OUT_LEVEL.to_double()) : stop_out_level);
    engine.reset();
}

void configure_commission_engine(trading::CommissionEngine& engine, const SimulationConfig& config) {
    trading::CommissionConfig commission;
    commission.enabled = config.commission_enabled;
    commission.commission_type = config.commission_type.empty() ? std::string(trading::COMMISSION_NONE)
                                                                : config.commission_type;
    commission.amount = config.commission_amount.to_double();
    engine.configure(std::move(commission));
}

void configure_swap_engine(trading::SwapEngine& engine, const SimulationConfig& config) {
    trading::SwapConfig swap;
    swap.enabled = config.swap_enabled;
    swap.long_swap = config.long_swap.to_double();
    swap.short_swap = config.short_swap.to_double();
    engine.configure(swap);
}

void configure_spread_engine(trading::SpreadEngine& engine, const SimulationConfig& config) {
    engine.set_config(trading::SpreadConfig{config.spread_mode, Json(config.fixed_spread.to_double()), config.symbol});
}

void configure_slippage_engine(trading::SlippageEngine& engine, const SimulationConfig& config) {
    trading::SlippageSettings settings;
    settings.slippage_enabled = config.slippage_enabled;
    settings.slippage_value = config.slippage_value.to_double();
    settings.slippage_mode = config.slippage_mode;
    settings.symbol = config.symbol;
    engine.configure(std::move(settings));
}

// ---- engine restores ------------------------------------------------------------

SimulationConfig engine_restore_config(const Json& document, std::string_view fallback_symbol) {
    SimulationConfig config;
    config.symbol = text_member(document, "symbol", fallback_symbol);
    config.timeframe = text_member(document, "selected_timeframe", "M1");
    const Json& timestamp = member(document, "replay_current_timestamp");
    std::optional<core::UtcTime> start;
    if (timestamp.is_string()) {
        start = storage::canonical_utc_datetime(storage::TimeValue(timestamp.get_ref<const std::string&>()));
    }
    config.start_datetime =
        start.value_or(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
    config.mode = text_member(document, "mode", "Training Mode");
    config.source_label = text_member(document, "data_source", "Local CSV");
    return config;
}

void read_restored_news_fields(const Json& document, SimulationConfig& config) {
    config.news_enabled = bool_member(document, "news_enabled", false);
    config.show_news_markers = bool_member(document, "show_news_markers", true);
    config.show_high_impact_news = bool_member(document, "show_high_impact_news", true);
    config.show_medium_impact_news = bool_member(document, "show_medium_impact_news", true);
    config.show_low_impact_news = bool_member(document, "show_low_impact_news", true);
    config.show_holiday_news = bool_member(document, "show_holiday_news", true);
    config.news_notifications_enabled = bool_member(document, "news_notifications_enabled", true);
    config.news_notification_impact_policy =
        text_member(document, "news_notification_impact_policy", "High + Medium");
    config.news_countdown_alerts_enabled = bool_member(document, "news_countdown_alerts_enabled", true);
    config.news_release_alerts_enabled = bool_member(document, "news_release_alerts_enabled", true);
    config.news_countdown_15m = bool_member(document, "news_countdown_15m", true);
    config.news_countdown_10m = bool_member(document, "news_countdown_10m", true);
    config.news_countdown_5m = bool_member(document, "news_countdown_5m", true);
    config.news_countdown_1m = bool_member(document, "news_countdown_1m", true);
    config.news_countdown_30s = bool_member(document, "news_countdown_30s", true);
    // A stored 0 would show nothing: it reads as the default, like a missing or empty value.
    config.news_notification_duration_seconds = int_member(document, "news_notification_duration_seconds", 8, 8);
    if (config.news_notification_duration_seconds == 0) config.news_notification_duration_seconds = 8;
    config.news_notification_position = text_member(document, "news_notification_position", "Bottom Right");
    config.news_notification_sound_enabled = bool_member(document, "news_notification_sound_enabled", false);
    config.news_notification_history_size = int_member(document, "news_notification_history_size", 100, 0);
}

void restore_leverage_state(const Json& document, trading::LeverageEngine& engine, SetupFormControls* form) {
    const Json& saved = member(document, "account_leverage");
    if (!engine.set_leverage(saved.is_null() ? Json(DEFAULT_LEVERAGE) : saved)) engine.set_leverage(DEFAULT_LEVERAGE);
    if (form != nullptr) form->set_account_leverage(engine.current_leverage());
}

void restore_stop_out_state(const Json& document, trading::StopOutEngine& engine) {
    configure_stop_out_engine(engine, member(document, "margin_call_level"), member(document, "stop_out_level"));
}

void restore_account_currency_state(const Json& document, SetupFormControls* form) {
    if (form != nullptr) form->select_currency(text_member(document, "account_currency", "USD"));
}

void restore_commission_state(const Json& document, trading::CommissionEngine& engine,
                              const trading::StopOutEngine* stop_out, SetupFormControls* form) {
    SimulationConfig config;
    config.commission_enabled = bool_member(document, "commission_enabled", false);
    config.commission_type = text_member(document, "commission_type", trading::COMMISSION_NONE);
    config.commission_amount = decimal_of(number_member(document, "commission_amount", 0.0));
    configure_commission_engine(engine, config);
    if (form == nullptr) return;
    form->set_commission(config.commission_enabled, config.commission_type, config.commission_amount.to_double());
    if (stop_out != nullptr) form->set_margin_levels(stop_out->margin_call_level(), stop_out->stop_out_level());
}

void restore_swap_state(const Json& document, trading::SwapEngine& engine, SetupFormControls* form) {
    const double older = number_member(document, "swap_value", 0.0);
    SimulationConfig config;
    config.swap_enabled = bool_member(document, "swap_enabled", false);
    config.long_swap =
        decimal_of(has_member(document, "long_swap") ? number_member(document, "long_swap", 0.0) : older);
    config.short_swap =
        decimal_of(has_member(document, "short_swap") ? number_member(document, "short_swap", 0.0) : older);
    configure_swap_engine(engine, config);
    if (form != nullptr) form->set_swap(config.swap_enabled, config.long_swap.to_double(), config.short_swap.to_double());
}

void restore_spread_state(const Json& document, trading::SpreadEngine& engine, std::string_view fallback_symbol,
                          SetupFormControls* form) {
    SimulationConfig config = engine_restore_config(document, fallback_symbol);
    config.spread_mode = text_member(document, "spread_mode", "Variable");
    config.fixed_spread = decimal_of(has_member(document, "fixed_spread") ? number_member(document, "fixed_spread", 0.0)
                                                                          : number_member(document, "spread", 0.0));
    configure_spread_engine(engine, config);
    if (form == nullptr) return;
    const std::string mode = lower_trimmed(config.spread_mode);
    form->set_spread(mode == "fixed" || mode == "zero" ? mode : "variable", config.fixed_spread.to_double());
}

void restore_slippage_state(const Json& document, trading::SlippageEngine& engine, std::string_view fallback_symbol,
                            SetupFormControls* form) {
    SimulationConfig config = engine_restore_config(document, fallback_symbol);
    config.slippage_enabled = bool_member(document, "slippage_enabled", false);
    config.slippage_mode = text_member(document, "slippage_mode", "Fixed");
    config.slippage_value = decimal_of(number_member(document, "slippage_value", 0.0));
    configure_slippage_engine(engine, config);
    if (form != nullptr) {
        form->set_slippage(config.slippage_enabled, config.slippage_mode, config.slippage_value.to_double());
    }
}

void restore_news_state(const Json& document, NewsRestorePort* news, std::string_view fallback_symbol,
                        SetupFormControls* form) {
    SimulationConfig config = engine_restore_config(document, fallback_symbol);
    read_restored_news_fields(document, config);
    if (news != nullptr) {
        news->configure_notifications(config);
        news->load_news_events(config);
    }
    if (form != nullptr && form->set_news_controls(config) && news != nullptr) {
        if (const std::optional<SimulationConfig> from_form = form->news_config_from_controls()) {
            news->configure_notifications(*from_form);
        }
    }
    if (news != nullptr) news->refresh_news_markers();
}

void restore_engine_states(const Json& document, const SimulationEngines& engines, NewsRestorePort* news,
                           std::string_view fallback_symbol, SetupFormControls* form) {
    if (engines.leverage != nullptr) restore_leverage_state(document, *engines.leverage, form);
    if (engines.stop_out != nullptr) restore_stop_out_state(document, *engines.stop_out);
    restore_account_currency_state(document, form);
    if (engines.commission != nullptr) restore_commission_state(document, *engines.commission, engines.stop_out, form);
    if (engines.swap != nullptr) restore_swap_state(document, *engines.swap, form);
    if (engines.spread != nullptr) restore_spread_state(document, *engines.spread, fallback_symbol, form);
    if (engines.slippage != nullptr) restore_slippage_state(document, *engines.slippage, fallback_symbol, form);
    restore_news_state(document, news, fallback_symbol, form);
}

// ---- account and trading restores ------------------------------------------------

void restore_account_state(const Json& document, trading::AccountManager& account) {
    const double starting = number_member(document, "initial_deposit", 10000.0);
    const double balance = number_member(document, "account_balance", starting);
    const double equity = number_member(document, "equity", balance);
    account.restore(starting, balance, equity, number_member(document, "closed_pnl", 0.0));
    account.set_account_currency(text_member(document, "account_currency", "USD"));
}

void restore_trade_state(const Json& document, trading::PositionManager& positions, SavedSimulationRecords* records) {
    if (records != nullptr) {
        records->restore_trades(document, positions);
    } else {
        trading::restore_position_forms(document, positions);
    }
}

void restore_margin_state(trading::MarginEngine& margin, const trading::PositionManager& positions,
                          const std::string& account_currency) {
    margin.clear_allocations();
    margin.reserve_allocations(positions.open_positions_view().size());
    for (const auto& trade : positions.open_positions_view()) {
        if (!trade) continue;
        if (trade->margin_allocation) {
            const Json stored = trade->margin_allocation->to_dict();
            margin.restore_allocation(*trade, stored);
        } else {
            margin.migrate_legacy_trade(*trade, account_currency);
        }
    }
}

namespace {

// Whether the ledger `migrate_legacy_trade_costs` makes of a closed record can
// wait until it is asked for: nothing in the record's figures makes that
// migration fail (a negative or non-finite commission, a non-finite swap, a
// swap on a volume that is no quantity), so that a restore refuses what it
// refused when every ledger was made at once.
bool legacy_costs_can_wait(const trading::Trade& trade) {
    if (trade.status != "CLOSED") return false;
    for (const double commission : {trade.entry_commission, trade.exit_commission}) {
        if (!(commission >= 0.0) || !std::isfinite(commission)) return false;
    }
    if (trade.total_swap == 0.0) return true;
    return std::isfinite(trade.total_swap) && std::isfinite(trade.swap_rate) && std::isfinite(trade.initial_volume) &&
           trade.initial_volume >= 0.0;
}

}  // namespace

void restore_cost_state(const trading::PositionManager& positions, const std::string& account_currency) {
    const std::span<const std::shared_ptr<trading::Trade>> trades = positions.trades_view();
    const auto migrated = [](const std::shared_ptr<trading::Trade>& trade) { return trade && !trade->cost_allocation; };
    const auto currency_of = [&](const trading::Trade& trade) -> const std::string& {
        return !trade.cost_currency.empty() ? trade.cost_currency.str() : account_currency;
    };
    // The closed records of an older save get their ledgers when these are
    // asked for (a booking, a save); the account's totals take their amounts
    // straight from the records' figures. One currency text serves them all.
    // The open records, those whose figures the migration refuses and those
    // without a currency (on a record an empty one reads as none set) get
    // their ledgers now.
    core::SharedText shared;  // the currency last handed out
    for (const auto& trade : trades) {
        if (!migrated(trade)) continue;
        const std::string& currency = currency_of(*trade);
        if (currency.empty() || !legacy_costs_can_wait(*trade)) {
            trade->cost_allocation = core::SharedValue<trading::TradeCostAllocation>::make(
                trading::migrate_legacy_trade_costs(*trade, currency));
            continue;
        }
        if (shared != currency) shared = currency;
        trade->legacy_cost_currency = shared;
    }
}

void restore_pending_order_state(const Json& document, trading::PendingOrderManager& orders,
                                 SavedSimulationRecords* records) {
    orders.clear();
    if (records != nullptr) {
        records->restore_pending_orders(orders);
        return;
    }
    const Json& saved = member(document, "pending_orders");
    if (saved.is_array()) orders.load(saved);
}

void restore_journal_context_state(const Json& document, JournalContextRestorePort* queue) {
    if (queue == nullptr) return;
    if (has_member(document, "journal_context")) {
        queue->restore_simulation_state(member(document, "journal_context"));
    } else {
        queue->restore_simulation_state(std::nullopt);
    }
}

void LegacyJournalRestorePort::replace_entries_read(StreamedJournalReader& /*read*/) {
    throw core::RuntimeError("This journal takes no entries read with the file");
}

void restore_performance_state(const Json& document, trading::TradeHistoryManager* history,
                               LegacyJournalRestorePort* journal, SavedSimulationRecords* records) {
    if (history != nullptr && records != nullptr) {
        records->restore_history(*history);
    } else if (history != nullptr) {
        std::vector<trading::TradeRecord> records;
        const Json& saved = member(document, "history");
        if (saved.is_array()) {
            records.reserve(saved.size());
            for (const Json& element : saved) {
                records.push_back(trading::TradeRecord::from_json(trading::normalize_trade_record(element)));
            }
        }
        history->edit_records() = std::move(records);
    }
    if (journal != nullptr && (records == nullptr || !records->restore_journal(*journal))) {
        const Json& entries = member(document, "journal");
        journal->replace_entries(entries.is_array() ? entries : Json::array());
    }
}

namespace {

//! The order numbers by trade id that the orders, history and journal
//! following the trades take: the last position's number for each id, over
//! which an order's number (set here) comes first. The positions' numbers
//! are found through a table of places in the book, a few bytes a position:
//! a map of id texts to number texts cost a long closed list some hundred
//! bytes a position while the restore held it.
class RestoredOrderNumbers {
public:
    explicit RestoredOrderNumbers(std::span<const std::shared_ptr<trading::Trade>> trades) : trades_(trades) {
        if (trades.size() >= UINT32_MAX) throw core::RuntimeError("The simulation holds too many positions.");
        // At most two slots in three taken, so that a search ends soon at an empty one.
        slots_.assign(std::bit_ceil(std::max<std::size_t>(16, trades.size() + trades.size() / 2 + 1)), 0);
        for (std::size_t i = 0; i < trades.size(); ++i) {
            // The last position of an id wins.
            if (trades[i]) slots_[slot(trades[i]->uuid())] = static_cast<std::uint32_t>(i + 1);
        }
    }

    [[nodiscard]] const std::string* find(std::string_view id) const {
        if (const auto order = orders_.find(id); order != orders_.end()) return &order->second;
        const std::uint32_t place = slots_[slot(id)];
        return place != 0 ? &trades_[place - 1]->visible_trade_id : nullptr;
    }
    void set_order_number(const std::string& id, const std::string& number) { orders_.insert_or_assign(id, number); }

private:
    //! The slot of `id`: the one holding a position with it, else the empty one where it goes.
    [[nodiscard]] std::size_t slot(std::string_view id) const noexcept {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = std::hash<std::string_view>{}(id) & mask;; at = (at + 1) & mask) {
            const std::uint32_t held = slots_[at];
            if (held == 0 || trades_[held - 1]->uuid() == id) return at;
        }
    }

    std::span<const std::shared_ptr<trading::Trade>> trades_;
    std::vector<std::uint32_t> slots_;  //!< book place + 1 of a position, 0 for an empty slot
    std::map<std::string, std::string, std::less<>> orders_;
};

}  // namespace

void migrate_visible_trade_ids(const Json* document, trading::PositionManager& positions,
                               trading::PendingOrderManager& orders, trading::TradeHistoryManager* history,
                               trading::TradeIdGenerator& generator, LegacyJournalRestorePort* journal) {
    const Json& doc = document != nullptr ? *document : NULL_JSON;
    const std::span<const std::shared_ptr<trading::Trade>> trades = positions.trades_view();

    // The numbers as they stand (an empty one is an absent number), in bulk.
    std::vector<std::string_view> existing;
    existing.reserve(trades.size() + orders.all_orders().size() + (history != nullptr ? history->records().size() : 0));
    for (const auto& trade : trades) {
        if (trade) existing.emplace_back(trade->visible_trade_id);
    }
    for (const auto& order : orders.all_orders()) {
        if (order) existing.emplace_back(order->visible_trade_id);
    }
    if (history != nullptr) {
        for (const trading::TradeRecord& record : history->records()) existing.emplace_back(record.visible_trade_id);
    }
    const Json& saved_next = member(doc, "next_visible_trade_id");
    const std::optional<std::int64_t> next = trading::TradeIdGenerator::read_number(saved_next);
    generator.restore_numbers(next && *next >= trading::TradeIdGenerator::DEFAULT_START ? Json(*next) : Json(nullptr),
                              existing);

    // A positive whole number is kept (and reserved again); anything else
    // takes the next free number.
    const auto assign = [&generator](std::string& number) {
        if (number.empty() || !trading::TradeIdGenerator::read_number(std::string_view(number))) {
            number = generator.next();
        } else {
            number = generator.reserve(std::string_view(number));
        }
    };
    // The numbers by uuid, for the orders, history and journal that follow
    // the trades; without any of them nobody asks (a long closed list's map
    // would be built for nothing).
    for (const auto& trade : trades) {
        if (trade) assign(trade->visible_trade_id);
    }
    const bool numbers_asked =
        !orders.all_orders().empty() || (history != nullptr && !history->records().empty()) || journal != nullptr;
    if (!numbers_asked) return;
    RestoredOrderNumbers numbers(trades);
    for (const auto& order : orders.all_orders()) {
        if (!order) continue;
        if (const std::string* found = numbers.find(order->uuid())) {
            order->visible_trade_id = *found;
        } else {
            assign(order->visible_trade_id);
        }
        numbers.set_order_number(order->uuid(), order->visible_trade_id);
    }
    if (history != nullptr) {
        for (trading::TradeRecord& record : history->edit_records()) {
            if (const std::string* found = numbers.find(record.trade_id)) {
                record.visible_trade_id = *found;
            } else {
                assign(record.visible_trade_id);
            }
        }
    }
    if (journal != nullptr) {
        journal->apply_order_numbers([&numbers](std::string_view id) { return numbers.find(id); });
    }
}

// ---- workspace restores -------------------------------------------------------------

std::optional<double> state_optional_price(const Json& document, std::string_view key, std::string_view older_key,
                                           const std::function<std::optional<double>(const std::string&)>& parse) {
    const Json& value = has_member(document, key) ? member(document, key) : member(document, older_key);
    if (value.is_null()) return std::nullopt;
    if (value.is_number()) {
        const double price = value.get<double>();
        return price > 0.0 && std::isfinite(price) ? std::optional<double>(price) : std::nullopt;
    }
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (parse) return parse(text);
    const std::optional<double> parsed = parse_double(text);
    return parsed && *parsed > 0.0 ? parsed : std::nullopt;
}

void restore_control_panel_state(const Json& document, trading::DraftOrder& draft, ControlPanelRestorePort* panel) {
    const std::string type = text_member(document, "draft_type", "");
    const trading::DraftOrderType market_type =
        trading::draft_type_from_direction(text_member(document, "draft_direction", "BUY"));
    if (type.empty()) {
        draft.set_type(market_type);
    } else {
        try {
            draft.set_type(type);
        } catch (const core::ValueError&) {
            draft.set_type(market_type);
        }
    }
    draft.sizing_mode = text_member(document, "sizing_mode", trading::SIZING_MODE_RISK);
    draft.risk_percent = number_member(document, "risk_percent", 1.0);
    draft.fixed_lots = number_member(document, "lot_size", 0.01);
    const double balance = has_member(document, "account_balance") ? number_member(document, "account_balance", 10000.0)
                                                                    : number_member(document, "initial_deposit", 10000.0);
    std::optional<trading::MarketSnapshot> snapshot;
    if (const Json& saved = member(document, "draft_entry_snapshot"); saved.is_object()) {
        snapshot = trading::market_snapshot_from_state(saved);
    }
    std::function<std::optional<double>(const std::string&)> parse;
    if (panel != nullptr) parse = [panel](const std::string& text) { return panel->parse_price(text); };
    draft.pending_sl = state_optional_price(document, "pending_sl", "sl_value", parse);
    draft.pending_tp = state_optional_price(document, "pending_tp", "tp_value", parse);
    if (panel == nullptr) return;
    panel->set_sizing_mode(draft.sizing_mode);
    panel->set_account_balance_field(balance);
    panel->set_draft_entry_snapshot(std::move(snapshot));
    panel->refresh_after_restore();
    if (draft.pending_sl || draft.pending_tp) panel->show_draft_order_card();
}

std::optional<std::string> restored_active_trade_id(const Json& document, const trading::PositionManager& positions) {
    const Json& saved = member(document, "active_trade_id");
    if (saved.is_string()) {
        if (const auto trade = positions.find_open_trade(saved.get_ref<const std::string&>())) return trade->trade_id;
    }
    if (const auto latest = positions.get_open_position()) return latest->trade_id;
    return std::nullopt;
}

std::optional<int> restore_chart_ranges(const Json& document, ChartRestorePort* chart) {
    if (chart != nullptr) {
        chart->restore_workspace_view(document);
        chart->validate_chart_visible_state();
    }
    const Json& range = member(document, "chart_visible_x_range");
    if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number()) return std::nullopt;
    const double width = range[1].get<double>() - range[0].get<double>();
    if (!std::isfinite(width)) return std::nullopt;
    return std::max(MINIMUM_VISIBLE_BAR_COUNT, static_cast<int>(std::trunc(width)));
}

void restore_journal_panel_state(const Json& document, JournalPanelRestorePort* panel) {
    if (panel == nullptr) return;
    const Json& state = member(member(document, "journal_context"), "panel");
    if (state.is_object()) panel->restore_saved_panel_state(state);
}

std::optional<std::filesystem::path> existing_saved_journal_path(const std::string& resolved_path) {
    if (resolved_path.empty()) return std::nullopt;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(std::filesystem::path(resolved_path), error);
    if (error) return std::nullopt;
    if (!std::filesystem::is_regular_file(canonical, error) || error) return std::nullopt;
    if (lower_trimmed(canonical.extension().string()) != ".ovj") return std::nullopt;
    return canonical;
}

void restore_journal_workspace_state(const Json& document, JournalWorkspaceRestorePort& journal,
                                     const std::function<std::string(std::string_view)>& resolve) {
    const Json& workspace = member(document, "journal_workspace");
    if (!workspace.is_object()) return;
    const std::string saved = text_member(workspace, "active_ovj_path", "");
    if (!saved.empty()) {
        const std::string resolved = resolve ? resolve(saved) : saved;
        if (const std::optional<std::filesystem::path> path = existing_saved_journal_path(resolved)) {
            if (!journal.activate_existing_journal(*path)) {
                core::get_logger(RESTORE_LOG_NAME)
                    ->warn("Saved journal could not be opened; the active journal was kept: {}", path->string());
            }
        } else {
            core::get_logger(RESTORE_LOG_NAME)
                ->warn("Saved journal is not an existing .ovj file; the active journal was kept: {}", saved);
        }
    }
    const Json& review = member(workspace, "review");
    if (review.is_object() && journal.has_active_journal()) journal.restore_review_state(review);
}

}  // namespace tav::setup
