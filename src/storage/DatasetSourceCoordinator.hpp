// storage/DatasetSourceCoordinator.hpp
//
// Keeps the readers of a tick file and the publisher that replaces it apart.
// Readers hold a read lease for the whole read; a publisher takes the one
// exclusive commit of the file, inside which it only renames the validated
// temporary file over the final one and calls advance_after_publication().
//
// Invariants, per file (the key is the absolute resolved path, case kept):
// - writer preference: once a commit has reserved the file, new readers wait
//   until it ends, while the commit waits for the readers already inside;
// - a commit raises the file's cancellation counter when it reserves, so
//   every lease granted before reports cancelled from that moment on;
// - generations only grow; at most one commit per file at a time, and
//   different files never block each other.
// A thread holding a lease or a commit of a file must not ask for a commit of
// it, nor a committer for a lease of it: it would wait for itself. There are
// no time-outs. All counters sit behind one mutex held only to read or change
// them; no file is touched under it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Errors.hpp"
#include "storage/DatasetSourceLease.hpp"

namespace tav::storage {

//! Raised by acquire_read and acquire_commit once the coordinator shut down.
class SourceCoordinatorShutdown : public core::RuntimeError {
public:
    SourceCoordinatorShutdown() : core::RuntimeError("Dataset source coordinator is shutting down.") {}
};

class DatasetSourceCoordinator;

namespace detail {
struct DatasetSourceState {
    std::int64_t generation = 0;
    std::int64_t readers = 0;
    bool committing = false;
    std::int64_t cancellation = 0;
};
}  // namespace detail

//! A held read lease; released when the scope ends, normally or by an error.
class DatasetSourceReadScope {
public:
    DatasetSourceReadScope(DatasetSourceReadScope&& other) noexcept;
    DatasetSourceReadScope& operator=(DatasetSourceReadScope&&) = delete;
    DatasetSourceReadScope(const DatasetSourceReadScope&) = delete;
    DatasetSourceReadScope& operator=(const DatasetSourceReadScope&) = delete;
    ~DatasetSourceReadScope();

    [[nodiscard]] const DatasetSourceLease& lease() const noexcept { return lease_; }

private:
    friend class DatasetSourceCoordinator;
    DatasetSourceReadScope(DatasetSourceCoordinator& owner, detail::DatasetSourceState& state,
                           DatasetSourceLease lease) noexcept;

    DatasetSourceCoordinator* owner_;
    detail::DatasetSourceState* state_;
    DatasetSourceLease lease_;
};

//! The reserved commit of one file; the reservation ends with the scope.
class DatasetSourceCommitScope {
public:
    DatasetSourceCommitScope(DatasetSourceCommitScope&& other) noexcept;
    DatasetSourceCommitScope& operator=(DatasetSourceCommitScope&&) = delete;
    DatasetSourceCommitScope(const DatasetSourceCommitScope&) = delete;
    DatasetSourceCommitScope& operator=(const DatasetSourceCommitScope&) = delete;
    ~DatasetSourceCommitScope();

    //! Call once the replacement succeeded: the first call counts the
    //! publication; every call returns the file's current generation. A commit
    //! that never calls it leaves the generation unchanged.
    std::int64_t advance_after_publication();

private:
    friend class DatasetSourceCoordinator;
    DatasetSourceCommitScope(DatasetSourceCoordinator& owner, detail::DatasetSourceState& state) noexcept;

    DatasetSourceCoordinator* owner_;
    detail::DatasetSourceState* state_;
    bool advanced_ = false;
};

class DatasetSourceCoordinator {
public:
    DatasetSourceCoordinator() = default;
    DatasetSourceCoordinator(const DatasetSourceCoordinator&) = delete;
    DatasetSourceCoordinator& operator=(const DatasetSourceCoordinator&) = delete;
    //! Every scope must have ended before its coordinator is destroyed.
    ~DatasetSourceCoordinator() = default;

    //! The key of a path: absolute, symbolic links followed (the file need
    //! not exist), letter case kept.
    [[nodiscard]] static std::string dataset_key(const std::filesystem::path& path);

    [[nodiscard]] std::int64_t session_generation() const;
    //! The number of completed publications of the file.
    [[nodiscard]] std::int64_t source_generation(const std::filesystem::path& path);
    //! Starts a new replay session; returns its generation. `reason` is for
    //! the caller's own bookkeeping ("new_replay", "tick_replay_setup", ...).
    std::int64_t advance_session(std::string_view reason = {});

    //! Waits while the file is being committed, then grants a lease.
    //! Throws SourceCoordinatorShutdown at entry or on waking after shutdown.
    [[nodiscard]] DatasetSourceReadScope acquire_read(const std::filesystem::path& path);
    //! True once shut down or once a commit of the file began after the lease.
    [[nodiscard]] bool is_cancelled(const DatasetSourceLease& lease);
    //! Reserves the file (cancelling every lease so far), waits until its
    //! readers left. Throws SourceCoordinatorShutdown at entry or when shut
    //! down during the reader wait, after releasing the reservation.
    [[nodiscard]] DatasetSourceCommitScope acquire_commit(const std::filesystem::path& path);
    //! Refuses every later lease and commit and cancels every lease held;
    //! a commit already past its reader wait completes normally.
    void shutdown();

private:
    friend class DatasetSourceReadScope;
    friend class DatasetSourceCommitScope;

    detail::DatasetSourceState& state_of(const std::string& key);  // callers hold mutex_
    void release_read(detail::DatasetSourceState& state);
    void release_commit(detail::DatasetSourceState& state);
    std::int64_t advance_generation(detail::DatasetSourceState& state, bool first_call);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Node-based: a state's address stays valid for the life of the coordinator.
    std::unordered_map<std::string, detail::DatasetSourceState> files_;
    std::int64_t session_generation_ = 0;
    bool shut_down_ = false;
};

//! The one process-wide coordinator every caller of the application uses.
[[nodiscard]] DatasetSourceCoordinator& dataset_source_coordinator();

}  // namespace tav::storage
