// storage/DatasetCatalogue.cpp
#include "storage/DatasetCatalogue.hpp"

#include <algorithm>

#include "core/IsoTime.hpp"

namespace tav::storage {

std::string normalized_catalogue_symbol(std::string_view symbol) {
    std::string out(core::trim_ascii(symbol));
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::vector<DatasetRecord> DatasetCatalogue::records_for(std::string_view symbol,
                                                         std::optional<std::string_view> provider) const {
    const std::string wanted = normalized_catalogue_symbol(symbol);
    std::vector<DatasetRecord> matching;
    for (const DatasetRecord& record : records_) {
        // Record symbols are upper-cased already by discovery, but records may
        // come from elsewhere; they are only upper-cased, never trimmed.
        std::string record_symbol = record.symbol;
        for (char& c : record_symbol) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        if (record_symbol == wanted && (!provider || record.provider == *provider)) {
            matching.push_back(record);
        }
    }
    return matching;
}

DatasetCoverage DatasetCatalogue::coverage_for(std::string_view symbol, std::string_view provider) const {
    DatasetCoverage coverage;
    coverage.symbol = normalized_catalogue_symbol(symbol);
    coverage.provider = std::string(provider);
    coverage.records = records_for(symbol, provider);
    std::vector<CoverageRange> healthy;
    for (const DatasetRecord& record : coverage.records) {
        if (record.is_healthy()) {
            healthy.insert(healthy.end(), record.coverage_segments.begin(), record.coverage_segments.end());
        }
    }
    coverage.segments = merge_ranges(healthy);
    coverage.instrument = coverage.records.empty() ? coverage.symbol : coverage.records.front().instrument;
    return coverage;
}

DownloadPlan DatasetCatalogue::plan_missing(std::string_view symbol, const TimeValue& start, const TimeValue& end,
                                            std::string_view provider) const {
    DownloadPlan plan;
    plan.requested = CoverageRange::parse(start, end);
    plan.symbol = normalized_catalogue_symbol(symbol);
    plan.provider = std::string(provider);
    std::vector<CoverageRange> inside;
    for (const CoverageRange& segment : coverage_for(symbol, provider).segments) {
        if (segment.end() >= plan.requested.start() && segment.start() <= plan.requested.end()) {
            inside.emplace_back(std::max(segment.start(), plan.requested.start()),
                                std::min(segment.end(), plan.requested.end()));
        }
    }
    plan.existing = merge_ranges(inside);
    plan.missing = subtract_ranges(plan.requested, plan.existing);
    return plan;
}

core::Json DatasetCatalogue::to_dict() const {
    return to_dict(std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now()));
}

core::Json DatasetCatalogue::to_dict(core::UtcTime generated_at) const {
    core::Json out = core::Json::object();
    out["version"] = CATALOGUE_VERSION;
    out["generated_at"] = core::format_iso_utc(generated_at, core::IsoPrecision::SECONDS);
    core::Json records = core::Json::array();
    for (const DatasetRecord& record : records_) {
        records.push_back(record.to_dict());
    }
    out["records"] = std::move(records);
    return out;
}

}  // namespace tav::storage
