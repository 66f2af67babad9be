// trading/trading_trace.cpp
#include "trading/trading_trace.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/UtcTime.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::trading {

namespace {

std::mutex& path_mutex() {
    static std::mutex m;
    return m;
}

std::optional<std::filesystem::path>& path_override() {
    static std::optional<std::filesystem::path> p;
    return p;
}

std::atomic<bool> failure_logged{false};

// -1 until the environment has been read, then 0 or 1.
std::atomic<int> trace_switch{-1};

bool read_trace_switches() noexcept {
    for (const auto name : TRACE_ENV_FLAGS) {
        // The names are literals, so their views end in a NUL; no copy per call.
        const char* value = std::getenv(name.data());
        if (value != nullptr && std::string_view(value) == "1") return true;
    }
    return false;
}

}  // namespace

std::filesystem::path trace_path() {
    {
        const std::lock_guard lock(path_mutex());
        if (path_override()) return *path_override();
    }
    return storage::ApplicationLayout::of_running_program().project_root / "artifacts" / "sl_tp_trace.jsonl";
}

void set_trace_path(std::optional<std::filesystem::path> path) {
    const std::lock_guard lock(path_mutex());
    path_override() = std::move(path);
    failure_logged = false;
}

bool trace_enabled() noexcept {
    const int known = trace_switch.load(std::memory_order_relaxed);
    if (known >= 0) return known == 1;
    const bool on = read_trace_switches();
    trace_switch.store(on ? 1 : 0, std::memory_order_relaxed);
    return on;
}

void reload_trace_switches() noexcept { trace_switch.store(-1, std::memory_order_relaxed); }

void trace_event(std::string_view label, const core::Json& fields) noexcept {
    if (!trace_enabled()) return;
    try {
        core::Json record = core::Json::object();
        const auto now = std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
        record["ts"] = core::format_iso_utc(now, core::IsoPrecision::MILLISECONDS);
        record["label"] = std::string(label);
        if (fields.is_object()) {
            for (const auto& [key, value] : fields.items()) record[key] = value;
        }
        core::JsonStyle style = core::JsonStyle::python_default();
        style.sort_keys = true;
        const std::string line = core::dump_json(record, style) + "\n";

        const std::filesystem::path path = trace_path();
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::app);
        if (!out) throw std::runtime_error("cannot open " + path.string() + " for appending");
        out << line;
        out.flush();
        if (!out) throw std::runtime_error("cannot append to " + path.string());
    } catch (const std::exception& error) {
        // A trading step must not stop half-done because a diagnostic file is
        // unwritable; say so once and keep trading.
        if (!failure_logged.exchange(true)) {
            try {
                core::get_logger("trading.trace")
                    ->warn("Trading trace not written (later failures are not logged): {}", error.what());
            } catch (...) {
            }
        }
    } catch (...) {
        if (!failure_logged.exchange(true)) {
            try {
                core::get_logger("trading.trace")->warn("Trading trace not written (later failures are not logged): unknown error");
            } catch (...) {
            }
        }
    }
}

}  // namespace tav::trading
