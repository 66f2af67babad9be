// bench/support/PeakResidentMemory.hpp
//
// The kernel's peak resident set of this process (Linux), and its reset, for
// benchmarks that show how much memory a step needs beyond what was held.
#pragma once

#include <fstream>
#include <string>

namespace tav::bench {

//! VmHWM in bytes; 0 when it cannot be read.
inline double peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kib = 0;
            status >> kib;
            return kib * 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0.0;
}

//! A size field of /proc/self/status ("VmRSS" now, "VmHWM" the peak) in MiB; 0 when it cannot be read.
inline double status_field_mib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = field + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    }
    return 0.0;
}

//! Sets the peak back to the current resident set.
inline void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace tav::bench
