// ui/performance/TickUiProfiler.cpp
#include "ui/performance/TickUiProfiler.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include "core/AtomicFile.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "ui/performance/JsonLineWriter.hpp"

namespace tav::ui {
namespace {

std::string fixed(double value, int digits) { return core::format_fixed(value, digits); }

}  // namespace

TickUiProfiler::TickUiProfiler(TickUiProfilerOptions options)
    : log_interval_seconds_(options.log_interval_seconds),
      clock_(options.clock != nullptr ? options.clock : &system_diagnostic_clock()),
      output_(options.output != nullptr ? options.output : &std::cout),
      artifacts_(options.artifacts.has_value() ? std::move(*options.artifacts) : DeveloperArtifactPaths()),
      call_profiler_factory_(std::move(options.call_profiler_factory)) {
    reset();
    crosshair_trace_started_at_ = clock_->monotonic_seconds();
    crosshair_trace_last_log_at_ = crosshair_trace_started_at_;
}

TickUiProfiler::~TickUiProfiler() = default;

void TickUiProfiler::reset() {
    if (!enabled) {
        return;
    }
    window_ = TickUiWindow{};
    window_started_at_ = clock_->monotonic_seconds();
    last_tick_timer_at_.reset();
}

void TickUiProfiler::record_tick_timer(std::int64_t interval_ms) {
    if (!enabled) {
        return;
    }
    record_tick_timer(interval_ms, clock_->monotonic_seconds());
}

void TickUiProfiler::record_tick_timer(std::int64_t interval_ms, double now) {
    if (!enabled) {
        return;
    }
    if (last_tick_timer_at_.has_value()) {
        window_.qt_timer_actual_gap_ms = (now - *last_tick_timer_at_) * 1000.0;
    }
    last_tick_timer_at_ = now;
    window_.qt_timer_interval_ms = interval_ms;
}

std::string TickUiProfiler::summary_line() const {
    const double elapsed = clock_->monotonic_seconds() - window_started_at_;
    const auto rate = [elapsed](std::int64_t count) {
        return elapsed > 0.0 ? static_cast<double>(count) / elapsed : 0.0;
    };
    const TickUiWindow& w = window_;
    std::string line = "[TICK_UI_PROFILE]";
    const auto item = [&line](std::string_view name, const std::string& value) {
        line += ' ';
        line += name;
        line += '=';
        line += value;
    };
    item("ticks_processed", std::to_string(w.ticks_processed));
    item("tick_processing_ms", fixed(w.tick_processing_ms, 2));
    item("dataframe_export_ms", fixed(w.dataframe_export_ms, 2));
    item("update_view_ms", fixed(w.update_view_ms, 2));
    item("render_visible_candles_ms", fixed(w.render_visible_candles_ms, 2));
    item("indicator_ms", fixed(w.indicator_ms, 2));
    item("trade_ui_refresh_ms", fixed(w.trade_ui_refresh_ms, 2));
    item("trade_line_refresh_ms", fixed(w.trade_line_refresh_ms, 2));
    item("terminal_refresh_ms", fixed(w.terminal_refresh_ms, 2));
    item("crosshair_events_per_sec", fixed(rate(w.crosshair_events), 1));
    item("mouse_move_ms_avg",
         fixed(w.mouse_move_events != 0 ? w.mouse_move_ms / static_cast<double>(w.mouse_move_events) : 0.0, 3));
    item("qt_timer_interval_ms", std::to_string(w.qt_timer_interval_ms));
    item("qt_timer_actual_gap_ms", fixed(w.qt_timer_actual_gap_ms, 2));
    item("CandlestickItems_created_per_sec", fixed(rate(w.candlestick_items_created), 1));
    item("CandlestickItems_removed_per_sec", fixed(rate(w.candlestick_items_removed), 1));
    item("TextItems_created_per_sec", fixed(rate(w.text_items_created), 1));
    item("TextItems_removed_per_sec", fixed(rate(w.text_items_removed), 1));
    item("indicators_recalculate_during_mouse_move", w.indicators_during_mouse_move != 0 ? "yes" : "no");
    item("trade_lines_recreated_every_redraw",
         w.trade_line_creates != 0 || w.trade_line_removes != 0 ? "yes" : "no");
    item("trade_line_refreshes", std::to_string(w.trade_line_refreshes));
    item("chart_mouse_move_ms", fixed(w.chart_mouse_move_ms, 2));
    item("chart_drag_ms", fixed(w.chart_drag_ms, 2));
    item("autosave_ms", fixed(w.autosave_ms, 2));
    return line;
}

void TickUiProfiler::maybe_log() {
    if (!enabled || clock_->monotonic_seconds() - window_started_at_ < log_interval_seconds_) {
        return;
    }
    *output_ << summary_line() << '\n' << std::flush;
    reset();
}

void TickUiProfiler::count_drag_active(std::string_view name, std::int64_t amount) {
    auto found = drag_counts_.find(name);
    if (found == drag_counts_.end()) {
        found = drag_counts_.emplace(std::string(name), 0).first;
    }
    found->second += amount;
    maybe_finish_drag_profile();
}

void TickUiProfiler::add_drag_ms_active(std::string_view name, double milliseconds) {
    auto found = drag_timings_ms_.find(name);
    if (found == drag_timings_ms_.end()) {
        found = drag_timings_ms_.emplace(std::string(name), 0.0).first;
    }
    found->second += milliseconds;
    maybe_finish_drag_profile();
}

void TickUiProfiler::MeasureDrag::begin() {
    std::string calls(name_);
    calls += "_calls";
    profiler_->count_drag_active(calls, 1);
    if (!profiler_->drag_active_) {
        profiler_ = nullptr;  // the 10-second limit ended the profile on this very call
        return;
    }
    started_ = profiler_->clock().monotonic_seconds();
}

void TickUiProfiler::MeasureDrag::end() noexcept {
    try {
        const double elapsed_ms = (profiler_->clock().monotonic_seconds() - started_) * 1000.0;
        if (!profiler_->drag_active_) {
            return;
        }
        auto found = profiler_->drag_timings_ms_.find(name_);
        if (found == profiler_->drag_timings_ms_.end()) {
            found = profiler_->drag_timings_ms_.emplace(std::string(name_), 0.0).first;
        }
        found->second += elapsed_ms;
        profiler_->maybe_finish_drag_profile();
    } catch (...) {
    }
}

void TickUiProfiler::start_drag_profile(std::string_view reason) {
    if (!enabled || drag_active_) {
        return;
    }
    drag_active_ = true;
    drag_started_at_ = clock_->monotonic_seconds();
    drag_counts_.clear();
    drag_timings_ms_.clear();
    if (call_profiler_factory_) {
        try {
            drag_profiler_ = call_profiler_factory_();
            if (drag_profiler_) {
                drag_profiler_->start();
            }
        } catch (...) {
            drag_profiler_.reset();
        }
    }
    count_drag_active(std::string(reason) + "_sessions", 1);
    *output_ << "[DRAG_PROFILE_START] reason=" << reason << " target_seconds=10\n" << std::flush;
}

void TickUiProfiler::maybe_finish_drag_profile() {
    if (enabled && drag_active_ && clock_->monotonic_seconds() - drag_started_at_ >= DRAG_PROFILE_LIMIT_SECONDS) {
        finish_drag_profile("10_second_window");
    }
}

std::string TickUiProfiler::drag_report_text() {
    if (drag_profiler_) {
        try {
            return drag_profiler_->report(REPORT_ENTRY_LIMIT);
        } catch (...) {
            return {};
        }
    }
    // Without a call profiler the pan's own timed steps are the profile.
    std::vector<std::pair<std::string, double>> entries(drag_timings_ms_.begin(), drag_timings_ms_.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (entries.size() > REPORT_ENTRY_LIMIT) {
        entries.resize(REPORT_ENTRY_LIMIT);
    }
    std::string text = "cumulative_ms calls name\n";
    for (const auto& [name, total] : entries) {
        const auto calls = drag_counts_.find(name + "_calls");
        text += fixed(total, 3) + " " + std::to_string(calls != drag_counts_.end() ? calls->second : 0) + " " +
                name + "\n";
    }
    return text;
}

void TickUiProfiler::finish_drag_profile(std::string_view reason) {
    if (!enabled || !drag_active_) {
        return;
    }
    const double elapsed = clock_->monotonic_seconds() - drag_started_at_;
    if (drag_profiler_) {
        try {
            drag_profiler_->stop();
        } catch (...) {
        }
    }
    std::ostream& out = *output_;
    out << "[DRAG_PROFILE_SUMMARY] reason=" << reason << " elapsed_seconds=" << fixed(elapsed, 2) << '\n';
    for (const auto& [name, count] : drag_counts_) {
        out << "[DRAG_PROFILE_COUNT] " << name << ' ' << count << '\n';
    }
    for (const auto& [name, total] : drag_timings_ms_) {
        const auto found = drag_counts_.find(name + "_calls");
        const std::int64_t calls = found != drag_counts_.end() ? found->second : 0;
        out << "[DRAG_PROFILE_TIME] " << name << " total_ms=" << fixed(total, 3) << " calls=" << calls
            << " avg_ms=" << fixed(calls != 0 ? total / static_cast<double>(calls) : 0.0, 3) << '\n';
    }
    const std::string report = drag_report_text();
    std::string file_name = "profiling_drag_";
    file_name += reason;
    file_name += "_" + local_file_stamp(clock_->wall_now()) + ".txt";
    std::optional<std::filesystem::path> written;
    try {
        const std::filesystem::path path = artifacts_.profiling_report(file_name);
        core::publish_text_atomically(path, report, core::AtomicFileOptions{}.with_sync(false));
        written = path;
        prune_drag_reports();
    } catch (...) {
    }
    if (written.has_value()) {
        out << "[DRAG_PROFILE_ARTIFACT] " << written->string() << '\n';
    } else if (!report_failure_logged_) {
        report_failure_logged_ = true;
        try {
            core::get_logger("tavrello.tick_ui_profiler")
                ->warn("Drag profile report could not be written under {}",
                          artifacts_.qa_profiling().string());
        } catch (...) {
        }
    }
    out << "[DRAG_PROFILE_CALL_HIERARCHY]\n" << report << std::flush;
    drag_active_ = false;
    drag_profiler_.reset();
}

void TickUiProfiler::prune_drag_reports() noexcept {
    namespace fs = std::filesystem;
    try {
        std::vector<std::pair<fs::file_time_type, fs::path>> reports;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(artifacts_.qa_profiling(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("profiling_drag_") && name.ends_with(".txt") && entry.is_regular_file(error)) {
                reports.emplace_back(entry.last_write_time(error), entry.path());
            }
        }
        if (reports.size() <= KEPT_DRAG_REPORTS) {
            return;
        }
        // Newest first; a tie goes by the name, whose stamp orders them too.
        std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a > b; });
        for (std::size_t i = KEPT_DRAG_REPORTS; i < reports.size(); ++i) {
            fs::remove(reports[i].second, error);
        }
    } catch (...) {
        // Older reports that stay are only disk space; the pan goes on.
    }
}

void TickUiProfiler::record_mouse_move(double elapsed_ms, bool crosshair) {
    if (!enabled) {
        return;
    }
    if (crosshair) {
        ++window_.crosshair_events;
    }
    window_.mouse_move_ms += elapsed_ms;
    ++window_.mouse_move_events;
}

void TickUiProfiler::record_crosshair_paint() {
    if (enabled) {
        ++crosshair_trace_paints_;
    }
}

void TickUiProfiler::record_crosshair_trace(double latency_ms, std::int64_t active_items, std::int64_t active_lines) {
    if (!enabled) {
        return;
    }
    const double latency = std::max(latency_ms, 0.0);
    ++crosshair_trace_events_;
    crosshair_trace_total_latency_ms_ += latency;
    crosshair_trace_max_latency_ms_ = std::max(crosshair_trace_max_latency_ms_, latency);
    crosshair_trace_max_items_ = std::max(crosshair_trace_max_items_, active_items);
    crosshair_trace_max_lines_ = std::max(crosshair_trace_max_lines_, active_lines);
    const double now = clock_->monotonic_seconds();
    if (now - crosshair_trace_last_log_at_ < 2.0) {
        return;
    }
    crosshair_trace_last_log_at_ = now;
    const double elapsed = std::max(now - crosshair_trace_started_at_, 1e-6);
    *output_ << "[CROSSHAIR_TRACE] elapsed_seconds=" << fixed(elapsed, 2) << " events=" << crosshair_trace_events_
             << " avg_latency_ms="
             << fixed(crosshair_trace_total_latency_ms_ / static_cast<double>(crosshair_trace_events_), 3)
             << " max_latency_ms=" << fixed(crosshair_trace_max_latency_ms_, 3)
             << " active_crosshair_items_max=" << crosshair_trace_max_items_
             << " active_crosshair_lines_max=" << crosshair_trace_max_lines_
             << " paint_events=" << crosshair_trace_paints_ << '\n'
             << std::flush;
}

TickUiProfiler& tick_ui_profiler() {
    static TickUiProfiler profiler;
    return profiler;
}

}  // namespace tav::ui
