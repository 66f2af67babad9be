// ui/performance/OrdMod001nEntryTrace.cpp
#include "ui/performance/OrdMod001nEntryTrace.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "core/IsoTime.hpp"
#include "storage/UserDataManager.hpp"
#include "ui/performance/DiagnosticSwitches.hpp"
#include "ui/performance/JsonLineWriter.hpp"
#include "ui/performance/ThreadIdentity.hpp"

namespace tav::ui {
namespace {

core::JsonStyle line_style() {
    core::JsonStyle style = core::JsonStyle::compact_sorted();
    style.ensure_ascii = false;
    return style;
}

std::string printed(const core::Json& value) { return core::dump_json(value, line_style()); }

//! "<file stem>.<function>:<line>" of a call site: the bare function name,
//! without return type, scope or parameters.
std::string frame_text(const std::source_location& location) {
    std::string_view function = location.function_name();
    if (const auto paren = function.find('('); paren != std::string_view::npos) {
        function = function.substr(0, paren);
    }
    if (const auto space = function.rfind(' '); space != std::string_view::npos) {
        function = function.substr(space + 1);
    }
    if (const auto scope = function.rfind("::"); scope != std::string_view::npos) {
        function = function.substr(scope + 2);
    }
    return fmt::format("{}.{}:{}", std::filesystem::path(location.file_name()).stem().string(), function,
                       location.line());
}

core::UtcTime wall_instant(std::chrono::system_clock::time_point when) {
    return std::chrono::time_point_cast<std::chrono::microseconds>(when);
}

//! "%Y%m%dT%H%M%S_%fZ" of a UTC instant.
std::string file_stamp(core::UtcTime when) {
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{when - day};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}_{:06}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

void merge_into(core::Json& target, const core::Json& fields) {
    if (!fields.is_object()) {
        return;
    }
    for (const auto& [key, value] : fields.items()) {
        target[key] = value;
    }
}

}  // namespace

OrdMod001nEntryTrace::OrdMod001nEntryTrace(EntryTraceOptions options)
    : environment_(options.environment ? std::move(options.environment) : storage::process_environment()),
      logs_directory_(std::move(options.logs_directory)),
      clock_(options.clock != nullptr ? options.clock : &system_diagnostic_clock()) {}

bool OrdMod001nEntryTrace::trace_enabled() const { return ord_mod_001n_trace_enabled(environment_); }

std::filesystem::path OrdMod001nEntryTrace::trace_path() {
    const std::lock_guard lock(mutex_);
    return trace_path_locked();
}

std::filesystem::path OrdMod001nEntryTrace::trace_path_locked() {
    if (!path_) {
        std::filesystem::path logs;
        try {
            logs = logs_directory_ ? logs_directory_() : storage::UserDataManager().get_logs_directory();
        } catch (...) {
            logs = std::filesystem::path("workspace") / "Logs";
        }
        const std::filesystem::path folder = ord_mod_001n_trace_directory(logs, environment_);
        path_ = folder / fmt::format("entry_trace_{}_{}.jsonl", static_cast<std::int64_t>(::getpid()),
                                     file_stamp(wall_instant(clock_->wall_now())));
    }
    return *path_;
}

void OrdMod001nEntryTrace::update_runtime_context(const core::Json& fields) {
    if (!trace_enabled()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    merge_into(runtime_context_, fields);
}

std::optional<core::Json> OrdMod001nEntryTrace::trace_entry_event(std::string_view event, std::string_view function,
                                                                  std::string_view action,
                                                                  const core::Json& old_value,
                                                                  const core::Json& new_value,
                                                                  std::optional<std::string_view> dedupe_key,
                                                                  const core::Json& values,
                                                                  std::source_location caller) {
    if (!trace_enabled()) {
        return std::nullopt;
    }
    if (dedupe_key) {
        // The object's keys print sorted, so equal extra fields give equal text.
        core::Json signature = core::Json::array({event, action, old_value, new_value, values});
        std::string text = printed(signature);
        const std::lock_guard lock(mutex_);
        const auto found = last_signatures_.find(*dedupe_key);
        if (found != last_signatures_.end() && found->second == text) {
            return std::nullopt;
        }
        last_signatures_.insert_or_assign(std::string(*dedupe_key), std::move(text));
    }

    const ThreadIdentity thread = current_thread_identity();
    core::Json record = core::Json::object();
    record["timestamp_utc"] = core::format_iso_utc(wall_instant(clock_->wall_now()), core::IsoPrecision::AUTO);
    record["monotonic_seconds"] = clock_->monotonic_seconds();
    record["process_id"] = static_cast<std::int64_t>(::getpid());
    record["thread"] = core::Json{{"name", thread.thread_name}, {"ident", thread.thread_id}};
    record["event"] = std::string(event);
    record["function"] = std::string(function);
    record["action"] = std::string(action);
    record["old_value"] = old_value;
    record["new_value"] = new_value;
    record["call_stack"] = core::Json::array({frame_text(caller)});
    for (const char* key : {"symbol", "timeframe", "pending_order_id"}) {
        record[key] = nullptr;
    }
    record["modification_session_active"] = false;
    record["modification_target_order_id"] = nullptr;
    record["modification_session_state"] = nullptr;
    record["normal_new_order_draft_active"] = false;
    for (const char* key : {"pending_order_pricing_entry", "generic_draft_entry", "renderer_draft_entry",
                            "workflow_classification", "trading_panel_mode"}) {
        record[key] = nullptr;
    }
    std::filesystem::path path;
    {
        const std::lock_guard lock(mutex_);
        merge_into(record, runtime_context_);
        path = trace_path_locked();
    }
    merge_into(record, values);

    std::string line;
    try {
        line = printed(record);
    } catch (...) {
        return record;  // text that is not UTF-8 cannot be written; the line is lost
    }
    const std::lock_guard lock(mutex_);
    append_text_line(path, line);
    return record;
}

void OrdMod001nEntryTrace::reset() {
    const std::lock_guard lock(mutex_);
    runtime_context_ = core::Json::object();
    last_signatures_.clear();
    path_.reset();
}

OrdMod001nEntryTrace& ord_mod_001n_entry_trace() {
    static OrdMod001nEntryTrace trace;
    return trace;
}

core::Json entry_trace_context(const EntryTraceWorkspaceState& state) {
    const auto price = [](const std::optional<double>& value) -> core::Json {
        return value ? core::Json(*value) : core::Json(nullptr);
    };
    const auto& session = state.modification_session;
    const bool normal_draft =
        state.pending_order_pricing_entry.has_value() || state.draft_entry_snapshot_set || state.draft_has_pending_levels;
    core::Json pending_order_id = nullptr;
    for (const core::Json* candidate :
         {session ? &session->target_order_id : nullptr, &state.pending_order_drag_key, &state.draft_order_id}) {
        if (candidate != nullptr && !candidate->is_null()) {
            pending_order_id = *candidate;
            break;
        }
    }
    std::string workflow;
    if (session) {
        workflow = "PENDING_MODIFICATION:" + session->state;
    } else if (normal_draft) {
        workflow = "NEW_ORDER_DRAFT";
    } else {
        workflow = state.trading_panel_mode;
    }

    core::Json context = core::Json::object();
    context["symbol"] = state.symbol;
    context["timeframe"] = state.timeframe;
    context["pending_order_id"] = pending_order_id;
    context["modification_session_active"] = session.has_value() && session->active;
    context["modification_target_order_id"] = session ? session->target_order_id : core::Json(nullptr);
    context["modification_session_state"] = session ? core::Json(session->state) : core::Json(nullptr);
    context["normal_new_order_draft_active"] = normal_draft;
    context["pending_order_pricing_entry"] = price(state.pending_order_pricing_entry);
    context["generic_draft_entry"] = price(state.chart_draft_entry);
    context["renderer_draft_entry"] = price(state.chart_draft_entry);
    context["workflow_classification"] = workflow;
    context["trading_panel_mode"] = state.trading_panel_mode;
    return context;
}

std::optional<core::Json> trace_ord_mod_001n(OrdMod001nEntryTrace& trace,
                                             const std::function<EntryTraceWorkspaceState()>& gather,
                                             std::string_view event, std::string_view action,
                                             const core::Json& old_value, const core::Json& new_value,
                                             const core::Json& values, std::source_location caller) {
    if (!trace.trace_enabled()) {
        return std::nullopt;  // nothing of the workspace is read while the trace is off
    }
    core::Json context = entry_trace_context(gather ? gather() : EntryTraceWorkspaceState{});
    trace.update_runtime_context(context);
    core::Json extra = values.is_object() ? values : core::Json::object();
    std::string function = "trace_ord_mod_001n";
    if (const auto found = extra.find("function"); found != extra.end()) {
        function = found->is_string() ? found->get<std::string>() : printed(*found);
        extra.erase("function");
    }
    core::Json fields = std::move(context);
    merge_into(fields, extra);
    return trace.trace_entry_event(event, function, action, old_value, new_value, std::nullopt, fields, caller);
}

}  // namespace tav::ui
