// providers/historical_data_manager/HistoricalDataVerification.cpp
//
// Verification, repair discovery and planning, symbol operations and
// statistics of the historical data manager. Nothing here downloads: repair
// yields issues and plans, and the window decides what to run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Sha256.hpp"
#include "instruments/forex_conversion_pack.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "storage/CoverageRange.hpp"
#include "storage/CoverageSegments.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/DataRepository.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::providers {

namespace {

constexpr std::size_t HASH_BLOCK_BYTES = std::size_t{1} << 20;

//! SHA-256 of the whole file, read in 1 MiB blocks; nothing when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return std::nullopt;
    }
    std::vector<char> block(HASH_BLOCK_BYTES);
    core::Sha256 digest;
    std::size_t read = 0;
    while ((read = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
        digest.update(block.data(), read);
    }
    if (std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    return digest.finish_hex();
}

//! A tick file's envelope time; nothing when absent or unreadable.
std::optional<std::int64_t> verification_envelope_us(const core::Json& metadata, std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(value->get<std::string>()));
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->utc_us().time_since_epoch().count();
}

//! The text of a tick dataset whose declared coverage reaches outside what its
//! file holds; nothing when they agree or the file cannot be read.
std::optional<std::string> verification_coverage_mismatch(const HistoricalDatasetMetadata& entry) {
    if (!entry.storage_location || !core::ascii_iequals(entry.storage_location->extension().string(), ".vaza") ||
        !entry.coverage.start_datetime || !entry.coverage.end_datetime) {
        return std::nullopt;
    }
    core::Json held;
    try {
        storage::OVTBinaryReader reader(*entry.storage_location);
        reader.open();
        held = reader.metadata();
    } catch (const core::Error&) {
        return std::nullopt;  // the integrity and VAZA checks speak for an unreadable file
    }
    const auto first = verification_envelope_us(held, "start_timestamp");
    const auto last = verification_envelope_us(held, "end_timestamp");
    if (!first || !last) {
        return std::nullopt;
    }
    constexpr std::int64_t SLACK_US = 1'000'000;
    if (entry.coverage.start_datetime->epoch_us() + SLACK_US < *first ||
        entry.coverage.end_datetime->epoch_us() > *last + SLACK_US) {
        return "Dataset coverage does not match its file: the catalogue declares " +
               iso_text(entry.coverage.start_datetime) + " to " + iso_text(entry.coverage.end_datetime) +
               ", the file holds " + core::find_key(held, "start_timestamp")->get<std::string>() + " to " +
               core::find_key(held, "end_timestamp")->get<std::string>() + ".";
    }
    return std::nullopt;
}

//! "Dataset coverage has a gap from 2019-02-06 to 2024-09-15.": the day
//! after the last one held to the first one held again.
std::string gap_warning(const TimeRange& gap) {
    return "Dataset coverage has a gap from " + iso_text(gap.first).substr(0, 10) + " to " +
           iso_text(gap.second).substr(0, 10) + ".";
}

//! What the rows of a dataset's candle files hold against the coverage
//! segments their metadata declares: a mismatch when the declared segments
//! are not those of the rows, and, for a dataset of one file that declares
//! none (written before files recorded them), the segments of its rows.
struct CandleRowCoverage {
    std::optional<std::string> mismatch;
    std::vector<storage::CoverageSegment> undeclared_rows;
};

CandleRowCoverage candle_row_coverage(const HistoricalDatasetMetadata& entry, const storage::DataRepository& repository) {
    CandleRowCoverage found;
    if (!entry.repository_dataset || core::ascii_iequals(entry.repository_dataset->dataset_type, "tick")) {
        return found;
    }
    const storage::MarketDatasetInfo& dataset = *entry.repository_dataset;
    const std::vector<std::string> paths =
        dataset.component_paths.empty() ? std::vector<std::string>{dataset.path} : dataset.component_paths;
    for (const std::string& path : paths) {
        if (!core::ascii_iequals(std::filesystem::path(path).extension().string(), ".csv")) {
            continue;
        }
        std::optional<std::vector<storage::CoverageSegment>> declared;
        std::vector<storage::CoverageSegment> held;
        try {
            std::error_code missing;
            const std::filesystem::path metadata_file = repository.metadata_path(path);
            if (std::filesystem::is_regular_file(metadata_file, missing)) {
                declared = storage::coverage_segments_from_metadata(core::read_json_file(metadata_file));
            }
            held = storage::DataRepository::candle_file_segments(path, core::ascii_upper(dataset.timeframe),
                                                                 dataset.timezone_name);
        } catch (const core::Error&) {
            continue;  // a file in another form, or unreadable: the other checks speak for it
        }
        if (declared && *declared != held) {
            found.mismatch = "Dataset coverage does not match its file: the metadata declares " +
                             storage::coverage_segments_text(*declared) + ", the file holds " +
                             (held.empty() ? std::string("no rows") : storage::coverage_segments_text(held)) + ".";
            return found;
        }
        if (!declared && paths.size() == 1) {
            found.undeclared_rows = std::move(held);
        }
    }
    return found;
}

std::vector<std::string> texts_of(const storage::MetadataMap& metadata, std::string_view key) {
    std::vector<std::string> texts;
    const auto found = metadata.find(key);
    if (found != metadata.end() && found->second.is_array()) {
        for (const core::Json& item : found->second) {
            if (item.is_string()) {
                texts.push_back(item.get<std::string>());
            }
        }
    }
    return texts;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

storage::RecordTimestamp now_utc() {
    return storage::RecordTimestamp::aware(std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now()));
}

//! The instant at nanosecond resolution. A time beyond that range (before
//! 1678 or after 2261: a canonical candle file's name spans 0001 to 9999) is
//! taken at the range's nearest end, which no held data lies beyond.
core::UtcTimeNs instant_ns(storage::RecordTimestamp value) {
    constexpr core::Microseconds lowest = std::chrono::duration_cast<core::Microseconds>(core::Nanoseconds::min());
    constexpr core::Microseconds highest = std::chrono::duration_cast<core::Microseconds>(core::Nanoseconds::max());
    return core::to_utc_time_ns(core::UtcTime{std::clamp(value.utc().time_since_epoch(), lowest, highest)});
}

storage::RecordTimestamp timestamp_like(core::UtcTimeNs instant, storage::RecordTimestamp like) {
    const auto us = std::chrono::floor<core::Microseconds>(instant.time_since_epoch());
    return like.is_aware() ? storage::RecordTimestamp::aware(core::UtcTime{us})
                           : storage::RecordTimestamp::naive(core::LocalTime{us});
}

std::string kind_of(const HistoricalDatasetMetadata& entry) {
    const std::string type = normalize_data_type(entry.data_type);
    if (type == "tick") {
        return "Tick Data";
    }
    return type == "ohlcv" ? "Candle Data" : "Historical Data";
}

RepairIssue new_issue(const HistoricalDatasetMetadata& entry, const std::string& name, const std::string& type,
                      const std::string& label, const std::string& action) {
    RepairIssue issue;
    issue.issue_id = entry.dataset_id + ":" + type;
    issue.dataset_id = entry.dataset_id;
    issue.dataset_name = name;
    issue.issue_type = type;
    issue.issue_label = label;
    issue.action = action;
    return issue;
}

}  // namespace

VerificationPlan HistoricalDataManager::plan_verification(std::string_view dataset_id,
                                                          const std::vector<VerificationCheck>& checks) const {
    const HistoricalDatasetMetadata& entry = catalog_.get(dataset_id);
    VerificationPlan plan;
    plan.dataset_id = entry.dataset_id;
    if (!checks.empty()) {
        plan.checks = checks;
    } else {
        plan.checks = {VerificationCheck::INTEGRITY, VerificationCheck::COVERAGE, VerificationCheck::METADATA,
                       VerificationCheck::VERSION};
        if (entry.storage_location && core::ascii_iequals(entry.storage_location->extension().string(), ".vaza")) {
            plan.checks.insert(plan.checks.begin() + 2, VerificationCheck::VAZA);
        }
    }
    plan.requires_file_access = std::any_of(plan.checks.begin(), plan.checks.end(), [](VerificationCheck check) {
        return check == VerificationCheck::INTEGRITY || check == VerificationCheck::VAZA ||
               check == VerificationCheck::HASH;
    });
    return plan;
}

VerificationResult HistoricalDataManager::verify_dataset(std::string_view dataset_id,
                                                         const std::vector<VerificationCheck>& checks) {
    const VerificationPlan plan = plan_verification(dataset_id, checks);
    const HistoricalDatasetMetadata& entry = catalog_.get(dataset_id);
    VerificationResult result;
    result.dataset_id = entry.dataset_id;
    for (const VerificationCheck check : plan.checks) {
        VerificationStatus status = VerificationStatus::PASSED;
        switch (check) {
            case VerificationCheck::INTEGRITY:
                if (entry.status != DatasetStatus::AVAILABLE) {
                    status = VerificationStatus::FAILED;
                    result.errors.emplace_back("Dataset integrity status is not available.");
                }
                break;
            case VerificationCheck::COVERAGE:
                if (entry.coverage.health == CoverageHealth::MISSING) {
                    status = VerificationStatus::WARNING;
                    result.warnings.emplace_back("Dataset coverage is missing.");
                } else if (const auto mismatch = verification_coverage_mismatch(entry)) {
                    status = VerificationStatus::FAILED;
                    result.errors.push_back(*mismatch);
                } else {
                    const CandleRowCoverage rows =
                        repository_ != nullptr ? candle_row_coverage(entry, *repository_) : CandleRowCoverage{};
                    // The gaps the listing names (between a file's segments or its
                    // files), else those the rows of a file that records none show.
                    const bool aware = entry.coverage.start_datetime && entry.coverage.start_datetime->is_aware();
                    const std::vector<TimeRange> gaps = !entry.coverage.missing_ranges.empty()
                                                            ? entry.coverage.missing_ranges
                                                            : coverage_gaps(rows.undeclared_rows, aware);
                    if (rows.mismatch) {
                        status = VerificationStatus::FAILED;
                        result.errors.push_back(*rows.mismatch);
                    } else if (!gaps.empty()) {
                        // Data that stops and starts again years later: the range is not whole.
                        status = VerificationStatus::WARNING;
                        for (const TimeRange& gap : gaps) {
                            result.warnings.push_back(gap_warning(gap));
                        }
                    }
                }
                break;
            case VerificationCheck::METADATA: {
                std::vector<std::string> missing;
                const std::pair<const char*, const std::string*> fields[] = {{"provider", &entry.provider_id},
                                                                              {"symbol", &entry.symbol_id},
                                                                              {"market", &entry.market_id},
                                                                              {"exchange", &entry.exchange_id}};
                for (const auto& [name, value] : fields) {
                    if (value->empty()) {
                        missing.emplace_back(name);
                    }
                }
                if (!missing.empty()) {
                    std::string names;
                    for (const std::string& name : missing) {
                        names += (names.empty() ? "" : ", ") + name;
                    }
                    status = VerificationStatus::FAILED;
                    result.errors.push_back("Dataset metadata is missing: " + names + ".");
                }
                break;
            }
            case VerificationCheck::VERSION:
                if (entry.dataset_version.empty()) {
                    status = VerificationStatus::WARNING;
                }
                break;
            case VerificationCheck::VAZA: {
                const auto errors = texts_of(entry.metadata, "vaza_capability_errors");
                const auto notices = texts_of(entry.metadata, "vaza_capability_notices");
                if (!errors.empty()) {
                    status = VerificationStatus::FAILED;
                    append(result.errors, errors);
                } else if (entry.vaza_version.value_or(0) == 0) {
                    status = VerificationStatus::NOTICE;
                    result.notices.emplace_back("VAZA version metadata is not available.");
                } else if (!notices.empty()) {
                    status = VerificationStatus::NOTICE;
                    append(result.notices, notices);
                }
                break;
            }
            case VerificationCheck::HASH: {
                const std::optional<std::string> hash =
                    entry.storage_location ? file_sha256(*entry.storage_location) : std::nullopt;
                if (!hash) {
                    status = VerificationStatus::FAILED;
                    result.errors.emplace_back("Dataset file is not available for hash verification.");
                } else {
                    result.hash_sha256 = *hash;
                }
                break;
            }
        }
        result.checks[check] = status;
    }
    const auto any = [&result](VerificationStatus wanted) {
        return std::any_of(result.checks.begin(), result.checks.end(),
                           [wanted](const auto& item) { return item.second == wanted; });
    };
    result.status = any(VerificationStatus::FAILED)    ? VerificationStatus::FAILED
                    : any(VerificationStatus::WARNING) ? VerificationStatus::WARNING
                    : any(VerificationStatus::NOTICE)  ? VerificationStatus::NOTICE
                                                       : VerificationStatus::PASSED;
    result.verified_at = now_utc();
    const std::lock_guard lock(history_mutex_);
    if (verification_history_.insert_or_assign(result.dataset_id, result).second) {
        verification_order_.push_back(result.dataset_id);
    }
    return result;
}

std::optional<VerificationResult> HistoricalDataManager::latest_verification(std::string_view dataset_id) const {
    const std::lock_guard lock(history_mutex_);
    const auto found = verification_history_.find(dataset_id);
    return found == verification_history_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<VerificationResult> HistoricalDataManager::verification_history() const {
    const std::lock_guard lock(history_mutex_);
    std::vector<VerificationResult> results;
    results.reserve(verification_order_.size());
    for (const std::string& id : verification_order_) {
        results.push_back(verification_history_.find(id)->second);
    }
    return results;
}

void HistoricalDataManager::clear_verification_history() {
    const std::lock_guard lock(history_mutex_);
    verification_history_.clear();
    verification_order_.clear();
}

void HistoricalDataManager::prune_verification_history() {
    const std::lock_guard lock(history_mutex_);
    std::erase_if(verification_history_, [this](const auto& item) { return catalog_.find(item.first) == nullptr; });
    std::erase_if(verification_order_, [this](const std::string& id) { return !verification_history_.contains(id); });
}

std::vector<RepairIssue> HistoricalDataManager::discover_repair_issues(std::string_view account_currency) const {
    std::string currency = core::ascii_upper(core::trim_ascii(account_currency));
    if (currency.empty()) {
        currency = "USD";
    }
    std::optional<instruments::FxcpNativeTrace> trace;
    std::vector<RepairIssue> issues;
    for (const HistoricalDatasetMetadata& entry : catalog_.all()) {
        const std::string name = entry.symbol_id + " \u2014 " + kind_of(entry);
        const std::optional<TimeRange> range = conversion_coverage_range(entry);
        const CoverageHealth health = entry.coverage.health;
        if (!entry.coverage.missing_ranges.empty() || health == CoverageHealth::MISSING ||
            health == CoverageHealth::PARTIAL) {
            RepairIssue issue = new_issue(entry, name, "market_coverage",
                                          (!entry.coverage.missing_ranges.empty() || health == CoverageHealth::MISSING)
                                              ? "Missing market data"
                                              : "Incomplete historical coverage",
                                          "repair_missing_data");
            issue.required_range = range;
            issue.missing_ranges = entry.coverage.missing_ranges;
            issue.repairable = range.has_value();
            issue.status = range ? "Repair available" : "Coverage metadata incomplete";
            issues.push_back(std::move(issue));
        }
        const std::optional<VerificationResult> latest = latest_verification(entry.dataset_id);
        if (entry.status == DatasetStatus::CORRUPT || (latest && latest->status == VerificationStatus::FAILED)) {
            RepairIssue issue = new_issue(entry, name, "integrity", "Verification failure", "verify_dataset");
            issue.status = "Verification required";
            if (latest) {
                for (const auto* texts : {&latest->errors, &latest->warnings}) {
                    for (const std::string& text : *texts) {
                        if (std::find(issue.diagnostics.begin(), issue.diagnostics.end(), text) ==
                            issue.diagnostics.end()) {
                            issue.diagnostics.push_back(text);
                        }
                    }
                }
            }
            if (issue.diagnostics.empty()) {
                issue.diagnostics = {"Existing dataset health evidence reports an integrity problem."};
            }
            issues.push_back(std::move(issue));
        }
        if (conversion_pack_preparer_ && range && normalize_data_type(entry.data_type) == "tick" &&
            is_forex_identity(entry.symbol_id, entry.market_id)) {
            if (!trace) {
                trace.emplace(conversion_pack_preparer_->log_directory());
            }
            if (auto issue = conversion_issue(entry, name, *range, currency, *trace)) {
                issues.push_back(std::move(*issue));
            }
        }
    }
    std::sort(issues.begin(), issues.end(), [](const RepairIssue& a, const RepairIssue& b) {
        return std::tie(a.dataset_name, a.issue_type, a.issue_id) < std::tie(b.dataset_name, b.issue_type, b.issue_id);
    });
    return issues;
}

std::vector<std::string> HistoricalDataManager::missing_conversion_pairs(const HistoricalDatasetMetadata& entry,
                                                                       std::string_view account_currency) const {
    std::vector<std::string> missing;
    std::string currency = core::ascii_upper(core::trim_ascii(account_currency));
    if (currency.empty()) {
        currency = "USD";
    }
    if (!conversion_pack_preparer_ || normalize_data_type(entry.data_type) != "tick" ||
        !is_forex_identity(entry.symbol_id, entry.market_id)) {
        return missing;
    }
    const std::optional<TimeRange> range = conversion_coverage_range(entry);
    if (!range) {
        return missing;
    }
    const instruments::FxcpPreparationService& preparer = *conversion_pack_preparer_;
    for (const std::string& pair : preparer.required_pairs(entry.symbol_id, {currency}).first) {
        if (!preparer.store()
                 .missing_intervals(pair, preparer.provider_id(), instant_ns(range->first), instant_ns(range->second))
                 .empty()) {
            missing.push_back(pair);
        }
    }
    return missing;
}

std::optional<RepairIssue> HistoricalDataManager::conversion_issue(const HistoricalDatasetMetadata& entry,
                                                                  const std::string& name, const TimeRange& range,
                                                                  const std::string& currency,
                                                                  instruments::FxcpNativeTrace& trace) const {
    const instruments::FxcpPreparationService& preparer = *conversion_pack_preparer_;
    const auto [pairs, unsupported] = preparer.required_pairs(entry.symbol_id, {currency});
    core::Json routes = core::Json::array();
    for (const instruments::ConversionPath& route : preparer.route_details(entry.symbol_id, {currency})) {
        routes.push_back(route.to_json());
    }
    trace.record("Repair Discovery",
                 {{"primary_symbol", entry.symbol_id},
                  {"account_currency", currency},
                  {"dataset_id", entry.dataset_id},
                  {"provider_id", entry.provider_id},
                  {"catalogue_start", iso_text(entry.coverage.start_datetime)},
                  {"catalogue_end", iso_text(entry.coverage.end_datetime)},
                  {"vaza_authoritative_start", iso_text(range.first)},
                  {"vaza_authoritative_end", iso_text(range.second)},
                  {"required_pairs", pairs},
                  {"unsupported_currencies", unsupported},
                  {"routes", routes}});
    if (pairs.empty() && unsupported.empty()) {
        return std::nullopt;  // quoted in the account currency: nothing to convert
    }

    const instruments::FxcpStore& store = preparer.store();
    const core::UtcTimeNs start = instant_ns(range.first);
    const core::UtcTimeNs end = instant_ns(range.second);
    core::Json missing = core::Json::array();
    bool partial = false;
    for (const std::string& pair : pairs) {
        const auto intervals = store.missing_intervals(pair, preparer.provider_id(), start, end);
        for (const auto& [gap_start, gap_end] : intervals) {
            missing.push_back({{"pair", pair},
                               {"start", iso_text(storage::RecordTimestamp::aware(gap_start))},
                               {"end", iso_text(storage::RecordTimestamp::aware(gap_end))}});
        }
        if (intervals.empty()) {
            continue;
        }
        // Stored packs that overlap the range make the coverage partial, usable or not.
        for (const instruments::FxcpSegment& segment : store.segments(pair, preparer.provider_id())) {
            const auto segment_start = instruments::fxcp_boundary_from_text(segment.coverage_start);
            const auto segment_end = instruments::fxcp_boundary_from_text(segment.coverage_end);
            if (segment_start && segment_end && *segment_end >= range.first.utc() &&
                *segment_start <= range.second.utc()) {
                partial = true;
            }
        }
    }
    if (missing.empty() && unsupported.empty()) {
        trace.record("Repair Conversion Coverage", {{"primary_symbol", entry.symbol_id},
                                                    {"account_currency", currency},
                                                    {"required_pairs", pairs},
                                                    {"ready", true},
                                                    {"missing_coverage", missing}});
        return std::nullopt;
    }

    const std::string key = readiness_key(entry);
    const core::Json readiness = store.readiness(key);
    std::vector<std::string> diagnostics;
    const auto add = [&diagnostics](std::string text) {
        if (!text.empty() && std::find(diagnostics.begin(), diagnostics.end(), text) == diagnostics.end()) {
            diagnostics.push_back(std::move(text));
        }
    };
    if (const core::Json* errors = core::find_key(readiness, "errors"); errors != nullptr && errors->is_array()) {
        for (const core::Json& error : *errors) {
            if (error.is_string()) {
                add(error.get<std::string>());
            }
        }
    }
    if (const core::Json* items = core::find_key(readiness, "diagnostics"); items != nullptr && items->is_array()) {
        for (const core::Json& item : *items) {
            const core::Json* message = item.is_object() ? core::find_key(item, "message") : nullptr;
            add(message != nullptr ? (message->is_string() ? message->get<std::string>() : message->dump())
                                   : (item.is_string() ? item.get<std::string>() : item.dump()));
        }
    }
    if (!unsupported.empty()) {
        std::string list;
        for (const std::string& code : unsupported) {
            list += (list.empty() ? "" : ", ") + code;
        }
        diagnostics.push_back("No conversion route is available for: " + list);
    }

    RepairIssue issue = new_issue(entry, name, "forex_conversion",
                                  partial ? "Partial Forex conversion coverage" : "Missing Forex conversion coverage",
                                  "prepare_conversion");
    issue.issue_id += ":" + currency;
    issue.status = diagnostics.empty() ? "Conversion preparation required" : "Preparation failed";
    issue.repairable = unsupported.empty();
    issue.required_range = range;
    issue.account_currency = currency;
    issue.required_pairs = pairs;
    issue.conversion_routes.assign(routes.begin(), routes.end());
    issue.conversion_missing.assign(missing.begin(), missing.end());
    issue.diagnostics = diagnostics;
    issue.metadata = {{"provider_id", preparer.provider_id()}, {"readiness_key", key}};
    trace.record("Repair Conversion Coverage", {{"primary_symbol", entry.symbol_id},
                                                {"account_currency", currency},
                                                {"required_pairs", pairs},
                                                {"ready", false},
                                                {"missing_coverage", missing},
                                                {"diagnostics", diagnostics}});
    return issue;
}

RepairPlan HistoricalDataManager::plan_repair(std::string_view dataset_id, storage::RecordTimestamp requested_start,
                                              storage::RecordTimestamp requested_end,
                                              const std::optional<ProviderDescriptor>& provider) const {
    const HistoricalDatasetMetadata& entry = catalog_.get(dataset_id);
    const storage::CoverageRange requested(instant_ns(requested_start), instant_ns(requested_end));
    std::vector<storage::CoverageRange> covered;
    if (entry.coverage.start_datetime && entry.coverage.end_datetime) {
        covered.emplace_back(instant_ns(*entry.coverage.start_datetime), instant_ns(*entry.coverage.end_datetime));
    }
    std::vector<storage::CoverageRange> gaps = storage::subtract_ranges(requested, covered);
    for (const TimeRange& missing : entry.coverage.missing_ranges) {
        const core::UtcTimeNs start = std::max(instant_ns(missing.first), requested.start());
        const core::UtcTimeNs end = std::min(instant_ns(missing.second), requested.end());
        if (start < end) {
            gaps.emplace_back(start, end);
        }
    }
    gaps = storage::merge_ranges(gaps);

    RepairPlan plan;
    plan.dataset_id = entry.dataset_id;
    plan.requested_range = TimeRange{requested_start, requested_end};
    for (const storage::CoverageRange& gap : gaps) {
        plan.missing_ranges.emplace_back(timestamp_like(gap.start(), requested_start),
                                         timestamp_like(gap.end(), requested_end));
    }
    if (gaps.empty()) {
        return plan;
    }
    std::optional<ProviderDescriptor> descriptor = provider;
    if (!descriptor) {
        if (const ProviderDescriptor* found = provider_registry_->find_descriptor(entry.provider_id)) {
            descriptor = *found;
        }
    }
    if (!descriptor) {
        plan.warnings.emplace_back("Provider descriptor is not registered; repair download planning is unavailable.");
        return plan;
    }
    const auto symbol = entry.metadata.find("provider_symbol");
    const std::string provider_symbol =
        symbol != entry.metadata.end() && symbol->second.is_string() && !symbol->second.get<std::string>().empty()
            ? symbol->second.get<std::string>()
            : entry.symbol_id;
    std::int64_t index = 1;
    for (const TimeRange& gap : plan.missing_ranges) {
        const storage::HistoricalDataRequest request(
            entry.provider_id, entry.symbol_id, provider_symbol, entry.market_id, entry.exchange_id, entry.data_type,
            gap.first, gap.second, entry.timeframe, std::nullopt,
            {{"repair_dataset_id", entry.dataset_id}, {"repair_gap_index", index++}});
        plan.download_plans.push_back(planner_.plan(request, *descriptor));
    }
    plan.merge_required = true;
    plan.executable = std::all_of(plan.download_plans.begin(), plan.download_plans.end(),
                                  [](const HistoricalDataPlan& download) { return download.diagnostics.valid(); });
    return plan;
}

int HistoricalDataManager::delete_symbol_data(std::string_view symbol) {
    if (repository_ == nullptr) {
        throw core::ValueError("A repository is required to delete symbol data.");
    }
    // The repository compares names literally and refuses separators and wildcards.
    const int removed = repository_->delete_symbol(symbol);
    refresh_catalog_from_repository();
    return removed;
}

bool HistoricalDataManager::verify_symbol_data(std::string_view symbol) {
    if (repository_ != nullptr) {
        return repository_->verify_symbol(symbol);
    }
    DatasetQuery query;
    query.symbol_id = std::string(symbol);
    const auto entries = catalog_.query(query);
    if (entries.empty()) {
        return false;
    }
    for (const HistoricalDatasetMetadata& entry : entries) {
        if (verify_dataset(entry.dataset_id).status == VerificationStatus::FAILED) {
            return false;
        }
    }
    return true;
}

DatasetStatistics HistoricalDataManager::dataset_statistics(const DatasetQuery& query) const {
    const auto entries = catalog_.query(query);
    DatasetStatistics statistics;
    statistics.dataset_count = static_cast<std::int64_t>(entries.size());
    double days = 0.0;
    const auto count_of = [](const HistoricalDatasetMetadata& entry, std::string_view key) -> std::int64_t {
        const auto found = entry.metadata.find(key);
        return found != entry.metadata.end() && found->second.is_number() ? found->second.get<std::int64_t>() : 0;
    };
    for (const HistoricalDatasetMetadata& entry : entries) {
        statistics.dataset_size_bytes += entry.dataset_size_bytes;
        statistics.tick_count += count_of(entry, "tick_count");
        statistics.candle_count += count_of(entry, "candle_count");
        days += dataset_days(entry);
    }
    statistics.record_count = statistics.tick_count + statistics.candle_count;
    statistics.compression_ratio = average_numeric_metadata(entries, "compression_ratio");
    if (statistics.record_count > 0 && days > 0.0) {
        statistics.average_daily_records = static_cast<double>(statistics.record_count) / days;
    }
    const std::lock_guard lock(history_mutex_);
    for (const DownloadRequestRecord& record : download_history_) {
        statistics.download_history.push_back(record.request_id);
    }
    for (const auto& [id, result] : verification_history_) {
        if (result.verified_at &&
            (!statistics.last_verification_at ||
             result.verified_at->epoch_us() > statistics.last_verification_at->epoch_us())) {
            statistics.last_verification_at = result.verified_at;
        }
    }
    return statistics;
}

DatasetCoverageSummary HistoricalDataManager::coverage_for(std::string_view symbol_id, std::string_view provider_id,
                                                           const std::optional<storage::RecordTypeValue>& data_type,
                                                           std::string_view timeframe) const {
    DatasetQuery query;
    query.symbol_id = std::string(symbol_id);
    query.provider_id = std::string(provider_id);
    query.data_type = data_type;
    query.timeframe = std::string(timeframe);
    const auto entries = catalog_.query(query);
    DatasetCoverageSummary summary;
    summary.health = CoverageHealth::MISSING;
    if (entries.empty()) {
        return summary;
    }
    std::vector<storage::CoverageRange> ranges;
    std::set<std::string> timeframes;
    std::set<std::string> types;
    for (const HistoricalDatasetMetadata& entry : entries) {
        if (entry.coverage.start_datetime && entry.coverage.end_datetime &&
            entry.coverage.start_datetime->epoch_us() <= entry.coverage.end_datetime->epoch_us()) {
            ranges.emplace_back(instant_ns(*entry.coverage.start_datetime), instant_ns(*entry.coverage.end_datetime));
        }
        if (!entry.timeframe.empty()) {
            timeframes.insert(entry.timeframe);
        }
        types.insert(normalize_data_type(entry.data_type));
    }
    summary.available_timeframes.assign(timeframes.begin(), timeframes.end());
    summary.available_data_types.assign(types.begin(), types.end());
    const std::vector<storage::CoverageRange> merged = storage::merge_ranges(ranges);
    if (merged.empty()) {
        summary.coverage_percentage = 0.0;
        return summary;
    }
    const auto naive = [](core::UtcTimeNs instant) {
        return storage::RecordTimestamp::naive(
            core::LocalTime{std::chrono::floor<core::Microseconds>(instant.time_since_epoch())});
    };
    summary.start_datetime = naive(merged.front().start());
    summary.end_datetime = naive(merged.back().end());
    summary.coverage_percentage = 100.0;
    summary.health = CoverageHealth::COMPLETE;
    return summary;
}

namespace {

core::Json first_number(const core::Json& statistics, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const core::Json* value = statistics.is_object() ? core::find_key(statistics, key) : nullptr;
        if (value != nullptr && value->is_number()) {
            return *value;
        }
    }
    return 0;
}

std::string text_or_empty(const core::Json& object, std::string_view key) {
    const core::Json* value = object.is_object() ? core::find_key(object, key) : nullptr;
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

storage::MetadataMap import_execution_row(const ImportRequestRecord& record) {
    const imports::ImportOptions& options = record.options;
    const imports::ImportResult* result = record.result ? &*record.result : nullptr;
    std::string dataset = !options.symbol_id.empty()         ? options.symbol_id
                          : !options.imported_symbol.empty() ? options.imported_symbol
                                                             : record.source.display_name;
    const core::Json statistics = result != nullptr ? result->statistics : core::Json::object();
    const auto* detection = result != nullptr && result->detection ? &*result->detection : nullptr;
    const auto* preview = result != nullptr && result->preview ? &*result->preview : nullptr;
    const core::Json* validation = statistics.is_object() ? core::find_key(statistics, "validation_result") : nullptr;
    return {
        {"execution_id", record.request_id},
        {"kind", "Import"},
        {"provider", options.provider_id.empty() ? std::string("import") : options.provider_id},
        {"dataset", std::move(dataset)},
        {"status", result != nullptr ? std::string(core::enum_text(result->status)) : std::string("planned")},
        {"warnings", result != nullptr ? core::Json(result->warnings) : core::Json::array()},
        {"errors", result != nullptr ? core::Json(result->errors) : core::Json::array()},
        {"retry_count", 0},
        {"start_time", iso_text(record.created_at)},
        {"adapter", detection != nullptr ? detection->adapter_id : std::string()},
        {"profile", options.profile_id},
        {"source", detection != nullptr ? text_or_empty(detection->metadata, "detected_source") : std::string()},
        {"data_shape", detection != nullptr ? text_or_empty(detection->metadata, "data_shape") : std::string()},
        {"exchange", preview != nullptr ? std::string(preview->exchange_id.text()) : std::string()},
        {"timeframe", preview != nullptr ? preview->timeframe : std::string()},
        {"rows_read", first_number(statistics, {"rows_read", "rows"})},
        {"rows_accepted", first_number(statistics, {"rows_accepted", "rows"})},
        {"rows_rejected", first_number(statistics, {"rows_rejected"})},
        {"duplicate_count", first_number(statistics, {"exact_duplicates"})},
        {"validation_result", validation != nullptr ? *validation : core::Json("")},
    };
}

}  // namespace

std::vector<storage::MetadataMap> HistoricalDataManager::execution_history() const {
    const std::vector<DownloadRequestRecord> downloads = download_history();
    std::vector<std::pair<std::int64_t, storage::MetadataMap>> rows;
    for (const DownloadRequestRecord& record : downloads) {
        core::Json warnings = core::Json::array();
        core::Json errors = core::Json::array();
        for (const PlanningDiagnostic& item : record.plan.diagnostics.warnings()) {
            warnings.push_back(item.message);
        }
        for (const PlanningDiagnostic& item : record.plan.diagnostics.errors()) {
            errors.push_back(item.message);
        }
        const auto finished = record.metadata.find("finished_at");
        // How long the download took, once it has finished; the plan's estimate before.
        core::Json duration = record.plan.estimated_duration_seconds
                                  ? core::Json(*record.plan.estimated_duration_seconds)
                                  : core::Json();
        if (finished != record.metadata.end() && finished->second.is_string()) {
            if (const auto end = core::parse_iso_datetime(core::trim_ascii(finished->second.get<std::string>()))) {
                const auto taken_us = end->utc_us().time_since_epoch().count() - record.created_at.epoch_us();
                if (taken_us >= 0) {
                    duration = static_cast<double>(taken_us) / 1e6;
                }
            }
        }
        storage::MetadataMap row{
            {"execution_id", record.request_id},
            {"kind", "Download"},
            {"provider", record.request().provider_id()},
            {"dataset", record.request().canonical_symbol_id()},
            {"duration", std::move(duration)},
            {"status", std::string(core::enum_text(record.status))},
            {"warnings", std::move(warnings)},
            {"errors", std::move(errors)},
            {"retry_count", record.plan.retry_budget},
            {"start_time", iso_text(record.created_at)},
            {"finish_time", finished != record.metadata.end() ? finished->second : core::Json()},
        };
        for (const auto& [key, value] : record.metadata) {
            row.insert_or_assign(key, value);
        }
        rows.emplace_back(record.created_at.epoch_us(), std::move(row));
    }
    for (const ImportRequestRecord& record : import_history()) {
        rows.emplace_back(record.created_at.epoch_us(), import_execution_row(record));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<storage::MetadataMap> history;
    for (auto& row : rows) {
        history.push_back(std::move(row.second));
    }
    return history;
}

storage::MetadataMap HistoricalDataManager::diagnostics() const {
    core::Json providers = core::Json::array();
    for (const ProviderDescriptor& descriptor : provider_registry_->descriptors()) {
        providers.push_back(descriptor.provider_id);
    }
    const std::lock_guard lock(history_mutex_);
    return {{"provider_count", providers.size()},
            {"providers", std::move(providers)},
            {"dataset_count", catalog_.size()},
            {"download_requests", download_history_.size()},
            {"import_requests", import_history_.size()},
            {"verification_results", verification_history_.size()}};
}

}  // namespace tav::providers
