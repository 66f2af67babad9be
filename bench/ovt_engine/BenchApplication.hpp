// bench/ovt_engine/BenchApplication.hpp
//
// The chart benchmarks' Qt application: the one of every benchmark program.
#pragma once

#include "../support/BenchApplication.hpp"

namespace tav::ovt_engine::bench {

inline QApplication& application() { return tav::bench::application(); }

}  // namespace tav::ovt_engine::bench
