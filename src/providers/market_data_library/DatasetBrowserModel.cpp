// providers/market_data_library/DatasetBrowserModel.cpp
#include "providers/market_data_library/DatasetBrowserModel.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/AsciiText.hpp"
#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/DataRepository.hpp"
#include "storage/market_data_library.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;

std::string join(const std::set<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

std::string timestamp_text(const std::optional<storage::RecordTimestamp>& value) {
    if (!value) {
        return "Never";
    }
    char out[core::ISO_TEXT_CAPACITY];
    if (value->is_aware()) {
        return {out, core::write_iso_utc(out, value->utc())};
    }
    // A naive value keeps its wall clock digits without an offset.
    std::string text(out, core::write_iso_utc(out, core::UtcTime{value->wall_clock().time_since_epoch()}));
    return text.substr(0, text.size() - 6);
}

bool counts_as_date(const std::string& text) { return !text.empty() && text != "Never"; }

//! A download row names its dataset by the request's symbol, an import row by
//! the symbol or source it imported: a row belongs to an entry when that text,
//! normalised as the repository normalises symbols, is the entry's symbol.
bool row_belongs_to(const storage::MetadataMap& row, const HistoricalDatasetMetadata& entry) {
    const auto dataset = row.find("dataset");
    if (dataset == row.end() || !dataset->second.is_string()) {
        return false;
    }
    const std::string symbol = storage::DataRepository::normalize_symbol(dataset->second.get<std::string>());
    return !symbol.empty() && symbol == storage::DataRepository::normalize_symbol(entry.symbol_id);
}

std::string text_of(const storage::MetadataMap& row, std::string_view key) {
    const auto found = row.find(key);
    return found != row.end() && found->second.is_string() ? found->second.get<std::string>() : std::string();
}

std::int64_t updated_us(const HistoricalDatasetMetadata& entry) {
    return entry.last_updated_at ? entry.last_updated_at->epoch_us() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

std::string verification_summary(const std::optional<VerificationResult>& result) {
    return result ? status_text(core::enum_text(result->status)) : "Not Verified";
}

std::string integrity_summary(const std::optional<VerificationResult>& result) {
    if (!result) return "Unknown";
    if (!result->errors.empty()) return "Errors Found";
    if (!result->warnings.empty()) return "Warnings Found";
    return "Clean";
}

std::string download_history_summary(const HistoricalDatasetMetadata& entry,
                                     const std::vector<storage::MetadataMap>& execution_history,
                                     std::string_view replay_zone) {
    const storage::MetadataMap* newest = nullptr;
    std::optional<core::UtcTime> newest_start;
    for (const auto& row : execution_history) {
        if (!row_belongs_to(row, entry)) {
            continue;
        }
        std::optional<core::UtcTime> start;
        if (const auto parsed = core::parse_iso_datetime(text_of(row, "start_time"))) {
            start = parsed->utc_us();
        }
        if (newest == nullptr || (start && (!newest_start || *start > *newest_start))) {
            newest = &row;
            newest_start = start;
        }
    }
    if (newest == nullptr) {
        return "No download history";
    }
    return status_text(text_of(*newest, "status")) + " at " + date_text(text_of(*newest, "start_time"), replay_zone);
}

DatasetSummary dataset_summary(const HistoricalDatasetMetadata& entry, const SummarySources& sources) {
    DatasetSummary out;
    out.dataset_id = entry.dataset_id;
    out.dataset_name = entry.dataset_name.empty() ? entry.symbol_id : entry.dataset_name;
    out.provider = provider_display_name(entry.provider_id);
    out.market = market_display_name(entry.market_id.empty() ? market_for_symbol(entry.symbol_id) : entry.market_id);
    out.exchange = exchange_display_name(entry.exchange_id);
    out.symbol = entry.symbol_id;
    out.timeframe = entry.timeframe.empty() ? "Unknown" : entry.timeframe;
    const std::string type = core::ascii_upper(entry.data_type.text());
    out.data_type = type.empty() ? "Unknown" : type;
    const auto& coverage = entry.coverage;
    out.coverage = coverage.start_datetime && coverage.end_datetime
                       ? date_text(coverage.start_datetime, sources.replay_zone, true) + " -> " +
                             date_text(coverage.end_datetime, sources.replay_zone, true)
                       : "No Coverage";
    // Data that stops and starts again years later says where it stops.
    for (const TimeRange& gap : coverage.missing_ranges) {
        out.coverage += (&gap == &coverage.missing_ranges.front() ? " (gap " : ", gap ") +
                        iso_text(gap.first).substr(0, 10) + " -> " + iso_text(gap.second).substr(0, 10);
        out.coverage += &gap == &coverage.missing_ranges.back() ? ")" : "";
    }
    out.resolution_summary = out.timeframe;
    out.storage_used = storage::format_bytes(static_cast<double>(entry.dataset_size_bytes));
    out.last_updated = timestamp_text(entry.last_updated_at);
    out.last_updated_display = date_text(entry.last_updated_at, sources.replay_zone);
    out.status = status_text(core::enum_text(entry.status));
    if (out.status == "Available") {
        out.status = "Downloaded";
    }
    const std::optional<VerificationResult> result =
        sources.verification ? sources.verification(entry.dataset_id) : std::nullopt;
    out.verification = verification_summary(result);
    out.integrity = integrity_summary(result);
    out.download_history = download_history_summary(entry, sources.execution_history, sources.replay_zone);
    if (entry.repository_dataset) {
        out.datasets.push_back(*entry.repository_dataset);
    }
    out.manager_datasets.push_back(entry);
    return out;
}

DatasetSummary symbol_summary(std::string_view symbol, const LibrarySnapshot& library, const SummarySources& sources) {
    const std::string normalized = storage::DataRepository::normalize_symbol(symbol);
    std::vector<storage::MarketDatasetInfo> own;
    for (const auto& dataset : library.datasets) {
        if (dataset.symbol == normalized) {
            own.push_back(dataset);
        }
    }
    const auto found = library.symbol_infos.find(normalized);
    const storage::SymbolDataInfo record = found != library.symbol_infos.end() ? found->second : storage::SymbolDataInfo{};
    const bool downloaded = !own.empty() || record.is_downloaded();

    std::set<std::string> providers;
    std::set<std::string> timeframes;
    std::set<std::string> starts;
    std::set<std::string> ends;
    std::int64_t bytes = 0;
    std::string latest;
    for (const auto& dataset : own) {
        if (!dataset.provider.empty()) providers.insert(provider_display_name(dataset.provider));
        if (!dataset.timeframe.empty()) timeframes.insert(dataset.timeframe);
        if (!dataset.start_date.empty()) starts.insert(date_text(dataset.start_date, sources.replay_zone, true));
        if (!dataset.end_date.empty()) ends.insert(date_text(dataset.end_date, sources.replay_zone, true));
        bytes += dataset.storage_bytes;
        if (counts_as_date(dataset.last_updated) && dataset.last_updated > latest) {
            latest = dataset.last_updated;
        }
    }

    DatasetSummary out;
    out.dataset_name = normalized;
    if (!providers.empty()) {
        out.provider = join(providers, ", ");
    } else {
        out.provider = downloaded ? record.provider : "Provider Selected At Download";
    }
    // The market and exchange its datasets record; the symbol's look alone says less (MSFT is no Indian stock).
    out.market = market_for_symbol(normalized, own);
    out.exchange = "Unknown";
    for (const auto& dataset : own) {
        const std::string exchange = core::ascii_lower(core::trim_ascii(dataset.exchange_id));
        if (!exchange.empty() && exchange != "unknown") {
            out.exchange = exchange_display_name(exchange);
            break;
        }
    }
    out.symbol = normalized;
    out.timeframe = timeframes.empty() ? "Select During Download" : join(timeframes, ", ");
    out.data_type = "Unknown";
    out.coverage = starts.empty() || ends.empty() ? "No Coverage" : *starts.begin() + " -> " + *ends.rbegin();
    out.resolution_summary = out.timeframe;
    out.storage_used = storage::format_bytes(static_cast<double>(bytes != 0 ? bytes : record.storage_bytes));
    out.last_updated = latest.empty() ? record.last_updated : latest;
    const std::string shown = storage::replay_display_text(out.last_updated, storage::ReplayZoneArg(sources.replay_zone));
    out.last_updated_display = shown.empty() ? out.last_updated : shown;
    out.status = downloaded ? "Downloaded" : "Registered";
    out.verification = downloaded ? "Available after verification" : "Not Verified";
    out.integrity = "Unknown";
    out.download_history = downloaded ? "Legacy dataset available" : "Registered symbol - no dataset download yet";
    out.datasets = std::move(own);
    return out;
}

std::vector<DatasetSummary> dataset_summaries(const LibrarySnapshot& library, const SummarySources& sources) {
    std::vector<DatasetSummary> out;
    out.reserve(library.manager_datasets.size() + library.symbol_infos.size());
    std::set<std::string, std::less<>> catalogue_symbols;
    for (const auto& entry : library.manager_datasets) {
        out.push_back(dataset_summary(entry, sources));
        catalogue_symbols.insert(entry.symbol_id);
    }
    for (const auto& [symbol, info] : library.symbol_infos) {
        if (!catalogue_symbols.contains(symbol)) {
            out.push_back(symbol_summary(symbol, library, sources));
        }
    }
    return out;
}

bool DatasetBrowserFilters::matches(const DatasetSummary& summary) const {
    const std::string query = core::ascii_lower(core::trim_ascii(search));
    if (!query.empty()) {
        std::string haystack;
        for (const std::string* text : {&summary.dataset_name, &summary.provider, &summary.market, &summary.exchange,
                                        &summary.symbol, &summary.timeframe, &summary.status}) {
            if (!haystack.empty()) haystack += ' ';
            haystack += *text;
        }
        if (core::ascii_lower(haystack).find(query) == std::string::npos) {
            return false;
        }
    }
    return (market == ALL_MARKETS || market == summary.market) &&
           (provider == ALL_PROVIDERS || provider == summary.provider) &&
           (status == ALL_STATUSES || status == summary.status);
}

std::vector<std::string> DatasetBrowserFilters::active_filters() const {
    std::vector<std::string> out;
    const std::string_view query = core::trim_ascii(search);
    if (!query.empty()) {
        out.push_back("search '" + std::string(query) + "'");
    }
    if (market != ALL_MARKETS) out.push_back(market);
    if (provider != ALL_PROVIDERS) out.push_back(provider);
    if (status != ALL_STATUSES) out.push_back(status);
    return out;
}

std::vector<std::size_t> filter_summaries(const std::vector<DatasetSummary>& summaries,
                                          const DatasetBrowserFilters& filters) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (filters.matches(summaries[i])) {
            out.push_back(i);
        }
    }
    return out;
}

std::string browser_status_line(std::size_t shown, std::size_t total, const DatasetBrowserFilters& filters) {
    std::string active;
    for (const auto& filter : filters.active_filters()) {
        if (!active.empty()) active += ", ";
        active += filter;
    }
    return "Showing " + std::to_string(shown) + " of " + std::to_string(total) + " dataset row" +
           (total == 1 ? "" : "s") + " with " + (active.empty() ? "no active filters" : active) + ".";
}

std::string browser_empty_text(std::size_t total) {
    return total == 0 ? "No datasets are available yet. Register a symbol, download history, or import a dataset to "
                        "populate the catalog."
                      : "No datasets match the active filters. Clear search, reset filters, or choose another "
                        "market/provider/status.";
}

std::vector<std::string> provider_filter_options(const LibrarySnapshot& library) {
    std::set<std::string> providers;
    for (const auto& entry : library.manager_datasets) {
        if (!entry.provider_id.empty()) providers.insert(provider_display_name(entry.provider_id));
    }
    std::vector<std::string> out{std::string(ALL_PROVIDERS)};
    out.insert(out.end(), providers.begin(), providers.end());
    return out;
}

std::vector<std::string> status_filter_options(const std::vector<DatasetSummary>& summaries) {
    std::set<std::string> statuses;
    for (const auto& summary : summaries) {
        statuses.insert(summary.dataset_id.empty() ? std::string("Registered") : summary.status);
    }
    std::vector<std::string> out{std::string(ALL_STATUSES)};
    out.insert(out.end(), statuses.begin(), statuses.end());
    return out;
}

std::string choose_filter_text(const std::vector<std::string>& options, std::string_view wanted) {
    if (std::find(options.begin(), options.end(), wanted) != options.end()) {
        return std::string(wanted);
    }
    return options.empty() ? std::string() : options.front();
}

std::vector<int> hidden_columns_from_texts(const std::vector<std::string>& texts, int column_count) {
    std::set<int> out;
    for (const auto& text : texts) {
        if (text.empty() || text.size() > 4 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const int column = std::stoi(text);
        if (column < column_count) {
            out.insert(column);
        }
    }
    return {out.begin(), out.end()};
}

std::vector<std::string> hidden_columns_to_texts(std::vector<int> columns) {
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    std::vector<std::string> out;
    for (const int column : columns) {
        out.push_back(std::to_string(column));
    }
    return out;
}

HeaderStatistics header_statistics(const LibrarySnapshot& library, const DatasetStatistics& statistics,
                                   std::string_view replay_zone) {
    HeaderStatistics out;
    std::set<std::string> symbols;
    for (const auto& [symbol, info] : library.symbol_infos) {
        symbols.insert(symbol);
    }
    if (symbols.empty()) {
        for (const auto& entry : library.manager_datasets) {
            symbols.insert(entry.symbol_id);
        }
    }
    out.dataset_count = statistics.dataset_count;
    out.symbol_count = static_cast<std::int64_t>(symbols.size());
    out.total_size = storage::format_bytes(static_cast<double>(statistics.dataset_size_bytes));
    const HistoricalDatasetMetadata* latest = nullptr;
    for (const auto& entry : library.manager_datasets) {
        if (latest == nullptr || updated_us(entry) > updated_us(*latest)) {
            latest = &entry;
        }
    }
    if (latest != nullptr) {
        const std::string text = date_text(latest->last_updated_at, replay_zone);
        out.last_updated = text.substr(0, text.find(' '));
        out.last_updated_caption = "Latest dataset";
    } else {
        out.last_updated = "Never";
    }
    out.browser_title = "Dataset Browser (" + std::to_string(out.symbol_count) + " symbols / " +
                        std::to_string(out.dataset_count) + " datasets)";
    return out;
}

std::vector<DatasetDetailsRow> dataset_details_rows(const std::vector<storage::MarketDatasetInfo>& datasets) {
    std::vector<DatasetDetailsRow> out;
    for (const auto& dataset : datasets) {
        const fs::path path(dataset.path);
        std::string extension = core::ascii_upper(path.extension().string());
        if (!extension.empty() && extension.front() == '.') {
            extension.erase(0, 1);
        }
        std::error_code error;
        const bool exists = !dataset.path.empty() && fs::exists(path, error);
        out.push_back({dataset.display_type(), dataset.timeframe, provider_display_name(dataset.provider),
                       dataset.start_date, dataset.end_date, extension.empty() ? "File" : extension,
                       exists ? "Available" : "Missing", "Not Available"});
    }
    return out;
}

}  // namespace tav::providers
