// providers/data_source_manager/SymbolHistoryLocks.cpp
#include "providers/data_source_manager/SymbolHistoryLocks.hpp"

#include <chrono>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"

namespace tav::providers::dukascopy {

SymbolHistoryLocks::Guard::~Guard() {
    if (owner_ != nullptr) {
        owner_->release(key_);
    }
}

std::optional<SymbolHistoryLocks::Guard> SymbolHistoryLocks::acquire(const std::filesystem::path& tick_folder,
                                                                     std::string_view symbol,
                                                                     const core::CancellationToken& cancellation) {
    std::error_code ignored;
    auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(tick_folder, ignored), ignored);
    if (folder.empty()) {
        folder = tick_folder;
    }
    folder = folder.lexically_normal();
    if (folder.has_relative_path() && folder.filename().empty()) {
        folder = folder.parent_path();  // "Tick/" is "Tick"
    }
    std::pair<std::string, std::string> key{folder.string(),
                                            core::ascii_upper(core::trim_ascii(symbol))};
    std::unique_lock lock(mutex_);
    while (held_.contains(key)) {
        if (cancellation.is_cancelled()) {
            return std::nullopt;
        }
        released_.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (cancellation.is_cancelled()) {
        return std::nullopt;
    }
    held_.insert(key);
    return Guard(this, std::move(key));
}

void SymbolHistoryLocks::release(const std::pair<std::string, std::string>& key) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(key);
    }
    released_.notify_all();
}

SymbolHistoryLocks& symbol_history_locks() {
    static SymbolHistoryLocks locks;
    return locks;
}

}  // namespace tav::providers::dukascopy
