// setup/DatasetBrowserRecord.cpp
#include "setup/DatasetBrowserRecord.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <tuple>

#include "setup/SymbolBrowserRecord.hpp"
#include "storage/market_data_library.hpp"

namespace tav::setup {
namespace {

std::string joined_issues(const DatasetHealth& health) {
    std::string out;
    for (const std::vector<std::string>* list : {&health.errors, &health.warnings, &health.notices}) {
        for (const std::string& text : *list) {
            if (!out.empty()) {
                out += "; ";
            }
            out += text;
        }
    }
    return out.empty() ? std::string("No dataset health issues.") : out;
}

const std::string& value_of(const DatasetBrowserRecord& record, DatasetFilterKind kind) {
    switch (kind) {
        case DatasetFilterKind::PROVIDER: return record.provider;
        case DatasetFilterKind::RESOLUTION: return record.resolution;
        case DatasetFilterKind::SOURCE: break;
    }
    return record.source;
}

bool passes(std::string_view choice, std::string_view catch_all, const std::string& value) {
    return choice.empty() || choice == catch_all || choice == value;
}

}  // namespace

std::string dataset_source_kind(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() <= 1) {
        return "File";
    }
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return extension;
}

DatasetBrowserRecord build_dataset_record(const storage::MarketDatasetInfo& dataset, const DatasetHealth& health,
                                          bool file_exists) {
    DatasetBrowserRecord record;
    record.dataset = dataset;
    record.path = dataset.path;
    record.dataset_name = dataset.symbol + " - " + dataset.display_type();
    record.provider = dataset.provider.empty() ? std::string(NOT_AVAILABLE) : dataset.provider;
    record.source = dataset_source_kind(dataset.path);
    record.storage_type = record.source;
    record.resolution = dataset.dataset_type == "tick" ? std::string("Tick") : dataset.timeframe;
    const bool dated = !dataset.start_date.empty() && !dataset.end_date.empty();
    record.coverage = dated ? dataset.start_date + " to " + dataset.end_date : std::string(NOT_AVAILABLE);
    if (dated && dataset.coverage_segments.size() > 1) {
        // Data years apart in one file: each span it holds.
        record.coverage = storage::coverage_segments_text(dataset.coverage_segments);
    }
    record.coverage_summary =
        dated ? coverage_years_text(dataset.start_date, dataset.end_date) : std::string(NOT_AVAILABLE);
    record.coverage_span = dated ? coverage_span_years(dataset.start_date, dataset.end_date) : 0;
    record.verification_summary = health.status;
    const std::string mode = dataset.replay_mode();
    record.is_ready = file_exists && dated && (mode == "Tick Replay" || mode == "Candle Replay") && health.replayable;
    record.readiness = record.is_ready ? "Replay Ready" : "Incomplete";
    record.replay_compatibility = record.is_ready ? mode : std::string("Not ready for replay");
    record.size_bytes = std::max<std::int64_t>(0, dataset.storage_bytes);
    record.size = storage::format_bytes(static_cast<double>(record.size_bytes));
    // The library writes "Never" for a file whose time it could not read: no time at all,
    // which must neither show as a date nor sort as the newest.
    const bool has_time = !dataset.last_updated.empty() && dataset.last_updated != "Never";
    record.last_updated = has_time ? dataset.last_updated : std::string();
    record.import_date = has_time ? dataset.last_updated : std::string(NOT_AVAILABLE);
    record.last_verified = NOT_AVAILABLE;
    record.notes = joined_issues(health);
    return record;
}

bool dataset_record_matches(const DatasetBrowserRecord& record, const DatasetFilter& filter) {
    if (!passes(filter.provider, ALL_PROVIDERS, record.provider) ||
        !passes(filter.resolution, ALL_RESOLUTIONS, record.resolution) ||
        !passes(filter.source, ALL_SOURCES, record.source)) {
        return false;
    }
    const std::string query = search_query(filter.search_text);
    if (query.empty()) {
        return true;
    }
    for (const std::string* field :
         {&record.dataset_name, &record.provider, &record.resolution, &record.source, &record.coverage}) {
        if (field_contains(*field, query)) {
            return true;
        }
    }
    return false;
}

std::vector<std::size_t> filter_dataset_records(const std::vector<DatasetBrowserRecord>& records,
                                                const DatasetFilter& filter, std::string_view sort_order) {
    DatasetFilter lowered = filter;
    lowered.search_text = search_query(filter.search_text);
    std::vector<std::size_t> kept;
    kept.reserve(records.size());
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (dataset_record_matches(records[index], lowered)) {
            kept.push_back(index);
        }
    }
    const auto sort = [&](auto less) {
        std::stable_sort(kept.begin(), kept.end(),
                         [&](std::size_t a, std::size_t b) { return less(records[a], records[b]); });
    };
    using R = DatasetBrowserRecord;
    if (sort_order == DATASET_SORT_OLDEST_FIRST) {
        sort([](const R& a, const R& b) {
            return std::tie(a.last_updated, a.dataset_name) < std::tie(b.last_updated, b.dataset_name);
        });
    } else if (sort_order == DATASET_SORT_BEST_COVERAGE) {
        sort([](const R& a, const R& b) {
            return a.coverage_span != b.coverage_span ? a.coverage_span > b.coverage_span
                                                      : a.dataset_name < b.dataset_name;
        });
    } else if (sort_order == DATASET_SORT_LARGEST) {
        sort([](const R& a, const R& b) {
            return a.size_bytes != b.size_bytes ? a.size_bytes > b.size_bytes : a.dataset_name < b.dataset_name;
        });
    } else if (sort_order == DATASET_SORT_SMALLEST) {
        sort([](const R& a, const R& b) {
            return std::tie(a.size_bytes, a.dataset_name) < std::tie(b.size_bytes, b.dataset_name);
        });
    } else if (sort_order == DATASET_SORT_PROVIDER) {
        sort([](const R& a, const R& b) {
            return std::tie(a.provider, a.dataset_name) < std::tie(b.provider, b.dataset_name);
        });
    } else {
        sort([](const R& a, const R& b) {
            return std::tie(b.last_updated, b.dataset_name) < std::tie(a.last_updated, a.dataset_name);
        });
    }
    return kept;
}

std::vector<std::string> dataset_filter_choices(const std::vector<DatasetBrowserRecord>& records,
                                                DatasetFilterKind kind) {
    std::set<std::string> values;
    for (const DatasetBrowserRecord& record : records) {
        values.insert(value_of(record, kind));
    }
    const char* catch_all = kind == DatasetFilterKind::PROVIDER     ? ALL_PROVIDERS
                            : kind == DatasetFilterKind::RESOLUTION ? ALL_RESOLUTIONS
                                                                    : ALL_SOURCES;
    std::vector<std::string> choices{catch_all};
    choices.insert(choices.end(), values.begin(), values.end());
    return choices;
}

}  // namespace tav::setup
