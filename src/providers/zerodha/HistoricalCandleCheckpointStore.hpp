// providers/zerodha/HistoricalCandleCheckpointStore.hpp
//
// Saved candle windows of an Indian broker download, so an interrupted
// download starts again without asking the broker for windows it already
// has. One JSON document per request identity (a digest of the request's
// symbol, market, exchange, data type, timeframe, bounds and the options that
// change the answer): "<Config>/download_checkpoints/<provider>/<identity>.json",
// or an in-memory map when the store has no folder.
//
// Every saved window carries the checksum of its rows and is checked before
// reuse; a damaged, foreign or mismatching document is moved aside to
// "<name>.corrupt" and its windows are fetched again. Keys naming secrets
// (anything with "secret", "token", "authorization", "credential" or
// "callback") are dropped from whatever metadata is written.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "providers/provider_sdk/HistoricalDataPlan.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "storage/UniversalRecord.hpp"

namespace tav::providers::zerodha {

inline constexpr int HISTORICAL_CHECKPOINT_SCHEMA_VERSION = 1;

//! Whether a metadata key names a secret and must never be written.
[[nodiscard]] bool checkpoint_key_is_secret(std::string_view key);
//! The value with every secret-named key dropped, at any depth.
[[nodiscard]] core::Json checkpoint_safe_value(const core::Json& value);
//! The saved form of a candle: timestamp text, the five values and safe metadata.
[[nodiscard]] core::Json checkpoint_row(const storage::OHLCRecord& record);
//! SHA-256 hex of the rows' canonical JSON text.
[[nodiscard]] std::string checkpoint_rows_checksum(const core::Json& rows);
//! "<Config>/download_checkpoints/<provider_id>".
[[nodiscard]] std::filesystem::path default_historical_checkpoint_directory(std::string_view provider_id);

class HistoricalCandleCheckpointStore final : public ProviderCheckpointStore {
public:
    static constexpr std::array<std::string_view, 3> SAFE_OPTION_KEYS{"oi", "continuous", "adjustment_mode"};

    explicit HistoricalCandleCheckpointStore(std::string_view provider_id,
                                             std::optional<std::filesystem::path> storage_directory = std::nullopt);

    [[nodiscard]] const std::string& provider_id() const noexcept { return provider_id_; }
    [[nodiscard]] std::string identity(const HistoricalDataPlan& plan) const;

    //! The saved rows of the window, or nothing when none match its bounds and token.
    [[nodiscard]] std::optional<std::vector<core::Json>> load_window(const HistoricalDataPlan& plan,
                                                                     const HistoricalDataPlanWindow& window,
                                                                     std::string_view instrument_token);
    //! Saves the window's validated records; write failures reach the caller.
    void save_window(const HistoricalDataPlan& plan, const HistoricalDataPlanWindow& window,
                     std::string_view instrument_token, const std::vector<storage::OHLCRecord>& records,
                     const core::Json& validation);
    //! Removes the request's document (the download was published).
    void complete(const HistoricalDataPlan& plan);
    void restart(const HistoricalDataPlan& plan) { complete(plan); }
    //! "resumable", "completed_windows", "checkpoint_id" and "path" ("" in memory).
    [[nodiscard]] core::Json status_of(const HistoricalDataPlan& plan) const;
    [[nodiscard]] ProviderCheckpointStatus status(const HistoricalDataPlan& plan) const override;

private:
    [[nodiscard]] std::optional<std::filesystem::path> path_of(const std::string& identity) const;
    //! The document, or nothing; a damaged one is quarantined on the way.
    [[nodiscard]] std::optional<core::Json> load(const std::string& identity) const;
    void write(const std::string& identity, const core::Json& document);
    void quarantine(const std::string& identity, const std::string& reason) const;

    std::string provider_id_;
    std::optional<std::filesystem::path> storage_directory_;
    mutable std::recursive_mutex mutex_;
    mutable std::map<std::string, core::Json> memory_;
};

}  // namespace tav::providers::zerodha
