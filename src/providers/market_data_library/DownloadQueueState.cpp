// providers/market_data_library/DownloadQueueState.cpp
#include "providers/market_data_library/DownloadQueueState.hpp"

#include <algorithm>
#include <set>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::providers {
namespace {

std::string progress_text(const core::Json& progress, std::string_view key, std::string_view fallback) {
    const auto found = progress.is_object() ? progress.find(key) : progress.end();
    if (found == progress.end() || found->is_null()) {
        return std::string(fallback);
    }
    std::string text = found->is_string() ? found->get<std::string>() : found->dump();
    return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::string download_row_label(std::string_view symbol, std::string_view provider, std::string_view data_type) {
    return std::string(symbol) + " - " + std::string(provider) + " - " + std::string(data_type);
}

void DownloadQueueState::start(const void* handle, std::string symbol, std::string provider, std::string data_type) {
    DownloadQueueEntry entry;
    entry.handle = handle;
    entry.symbol = std::move(symbol);
    entry.provider = std::move(provider);
    entry.data_type = std::move(data_type);
    entries_.push_back(std::move(entry));
}

DownloadQueueEntry* DownloadQueueState::find(const void* handle) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [handle](const DownloadQueueEntry& entry) { return entry.handle == handle; });
    return found == entries_.end() ? nullptr : &*found;
}

std::optional<DownloadQueueEntry> DownloadQueueState::remove(const void* handle) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [handle](const DownloadQueueEntry& entry) { return entry.handle == handle; });
    if (found == entries_.end()) {
        return std::nullopt;
    }
    DownloadQueueEntry entry = std::move(*found);
    entries_.erase(found);
    return entry;
}

std::string DownloadQueueState::summary_text() const {
    if (entries_.empty()) {
        return last_completion_summary_.empty() ? std::string(DOWNLOADS_IDLE_SUMMARY) : last_completion_summary_;
    }
    std::string symbols;
    for (const DownloadQueueEntry& entry : entries_) {
        if (!symbols.empty()) symbols += ", ";
        symbols += entry.symbol.empty() ? std::string("download") : entry.symbol;
    }
    return std::to_string(entries_.size()) + (entries_.size() == 1 ? " active download: " : " active downloads: ") +
           symbols + ". Progress rows show current provider task and cancellation controls.";
}

std::string download_completion_time(core::UtcTime now, std::string_view replay_zone) {
    std::string text = storage::replay_display_text(now, replay_zone, "%Y-%m-%d %H:%M");
    if (text.empty()) {
        text = core::format_iso_utc(now);
    }
    return text;
}

std::string download_completion_summary(std::string_view symbol, const DownloadQueueEntry& entry,
                                        std::string_view completed_at) {
    const std::string shown = !symbol.empty()        ? std::string(symbol)
                              : !entry.symbol.empty() ? entry.symbol
                                                      : std::string("Historical data");
    const std::string provider = entry.provider.empty() ? std::string("Provider") : entry.provider;
    const std::string data_type = entry.data_type.empty() ? std::string("Historical data") : entry.data_type;
    return "Completed: " + shown + " | " + provider + " | " + data_type + " | 100% | " +
           progress_text(entry.last_progress, "downloaded_size", "size recorded in repository") + " downloaded | " +
           progress_text(entry.last_progress, "remaining_size", "0 B") + " remaining | " + std::string(completed_at) +
           " | repository refreshed and ready for Replay Setup.";
}

std::vector<CompletedDownloadRow> completed_download_rows(const std::vector<storage::MarketDatasetInfo>& datasets,
                                                          std::string_view replay_zone,
                                                          const std::vector<std::string>& download_providers) {
    std::set<std::string> downloading;
    for (const std::string& provider : download_providers) {
        downloading.insert(core::ascii_lower(core::trim_ascii(provider)));
    }
    std::vector<const storage::MarketDatasetInfo*> newest;
    newest.reserve(datasets.size());
    for (const auto& dataset : datasets) {
        if (downloading.contains(core::ascii_lower(core::trim_ascii(dataset.provider)))) {
            newest.push_back(&dataset);
        }
    }
    std::stable_sort(newest.begin(), newest.end(),
                     [](const storage::MarketDatasetInfo* a, const storage::MarketDatasetInfo* b) {
                         return a->last_updated > b->last_updated;
                     });
    if (newest.size() > COMPLETED_DOWNLOADS_SHOWN) {
        newest.resize(COMPLETED_DOWNLOADS_SHOWN);
    }
    std::vector<CompletedDownloadRow> rows;
    rows.reserve(newest.size());
    for (const storage::MarketDatasetInfo* dataset : newest) {
        std::string updated = storage::replay_display_text(dataset->last_updated, replay_zone);
        if (updated.empty()) {
            updated = dataset->last_updated;
        }
        rows.push_back(CompletedDownloadRow{
            .position = static_cast<int>(rows.size()) + 1,
            .title = dataset->symbol + " - " + dataset->display_type() + " | Provider: " +
                     provider_display_name(dataset->provider),
            .size = dataset->storage_used(),
            .updated = std::move(updated)});
    }
    return rows;
}

}  // namespace tav::providers
