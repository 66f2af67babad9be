// setup/SimulationEngineRestore.hpp
//
// Rebuilds engines, managers and panels from a saved-simulation document, one
// function per concern, and hands a SimulationConfig to the cost and risk
// engines (`configure_*`, shared with the simulation start). Every restore
// reads its keys with fixed defaults and falls back to older key names, so
// older and partial documents still restore. The parts owned by later areas
// (the setup form, news, the journal, the chart, the control panel) are
// reached through the small ports below; a null port is skipped.
//
// Qt-free; GUI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Json.hpp"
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
class SpreadEngine;
class SlippageEngine;
struct DraftOrder;
}  // namespace tav::trading

namespace tav::setup {

class StreamedJournalReader;

inline constexpr std::string_view RESTORE_LOG_NAME = "tav.setup.simulation_restore";
inline constexpr int MINIMUM_VISIBLE_BAR_COUNT = 50;

//! The setup window's form controls the engine restores write; every method
//! stands for an optional control and does nothing by default.
class SetupFormControls {
public:
    virtual ~SetupFormControls() = default;
    virtual void set_account_leverage(int /*leverage*/) {}
    //! Selects the entry with exactly this text when there is one.
    virtual void select_currency(const std::string& /*currency*/) {}
    virtual void set_commission(bool /*enabled*/, const std::string& /*type*/, double /*amount*/) {}
    virtual void set_margin_levels(double /*margin_call*/, double /*stop_out*/) {}
    virtual void set_swap(bool /*enabled*/, double /*long_swap*/, double /*short_swap*/) {}
    //! `choice` is "fixed", "zero" or "variable".
    virtual void set_spread(const std::string& /*choice*/, double /*fixed_spread*/) {}
    virtual void set_slippage(bool /*enabled*/, const std::string& /*mode*/, double /*value*/) {}
    //! The news controls; returns true when the form has them.
    virtual bool set_news_controls(const SimulationConfig& /*values*/) { return false; }
    //! The notification configuration as the form's controls now give it.
    [[nodiscard]] virtual std::optional<SimulationConfig> news_config_from_controls() const { return std::nullopt; }
};

//! The economic-news side of a restore.
class NewsRestorePort {
public:
    virtual ~NewsRestorePort() = default;
    virtual void configure_notifications(const SimulationConfig& config) = 0;
    //! With news on, from the news database; with news off, empties the list.
    virtual void load_news_events(const SimulationConfig& config) = 0;
    virtual void refresh_news_markers() = 0;
};

//! The engines the restore configures (all owned by the composition root).
struct SimulationEngines {
    trading::LeverageEngine* leverage = nullptr;
    trading::MarginEngine* margin = nullptr;
    trading::StopOutEngine* stop_out = nullptr;
    trading::CommissionEngine* commission = nullptr;
    trading::SwapEngine* swap = nullptr;
    trading::SpreadEngine* spread = nullptr;
    trading::SlippageEngine* slippage = nullptr;
};

// ---- configure ----------------------------------------------------------------

//! An omitted level takes its default (100.0, 50.0); clears an active margin call.
void configure_stop_out_engine(trading::StopOutEngine& engine, const core::Json& margin_call_level = nullptr,
                               const core::Json& stop_out_level = nullptr);
void configure_commission_engine(trading::CommissionEngine& engine, const SimulationConfig& config);
void configure_swap_engine(trading::SwapEngine& engine, const SimulationConfig& config);
void configure_spread_engine(trading::SpreadEngine& engine, const SimulationConfig& config);
void configure_slippage_engine(trading::SlippageEngine& engine, const SimulationConfig& config);

// ---- engine restores (in this order) ------------------------------------------

void restore_leverage_state(const core::Json& document, trading::LeverageEngine& engine,
                            SetupFormControls* form = nullptr);
void restore_stop_out_state(const core::Json& document, trading::StopOutEngine& engine);
void restore_account_currency_state(const core::Json& document, SetupFormControls* form = nullptr);
void restore_commission_state(const core::Json& document, trading::CommissionEngine& engine,
                              const trading::StopOutEngine* stop_out = nullptr, SetupFormControls* form = nullptr);
void restore_swap_state(const core::Json& document, trading::SwapEngine& engine, SetupFormControls* form = nullptr);
//! `fallback_symbol` is the data manager's symbol.
void restore_spread_state(const core::Json& document, trading::SpreadEngine& engine,
                          std::string_view fallback_symbol = {}, SetupFormControls* form = nullptr);
void restore_slippage_state(const core::Json& document, trading::SlippageEngine& engine,
                            std::string_view fallback_symbol = {}, SetupFormControls* form = nullptr);
void restore_news_state(const core::Json& document, NewsRestorePort* news, std::string_view fallback_symbol = {},
                        SetupFormControls* form = nullptr);
//! All of the above, in order.
void restore_engine_states(const core::Json& document, const SimulationEngines& engines, NewsRestorePort* news,
                           std::string_view fallback_symbol = {}, SetupFormControls* form = nullptr);

//! The engine-only configuration a spread, slippage or news restore builds:
//! the identity fields from the document, the rest at their defaults.
[[nodiscard]] SimulationConfig engine_restore_config(const core::Json& document, std::string_view fallback_symbol);
//! The news and notification fields of `config` read from the document with
//! their restore defaults.
void read_restored_news_fields(const core::Json& document, SimulationConfig& config);

// ---- account and trading restores (in this order) ----------------------------

//! The legacy journal's side of a restore.
class LegacyJournalRestorePort {
public:
    virtual ~LegacyJournalRestorePort() = default;
    //! Every element normalised, becoming the entry list.
    virtual void replace_entries(const core::Json& entries) = 0;
    //! The entries `read` made while the file was read become the entry
    //! list; its kept error is raised instead. The reader is the one the
    //! journal gave the load (SessionManager::read_journal_with).
    virtual void replace_entries_read(StreamedJournalReader& read);
    //! The order number of a trade id, or null for an id without one; valid
    //! during `apply_order_numbers` only.
    using OrderNumberOf = std::function<const std::string*(std::string_view trade_id)>;
    //! Entries whose trade id has an order number take it.
    virtual void apply_order_numbers(const OrderNumberOf& number_of) = 0;
};

//! The pending-journal queue's side of a restore.
class JournalContextRestorePort {
public:
    virtual ~JournalContextRestorePort() = default;
    //! Replaces the queue's contexts with the saved ones; none empties it.
    virtual void restore_simulation_state(const std::optional<core::Json>& state) = 0;
};

class SavedSimulationRecords;

// With `records` (a load that read the large arrays straight into them), the
// trade, pending-order and history restores take the records instead of the
// document's (then empty) arrays.
void restore_account_state(const core::Json& document, trading::AccountManager& account);
void restore_trade_state(const core::Json& document, trading::PositionManager& positions,
                         SavedSimulationRecords* records = nullptr);
void restore_margin_state(trading::MarginEngine& margin, const trading::PositionManager& positions,
                          const std::string& account_currency);
void restore_cost_state(const trading::PositionManager& positions, const std::string& account_currency);
void restore_pending_order_state(const core::Json& document, trading::PendingOrderManager& orders,
                                 SavedSimulationRecords* records = nullptr);
void restore_journal_context_state(const core::Json& document, JournalContextRestorePort* queue);
void restore_performance_state(const core::Json& document, trading::TradeHistoryManager* history,
                               LegacyJournalRestorePort* journal, SavedSimulationRecords* records = nullptr);
void migrate_visible_trade_ids(const core::Json* document, trading::PositionManager& positions,
                               trading::PendingOrderManager& orders, trading::TradeHistoryManager* history,
                               trading::TradeIdGenerator& generator, LegacyJournalRestorePort* journal = nullptr);

// ---- workspace restores ----------------------------------------------------------

//! The control panel's side of `restore_control_panel_state`.
class ControlPanelRestorePort {
public:
    virtual ~ControlPanelRestorePort() = default;
    //! Checks the risk-based or fixed-lots choice and brings the sizing controls into line.
    virtual void set_sizing_mode(const std::string& mode) = 0;
    //! Without emitting change signals.
    virtual void set_account_balance_field(double balance) = 0;
    virtual void set_draft_entry_snapshot(std::optional<trading::MarketSnapshot> snapshot) = 0;
    //! The panel's price parser: none for an empty or invalid text.
    [[nodiscard]] virtual std::optional<double> parse_price(const std::string& text) const = 0;
    //! Speed control from the replay's speed, replay controls and size preview updated.
    virtual void refresh_after_restore() = 0;
    virtual void show_draft_order_card() = 0;
};

//! `_state_optional_price`: the key's value when present (even null), else
//! the older key's; numbers above 0 are themselves, text goes through `parse`.
[[nodiscard]] std::optional<double> state_optional_price(
    const core::Json& document, std::string_view key, std::string_view older_key,
    const std::function<std::optional<double>(const std::string&)>& parse = {});

void restore_control_panel_state(const core::Json& document, trading::DraftOrder& draft,
                                 ControlPanelRestorePort* panel);

//! The active trade: that id when it is open, else the most recently opened one.
[[nodiscard]] std::optional<std::string> restored_active_trade_id(const core::Json& document,
                                                                  const trading::PositionManager& positions);

class ChartRestorePort {
public:
    virtual ~ChartRestorePort() = default;
    //! Viewport memory, then the replay viewport, else the plain ranges.
    virtual void restore_workspace_view(const core::Json& document) = 0;
    virtual void validate_chart_visible_state() = 0;
};

//! Returns the visible bar count the range asks for (at least 50), none
//! when `chart_visible_x_range` has not two numbers.
std::optional<int> restore_chart_ranges(const core::Json& document, ChartRestorePort* chart);

class JournalPanelRestorePort {
public:
    virtual ~JournalPanelRestorePort() = default;
    virtual void restore_saved_panel_state(const core::Json& state) = 0;
};
void restore_journal_panel_state(const core::Json& document, JournalPanelRestorePort* panel);

//! The journal workspace (active OVJ journal and review window).
class JournalWorkspaceRestorePort {
public:
    virtual ~JournalWorkspaceRestorePort() = default;
    //! Opens an existing journal without creating it, checks its schema and
    //! only then makes it the active one (creating its screenshot folder).
    //! On any failure the previous journal stays active; false is returned.
    virtual bool activate_existing_journal(const std::filesystem::path& path) = 0;
    [[nodiscard]] virtual bool has_active_journal() const = 0;
    //! Shows the review window, restores its state, hides it again when the
    //! saved `visible` is false.
    virtual void restore_review_state(const core::Json& review) = 0;
};

//! The canonical form of a saved journal path when it names an existing
//! regular file with the ".ovj" extension (any case); none otherwise.
[[nodiscard]] std::optional<std::filesystem::path> existing_saved_journal_path(const std::string& resolved_path);

//! `resolve` turns the portable path into a file path ("" for none).
void restore_journal_workspace_state(const core::Json& document, JournalWorkspaceRestorePort& journal,
                                     const std::function<std::string(std::string_view)>& resolve);

}  // namespace tav::setup
