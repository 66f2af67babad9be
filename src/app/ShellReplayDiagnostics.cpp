// app/ShellReplayDiagnostics.cpp
#include "app/ShellReplayDiagnostics.hpp"

#include <exception>

#include "core/Log.hpp"
#include "ui/performance/LargeCandleUiTimingDiagnostic.hpp"
#include "ui/performance/PerfUiTraceDiagnostic.hpp"

namespace tav::app {

namespace {

std::string replay_segment_event_name(std::string_view segment) {
    std::string name = "REPLAY_";
    for (const char c : segment) {
        name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return name;
}

}  // namespace

ShellReplayDiagnostics::ShellReplayDiagnostics(tav::ui::PerfUiTraceDiagnostic& trace,
                                               tav::ui::LargeCandleUiTimingDiagnostic& large_candle,
                                               std::function<core::Json()> context)
    : trace_(&trace), large_candle_(&large_candle), context_(std::move(context)) {}

template <class Body>
void ShellReplayDiagnostics::observe(std::string_view what, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& error) {
        try {
            core::get_logger("tavrello.diagnostics")->warn("Replay diagnostic {} skipped: {}", what, error.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

bool ShellReplayDiagnostics::ui_trace_enabled() const { return trace_->enabled(); }

void ShellReplayDiagnostics::update_ui_trace_context() {
    if (!trace_->enabled() || !context_) {
        return;
    }
    observe("context", [&] { trace_->update_context(context_()); });
}

void ShellReplayDiagnostics::begin_replay_mutation(const core::Json& fields) {
    observe("mutation begin", [&] { (void)trace_->begin_replay_mutation(fields); });
}

void ShellReplayDiagnostics::annotate_replay_mutation(const core::Json& fields) {
    observe("mutation annotation", [&] { trace_->annotate_replay_mutation(fields); });
}

void ShellReplayDiagnostics::finish_replay_mutation(std::string_view completion_reason) {
    observe("mutation end", [&] {
        trace_->finish_replay_mutation(core::Json{
            {std::string(tav::ui::PerfUiTraceDiagnostic::COMPLETION_REASON_KEY), std::string(completion_reason)}});
    });
}

void ShellReplayDiagnostics::record_replay_event(std::string_view event, double duration_ms, const core::Json& fields,
                                                 bool force) {
    if (!trace_->enabled()) {
        return;
    }
    observe(event, [&] {
        tav::ui::TraceRecordOptions options;
        options.duration_ms = duration_ms;
        options.force = force;
        options.interaction = "replay";
        trace_->record(event, fields.is_object() ? fields : core::Json::object(), options);
    });
}

void ShellReplayDiagnostics::event_segment(std::string_view segment, double duration_ms) {
    observe(segment, [&] {
        large_candle_->record_segment(segment, duration_ms);
        if (trace_->enabled()) {
            tav::ui::TraceRecordOptions options;
            options.duration_ms = duration_ms;
            options.interaction = "replay";
            trace_->record(replay_segment_event_name(segment), core::Json::object(), options);
        }
    });
}

void ShellReplayDiagnostics::next_candle_segment(std::string_view segment, double duration_ms) {
    observe(segment, [&] { large_candle_->record_segment(segment, duration_ms); });
}

bool ShellReplayDiagnostics::next_candle_open() const {
    return large_candle_->enabled() && large_candle_->active_next_id().has_value();
}

void ShellReplayDiagnostics::next_candle_processed() {
    observe("next candle complete", [&] { large_candle_->mark_next_processing_complete(); });
}

void ShellReplayDiagnostics::next_candle_aborted(std::string_view reason) {
    observe("next candle abort", [&] { large_candle_->abort_next_candle(reason); });
}

void ShellReplayDiagnostics::begin_next_candle() {
    if (!large_candle_->enabled()) {
        return;
    }
    observe("next candle begin", [&] { (void)large_candle_->begin_next_candle(context_ ? context_() : core::Json::object()); });
}

}  // namespace tav::app
