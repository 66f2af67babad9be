// instruments/FxcpNativeTrace.cpp
#include "instruments/FxcpNativeTrace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <type_traits>
#include <variant>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/FileWriter.hpp"
#include "core/IsoTime.hpp"
#include "core/StaleTemporaries.hpp"
#include "core/TimeFormat.hpp"
#include "core/Utf8Text.hpp"
#include "core/Uuid.hpp"
#include "instruments/forex_conversion.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::instruments {
namespace {

namespace fs = std::filesystem;

void create_folder(const fs::path& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        core::throw_os_error("Cannot create folder", folder.string(), error.value());
    }
}

std::string new_trace_id() {
    std::string hex;
    for (const char c : core::random_uuid4()) {
        if (c != '-') {
            hex += c;
        }
    }
    return hex.substr(0, 12);
}

core::UtcTime now_utc() {
    return std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now());
}

core::JsonStyle line_style() {
    core::JsonStyle style = core::JsonStyle::python_default();
    style.sort_keys = true;
    return style;
}

//! Python's name of a fixed offset: "UTC", "UTC+05:30", "UTC-04:00".
std::string offset_zone_name(std::chrono::seconds offset) {
    if (offset.count() == 0) {
        return "UTC";
    }
    const long long total = std::llabs(offset.count());
    std::string name = offset.count() < 0 ? "UTC-" : "UTC+";
    const auto two = [&name](long long value) {
        name += static_cast<char>('0' + value / 10);
        name += static_cast<char>('0' + value % 10);
    };
    two(total / 3600);
    name += ':';
    two(total / 60 % 60);
    if (total % 60 != 0) {
        name += ':';
        two(total % 60);
    }
    return name;
}

//! "+05:30" for the ISO text of a wall clock with its offset.
std::string offset_suffix(std::chrono::seconds offset) {
    if (offset.count() == 0) {
        return "+00:00";
    }
    return offset_zone_name(offset).substr(3);
}

std::string spaced(std::string iso) {
    if (iso.size() > 10 && iso[10] == 'T') {
        iso[10] = ' ';
    }
    return iso;
}

std::string utc_text_ns(core::UtcTimeNs instant) { return conversion_iso_text(instant); }
std::string utc_text_us(core::UtcTime instant) { return core::format_iso_utc(instant, core::IsoPrecision::AUTO); }

core::Json descriptor(std::string raw, std::string_view type, std::string timezone, std::string normalized) {
    core::Json result = core::Json::object();
    result["raw"] = std::move(raw);
    result["type"] = std::string(type);
    result["timezone"] = std::move(timezone);
    result["normalized_utc"] = std::move(normalized);
    return result;
}

bool looks_like_path(const std::string& text) {
    return text.find(":\\") != std::string::npos || (!text.empty() && text.front() == '/');
}

}  // namespace

FxcpNativeTrace::FxcpNativeTrace(std::optional<fs::path> log_directory)
    : log_directory_(log_directory ? std::move(*log_directory) : storage::UserDataManager().get_logs_directory()),
      current_path_(log_directory_ / std::string(POINTER_FILE_NAME)) {
    // What a write of the pointer file a killed process left.
    (void)core::remove_stale_temporaries_of(current_path_, core::temp_names::hidden_unique());
}

std::string FxcpNativeTrace::path_name(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) {
        --end;
    }
    const std::string_view trimmed = path.substr(0, end);
    const std::size_t separator = trimmed.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? trimmed : trimmed.substr(separator + 1));
}

core::Json FxcpNativeTrace::safe_details(const core::Json& details) {
    if (details.is_object()) {
        core::Json safe = core::Json::object();
        for (const auto& [key, value] : details.items()) {
            safe[core::valid_utf8(key)] = safe_details(value);
        }
        return safe;
    }
    if (details.is_array()) {
        core::Json safe = core::Json::array();
        for (const auto& value : details) {
            safe.push_back(safe_details(value));
        }
        return safe;
    }
    if (details.is_string()) {
        // Texts from files and paths may hold bytes that are no UTF-8, which a
        // JSON line cannot carry: each such byte is written as U+FFFD.
        const std::string& text = details.get_ref<const std::string&>();
        return core::valid_utf8(looks_like_path(text) ? path_name(text) : text);
    }
    if (details.is_binary() || details.is_discarded()) {
        // Not representable in JSON: keep a readable placeholder instead of failing the trace.
        return std::string(details.type_name());
    }
    return details;
}

core::Json FxcpNativeTrace::boundary(const storage::TimeValue& value) {
    const std::string_view type = value.type_name();
    return std::visit(
        [&](const auto& held) -> core::Json {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return descriptor("", type, "", "");
            } else if constexpr (std::is_same_v<T, std::string>) {
                const auto parsed = core::parse_iso_datetime(core::trim_ascii(held));
                if (!parsed) {
                    throw core::ValueError("Cannot read a time boundary from " + storage::repr_text(held) + ".");
                }
                const auto ns = parsed->utc_ns();
                return descriptor(held, type, parsed->utc_offset ? offset_zone_name(*parsed->utc_offset) : "naive",
                                  ns ? utc_text_ns(*ns) : utc_text_us(parsed->utc_us()));
            } else if constexpr (std::is_same_v<T, storage::TimeValue::Date>) {
                const std::string midnight = utc_text_us(core::UtcTime{std::chrono::sys_days{held}});
                return descriptor(midnight.substr(0, 10), type, "naive", midnight);
            } else if constexpr (std::is_same_v<T, core::LocalTime>) {
                return descriptor(core::format_iso_naive(held, core::IsoPrecision::AUTO, ' '), type, "naive",
                                  utc_text_us(core::UtcTime{held.time_since_epoch()}));
            } else if constexpr (std::is_same_v<T, core::UtcTime>) {
                const std::string iso = utc_text_us(held);
                return descriptor(spaced(iso), type, "UTC", iso);
            } else if constexpr (std::is_same_v<T, core::UtcTimeNs>) {
                const std::string iso = utc_text_ns(held);
                return descriptor(spaced(iso), type, "UTC", iso);
            } else if constexpr (std::is_same_v<T, storage::OffsetDateTime>) {
                return descriptor(core::format_iso_naive(held.local, core::IsoPrecision::AUTO, ' ') +
                                      offset_suffix(held.utc_offset),
                                  type, offset_zone_name(held.utc_offset),
                                  utc_text_us(core::UtcTime{held.local.time_since_epoch() - held.utc_offset}));
            } else {
                throw core::TypeError("Cannot read a time boundary from " + value.repr() + ".");
            }
        },
        value.storage());
}

std::string FxcpNativeTrace::begin(std::string_view source, const core::Json& details) {
    if (!details.is_object()) {
        throw core::TypeError("Trace details must be a mapping.");
    }
    create_folder(log_directory_);
    const std::string trace_id = new_trace_id();
    const std::string started = core::format_time(
        "%Y%m%dT%H%M%SZ", core::LocalTime{std::chrono::floor<std::chrono::seconds>(now_utc()).time_since_epoch()});
    const fs::path trace_file =
        fs::absolute(log_directory_) / (std::string(TRACE_FILE_PREFIX) + started + "_" + trace_id + ".txt");

    core::Json pointer = core::Json::object();
    pointer["trace_id"] = trace_id;
    pointer["trace_path"] = trace_file.string();
    // A developer trace: nothing a user keeps, so no sync.
    core::publish_text_atomically(current_path_, core::dump_json(pointer, core::JsonStyle::python_default()),
                                  core::AtomicFileOptions{}.with_sync(false));

    core::Json first = core::Json::object();
    first["source"] = std::string(source);
    for (const auto& [key, value] : details.items()) {
        first[key] = value;
    }
    append(trace_file, trace_id, TRACE_STARTED, first);
    return trace_id;
}

bool FxcpNativeTrace::is_own_trace_file(const fs::path& trace_file) const {
    // Only what begin() names: a trace file of this log folder. A pointer
    // that names any other file (damaged, or written by hand) would have the
    // trace appended to a file of the user's.
    const std::string name = trace_file.filename().string();
    return name.starts_with(TRACE_FILE_PREFIX) && name.ends_with(".txt") &&
           trace_file.parent_path().lexically_normal() == fs::absolute(log_directory_).lexically_normal();
}

std::string FxcpNativeTrace::record(std::string_view stage, const core::Json& details) {
    if (!details.is_object()) {
        throw core::TypeError("Trace details must be a mapping.");
    }
    std::string trace_id;
    std::string trace_path;
    try {
        const core::Json pointer = core::read_json_file(current_path_);
        const core::Json* id = core::find_key(pointer, "trace_id");
        const core::Json* path = core::find_key(pointer, "trace_path");
        if (id != nullptr && id->is_string() && path != nullptr && path->is_string()) {
            trace_id = id->get<std::string>();
            trace_path = path->get<std::string>();
        }
    } catch (const std::exception&) {
        // A missing or damaged pointer only means that no trace is current.
    }
    if (trace_id.empty() || !is_own_trace_file(trace_path)) {
        core::Json first = core::Json::object();
        first["initial_stage"] = std::string(stage);
        for (const auto& [key, value] : details.items()) {
            first[key] = value;
        }
        return begin(AUTOMATIC_SOURCE, first);
    }
    append(trace_path, trace_id, stage, details);
    return trace_id;
}

void FxcpNativeTrace::append(const fs::path& trace_file, std::string_view trace_id, std::string_view stage,
                             const core::Json& details) const {
    core::Json line = core::Json::object();
    line["details"] = safe_details(details);
    line["stage"] = std::string(stage);
    line["timestamp_utc"] = utc_text_us(now_utc());
    line["trace_id"] = std::string(trace_id);
    std::string text = core::dump_json(line, line_style());
    text += '\n';

    create_folder(trace_file.parent_path());
    // One write of the whole line through O_APPEND keeps concurrent writers'
    // lines apart without a lock.
    const int fd = ::open(trace_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        core::throw_os_error("Cannot open trace file", trace_file.string(), errno);
    }
    core::FileWriter writer(fd, trace_file, text.size());
    writer.write(text);
    writer.close();
}

}  // namespace tav::instruments
