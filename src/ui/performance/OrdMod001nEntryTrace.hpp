// ui/performance/OrdMod001nEntryTrace.hpp
//
// The opt-in order-drafting entry trace (TAVRELLO_ORD_MOD_001N_TRACE, "1"
// once blanks are trimmed, read at every call): one compact JSON line per
// event about the draft entry price on the chart, so that a wrong or stale
// entry line can be followed through the workspace, the chart and the
// renderer. Off, every call is one environment lookup and returns nothing.
//
// Records go to "entry_trace_<pid>_<UTC stamp>.jsonl" in
// TAVRELLO_ORD_MOD_001N_TRACE_DIR, else in "ORD_MOD_001N" of the workspace's
// Logs folder. A diagnostic must never change what the program does, so a
// folder or file that cannot be written loses the line and nothing else.
//
// Any thread: one re-entrant lock guards the path choice, the runtime
// context, the de-duplication memory and each append.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "storage/ApplicationLayout.hpp"
#include "ui/performance/DiagnosticClock.hpp"

namespace tav::ui {

struct EntryTraceOptions {
    storage::EnvironmentLookup environment;  //!< empty: the process environment
    //! The workspace's Logs folder; empty: the running program's workspace.
    std::function<std::filesystem::path()> logs_directory;
    DiagnosticClock* clock = nullptr;  //!< null: the system clocks
};

class OrdMod001nEntryTrace {
public:
    explicit OrdMod001nEntryTrace(EntryTraceOptions options = {});

    [[nodiscard]] bool trace_enabled() const;
    //! This process's trace file, chosen at the first use and kept until `reset`.
    [[nodiscard]] std::filesystem::path trace_path();
    //! Merges `fields` (an object) into the context every later record carries; off: nothing.
    void update_runtime_context(const core::Json& fields);
    //! Writes one record and returns it; nothing when off, or when `dedupe_key`
    //! is given and the event repeats the last one written under that key.
    //! `values` (an object) are extra fields laid over the defaults and the
    //! runtime context. `caller` is the reporting call site, shown as the call stack.
    std::optional<core::Json> trace_entry_event(std::string_view event, std::string_view function,
                                                std::string_view action, const core::Json& old_value = nullptr,
                                                const core::Json& new_value = nullptr,
                                                std::optional<std::string_view> dedupe_key = std::nullopt,
                                                const core::Json& values = core::Json::object(),
                                                std::source_location caller = std::source_location::current());
    //! Forgets the runtime context, the de-duplication memory and the chosen path.
    void reset();

private:
    [[nodiscard]] std::filesystem::path trace_path_locked();

    storage::EnvironmentLookup environment_;
    std::function<std::filesystem::path()> logs_directory_;
    DiagnosticClock* clock_;
    std::recursive_mutex mutex_;
    std::optional<std::filesystem::path> path_;
    core::Json runtime_context_ = core::Json::object();
    std::map<std::string, std::string, std::less<>> last_signatures_;
};

//! The process-wide trace.
[[nodiscard]] OrdMod001nEntryTrace& ord_mod_001n_entry_trace();

//! What the trading workspace knows about its drafts when an entry-trace
//! event happens; gathered only while the trace is on.
struct EntryTraceWorkspaceState {
    struct ModificationSession {
        core::Json target_order_id = nullptr;
        std::string state;  //!< the session state's value
        bool active = false;
    };
    std::string symbol;     //!< empty when unset
    std::string timeframe;  //!< empty when unset
    std::optional<ModificationSession> modification_session;
    std::optional<double> chart_draft_entry;
    std::optional<double> pending_order_pricing_entry;
    bool draft_entry_snapshot_set = false;
    bool draft_has_pending_levels = false;  //!< the draft order has a pending stop-loss or take-profit
    core::Json pending_order_drag_key = nullptr;
    core::Json draft_order_id = nullptr;
    std::string trading_panel_mode;
};

//! The twelve context fields of the workspace's entry-trace events.
[[nodiscard]] core::Json entry_trace_context(const EntryTraceWorkspaceState& state);

//! The workspace's bridge: while the trace is on, gathers the workspace state,
//! stores its context as the runtime context and writes the event with the
//! same fields plus `values`. A "function" member of `values` names the
//! reporting operation (removed from the values); else "trace_ord_mod_001n".
std::optional<core::Json> trace_ord_mod_001n(OrdMod001nEntryTrace& trace,
                                             const std::function<EntryTraceWorkspaceState()>& gather,
                                             std::string_view event, std::string_view action,
                                             const core::Json& old_value = nullptr,
                                             const core::Json& new_value = nullptr,
                                             const core::Json& values = core::Json::object(),
                                             std::source_location caller = std::source_location::current());

}  // namespace tav::ui
