// trading_ui/pending_modification_trace.cpp
#include "trading_ui/pending_modification_trace.hpp"

#include <exception>

#include "core/Log.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "ui/performance/OrdMod001nEntryTrace.hpp"

namespace tav::trading_ui {

void trace_pending_modification(TradingWorkspace& ws, std::string_view event, const core::Json& old_value,
                                const core::Json& new_value, core::Json values) {
    ui::OrdMod001nEntryTrace& trace = ui::ord_mod_001n_entry_trace();
    if (!trace.trace_enabled()) return;
    const auto& session = ws.pending_order_modification_session();
    if (session) values["target_order_id"] = session->order_id();
    const auto gather = [&ws]() {
        ui::EntryTraceWorkspaceState state;
        state.symbol = ws.current_trade_symbol();
        state.timeframe = ws.ports().replay_view ? ws.ports().replay_view->current_timeframe() : std::string();
        if (const auto& s = ws.pending_order_modification_session()) {
            state.modification_session = ui::EntryTraceWorkspaceState::ModificationSession{
                s->order_id(), std::string(core::enum_text(s->state())), s->active()};
        }
        state.pending_order_pricing_entry = ws.pending_order_pricing_entry();
        state.draft_entry_snapshot_set = ws.draft_entry_snapshot().has_value();
        state.draft_has_pending_levels = ws.draft_order().pending_sl || ws.draft_order().pending_tp;
        if (const auto& key = ws.pending_order_drag_key()) state.pending_order_drag_key = *key;
        if (const auto id = ws.pending_order_manager().draft_order_id()) state.draft_order_id = *id;
        state.trading_panel_mode = ws.trading_panel_mode();
        return state;
    };
    try {
        (void)ui::trace_ord_mod_001n(trace, gather, event, "PROPAGATE", old_value, new_value, values);
    } catch (const std::exception& error) {
        core::get_logger("trading_ui.workspace")->debug("Order-modification trace skipped: {}", error.what());
    }
}

}  // namespace tav::trading_ui
