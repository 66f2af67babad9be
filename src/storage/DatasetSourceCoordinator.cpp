#include "storage/DatasetSourceCoordinator.hpp"

#include <system_error>
#include <utility>

namespace tav::storage {

namespace fs = std::filesystem;

DatasetSourceReadScope::DatasetSourceReadScope(DatasetSourceCoordinator& owner, detail::DatasetSourceState& state,
                                               DatasetSourceLease lease) noexcept
    : owner_(&owner), state_(&state), lease_(std::move(lease)) {}

DatasetSourceReadScope::DatasetSourceReadScope(DatasetSourceReadScope&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), state_(other.state_), lease_(std::move(other.lease_)) {}

DatasetSourceReadScope::~DatasetSourceReadScope() {
    if (owner_ != nullptr) {
        owner_->release_read(*state_);
    }
}

DatasetSourceCommitScope::DatasetSourceCommitScope(DatasetSourceCoordinator& owner,
                                                   detail::DatasetSourceState& state) noexcept
    : owner_(&owner), state_(&state) {}

DatasetSourceCommitScope::DatasetSourceCommitScope(DatasetSourceCommitScope&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), state_(other.state_), advanced_(other.advanced_) {}

DatasetSourceCommitScope::~DatasetSourceCommitScope() {
    if (owner_ != nullptr) {
        owner_->release_commit(*state_);
    }
}

std::int64_t DatasetSourceCommitScope::advance_after_publication() {
    const bool first_call = !std::exchange(advanced_, true);
    return owner_->advance_generation(*state_, first_call);
}

std::string DatasetSourceCoordinator::dataset_key(const fs::path& path) {
    std::error_code ec;
    auto absolute = fs::absolute(path, ec);
    if (ec) {
        return path.lexically_normal().string();
    }
    auto resolved = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : resolved).string();
}

std::int64_t DatasetSourceCoordinator::session_generation() const {
    std::lock_guard lock(mutex_);
    return session_generation_;
}

std::int64_t DatasetSourceCoordinator::source_generation(const fs::path& path) {
    const auto key = dataset_key(path);
    std::lock_guard lock(mutex_);
    return state_of(key).generation;
}

std::int64_t DatasetSourceCoordinator::advance_session(std::string_view /*reason*/) {
    std::lock_guard lock(mutex_);
    return ++session_generation_;
}

DatasetSourceReadScope DatasetSourceCoordinator::acquire_read(const fs::path& path) {
    auto key = dataset_key(path);
    std::unique_lock lock(mutex_);
    if (shut_down_) {
        throw SourceCoordinatorShutdown();
    }
    auto& state = state_of(key);
    while (state.committing) {
        changed_.wait(lock);
        if (shut_down_) {
            throw SourceCoordinatorShutdown();
        }
    }
    ++state.readers;
    DatasetSourceLease lease{std::move(key), state.generation, session_generation_, state.cancellation};
    return DatasetSourceReadScope(*this, state, std::move(lease));
}

bool DatasetSourceCoordinator::is_cancelled(const DatasetSourceLease& lease) {
    std::lock_guard lock(mutex_);
    return shut_down_ || state_of(lease.dataset_key).cancellation != lease.cancellation_generation;
}

DatasetSourceCommitScope DatasetSourceCoordinator::acquire_commit(const fs::path& path) {
    const auto key = dataset_key(path);
    std::unique_lock lock(mutex_);
    if (shut_down_) {
        throw SourceCoordinatorShutdown();
    }
    auto& state = state_of(key);
    // Waits for the other commit to end even after shutdown: it may already
    // be past its reader wait and must be allowed to finish.
    changed_.wait(lock, [&] { return !state.committing; });
    state.committing = true;
    ++state.cancellation;
    changed_.wait(lock, [&] { return state.readers == 0 || shut_down_; });
    if (shut_down_) {
        state.committing = false;
        changed_.notify_all();
        throw SourceCoordinatorShutdown();
    }
    return DatasetSourceCommitScope(*this, state);
}

void DatasetSourceCoordinator::shutdown() {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    ++session_generation_;
    for (auto& [key, state] : files_) {
        ++state.cancellation;
    }
    changed_.notify_all();
}

detail::DatasetSourceState& DatasetSourceCoordinator::state_of(const std::string& key) {
    return files_.try_emplace(key).first->second;
}

void DatasetSourceCoordinator::release_read(detail::DatasetSourceState& state) {
    std::lock_guard lock(mutex_);
    if (state.readers > 0) {
        --state.readers;
    }
    changed_.notify_all();
}

void DatasetSourceCoordinator::release_commit(detail::DatasetSourceState& state) {
    std::lock_guard lock(mutex_);
    state.committing = false;
    changed_.notify_all();
}

std::int64_t DatasetSourceCoordinator::advance_generation(detail::DatasetSourceState& state, bool first_call) {
    std::lock_guard lock(mutex_);
    if (first_call) {
        ++state.generation;
    }
    return state.generation;
}

DatasetSourceCoordinator& dataset_source_coordinator() {
    static DatasetSourceCoordinator instance;
    return instance;
}

}  // namespace tav::storage
