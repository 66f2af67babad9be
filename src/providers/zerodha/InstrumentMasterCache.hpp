// providers/zerodha/InstrumentMasterCache.hpp
//
// The broker's instrument list kept as one immutable, checksummed snapshot,
// in memory and in a JSON file of the workspace
// ("Config/instrument_masters/<provider>.json"), reused for 24 hours.
//
// Loading at construction never stops start-up: a file that fails its checks
// is moved aside as "<name>.corrupt" (deleted when that fails) and the cache
// starts empty; a file of another schema, provider or provider version is
// left in place and overwritten by the next download.
//
// Threads: download workers and the status display call in concurrently. At
// most one loader runs at a time; callers arriving meanwhile wait and take its
// snapshot. The loader and the file write run outside the lock, so status()
// and snapshot() answer during a download. A failed refresh keeps the previous
// snapshot in use.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "providers/zerodha/InstrumentMasterRecord.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"

namespace tav::providers::zerodha {

inline constexpr std::chrono::microseconds DEFAULT_INSTRUMENT_MASTER_MAX_AGE = std::chrono::hours{24};

enum class InstrumentMasterState {
    MISSING,
    FRESH,
    STALE,
    CORRUPTED,
    VERSION_MISMATCH,
    PROVIDER_MISMATCH,
    REFRESHING,
    REFRESH_FAILED,
};

}  // namespace tav::providers::zerodha

namespace tav::core {

template <>
struct EnumText<providers::zerodha::InstrumentMasterState> {
    static constexpr std::string_view TYPE_NAME = "InstrumentMasterState";
    static constexpr std::array<std::pair<providers::zerodha::InstrumentMasterState, std::string_view>, 8> VALUES{{
        {providers::zerodha::InstrumentMasterState::MISSING, "missing"},
        {providers::zerodha::InstrumentMasterState::FRESH, "fresh"},
        {providers::zerodha::InstrumentMasterState::STALE, "stale"},
        {providers::zerodha::InstrumentMasterState::CORRUPTED, "corrupted"},
        {providers::zerodha::InstrumentMasterState::VERSION_MISMATCH, "version_mismatch"},
        {providers::zerodha::InstrumentMasterState::PROVIDER_MISMATCH, "provider_mismatch"},
        {providers::zerodha::InstrumentMasterState::REFRESHING, "refreshing"},
        {providers::zerodha::InstrumentMasterState::REFRESH_FAILED, "refresh_failed"},
    }};
};

}  // namespace tav::core

namespace tav::providers::zerodha {

//! What the status line of the instrument master shows.
struct InstrumentMasterStatus {
    //! REFRESHING whenever a download runs, else the stored state.
    InstrumentMasterState state = InstrumentMasterState::MISSING;
    std::string message;
    std::string provider_id;
    std::string provider_version;
    std::optional<core::UtcTime> last_updated;
    std::int64_t record_count = 0;
    int schema_version = INSTRUMENT_MASTER_SCHEMA_VERSION;
    std::string checksum;
    bool refresh_available = true;
    //! A snapshot exists while the state is stale or refresh_failed.
    bool using_cached_data = false;

    //! The mapping with the keys above; `last_updated` as ISO UTC text or null.
    [[nodiscard]] core::Json to_json() const;
};

//! Downloads the list; returns its records and statistics, or throws.
using InstrumentMasterLoader = std::function<InstrumentMasterParseResult()>;
using InstrumentMasterClock = std::function<core::UtcTime()>;

struct InstrumentMasterCacheOptions {
    std::string provider_version{};
    //! None: the cache lives in memory only.
    std::optional<std::filesystem::path> storage_path{};
    std::chrono::microseconds max_age = DEFAULT_INSTRUMENT_MASTER_MAX_AGE;
    //! None: the system clock.
    InstrumentMasterClock clock{};
};

//! "<workspace>/Config/instrument_masters/<provider_id>.json".
[[nodiscard]] std::filesystem::path default_instrument_master_path(std::string_view provider_id);

class InstrumentMasterCache {
public:
    //! Loads the file at once, after removing the temporary files of saves a
    //! killed process left beside it; the provider id is trimmed and lower-cased.
    explicit InstrumentMasterCache(std::string_view provider_id, InstrumentMasterCacheOptions options = {});

    [[nodiscard]] const std::string& provider_id() const noexcept { return provider_id_; }
    [[nodiscard]] const std::string& provider_version() const noexcept { return options_.provider_version; }
    [[nodiscard]] const std::optional<std::filesystem::path>& storage_path() const noexcept {
        return options_.storage_path;
    }

    //! The current snapshot, or null.
    [[nodiscard]] std::shared_ptr<const InstrumentMasterSnapshot> snapshot() const;
    //! Its records (shared with the snapshot), or an empty list.
    [[nodiscard]] std::shared_ptr<const std::vector<InstrumentMasterRecord>> records() const;
    [[nodiscard]] InstrumentMasterStatus status() const;

    //! A fresh snapshot as it is; otherwise runs `loader` (one caller at a time)
    //! and installs and stores its records. A failed load returns the previous
    //! snapshot when there is one, else throws the failure. A caller that had
    //! to wait for another's download takes whatever snapshot that left.
    std::shared_ptr<const InstrumentMasterSnapshot> ensure(const InstrumentMasterLoader& loader, bool force = false);

    //! Drops the snapshot and deletes the file.
    void invalidate();

private:
    void load_file();
    void discard_corrupted(const std::string& error);
    void write_file(const InstrumentMasterSnapshot& snapshot) const;
    //! Fresh or stale by age; only with a snapshot. Call under the lock.
    void update_freshness();
    void set_state(InstrumentMasterState state, std::string message);
    [[nodiscard]] core::UtcTime now() const;

    std::string provider_id_;
    InstrumentMasterCacheOptions options_;

    mutable std::recursive_mutex mutex_;
    std::condition_variable_any refreshed_;
    std::shared_ptr<const InstrumentMasterSnapshot> snapshot_;
    bool refreshing_ = false;
    InstrumentMasterState state_ = InstrumentMasterState::MISSING;
    std::string message_;
};

}  // namespace tav::providers::zerodha
