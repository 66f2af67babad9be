// providers/data_source_manager/SymbolHistoryLocks.hpp
//
// One Dukascopy job per symbol and tick folder at a time. A job holds its
// symbol's lock from its first look at the tick folder to the end of its
// merge, so a second job on the same symbol cannot publish a canonical file
// that lacks the first job's new data after the first job deleted its input.
// A waiting job keeps checking for cancellation.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/Cancellation.hpp"

namespace tav::providers::dukascopy {

class SymbolHistoryLocks {
public:
    //! Releases its lock when destroyed.
    class Guard {
    public:
        Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        ~Guard();

    private:
        friend class SymbolHistoryLocks;
        Guard(SymbolHistoryLocks* owner, std::pair<std::string, std::string> key)
            : owner_(owner), key_(std::move(key)) {}
        SymbolHistoryLocks* owner_;
        std::pair<std::string, std::string> key_;
    };

    //! Waits until no other job holds (tick folder, upper-case symbol);
    //! nothing when cancellation was requested first.
    [[nodiscard]] std::optional<Guard> acquire(const std::filesystem::path& tick_folder, std::string_view symbol,
                                               const core::CancellationToken& cancellation);

private:
    void release(const std::pair<std::string, std::string>& key);

    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::pair<std::string, std::string>> held_;
};

//! The process-wide locks, made on first use.
[[nodiscard]] SymbolHistoryLocks& symbol_history_locks();

}  // namespace tav::providers::dukascopy
