// providers/market_data_library/ManagerRecordsModel.cpp
#include "providers/market_data_library/ManagerRecordsModel.hpp"

#include <map>

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/EnumText.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers {
namespace {

constexpr std::string_view BULLET = " \u2022 ";

//! The texts of a JSON list (or one text), provider texts sanitised, joined by "; ".
std::string joined_texts(const core::Json* value) {
    std::vector<std::string> parts;
    if (value != nullptr && value->is_array()) {
        for (const core::Json& item : *value) {
            parts.push_back(item.is_string() ? item.get<std::string>() : item.dump());
        }
    } else if (value != nullptr && value->is_string()) {
        parts.push_back(value->get<std::string>());
    }
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += "; ";
        out += sanitize_provider_message(part);
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

const core::Json* field(const storage::MetadataMap& row, std::string_view key) {
    const auto found = row.find(key);
    return found == row.end() || found->second.is_null() ? nullptr : &found->second;
}

std::string text_of(const core::Json* value) {
    if (value == nullptr) return {};
    if (value->is_string()) return value->get<std::string>();
    if (const auto whole = json_whole_number(*value)) return std::to_string(*whole);
    return value->dump();
}

std::int64_t count_of(const storage::MetadataMap& map, std::string_view key) {
    const core::Json* value = field(map, key);
    return value != nullptr ? json_whole_number(*value).value_or(0) : 0;
}

//! Words separated by blanks, each capitalised: "us_stocks" -> "Us Stocks".
std::string title_case_words(std::string_view id) {
    std::string text(id);
    bool word_start = true;
    for (char& c : text) {
        if (c == '_') c = ' ';
        if (c == ' ') {
            word_start = true;
        } else {
            c = word_start ? core::ascii_upper(c) : core::ascii_lower(c);
            word_start = false;
        }
    }
    return text;
}

std::string verification_market_name(std::string_view market_id) {
    const std::string key = core::ascii_lower(core::trim_ascii(market_id));
    if (key.empty()) return "Market data";
    if (key == "forex") return "Forex";
    if (key == "nse" || key == "bse") return "Indian Stocks";
    if (key == "us_stocks") return "US Stocks";
    if (key == "indian_indices") return "Indian Indices";
    if (key == "futures") return "Futures";
    if (key == "crypto") return "Crypto";
    return title_case_words(key);
}

std::string compression_text(const std::optional<double>& ratio) {
    if (!ratio || *ratio == 0.0) return "Unknown";
    char out[48];
    std::snprintf(out, sizeof out, "%.2fx", *ratio);
    return out;
}

}  // namespace

// --- Verification ------------------------------------------------------------------------

std::string verification_dataset_identity(const HistoricalDatasetMetadata* dataset) {
    if (dataset == nullptr) {
        return "Historical dataset";
    }
    std::string resolution;
    if (normalize_data_type(dataset->data_type) == "tick") {
        resolution = "Tick Data";
    } else if (!dataset->timeframe.empty()) {
        resolution = dataset->timeframe;
    } else {
        resolution = "Candle Data";
    }
    return verification_market_name(dataset->market_id) + std::string(BULLET) + dataset->symbol_id +
           std::string(BULLET) + resolution;
}

std::string customer_verification_message(std::string_view text) {
    if (text == "VAZA version metadata is not available.") {
        return "Dataset format metadata is unavailable; replay data can still be verified.";
    }
    return std::string(text);
}

std::vector<VerificationTableRow> verification_table_rows(const std::vector<VerificationResult>& results,
                                                          const HistoricalDatasetCatalog& catalog) {
    std::vector<VerificationTableRow> rows;
    rows.reserve(results.size());
    const auto customer = [](const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (const std::string& text : texts) out.push_back(customer_verification_message(text));
        return joined(out, "; ");
    };
    for (const VerificationResult& result : results) {
        VerificationTableRow row;
        row.dataset_id = result.dataset_id;
        row.tooltip = "Internal dataset ID: " + result.dataset_id;
        std::vector<std::string> checks;
        for (const auto& [check, status] : result.checks) {
            (void)status;
            checks.push_back(status_text(core::enum_text(check)));
        }
        row.cells = {verification_dataset_identity(catalog.find(result.dataset_id)),
                     status_text(core::enum_text(result.status)),
                     checks.empty() ? std::string("No checks") : joined(checks, ", "),
                     customer(result.notices),
                     customer(result.warnings),
                     joined(result.errors, "; ")};
        rows.push_back(std::move(row));
    }
    return rows;
}

// --- Execution history --------------------------------------------------------------------

std::vector<ExecutionHistoryRow> execution_history_rows(const std::vector<storage::MetadataMap>& rows,
                                                        std::string_view replay_zone) {
    std::vector<ExecutionHistoryRow> out;
    out.reserve(rows.size());
    for (const storage::MetadataMap& row : rows) {
        std::string duration;
        if (const core::Json* seconds = field(row, "duration"); seconds != nullptr && seconds->is_number()) {
            const double value = seconds->get<double>();
            if (value != 0.0) duration = storage::format_duration(value);
        }
        const core::Json* start = field(row, "start_time");
        ExecutionHistoryRow item;
        item.cells = {text_of(field(row, "execution_id")),
                      text_of(field(row, "kind")),
                      text_of(field(row, "provider")),
                      text_of(field(row, "dataset")),
                      std::move(duration),
                      status_text(text_of(field(row, "status"))),
                      joined_texts(field(row, "warnings")),
                      joined_texts(field(row, "errors")),
                      std::to_string(count_of(row, "retry_count")),
                      date_text(start != nullptr && start->is_string() ? start->get<std::string>() : std::string(),
                                replay_zone)};
        out.push_back(std::move(item));
    }
    return out;
}

// --- Statistics ----------------------------------------------------------------------------

std::array<StatisticsCard, STATISTICS_CARD_COUNT> statistics_cards(const StatisticsSources& sources) {
    const DatasetStatistics& statistics = sources.statistics;
    // One provider whatever id or spelling its datasets record ("Dukascopy"
    // from a download, "dukascopy" from a conversion source), by its name.
    std::set<std::string> providers;
    std::set<std::string> symbols(sources.managed_symbols.begin(), sources.managed_symbols.end());
    std::set<std::string> markets;
    const HistoricalDatasetMetadata* latest = nullptr;
    const HistoricalDatasetMetadata* largest = nullptr;
    for (const HistoricalDatasetMetadata& dataset : sources.datasets) {
        if (!dataset.provider_id.empty()) {
            providers.insert(provider_display_name(dataset.provider_id));
        }
        if (!dataset.symbol_id.empty()) symbols.insert(dataset.symbol_id);
        if (!dataset.market_id.empty()) markets.insert(market_display_name(dataset.market_id));
        // A dataset without a time counts as the earliest.
        if (latest == nullptr ||
            (dataset.last_updated_at &&
             (!latest->last_updated_at || dataset.last_updated_at->epoch_us() > latest->last_updated_at->epoch_us()))) {
            latest = &dataset;
        }
        if (largest == nullptr || dataset.dataset_size_bytes > largest->dataset_size_bytes) {
            largest = &dataset;
        }
    }
    const std::vector<std::string> provider_list(providers.begin(), providers.end());

    std::array<std::string, STATISTICS_CARD_COUNT> values{
        std::to_string(statistics.dataset_count),
        std::to_string(statistics.tick_count),
        std::to_string(statistics.candle_count),
        storage::format_bytes(static_cast<double>(statistics.dataset_size_bytes)),
        sources.selected_coverage ? status_text(core::enum_text(*sources.selected_coverage)) : std::string("Unknown"),
        compression_text(statistics.compression_ratio),
        provider_list.empty() ? std::string("None") : joined(provider_list, ", "),
        std::to_string(symbols.size()),
        std::to_string(markets.size()),
        std::to_string(providers.size()),
        latest != nullptr ? date_text(latest->last_updated_at, sources.replay_zone) : std::string("Never"),
        largest != nullptr
            ? (largest->dataset_name.empty() ? largest->symbol_id : largest->dataset_name) + " (" +
                  storage::format_bytes(static_cast<double>(std::max<std::int64_t>(largest->dataset_size_bytes, 0))) +
                  ")"
            : std::string("None"),
    };
    std::array<StatisticsCard, STATISTICS_CARD_COUNT> cards;
    for (std::size_t i = 0; i < STATISTICS_CARD_COUNT; ++i) {
        cards[i] = {STATISTICS_CARDS[i].first, STATISTICS_CARDS[i].second, std::move(values[i])};
    }
    return cards;
}

// --- Diagnostics ---------------------------------------------------------------------------

std::array<DiagnosticsRow, 9> diagnostics_rows(const storage::MetadataMap& diagnostics, bool storage_valid,
                                               std::string_view storage_message) {
    std::vector<std::string> providers;
    if (const core::Json* ids = field(diagnostics, "providers"); ids != nullptr && ids->is_array()) {
        for (const core::Json& id : *ids) providers.push_back(text_of(&id));
    }
    const auto count = [&diagnostics](std::string_view key) { return std::to_string(count_of(diagnostics, key)); };
    return {{
        {"Provider Diagnostics", count("provider_count") + " provider(s): " +
                                     (providers.empty() ? std::string("none") : joined(providers, ", "))},
        {"Runtime Diagnostics", "Provider runtime is accessed through Historical Data Manager only."},
        {"Download Diagnostics", count("download_requests") + " planned request(s)."},
        {"Verification Diagnostics", count("verification_results") + " verification result(s)."},
        {"Import Diagnostics", count("import_requests") + " import request(s)."},
        {"Repository Diagnostics", storage_valid ? std::string("Storage connected.") : std::string(storage_message)},
        {"Missing Files", "Review Verification and Repair tabs for missing file or coverage issues."},
        {"Configuration Problems",
         "Provider credentials, storage folder and instrument master state are shown in Provider Manager."},
        {"Recommended Actions",
         "Refresh catalog, verify selected datasets, inspect diagnostics, then repair or re-import only when "
         "indicated."},
    }};
}

}  // namespace tav::providers
