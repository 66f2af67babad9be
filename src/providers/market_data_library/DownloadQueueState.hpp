// providers/market_data_library/DownloadQueueState.hpp
//
// The Downloads tab's record of running downloads, without widgets: one
// entry per started download in start order (symbol, provider, data type,
// and at the end its outcome and last progress), the summary line and empty
// texts the tab shows from them, the completion line of a fully completed
// download, and the rows of the Completed Downloads list, which reflect the
// repository rather than these records. Entries are keyed by an opaque
// handle (the window passes its worker object). GUI thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/CoverageRange.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::providers {

inline constexpr std::string_view NO_ACTIVE_DOWNLOADS = "No active downloads.";
inline constexpr std::string_view NO_ACTIVE_DOWNLOADS_HINT =
    "No active downloads. Start a symbol download to see queue progress, current task, remaining work and recovery "
    "status.";
inline constexpr std::string_view DOWNLOADS_FIRST_SUMMARY =
    "No downloads are running. New downloads appear here with current task, remaining work and progress.";
inline constexpr std::string_view DOWNLOADS_IDLE_SUMMARY =
    "No downloads are running. New downloads appear here with current task, remaining work, progress and completion "
    "status.";
inline constexpr std::string_view NO_COMPLETED_DOWNLOADS = "No completed downloads.";
inline constexpr std::string_view COMPLETED = "Completed";
inline constexpr std::string_view PARTIALLY_COMPLETED = "Partially completed";
inline constexpr std::string_view CANCELLED = "Cancelled";
inline constexpr std::string_view FAILED = "Failed";

struct DownloadQueueEntry {
    const void* handle = nullptr;
    std::string symbol;
    //! The provider's display name.
    std::string provider;
    //! "Tick Data" or "Candle Data".
    std::string data_type;
    //! Set at the end: "Completed", "Partially completed", "Cancelled" or "Failed".
    std::string completion_status;
    //! Set when completed or partial: the first row's last progress mapping.
    core::Json last_progress = core::Json::object();
};

//! "{symbol} - {provider} - {data type}", the title of a download's rows.
[[nodiscard]] std::string download_row_label(std::string_view symbol, std::string_view provider,
                                             std::string_view data_type);

class DownloadQueueState {
public:
    void start(const void* handle, std::string symbol, std::string provider, std::string data_type);
    //! The entry of a running download; null when unknown.
    [[nodiscard]] DownloadQueueEntry* find(const void* handle);
    //! Forgets the entry and returns it; nothing when unknown.
    std::optional<DownloadQueueEntry> remove(const void* handle);
    [[nodiscard]] const std::vector<DownloadQueueEntry>& active() const noexcept { return entries_; }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }

    //! The summary line of the tab: the active count and symbols, else the
    //! last completion line, else the idle text.
    [[nodiscard]] std::string summary_text() const;
    [[nodiscard]] const std::string& last_completion_summary() const noexcept { return last_completion_summary_; }
    void set_last_completion_summary(std::string summary) { last_completion_summary_ = std::move(summary); }

private:
    std::vector<DownloadQueueEntry> entries_;
    std::string last_completion_summary_;
};

//! The completion time: `now` shown in `replay_zone` as "%Y-%m-%d %H:%M",
//! else `now` in ISO form to the second.
[[nodiscard]] std::string download_completion_time(core::UtcTime now, std::string_view replay_zone);

//! "Completed: {symbol} | {provider} | {data type} | 100% | {downloaded}
//! downloaded | {remaining} remaining | {completed at} | repository refreshed
//! and ready for Replay Setup." `symbol` falls back to the entry's, then
//! "Historical data"; the sizes come from the entry's last progress.
[[nodiscard]] std::string download_completion_summary(std::string_view symbol, const DownloadQueueEntry& entry,
                                                      std::string_view completed_at);

//! One row of the Completed Downloads list.
struct CompletedDownloadRow {
    //! From 1.
    int position = 0;
    //! "{symbol} - {display type} | Provider: {provider}".
    std::string title;
    std::string size;
    //! The last update in the replay zone, or the raw text when it cannot be read.
    std::string updated;
    //! "Completed", or "Partial" while a download left hours of it unfetched.
    std::string badge = "Completed";
    //! For a partial one, what is missing: "2 hours missing: 2019-02-04 10:00 UTC (2 h)".
    std::string missing;
    //! For one whose conversion rates were not prepared (a Cancel while they
    //! arrived): "Conversion rates missing: GBPUSD for a USD account".
    std::string conversion;
    bool operator==(const CompletedDownloadRow&) const = default;
};

//! The conversion rates a symbol's data of one provider lacks for the account.
struct MissingConversionRates {
    std::string symbol;
    std::string provider;
    //! The pairs without rates over the data's range: "GBPUSD".
    std::vector<std::string> pairs;
    std::string account_currency;
};

//! The hours a download could not fetch, as it keeps them for its next run.
struct DownloadGap {
    //! Upper case.
    std::string symbol;
    std::string provider;
    std::vector<storage::CoverageRange> missing;
};
//! The gaps of every "*_resume.json" in `folder` (Config/download_resume);
//! files that cannot be read, or are larger than any plan, are passed over.
[[nodiscard]] std::vector<DownloadGap> read_download_gaps(const std::filesystem::path& folder);
//! "{n} hour(s) missing: {first start} UTC ({hours} h)" and ", ..." for up to
//! three ranges, then "and {k} more"; empty without ranges.
[[nodiscard]] std::string missing_hours_text(const std::vector<storage::CoverageRange>& ranges);
inline constexpr std::size_t COMPLETED_DOWNLOADS_SHOWN = 8;
//! The newest eight downloaded datasets by their last-updated text: those
//! whose provider is one of `download_providers` (provider ids or display
//! names, any case). Imports and files copied in by hand are no downloads.
//! A dataset whose days meet a gap of its symbol and provider is "Partial";
//! one of a symbol and provider in `rates` says which conversion rates it lacks.
[[nodiscard]] std::vector<CompletedDownloadRow> completed_download_rows(
    const std::vector<storage::MarketDatasetInfo>& datasets, std::string_view replay_zone,
    const std::vector<std::string>& download_providers, const std::vector<DownloadGap>& gaps = {},
    const std::vector<MissingConversionRates>& rates = {});

}  // namespace tav::providers
