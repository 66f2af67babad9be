// setup/SimulationCapture.cpp
#include "setup/SimulationCapture.hpp"

#include <chrono>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "core/Sha256.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"
#include "setup/dataset_fingerprint.hpp"
#include "trading/AccountManager.hpp"
#include "trading/AccountMarginState.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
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

Json optional_number(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json section(const std::function<Json()>& contributor, Json fallback) {
    return contributor ? contributor() : std::move(fallback);
}

std::string portable(const SimulationCaptureInputs& inputs, const std::string& path) {
    if (path.empty()) return {};
    return inputs.portable_path ? inputs.portable_path(std::filesystem::path(path)) : path;
}

bool names_existing_file(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

Json trading_date(const ReplayDataSelection& selection, const std::optional<core::UtcTime>& timestamp) {
    if (!selection.active_replay_instrument_context || !timestamp) return nullptr;
    const auto day = selection.active_replay_instrument_context->trading_date(*timestamp);
    return core::format_iso_date(std::chrono::sys_days{day.time_since_epoch()});
}

}  // namespace

Json simulation_content(Json document) {
    if (!document.is_object()) return document;
    for (const char* key : {"workspace_state", "chart_visible_x_range", "chart_visible_y_range",
                            "replay_viewport_state", "replay_viewport_memory", "auto_follow_state"}) {
        document.erase(key);
    }
    if (const auto context = document.find("journal_context"); context != document.end() && context->is_object()) {
        context->erase("panel");
    }
    // The margin snapshot carries the wall-clock time it was taken at.
    if (const auto margin = document.find("account_margin_state"); margin != document.end() && margin->is_object()) {
        margin->erase("calculation_timestamp");
    }
    return document;
}

std::string canonical_time_text(core::UtcTime instant) {
    return core::format_iso_utc(instant, core::IsoPrecision::SECONDS);
}

std::optional<Json> journal_context_simulation_state(std::optional<Json> queue_state,
                                                     std::optional<Json> panel_state) {
    if (!queue_state || queue_state->is_null()) return std::nullopt;
    Json state = std::move(*queue_state);
    if (panel_state && state.is_object()) state["panel"] = std::move(*panel_state);
    return state;
}

namespace {

//! What a capture for comparison takes of the large lists instead of their
//! elements in the document.
class ContentDigest final : public ContentDigestFeed {
public:
    void json(const Json& value) override {
        // One buffer for every value: the large lists go through here element by element.
        buffer_.clear();
        core::append_json(buffer_, value);
        text(buffer_);
    }
    void text(std::string_view value) override {
        number(value.size());
        sha_.update(value);
    }
    void figure(std::optional<double> value) override {
        number(value.has_value());
        number(value.value_or(0.0));
    }
    void whole(std::optional<std::int64_t> value) override {
        number(value.has_value());
        number(value.value_or(0));
    }
    template <class Number>
    void number(Number value) {
        static_assert(std::is_trivially_copyable_v<Number>);
        sha_.update(&value, sizeof value);
    }
    //! A closed record by its identity and closing figures: the book only adds
    //! closed records, and a record once closed keeps its fields, so the
    //! process-unique serial stands for the rest of its form.
    void closed_trade(const trading::Trade& trade) {
        number(trade.serial);
        number(trade.close_time ? trade.close_time->time_since_epoch().count() : 0);
        number(trade.close_price.value_or(0.0));
        number(trade.net_profit);
        number(trade.current_volume);
        number(trade.partial_close_events.size());
        text(trade.visible_trade_id);
        text(trade.status);
    }
    //! A history record by its fields, as its mapping form holds them.
    void history_record(const trading::TradeRecord& r) {
        static_assert(trading::TRADE_RECORD_FIELDS.size() == 34, "a new record field joins the digest here");
        for (const std::string* field : {&r.trade_id, &r.visible_trade_id, &r.symbol, &r.timeframe, &r.direction,
                                         &r.entry_time, &r.exit_time, &r.trade_duration, &r.close_reason}) {
            text(*field);
        }
        for (const double figure :
             {r.entry_price, r.exit_price, r.lot_size, r.risk_amount, r.profit_loss, r.entry_commission,
              r.exit_commission, r.gross_profit, r.commission, r.swap, r.long_swap_rate, r.short_swap_rate,
              r.total_costs, r.net_profit, r.profit_loss_percent, r.rr_planned, r.rr_achieved, r.required_margin,
              r.used_margin_at_entry, r.equity_at_entry}) {
            number(figure);
        }
        for (const std::optional<double>* level : {&r.stop_loss, &r.take_profit, &r.initial_stop_loss}) {
            number(level->has_value());
            number(level->value_or(0.0));
        }
        number(r.swap_days);
        if (r.spread_snapshot.is_object() && r.spread_snapshot.empty()) {
            number(0);
        } else {
            json(r.spread_snapshot);
        }
    }
    [[nodiscard]] SimulationContentDigest finish() { return sha_.finish(); }

private:
    core::Sha256 sha_;
    std::string buffer_;
};

Json build_workspace_state(const SimulationCaptureInputs& inputs, ContentDigest* digest);

}  // namespace

Json collect_workspace_state(const SimulationCaptureInputs& inputs) { return build_workspace_state(inputs, nullptr); }

SimulationContentDigest simulation_content_digest(const SimulationCaptureInputs& inputs) {
    ContentDigest digest;
    const Json document = simulation_content(build_workspace_state(inputs, &digest));
    digest.json(document);
    return digest.finish();
}

namespace {

// With a digest, the closed trades, history records and legacy journal
// entries go into it one by one and their lists stay empty in the document.
Json build_workspace_state(const SimulationCaptureInputs& inputs, ContentDigest* digest) {
    const SimulationConfig& config = *inputs.config;
    const ReplayDataSelection& selection = *inputs.selection;
    const SimulationTradingState& trading = inputs.trading;
    const SimulationCaptureContributors& contributors = inputs.contributors;
    const ReplayObservation& replay = inputs.replay;
    const bool tick_replay = replay.mode == "Tick Replay";
    const auto& context = selection.active_replay_instrument_context;

    // Everything is read before the first key is written.
    const std::optional<ChartWorkspaceCapture> chart =
        contributors.chart ? contributors.chart() : std::optional<ChartWorkspaceCapture>{};
    const std::string& replay_dataset = tick_replay ? selection.selected_tick_path : selection.selected_csv_path;
    std::optional<Json> journal_context =
        contributors.journal_context ? contributors.journal_context() : std::optional<Json>{};
    std::optional<ChallengeCapture> challenge;
    if (config.mode == "Prop Firm Challenge" && contributors.challenge) challenge = contributors.challenge();

    const std::span<const std::shared_ptr<trading::Trade>> open_trades = trading.positions->open_positions_view();
    const trading::AccountMarginState margin =
        trading.margin->account_state(*trading.account, open_trades, config.account_currency);
    const trading::TradeCostReconciliationResult costs =
        trading::reconcile_position_costs(trading.positions->trades_view());
    Json position_forms = Json::object();
    if (digest != nullptr) {
        // The applied lifecycle ids are those of the trades, open and closed.
        trading::write_open_position_forms(*trading.positions, position_forms);
        position_forms["closed_trades"] = Json::array();
        position_forms["applied_lifecycle_event_ids"] = Json::array();
        for (const std::shared_ptr<trading::Trade>& trade : trading.positions->trades_view()) {
            if (trade && trade->status == "CLOSED") digest->closed_trade(*trade);
        }
    } else {
        trading::write_position_forms(*trading.positions, position_forms);
    }

    Json doc = Json::object();
    doc["session_version"] = 1;
    doc["simulation_version"] = 1;
    doc["application_version"] = APPLICATION_VERSION;
    doc["symbol"] = inputs.symbol;
    doc["data_source"] = config.source_label;
    doc["mode"] = config.mode;
    doc["challenge_session_id"] = challenge ? challenge->session_id : std::string();
    doc["challenge_definition_id"] = challenge ? challenge->definition_id : std::string();
    doc["prop_firm_workspace"] = challenge ? std::move(challenge->workspace) : Json(nullptr);
    doc["replay_mode"] = replay.mode;
    doc["original_csv_path"] = tick_replay ? std::string() : portable(inputs, selection.selected_csv_path);
    const std::string tick_path = portable(inputs, selection.selected_tick_path);
    doc["tick_csv_path"] = tick_path;
    doc["selected_timeframe"] = config.timeframe;
    doc["replay_current_index"] = replay.current_index;
    doc["current_tick_index"] = replay.tick_index;
    doc["tick_replay_state"] = Json{{"tick_csv_path", tick_path}, {"current_tick_index", replay.tick_index}};
    doc["candle_replay_state"] = Json{{"current_bar", replay.current_index}, {"timeframe", config.timeframe}};
    doc["replay_current_timestamp"] =
        replay.current_timestamp ? Json(canonical_time_text(*replay.current_timestamp)) : Json(nullptr);
    doc["replay_speed"] = replay.speed ? Json(*replay.speed) : Json(REPLAY_SPEED_MAX);
    doc["replay_timezone"] = config.replay_timezone;
    doc["replay_instrument_context"] = context ? context->to_dict() : Json(nullptr);
    const auto& instrument = selection.active_trading_instrument;
    const auto& product = selection.active_trading_product;
    const auto& policy = selection.active_trading_policy;
    doc["trading_instrument"] = instrument ? instrument->to_dict() : Json::object();
    doc["trading_product"] = product ? product->to_dict() : Json::object();
    doc["trading_product_id"] = product ? product->product_id() : std::string();
    doc["trading_product_version"] = product ? product->version() : std::string();
    doc["trading_product_capabilities"] = product ? product->capabilities().to_dict() : Json::object();
    doc["trading_policy"] = policy ? policy->to_dict() : Json::object();
    doc["trading_policy_id"] = policy ? policy->policy_id() : std::string();
    doc["trading_policy_version"] = policy ? policy->version() : std::string();
    doc["trading_policy_capability_snapshot"] = policy ? policy->capabilities().to_dict() : Json::object();
    doc["dataset_identity"] = context                                ? context->dataset_id()
                              : !selection.selected_tick_path.empty() ? selection.selected_tick_path
                                                                      : selection.selected_csv_path;
    doc["dataset_fingerprint"] =
        names_existing_file(replay_dataset) ? dataset_fingerprint(std::filesystem::path(replay_dataset)) : "";
    doc["source_capabilities"] = context ? context->capabilities().to_dict() : Json(nullptr);
    doc["replay_session_state"] = Json{{"trading_date", trading_date(selection, replay.current_timestamp)}};
    doc["forex_conversion_manifest"] =
        config.forex_conversion_manifest ? *config.forex_conversion_manifest : Json(nullptr);
    doc["auto_follow_state"] = contributors.auto_follow ? contributors.auto_follow() : true;
    if (chart) {
        doc["chart_visible_x_range"] = Json::array({chart->visible_x_range[0], chart->visible_x_range[1]});
        doc["chart_visible_y_range"] = Json::array({chart->visible_y_range[0], chart->visible_y_range[1]});
        doc["replay_viewport_state"] = chart->replay_viewport_state;
        doc["replay_viewport_memory"] = chart->replay_viewport_memory;
    } else {
        doc["chart_visible_x_range"] = Json::array({0, DEFAULT_VISIBLE_BAR_COUNT});
        doc["chart_visible_y_range"] = Json::array({0, 1});
        doc["replay_viewport_state"] = nullptr;
        doc["replay_viewport_memory"] = Json::object();
    }
    doc["account_balance"] = trading.account->balance();
    doc["equity"] = trading.account->equity();
    doc["initial_deposit"] = trading.account->starting_balance();
    doc["account_leverage"] = trading.leverage->current_leverage();
    doc["margin_engine_version"] = 1;
    doc["account_margin_state"] = margin.to_dict();
    doc["margin_currency"] = margin.margin_currency;
    doc["used_initial_margin"] = margin.used_initial_margin.to_string();
    doc["used_maintenance_margin"] = margin.used_maintenance_margin.to_string();
    doc["reserved_margin"] = margin.reserved_margin.to_string();
    doc["free_margin"] = margin.free_margin.to_string();
    doc["margin_level"] = margin.margin_level ? Json(margin.margin_level->to_string()) : Json(nullptr);
    doc["charge_engine_version"] = 1;
    doc["tax_engine_version"] = 1;
    doc["financing_engine_version"] = 1;
    doc["execution_engine_version"] = ENGINE_RECORD_VERSION;
    doc["lifecycle_engine_version"] = ENGINE_RECORD_VERSION;
    doc["applied_lifecycle_event_ids"] = std::move(position_forms["applied_lifecycle_event_ids"]);
    doc["account_total_charges"] = costs.total_charges.to_string();
    doc["account_total_taxes"] = costs.total_taxes.to_string();
    doc["account_total_financing"] = costs.total_financing.to_string();
    doc["account_total_trading_cost"] = costs.total_cost.to_string();
    doc["trade_cost_reconciliation"] = Json{
        {"authority", "applied_component_records"}, {"matches_persisted", true}, {"discrepancies", Json::array()}};
    doc["margin_call_level"] = trading.stop_out->margin_call_level();
    doc["stop_out_level"] = trading.stop_out->stop_out_level();
    doc["account_currency"] = config.account_currency;
    const trading::CommissionConfig& commission = trading.commission->config();
    doc["commission_enabled"] = commission.enabled;
    doc["commission_type"] = commission.commission_type;
    doc["commission_amount"] = commission.amount;
    doc["spread_mode"] = config.spread_mode;
    doc["fixed_spread"] = config.fixed_spread.to_double();
    doc["slippage_enabled"] = config.slippage_enabled;
    doc["slippage_mode"] = config.slippage_mode;
    doc["slippage_value"] = config.slippage_value.to_double();
    const trading::SwapConfig& swap = trading.swap->config();
    doc["swap_enabled"] = swap.enabled;
    doc["long_swap"] = swap.long_swap;
    doc["short_swap"] = swap.short_swap;
    doc["news_enabled"] = config.news_enabled;
    doc["show_news_markers"] = config.show_news_markers;
    doc["show_high_impact_news"] = config.show_high_impact_news;
    doc["show_medium_impact_news"] = config.show_medium_impact_news;
    doc["show_low_impact_news"] = config.show_low_impact_news;
    doc["show_holiday_news"] = config.show_holiday_news;
    doc["news_notifications_enabled"] = config.news_notifications_enabled;
    doc["news_notification_impact_policy"] = config.news_notification_impact_policy;
    doc["news_countdown_alerts_enabled"] = config.news_countdown_alerts_enabled;
    doc["news_release_alerts_enabled"] = config.news_release_alerts_enabled;
    doc["news_countdown_15m"] = config.news_countdown_15m;
    doc["news_countdown_10m"] = config.news_countdown_10m;
    doc["news_countdown_5m"] = config.news_countdown_5m;
    doc["news_countdown_1m"] = config.news_countdown_1m;
    doc["news_countdown_30s"] = config.news_countdown_30s;
    doc["news_notification_duration_seconds"] = config.news_notification_duration_seconds;
    doc["news_notification_position"] = config.news_notification_position;
    doc["news_notification_sound_enabled"] = config.news_notification_sound_enabled;
    doc["news_notification_history_size"] = config.news_notification_history_size;
    doc["closed_pnl"] = trading.account->closed_pnl();
    const trading::DraftOrder& draft = *trading.draft;
    doc["risk_percent"] = draft.risk_percent;
    doc["lot_size"] = draft.fixed_lots;
    doc["sizing_mode"] = draft.sizing_mode;
    doc["draft_type"] = core::enum_text(draft.type);
    doc["draft_direction"] = draft.direction;
    doc["draft_entry_snapshot"] = trading::serialize_market_snapshot(trading.draft_entry_snapshot);
    doc["calculated_lot_size"] = optional_number(draft.calculated_lots);
    doc["pending_sl"] = optional_number(draft.pending_sl);
    doc["pending_tp"] = optional_number(draft.pending_tp);
    doc["active_trade_id"] = trading.active_trade_id ? Json(*trading.active_trade_id) : Json(nullptr);
    doc["next_visible_trade_id"] = trading.trade_ids->next_id();
    doc["open_trade"] = std::move(position_forms["open_trade"]);
    doc["open_trades"] = std::move(position_forms["open_trades"]);
    doc["pending_orders"] = trading.pending_orders->to_dicts();
    doc["closed_trades"] = std::move(position_forms["closed_trades"]);
    Json history = Json::array();
    if (trading.history != nullptr) {
        const auto& records = trading.history->records();
        if (digest != nullptr) {
            digest->number(records.size());
            for (const trading::TradeRecord& record : records) digest->history_record(record);
        } else {
            history.get_ref<Json::array_t&>().reserve(records.size());
            for (const trading::TradeRecord& record : records) history.push_back(record.to_json());
        }
    }
    doc["history"] = std::move(history);
    Json journal = Json::array();
    if (digest != nullptr) {
        // The entries go into a digest of their own, joined after their
        // count; handed one by one, their list never stands whole.
        ContentDigest entries;
        std::size_t count = 0;
        const auto take = [&](const Json& entry) {
            entries.json(entry);
            ++count;
        };
        if (contributors.legacy_journal_digest) {
            count = contributors.legacy_journal_digest(entries);
        } else if (contributors.legacy_journal_entries) {
            contributors.legacy_journal_entries(take);
        } else if (Json listed = section(contributors.legacy_journal, Json::array()); listed.is_array()) {
            for (const Json& entry : listed) take(entry);
        } else {
            journal = std::move(listed);  // digested with the document, as it stands
        }
        digest->number(count);
        digest->number(entries.finish());
    } else {
        journal = section(contributors.legacy_journal, Json::array());
    }
    doc["journal"] = std::move(journal);
    Json logs = Json::array();
    if (trading.journal_messages != nullptr) {
        for (const std::string& line : *trading.journal_messages) logs.push_back(line);
    }
    doc["journal_logs"] = std::move(logs);
    doc["journal_workspace"] =
        section(contributors.journal_workspace, Json{{"active_ovj_path", ""}, {"review", nullptr}});
    doc["drawings"] = section(contributors.drawings, Json::array());
    Json indicators = section(contributors.indicators, Json::array());
    doc["indicators"] = indicators;
    doc["indicator_settings"] = std::move(indicators);
    doc["session_indicator"] = section(contributors.session_indicator, Json::object());
    doc["session_manager_v2"] = section(contributors.session_manager_v2, Json::object());
    doc["workspace_state"] = section(contributors.workspace_state, Json::object());
    if (journal_context) doc["journal_context"] = std::move(*journal_context);
    return doc;
}

}  // namespace

}  // namespace tav::setup
