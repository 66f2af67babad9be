// ui/performance/PerfFinal001B2Telemetry.cpp
#include "ui/performance/PerfFinal001B2Telemetry.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "ui/performance/DiagnosticSwitches.hpp"
#include "ui/performance/JsonLineWriter.hpp"
#include "ui/performance/ThreadIdentity.hpp"
#include "ui/performance/process_stats.hpp"

namespace tav::ui {
namespace fs = std::filesystem;

namespace {

std::string utc_timestamp(std::chrono::system_clock::time_point now) {
    return core::format_iso_utc(std::chrono::floor<std::chrono::microseconds>(now), core::IsoPrecision::AUTO);
}

std::string operating_system_text() {
    utsname names{};
    if (::uname(&names) != 0) {
        return "Linux";
    }
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

std::string processor_text() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("model name")) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                return std::string(core::trim_ascii(std::string_view(line).substr(colon + 1)));
            }
        }
    }
    return {};
}

std::string first_word(std::string_view text) { return std::string(text.substr(0, text.find(' '))); }

double worst(const std::vector<double>& values) {
    return values.empty() ? 0.0 : round_to(*std::max_element(values.begin(), values.end()), 2);
}

}  // namespace

ProcessCounters ProcessCounters::of_this_process() {
    ProcessCounters counters;
    counters.working_set_bytes = [] { return tav::ui::working_set_bytes(); };
    counters.cpu_seconds = [] { return process_cpu_seconds(); };
    counters.logical_processors = [] { return logical_processor_count(); };
    return counters;
}

ProcessResourceSampler::ProcessResourceSampler(ProcessCounters counters, DiagnosticClock& clock)
    : counters_(std::move(counters)), clock_(&clock), previous_at_(clock.monotonic_seconds()),
      previous_cpu_(counters_.cpu_seconds ? counters_.cpu_seconds() : std::nullopt) {}

core::Json ProcessResourceSampler::sample() {
    const double now = clock_->monotonic_seconds();
    const std::optional<double> cpu = counters_.cpu_seconds ? counters_.cpu_seconds() : std::nullopt;
    const double elapsed = std::max(now - previous_at_, 0.0);
    std::optional<double> consumed;
    if (cpu.has_value() && previous_cpu_.has_value()) {
        consumed = std::max(*cpu - *previous_cpu_, 0.0);
    }
    const double single_core = elapsed > 0.0 && consumed.has_value() ? *consumed / elapsed * 100.0 : 0.0;
    const int processors = std::max(counters_.logical_processors ? counters_.logical_processors() : 1, 1);
    previous_at_ = now;
    previous_cpu_ = cpu;
    core::Json sample = core::Json::object();
    sample["ram_bytes"] = counters_.working_set_bytes ? counters_.working_set_bytes() : 0;
    sample["cpu_percent"] = round_to(single_core / processors, 2);
    sample["cpu_single_core_percent"] = round_to(single_core, 2);
    sample["cpu_logical_processors"] = processors;
    return sample;
}

PerfFinal001B2Telemetry::PerfFinal001B2Telemetry(const fs::path& logs_directory, ContextProvider context_provider,
                                                 TelemetryOptions options)
    : enabled_(environment_switch_on(options.environment ? options.environment : storage::process_environment(),
                                     TAVRELLO_PERF_B2)),
      context_provider_(std::move(context_provider)),
      clock_(options.clock != nullptr ? options.clock : &system_diagnostic_clock()),
      started_(clock_->monotonic_seconds()),
      last_heartbeat_(started_),
      next_resource_sample_(started_ + 1.0),
      sampler_(options.counters.has_value() ? std::move(*options.counters) : ProcessCounters::of_this_process(),
               *clock_) {
    for (const int threshold : STALL_THRESHOLDS_MS) {
        stalls_[threshold] = 0;
    }
    if (!enabled_) {
        return;
    }
    try {
        const fs::path folder = logs_directory / std::string(TAG);
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            disable_after_failure("Cannot create " + folder.string() + ": " + error.message());
            return;
        }
        path_ = folder / ("Tavrello_PERF_FINAL_001B2_" + local_file_stamp(clock_->wall_now()) + ".log");
        core::Json pointer = core::Json::object();
        pointer["path"] = path_->string();
        {
            std::ofstream file(folder / std::string(POINTER_FILE_NAME), std::ios::binary | std::ios::trunc);
            file << core::dump_json(pointer);
            file.close();
            if (!file) {
                disable_after_failure("Cannot write the pointer file in " + folder.string());
                return;
            }
        }
        core::Json fields = core::Json::object();
        fields["pid"] = static_cast<std::int64_t>(::getpid());
        fields["qt_version"] = first_word(qVersion());
        fields["windows"] = operating_system_text();
        fields["cpu"] = processor_text();
        fields["telemetry_version"] = "2";
        fields["ram_bytes"] = working_set_bytes();
        record("SESSION_START", fields);
        if (enabled_ && options.start_timer) {
            start();
        }
    } catch (const std::exception& error) {
        disable_after_failure(error.what());
    } catch (...) {
        disable_after_failure("unknown error");
    }
}

PerfFinal001B2Telemetry::~PerfFinal001B2Telemetry() = default;

void PerfFinal001B2Telemetry::start() {
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(HEARTBEAT_INTERVAL_MS);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { heartbeat(); });
    timer_->start();
}

void PerfFinal001B2Telemetry::disable_after_failure(std::string_view what) noexcept {
    const bool was_enabled = enabled_.exchange(false);
    path_.reset();
    // A failure on the preparation worker leaves the timer to the GUI thread:
    // the heartbeat stops writing on its own once the switch is off.
    if (timer_ && timer_->thread() == QThread::currentThread()) {
        timer_->stop();
    }
    if (was_enabled) {
        try {
            core::get_logger("tavrello.telemetry")->warn("Native telemetry disabled: {}", what);
        } catch (...) {
        }
    }
}

void PerfFinal001B2Telemetry::record(std::string_view event, const core::Json& fields, bool include_context) {
    if (!enabled_) {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (!enabled_ || !path_.has_value()) {
        return;
    }
    try {
        core::Json line = core::Json::object();
        line["timestamp_utc"] = utc_timestamp(clock_->wall_now());
        line["monotonic_ms"] = round_to((clock_->monotonic_seconds() - started_) * 1000.0, 3);
        const ThreadIdentity thread = current_thread_identity();
        line["thread_id"] = thread.thread_id;
        line["thread_name"] = thread.thread_name;
        line["event"] = std::string(event);
        if (include_context && context_provider_) {
            core::Json context;
            try {
                context = context_provider_();
            } catch (...) {
                context = core::Json::object();
            }
            if (context.is_object()) {
                for (const auto& [key, value] : context.items()) {
                    line[key] = value;
                }
            }
        }
        if (fields.is_object()) {
            for (const auto& [key, value] : fields.items()) {
                line[key] = value;
            }
        }
        if (!append_text_line(*path_, format_json_line(line))) {
            disable_after_failure("Cannot append to " + path_->string());
        }
    } catch (const std::exception& error) {
        disable_after_failure(error.what());
    }
}

void PerfFinal001B2Telemetry::record_duration(std::string_view event, double duration_ms, const core::Json& fields) {
    if (!enabled_) {
        return;
    }
    if (event == "TIMEFRAME_SWITCH") {
        switches_.push_back(duration_ms);
    } else if (event == "NEXT_BAR") {
        next_bars_.push_back(duration_ms);
    }
    core::Json line = fields.is_object() ? fields : core::Json::object();
    line["duration_ms"] = round_to(duration_ms, 2);
    record(event, line);
}

void PerfFinal001B2Telemetry::heartbeat() {
    if (!enabled_) {
        return;
    }
    const double now = clock_->monotonic_seconds();
    const double lateness_ms = (now - last_heartbeat_ - 0.05) * 1000.0;
    last_heartbeat_ = now;
    if (now >= next_resource_sample_) {
        const core::Json sample = sampler_.sample();
        peak_ram_ = std::max<std::uint64_t>(peak_ram_, sample["ram_bytes"].get<std::uint64_t>());
        record("RESOURCE_SAMPLE", sample);
        next_resource_sample_ = now + 1.0;
    }
    if (lateness_ms >= 100.0) {
        worst_stall_ms_ = std::max(worst_stall_ms_, lateness_ms);
        for (auto& [threshold, count] : stalls_) {
            if (threshold <= lateness_ms) {
                ++count;
            }
        }
        core::Json fields = core::Json::object();
        fields["duration_ms"] = round_to(lateness_ms, 2);
        record("GUI_STALL", fields);
    }
}

std::int64_t PerfFinal001B2Telemetry::stall_count(int threshold_ms) const {
    const auto found = stalls_.find(threshold_ms);
    return found != stalls_.end() ? found->second : 0;
}

void PerfFinal001B2Telemetry::close() {
    if (!enabled_ || closed_) {
        return;
    }
    closed_ = true;
    if (timer_) {
        timer_->stop();
    }
    core::Json stalls = core::Json::object();
    for (const auto& [threshold, count] : stalls_) {
        stalls[std::to_string(threshold)] = count;
    }
    core::Json fields = core::Json::object();
    fields["duration_seconds"] = round_to(clock_->monotonic_seconds() - started_, 2);
    fields["peak_ram_bytes"] = peak_ram_;
    fields["worst_gui_stall_ms"] = round_to(worst_stall_ms_, 2);
    fields["stalls"] = std::move(stalls);
    fields["timeframe_switches"] = switches_.size();
    fields["worst_timeframe_switch_ms"] = worst(switches_);
    fields["next_bars"] = next_bars_.size();
    fields["worst_next_bar_ms"] = worst(next_bars_);
    record("SESSION_SUMMARY", fields);
}

bool append_marker(const fs::path& logs_directory, std::string_view marker) {
    try {
        const fs::path pointer_file =
            logs_directory / std::string(PerfFinal001B2Telemetry::TAG) /
            std::string(PerfFinal001B2Telemetry::POINTER_FILE_NAME);
        std::ifstream in(pointer_file, std::ios::binary);
        if (!in) {
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        const core::Json pointer = core::parse_json(text.str());
        const core::Json* path = core::find_key(pointer, "path");
        if (path == nullptr || !path->is_string()) {
            return false;
        }
        core::Json line = core::Json::object();
        line["timestamp_utc"] = utc_timestamp(std::chrono::system_clock::now());
        line["event"] = "TEST_MARKER";
        line["marker"] = std::string(marker);
        return append_text_line(path->get<std::string>(), core::dump_json(line));
    } catch (...) {
        return false;
    }
}

}  // namespace tav::ui
