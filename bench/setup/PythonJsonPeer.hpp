// bench/setup/PythonJsonPeer.hpp
//
// Python's json.loads and json.dumps of a saved simulation, the peer the
// save, load and restore benchmarks are measured beside, run once per file
// (bench/reference/saved_simulation_json.py, found through TAV_SOURCE_DIR
// when it is set). The system's own /usr/bin/python3 is preferred to
// whatever "python3" the search path finds first (a pyenv build there was
// 1.6× slower). The figures are 0 without Python.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tav::bench {

struct PythonJsonFigures {
    double loads_ms = 0.0;
    double dumps_ms = 0.0;
    double loads_peak_mib = 0.0;
    double loads_before_mib = 0.0;
    double dumps_peak_mib = 0.0;
    double dumps_before_mib = 0.0;
    int same_bytes = 0;
};

inline PythonJsonFigures python_json_figures(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    PythonJsonFigures measured;
    const char* source_dir = std::getenv("TAV_SOURCE_DIR");
    const fs::path bench_dir =
        source_dir != nullptr ? fs::path(source_dir) / "bench" : fs::path(__FILE__).parent_path().parent_path();
    const fs::path script = bench_dir / "reference" / "saved_simulation_json.py";
    std::error_code ec;
    const std::string python = fs::exists("/usr/bin/python3", ec) ? "/usr/bin/python3" : "python3";
    const std::string command = python + " '" + script.string() + "' '" + file.string() + "' 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        double loads_s = 0.0;
        double dumps_s = 0.0;
        if (std::fscanf(pipe, "%lf %lf %lf %lf %lf %lf %d", &loads_s, &dumps_s, &measured.loads_peak_mib,
                        &measured.loads_before_mib, &measured.dumps_peak_mib, &measured.dumps_before_mib,
                        &measured.same_bytes) == 7) {
            measured.loads_ms = loads_s * 1e3;
            measured.dumps_ms = dumps_s * 1e3;
        }
        ::pclose(pipe);
    }
    return measured;
}

}  // namespace tav::bench
