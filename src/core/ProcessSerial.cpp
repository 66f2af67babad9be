// core/ProcessSerial.cpp
#include "core/ProcessSerial.hpp"

#include <atomic>

namespace tav::core {

std::uint64_t next_process_serial() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace tav::core
