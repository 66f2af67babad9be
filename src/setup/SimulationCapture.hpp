// setup/SimulationCapture.hpp
//
// Builds the saved-simulation document from the running simulation. The
// document's keys stand in one fixed order (the writer's insertion order,
// which the file keeps); `SIMULATION_DOCUMENT_KEYS` lists them and the
// restore reads them back.
//
// Everything this area can read itself (the configuration, the current
// selection, the trading models and engines) comes in as references in
// `SimulationCaptureInputs`. The sections owned by later areas (challenges,
// the journal, drawings, indicators, the chart and the workspace window) come
// from the contributors registered in `SimulationCaptureContributors`; a
// missing contributor writes that section's value for "nothing there".
//
// Qt-free; GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "setup/ReplayDataSelection.hpp"
#include "setup/SimulationConfig.hpp"
#include "trading/adapter/MarketSnapshot.hpp"

namespace tav::trading {
class AccountManager;
class PositionManager;
class PendingOrderManager;
class TradeHistoryManager;
class TradeIdGenerator;
class LeverageEngine;
class MarginEngine;
class StopOutEngine;
class CommissionEngine;
class SwapEngine;
struct DraftOrder;
}  // namespace tav::trading

namespace tav::setup {

inline constexpr std::string_view APPLICATION_VERSION = "1.0.1";
inline constexpr std::string_view ENGINE_RECORD_VERSION = "215.0";
inline constexpr int DEFAULT_VISIBLE_BAR_COUNT = 300;
inline constexpr std::string_view REPLAY_SPEED_MAX = "MAX";

//! The document's keys in writer order; `journal_context` (the last) is
//! written only when the pending-journal queue has something to keep.
inline constexpr std::array<std::string_view, 123> SIMULATION_DOCUMENT_KEYS{
    "session_version", "simulation_version", "application_version", "symbol", "data_source", "mode",
    "challenge_session_id", "challenge_definition_id", "prop_firm_workspace", "replay_mode", "original_csv_path",
    "tick_csv_path", "selected_timeframe", "replay_current_index", "current_tick_index", "tick_replay_state",
    "candle_replay_state", "replay_current_timestamp", "replay_speed", "replay_timezone",
    "replay_instrument_context", "trading_instrument", "trading_product", "trading_product_id",
    "trading_product_version", "trading_product_capabilities", "trading_policy", "trading_policy_id",
    "trading_policy_version", "trading_policy_capability_snapshot", "dataset_identity", "dataset_fingerprint",
    "source_capabilities", "replay_session_state", "forex_conversion_manifest", "auto_follow_state",
    "chart_visible_x_range", "chart_visible_y_range", "replay_viewport_state", "replay_viewport_memory",
    "account_balance", "equity", "initial_deposit", "account_leverage", "margin_engine_version",
    "account_margin_state", "margin_currency", "used_initial_margin", "used_maintenance_margin",
    "reserved_margin", "free_margin", "margin_level", "charge_engine_version", "tax_engine_version",
    "financing_engine_version", "execution_engine_version", "lifecycle_engine_version",
    "applied_lifecycle_event_ids", "account_total_charges", "account_total_taxes", "account_total_financing",
    "account_total_trading_cost", "trade_cost_reconciliation", "margin_call_level", "stop_out_level",
    "account_currency", "commission_enabled", "commission_type", "commission_amount", "spread_mode",
    "fixed_spread", "slippage_enabled", "slippage_mode", "slippage_value", "swap_enabled", "long_swap",
    "short_swap", "news_enabled", "show_news_markers", "show_high_impact_news", "show_medium_impact_news",
    "show_low_impact_news", "show_holiday_news", "news_notifications_enabled", "news_notification_impact_policy",
    "news_countdown_alerts_enabled", "news_release_alerts_enabled", "news_countdown_15m", "news_countdown_10m",
    "news_countdown_5m", "news_countdown_1m", "news_countdown_30s", "news_notification_duration_seconds",
    "news_notification_position", "news_notification_sound_enabled", "news_notification_history_size",
    "closed_pnl", "risk_percent", "lot_size", "sizing_mode", "draft_type", "draft_direction",
    "draft_entry_snapshot", "calculated_lot_size", "pending_sl", "pending_tp", "active_trade_id",
    "next_visible_trade_id", "open_trade", "open_trades", "pending_orders", "closed_trades", "history",
    "journal", "journal_logs", "journal_workspace", "drawings", "indicators", "indicator_settings",
    "session_indicator", "session_manager_v2", "workspace_state", "journal_context"};

//! One observation of the replay controller; every replay key comes from it.
struct ReplayObservation {
    std::string mode = "Candle Replay";
    long long current_index = 0;
    //! -1 when there is none.
    long long tick_index = -1;
    //! None at speed MAX.
    std::optional<int> speed = 1;
    //! The current bar's time (the current tick's in tick replay); none when
    //! there is no row or no tick yet.
    std::optional<core::UtcTime> current_timestamp;
};

//! What the chart's workspace state supplies (its appearance is not stored).
struct ChartWorkspaceCapture {
    std::array<double, 2> visible_x_range{0.0, 0.0};
    std::array<double, 2> visible_y_range{0.0, 1.0};
    core::Json replay_viewport_state = nullptr;
    core::Json replay_viewport_memory = core::Json::object();
};

//! The active challenge session as the challenge area captures it.
struct ChallengeCapture {
    core::Json workspace = core::Json::object();
    std::string session_id;
    std::string definition_id;
};

//! The sections later areas provide. Each is called once per capture.
//! What the elements of a long list give the digest of a capture for
//! comparison, field by field, instead of their forms written out.
class ContentDigestFeed {
public:
    virtual ~ContentDigestFeed() = default;
    virtual void text(std::string_view value) = 0;
    virtual void figure(std::optional<double> value) = 0;
    virtual void whole(std::optional<std::int64_t> value) = 0;
    virtual void json(const core::Json& value) = 0;
};

struct SimulationCaptureContributors {
    //! Flushes the challenge engine's runtime state, then captures; none
    //! without an active challenge session. Called only in prop-firm mode.
    std::function<std::optional<ChallengeCapture>()> challenge;
    //! The chart's workspace state; none without a chart.
    std::function<std::optional<ChartWorkspaceCapture>()> chart;
    std::function<bool()> auto_follow;
    //! Legacy journal entries, all fields ([] when not given).
    std::function<core::Json()> legacy_journal;
    //! The same entries handed one by one, in order; when given, a capture
    //! for comparison reads them here instead of the whole list at once.
    std::function<void(const std::function<void(const core::Json&)>&)> legacy_journal_entries;
    //! The same entries, each by every field it holds, fed in order; the
    //! count of entries comes back. When given, a capture for comparison
    //! reads them here instead.
    std::function<std::size_t(ContentDigestFeed&)> legacy_journal_digest;
    //! `active_ovj_path` as a portable path and `review` (null when the
    //! review window was never opened).
    std::function<core::Json()> journal_workspace;
    //! The pending-journal queue's simulation state (with `panel` when the
    //! workspace has a journal panel); none when there is nothing to keep.
    std::function<std::optional<core::Json>()> journal_context;
    std::function<core::Json()> drawings;
    //! The indicator manager's configurations, in order.
    std::function<core::Json()> indicators;
    std::function<core::Json()> session_indicator;
    std::function<core::Json()> session_manager_v2;
    //! The window's layout capture with its extra state.
    std::function<core::Json()> workspace_state;
};

//! The trading models and engines the capture reads. The composition root
//! owns them; none may be null except `history` (no records then).
struct SimulationTradingState {
    const trading::AccountManager* account = nullptr;
    const trading::PositionManager* positions = nullptr;
    const trading::PendingOrderManager* pending_orders = nullptr;
    const trading::DraftOrder* draft = nullptr;
    std::optional<trading::MarketSnapshot> draft_entry_snapshot;
    const trading::TradeIdGenerator* trade_ids = nullptr;
    const trading::TradeHistoryManager* history = nullptr;
    const trading::LeverageEngine* leverage = nullptr;
    const trading::MarginEngine* margin = nullptr;
    const trading::StopOutEngine* stop_out = nullptr;
    const trading::CommissionEngine* commission = nullptr;
    const trading::SwapEngine* swap = nullptr;
    std::optional<std::string> active_trade_id;
    //! The session's journal message lines, oldest first.
    const std::vector<std::string>* journal_messages = nullptr;
};

//! Turns a file path into its workspace-portable form ("" stays "").
using PortablePathFn = std::function<std::string(const std::filesystem::path&)>;

struct SimulationCaptureInputs {
    const SimulationConfig* config = nullptr;
    const ReplayDataSelection* selection = nullptr;
    //! The loaded dataset's symbol.
    std::string symbol;
    ReplayObservation replay;
    SimulationTradingState trading;
    PortablePathFn portable_path;
    SimulationCaptureContributors contributors;
};

//! The document of the running simulation, keys in `SIMULATION_DOCUMENT_KEYS`
//! order. Throws what the margin and cost models throw for inconsistent
//! state (the save reports those as an invalid state).
[[nodiscard]] core::Json collect_workspace_state(const SimulationCaptureInputs& inputs);

//! Equal digests stand for captures with equal `simulation_content`.
using SimulationContentDigest = std::array<std::uint8_t, 32>;

//! The digest of `simulation_content(collect_workspace_state(inputs))`, made
//! without the document's long lists as one tree: the history records and
//! legacy journal entries go in one by one, each closed trade by its identity
//! and closing figures (a closed record keeps its fields). What tells whether
//! the running simulation still holds what was saved or opened.
[[nodiscard]] SimulationContentDigest simulation_content_digest(const SimulationCaptureInputs& inputs);

//! `document` without what only describes the view (the window layout, the
//! chart's visible ranges and viewport, the follow switch, the journal
//! panel's place) or the moment of the capture (the margin snapshot's time).
//! Equal contents hold the same replay position, account, orders, drawings,
//! indicators and journals, so nothing is lost between them.
[[nodiscard]] core::Json simulation_content(core::Json document);

//! `journal_context` as written: the queue's state with `panel` added when a
//! panel state is given; none when the queue has nothing to keep.
[[nodiscard]] std::optional<core::Json> journal_context_simulation_state(
    std::optional<core::Json> queue_state, std::optional<core::Json> panel_state);

//! The canonical time text of an instant ("2024-01-01T18:30:00+00:00").
[[nodiscard]] std::string canonical_time_text(core::UtcTime instant);

}  // namespace tav::setup
