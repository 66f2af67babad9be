#include "core/TimeZones.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace tav::core {

namespace {

// Misses are cached too, so a bad zone name read from every row of a file costs
// one failed database search; the bound keeps hostile input from growing the map.
constexpr std::size_t MAX_CACHED_MISSES = 256;

struct ZoneCache {
    std::shared_mutex mutex;
    std::map<std::string, const date::time_zone*, std::less<>> zones;
    std::size_t misses = 0;
};

ZoneCache& zone_cache() {
    static ZoneCache cache;
    return cache;
}

const date::time_zone* locate_uncached(std::string_view name) noexcept {
    if (name.empty()) {
        return nullptr;
    }
    // The database builds itself on first use; one search at a time keeps
    // threads from racing through that build. Found zones are cached, so this
    // lock is taken once per name.
    static std::mutex search;
    try {
        const std::lock_guard lock(search);
        return date::locate_zone(name);
    } catch (...) {
        // An unknown name, or an unreadable database: both mean "no such zone".
        return nullptr;
    }
}

}  // namespace

const date::time_zone* find_zone(std::string_view name) noexcept {
    auto& cache = zone_cache();
    {
        std::shared_lock lock(cache.mutex);
        if (auto it = cache.zones.find(name); it != cache.zones.end()) {
            return it->second;
        }
    }
    const date::time_zone* zone = locate_uncached(name);
    try {
        std::unique_lock lock(cache.mutex);
        if (zone != nullptr || cache.misses < MAX_CACHED_MISSES) {
            const auto [it, inserted] = cache.zones.emplace(std::string(name), zone);
            if (inserted && zone == nullptr) {
                ++cache.misses;
            }
        }
    } catch (...) {
        // Caching is an optimisation; the answer stands without it.
    }
    return zone;
}

const date::time_zone& utc_zone() noexcept {
    static const date::time_zone* const zone = [] {
        for (const char* name : {"UTC", "Etc/UTC", "Etc/UCT", "Etc/Universal", "Etc/Zulu"}) {
            if (const auto* found = find_zone(name)) {
                return found;
            }
        }
        // Nothing in this program can run without UTC; a system without even
        // Etc/UTC has no usable zone database.
        std::fputs("FATAL: the system zone database has no UTC zone\n", stderr);
        std::abort();
    }();
    return *zone;
}

std::optional<std::chrono::seconds> local_offset(std::chrono::local_seconds local, const date::time_zone& zone,
                                                 LocalTimePolicy policy) {
    const date::local_info info = zone.get_info(date::local_seconds{local.time_since_epoch()});
    switch (info.result) {
        case date::local_info::unique:
            return info.first.offset;
        case date::local_info::nonexistent:
        case date::local_info::ambiguous:
            if (policy == LocalTimePolicy::REJECT) {
                return std::nullopt;
            }
            // `first` is the period that ends at the transition: the offset before it.
            return info.first.offset;
    }
    return std::nullopt;
}

std::chrono::seconds utc_offset(std::chrono::sys_seconds instant, const date::time_zone& zone) {
    return zone.get_info(instant).offset;
}

std::string zone_abbreviation(std::chrono::sys_seconds instant, const date::time_zone& zone) {
    return zone.get_info(instant).abbrev;
}

}  // namespace tav::core
