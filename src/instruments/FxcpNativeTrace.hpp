// instruments/FxcpNativeTrace.hpp
//
// The always-on trace of conversion-pack work: one JSON line per step,
// appended to a trace file in the log folder. A pointer file names the
// current trace, so repair discovery, preparation and the replay launch
// (each with its own trace object, possibly in different processes) land in
// one file under one id until someone begins a new trace.
//
//   Tavrello_FXCP_Native_Trace_Current.json
//       {"trace_id": "...", "trace_path": "..."} (", " and ": ", no line end)
//   Tavrello_FXCP_Native_Trace_{YYYYMMDDTHHMMSSZ}_{id}.txt
//       {"details": {...}, "stage": "...", "timestamp_utc": "...", "trace_id": "..."}
//
// Details are made safe before they are written: every path (a text holding
// ":\" or starting with "/") is cut to its last component, so a trace can be
// handed on without revealing folder names.
//
// No locks: each line is written by one open-append-close, so lines of
// concurrent writers never interleave. Failures to create the folder or to
// write are not caught; they reach the operation that traced.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/TimeValue.hpp"

namespace tav::instruments {

class FxcpNativeTrace {
public:
    static constexpr std::string_view POINTER_FILE_NAME = "Tavrello_FXCP_Native_Trace_Current.json";
    static constexpr std::string_view TRACE_FILE_PREFIX = "Tavrello_FXCP_Native_Trace_";
    static constexpr std::string_view TRACE_STARTED = "Trace Started";
    static constexpr std::string_view AUTOMATIC_SOURCE = "automatic";

    //! Over `log_directory`, or the workspace's Logs folder when none is given.
    //! Nothing is created yet; the temporary file of a write of the pointer
    //! file a killed process left is removed.
    explicit FxcpNativeTrace(std::optional<std::filesystem::path> log_directory = std::nullopt);

    [[nodiscard]] const std::filesystem::path& log_directory() const noexcept { return log_directory_; }
    //! The pointer file in the log folder.
    [[nodiscard]] const std::filesystem::path& current_path() const noexcept { return current_path_; }

    //! Starts a new trace (replacing the pointer) whose first line is
    //! "Trace Started" with {"source": source} followed by `details` (an
    //! object; TypeError otherwise). Returns the new trace id.
    std::string begin(std::string_view source, const core::Json& details = core::Json::object());

    //! Appends one line to the current trace and returns its id. Without a
    //! usable pointer (one that names a trace file of the log folder) a trace
    //! is begun with source "automatic" and the detail "initial_stage" =
    //! `stage`; its "Trace Started" line then stands for the stage.
    std::string record(std::string_view stage, const core::Json& details = core::Json::object());

    //! The descriptor of an interval bound: {"raw", "type", "timezone",
    //! "normalized_utc"}. A value without zone counts as UTC. For a missing
    //! value only `type` is filled. ValueError for a text that is not a time,
    //! TypeError for a number.
    [[nodiscard]] static core::Json boundary(const storage::TimeValue& value);

    //! `details` made safe for writing (the path rule above, recursively).
    [[nodiscard]] static core::Json safe_details(const core::Json& details);

    //! The last component of a path text, after the last "/" or "\" (trailing
    //! separators ignored).
    [[nodiscard]] static std::string path_name(std::string_view path);

private:
    //! Whether a pointer's trace file is one begin() names: in the log folder, with the trace file name.
    [[nodiscard]] bool is_own_trace_file(const std::filesystem::path& trace_file) const;
    void append(const std::filesystem::path& trace_file, std::string_view trace_id, std::string_view stage,
                const core::Json& details) const;

    std::filesystem::path log_directory_;
    std::filesystem::path current_path_;
};

}  // namespace tav::instruments
