// The conversion-pack trace over a pointer file left by another process or
// damaged on disk ("Tavrello_FXCP_Native_Trace_Current.json"), then details
// and an interval bound as the callers hand them over. The input holds the
// pointer, the details (JSON) and the bound's text, split at form feeds.
// A record always lands in a trace file of the log folder, which the pointer
// then names; nothing outside the log folder is created or changed, whatever
// the pointer says.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/FxcpNativeTrace.hpp"

namespace {

using namespace tav;
using namespace tav::instruments;
namespace fs = std::filesystem;

constexpr std::string_view OUTSIDE_TEXT = "a file of the user's beside the log folder\n";

void write_seeds(const fs::path& folder) {
    const fs::path logs = fuzz::scratch_folder() / "seed" / "Logs";
    FxcpNativeTrace trace(logs);
    (void)trace.begin("Historical Data Manager Repair Refresh", core::Json{{"pair", "USDJPY"}});
    const std::string pointer = fuzz::read_text(trace.current_path());
    const std::string details = R"({"artifact": "C:\\Data\\Tick\\EURUSD.vaza", "paths": ["/home/u/x.vaza", 3],)"
                                R"( "nested": {"file": "/tmp/a"}, "gap_hours": 12})";
    fuzz::write_seed(folder / "current_trace.txt", pointer + "\f" + details + "\f2024-03-01T10:00:00+05:30");
    fuzz::write_seed(folder / "naive_bound.txt", pointer + "\f{}\f2024-03-01 10:00:00.123456789");
    // Pointers that name a file outside the log folder, by an absolute path and by climbing out.
    const std::string outside = (fuzz::scratch_folder() / "trace" / "outside" / "notes.txt").string();
    fuzz::write_seed(folder / "outside_absolute.txt",
                     R"({"trace_id": "0123456789ab", "trace_path": ")" + outside + "\"}\f{}\f2024-03-01");
    fuzz::write_seed(folder / "outside_relative.txt",
                     "{\"trace_id\": \"0123456789ab\", \"trace_path\": \"../outside/notes.txt\"}\f{}\f");
    fuzz::write_seed(folder / "damaged.txt", "{\"trace_id\": 5\f[1, 2]\fnot a time");
}

//! Every file under `root` that is not in the log folder, other than the user's file as it was.
bool only_the_log_folder_changed(const fs::path& root, const fs::path& logs, const fs::path& outside_file) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path == logs || path == outside_file || path == outside_file.parent_path()) {
            if (path == logs) it.disable_recursion_pending();
            continue;
        }
        return false;
    }
    return !error && fuzz::read_text(outside_file) == OUTSIDE_TEXT;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 3);
    const fs::path root = fuzz::scratch_folder() / "trace";
    const fs::path logs = root / "Logs";
    const fs::path outside_file = root / "outside" / "notes.txt";
    fs::remove_all(root);
    fs::create_directories(logs);
    fs::create_directories(outside_file.parent_path());
    fuzz::write_seed(outside_file, OUTSIDE_TEXT);
    fuzz::write_seed(logs / std::string(FxcpNativeTrace::POINTER_FILE_NAME), parts[0]);

    core::Json details = core::Json::object();
    fuzz::allow_errors<core::Error>([&] {
        core::Json given = core::parse_json(parts[1]);
        if (given.is_object()) details = std::move(given);
    });
    fuzz::allow_errors<core::ValueError>(
        [&] { details["bound"] = FxcpNativeTrace::boundary(storage::TimeValue(std::string(parts[2]))); });

    FxcpNativeTrace trace(logs);
    const std::string id = trace.record("FXCP Preparation Plan", details);
    const core::Json pointer = core::read_json_file(trace.current_path());
    fuzz::require(pointer.at("trace_id") == id, "the pointer names the trace just written to");
    const fs::path file = pointer.at("trace_path").get<std::string>();
    fuzz::require(file.parent_path() == fs::absolute(logs) && fs::is_regular_file(file),
                  "the current trace is a file of the log folder");
    fuzz::require(only_the_log_folder_changed(root, logs, outside_file), "nothing outside the log folder changes");
    return 0;
}
