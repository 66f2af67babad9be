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
#include <cstdint>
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

    //! Removes the temporary files of writes a killed process left in the folder.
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
    //! A document as its canonical text in pieces: the top-level members and
    //! the window entries each written once, so a save replaces one entry and
    //! writes the rest again as they are, and a file still holding exactly
    //! these bytes needs no parsing.
    struct Document {
        struct Piece {
            //! The member's key, quoted and escaped, with its ':'.
            std::string key;
            std::string value;
        };
        //! Top-level members other than "windows", by key (the writer's sort order).
        std::map<std::string, Piece> members;
        //! Window entries by window id.
        std::map<std::string, Piece> windows;
        //! When the store last used it (a folder store keeps a few).
        std::uint64_t used = 0;

        [[nodiscard]] static Document of(const core::Json& document);
        void set_member(const std::string& key, std::string value);
        //! Hands the canonical text to `sink` in order, as string views.
        template <typename Sink>
        void write_to(Sink&& sink) const;
        [[nodiscard]] bool same_text(std::string_view bytes) const;
    };

    [[nodiscard]] std::optional<std::filesystem::path> path_of(const std::string& identity) const;
    //! The document, or nullptr; a damaged one is quarantined on the way.
    [[nodiscard]] Document* load(const std::string& identity) const;
    void write(const std::string& identity, Document& document);
    void quarantine(const std::string& identity, const std::string& reason) const;

    std::string provider_id_;
    std::optional<std::filesystem::path> storage_directory_;
    mutable std::recursive_mutex mutex_;
    //! Without a folder, the documents themselves; with one, what was last
    //! written of a few of them, used only while the file still matches.
    mutable std::map<std::string, Document> documents_;
    mutable std::uint64_t uses_ = 0;
};

}  // namespace tav::providers::zerodha
