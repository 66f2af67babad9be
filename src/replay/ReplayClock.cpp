// replay/ReplayClock.cpp
#include "replay/ReplayClock.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace tav::replay {
namespace {

class SteadyClock final : public ReplayClock {
public:
    std::chrono::nanoseconds now() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

class ProcessCpuClock final : public ReplayClock {
public:
    std::chrono::nanoseconds now() override {
        timespec spec{};
        if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec) != 0) {
            return std::chrono::nanoseconds{0};
        }
        return std::chrono::seconds{spec.tv_sec} + std::chrono::nanoseconds{spec.tv_nsec};
    }
};

class StatmMemorySampler final : public MemorySampler {
public:
    // Sampled once per slice, so it reads into a fixed buffer and allocates nothing.
    std::int64_t sample_bytes() override {
        const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return 0;
        }
        char buffer[128];
        const ssize_t length = ::read(fd, buffer, sizeof(buffer) - 1);
        ::close(fd);
        if (length <= 0) {
            return 0;
        }
        // "size resident shared ...": the second field, in pages.
        ssize_t i = 0;
        while (i < length && buffer[i] != ' ') {
            ++i;
        }
        ++i;
        std::int64_t pages = 0;
        while (i < length && buffer[i] >= '0' && buffer[i] <= '9') {
            pages = pages * 10 + (buffer[i] - '0');
            ++i;
        }
        const long page_size = ::sysconf(_SC_PAGESIZE);
        return page_size > 0 ? pages * page_size : 0;
    }
};

}  // namespace

ReplayClock& steady_replay_clock() {
    static SteadyClock clock;
    return clock;
}

ReplayClock& process_cpu_replay_clock() {
    static ProcessCpuClock clock;
    return clock;
}

MemorySampler& process_memory_sampler() {
    static StatmMemorySampler sampler;
    return sampler;
}

}  // namespace tav::replay
