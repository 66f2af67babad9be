// core/ProcessSerial.hpp
//
// Identity for tables, contexts and sources. An address is no identity: once
// an object is freed, another can be built at the same place and be taken for
// it, so stale incremental state would be reused. A serial is never handed out
// twice in one process.
#pragma once

#include <cstdint>

namespace tav::core {

//! 1, 2, 3, ... across the whole process, from any thread.
[[nodiscard]] std::uint64_t next_process_serial() noexcept;

}  // namespace tav::core
