// providers/market_data_library/DownloadQueueState.cpp
#include "providers/market_data_library/DownloadQueueState.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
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
    // A download that has its outcome (its box may still be open) runs no more.
    std::string symbols;
    std::size_t running = 0;
    for (const DownloadQueueEntry& entry : entries_) {
        if (!entry.completion_status.empty()) continue;
        ++running;
        if (!symbols.empty()) symbols += ", ";
        symbols += entry.symbol.empty() ? std::string("download") : entry.symbol;
    }
    if (running == 0) {
        return last_completion_summary_.empty() ? std::string(DOWNLOADS_IDLE_SUMMARY) : last_completion_summary_;
    }
    return std::to_string(running) + (running == 1 ? " active download: " : " active downloads: ") + symbols +
           ". Progress rows show current provider task and cancellation controls.";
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

namespace {

//! A resume plan is a few ranges; anything much larger is not one.
constexpr std::uintmax_t MAX_RESUME_FILE_BYTES = 4U * 1024U * 1024U;

//! A text member of a plan, empty when it is missing or not a text.
std::string plan_text(const core::Json& plan, std::string_view key) {
    const auto found = plan.find(key);
    return found != plan.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<DownloadGap> read_gap(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > MAX_RESUME_FILE_BYTES) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const core::Json plan = core::Json::parse(text, nullptr, false);
    if (!plan.is_object() || !plan.contains("missing") || !plan["missing"].is_array()) {
        return std::nullopt;
    }
    DownloadGap gap;
    gap.symbol = core::ascii_upper(core::trim_ascii(plan_text(plan, "symbol")));
    gap.provider = plan_text(plan, "provider");
    for (const core::Json& range : plan["missing"]) {
        if (!range.is_object() || !range.contains("start") || !range.contains("end") || !range["start"].is_string() ||
            !range["end"].is_string()) {
            continue;
        }
        try {
            gap.missing.push_back(storage::CoverageRange::parse(range["start"].get<std::string>(),
                                                                range["end"].get<std::string>()));
        } catch (const std::exception&) {
            // A range that cannot be read says nothing about the dataset.
        }
    }
    if (gap.symbol.empty() || gap.missing.empty()) {
        return std::nullopt;
    }
    return gap;
}

//! An instant as whole hours since the epoch and the time past that hour.
std::pair<std::int64_t, std::chrono::nanoseconds> hour_and_rest(core::UtcTimeNs instant) {
    const std::chrono::nanoseconds since = instant.time_since_epoch();
    std::int64_t hours = since / std::chrono::hours(1);
    std::chrono::nanoseconds rest = since % std::chrono::hours(1);
    if (rest < std::chrono::nanoseconds::zero()) {
        rest += std::chrono::hours(1);
        --hours;
    }
    return {hours, rest};
}

//! The whole hours a range's span covers, its end included, worked out on
//! hours and remainders: a plan may hold a range wider than nanoseconds span.
std::int64_t whole_hours(const storage::CoverageRange& range) {
    const auto [start_hour, start_rest] = hour_and_rest(range.start());
    const auto [end_hour, end_rest] = hour_and_rest(range.end());
    const bool part_hour = end_rest - start_rest + std::chrono::nanoseconds(1) > std::chrono::nanoseconds::zero();
    return std::max<std::int64_t>(1, end_hour - start_hour + (part_hour ? 1 : 0));
}

std::string minute_text(core::UtcTimeNs instant) {
    return core::format_iso_utc(std::chrono::floor<core::Microseconds>(instant), core::IsoPrecision::SECONDS)
        .substr(0, 16)
        .replace(10, 1, " ");
}

//! The first and the day after the last day of a dataset, as instants.
std::optional<std::pair<core::UtcTimeNs, core::UtcTimeNs>> dataset_days(const storage::MarketDatasetInfo& dataset) {
    const auto first = storage::try_catalogue_timestamp(dataset.start_date);
    const auto last = storage::try_catalogue_timestamp(dataset.end_date);
    if (!first || !last) {
        return std::nullopt;
    }
    return std::pair{*first, *last + std::chrono::days(1)};
}

}  // namespace

std::vector<DownloadGap> read_download_gaps(const std::filesystem::path& folder) {
    std::vector<DownloadGap> gaps;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return gaps;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with("_resume.json") || !entry.is_regular_file(error)) {
            continue;
        }
        if (auto gap = read_gap(entry.path())) {
            gaps.push_back(std::move(*gap));
        }
    }
    return gaps;
}

std::string missing_hours_text(const std::vector<storage::CoverageRange>& ranges) {
    if (ranges.empty()) {
        return {};
    }
    std::int64_t total = 0;
    for (const storage::CoverageRange& range : ranges) {
        total += whole_hours(range);
    }
    std::string text = fmt::format("{} hour{} missing: ", total, total == 1 ? "" : "s");
    const std::size_t listed = std::min<std::size_t>(ranges.size(), 3);
    for (std::size_t i = 0; i < listed; ++i) {
        text += fmt::format("{}{} UTC ({} h)", i == 0 ? "" : ", ", minute_text(ranges[i].start()),
                            whole_hours(ranges[i]));
    }
    if (ranges.size() > listed) {
        text += fmt::format(" and {} more", ranges.size() - listed);
    }
    return text;
}

std::vector<CompletedDownloadRow> completed_download_rows(const std::vector<storage::MarketDatasetInfo>& datasets,
                                                          std::string_view replay_zone,
                                                          const std::vector<std::string>& download_providers,
                                                          const std::vector<DownloadGap>& gaps,
                                                          const std::vector<MissingConversionRates>& rates) {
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
            .updated = std::move(updated),
            .badge = "Completed",
            .missing = {},
            .conversion = {}});
        for (const MissingConversionRates& lack : rates) {
            if (lack.pairs.empty() || core::ascii_upper(lack.symbol) != core::ascii_upper(dataset->symbol) ||
                core::ascii_lower(core::trim_ascii(lack.provider)) !=
                    core::ascii_lower(core::trim_ascii(dataset->provider))) {
                continue;
            }
            std::string pairs;
            for (const std::string& pair : lack.pairs) {
                pairs += (pairs.empty() ? "" : ", ") + pair;
            }
            rows.back().conversion =
                "Conversion rates missing: " + pairs + " for a " + lack.account_currency + " account";
            break;
        }
        // Hours its download could not fetch, within the dataset's days, make it partial.
        if (const auto days = dataset_days(*dataset)) {
            std::vector<storage::CoverageRange> within;
            for (const DownloadGap& gap : gaps) {
                if (gap.symbol != core::ascii_upper(dataset->symbol) ||
                    core::ascii_lower(core::trim_ascii(gap.provider)) !=
                        core::ascii_lower(core::trim_ascii(dataset->provider))) {
                    continue;
                }
                for (const storage::CoverageRange& range : gap.missing) {
                    if (range.start() < days->second && range.end() >= days->first) {
                        within.push_back(range);
                    }
                }
            }
            std::sort(within.begin(), within.end(),
                      [](const auto& a, const auto& b) { return a.start() < b.start(); });
            if (!within.empty()) {
                rows.back().badge = "Partial";
                rows.back().missing = missing_hours_text(within);
            }
        }
    }
    return rows;
}

}  // namespace tav::providers
