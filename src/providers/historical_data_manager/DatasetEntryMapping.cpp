// providers/historical_data_manager/DatasetEntryMapping.cpp
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/Sha256.hpp"
#include "storage/TimeValue.hpp"
#include "storage/ovt_binary_storage.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::providers {

namespace {

std::string trimmed_lower(std::string_view text) { return core::ascii_lower(core::trim_ascii(text)); }

storage::TimeValue time_value(storage::RecordTimestamp value) {
    if (value.is_aware()) {
        return storage::TimeValue(value.utc());
    }
    return storage::TimeValue(value.wall_clock());
}

std::optional<storage::RecordTimestamp> canonical_utc(const std::optional<storage::RecordTimestamp>& value,
                                                      std::string_view source) {
    if (!value) {
        return std::nullopt;
    }
    if (value->is_naive()) {
        // The library writes its dates in UTC without a zone: they are read as UTC
        // here without the note meant for zone-less times from outside.
        return storage::RecordTimestamp::aware(core::UtcTime{value->wall_clock().time_since_epoch()});
    }
    const auto instant = storage::require_canonical_utc_datetime(time_value(*value), source, storage::AllowNone::YES);
    return instant ? std::optional(storage::RecordTimestamp::aware(*instant)) : std::nullopt;
}

bool has_vaza_extension(const std::filesystem::path& path) {
    return core::ascii_iequals(path.extension().string(), ".vaza");
}

core::Json text_list(const std::vector<std::string>& texts) {
    core::Json list = core::Json::array();
    for (const std::string& text : texts) {
        list.push_back(text);
    }
    return list;
}

std::string entry_name(const std::string& symbol, const std::string& timeframe, const std::string& dataset_type) {
    // Ticks have no bar length: "EURUSD tick", never "EURUSD TICK tick".
    if (core::ascii_lower(core::trim_ascii(timeframe)) == "tick" &&
        core::ascii_lower(core::trim_ascii(dataset_type)) == "tick") {
        return std::string(core::trim_ascii(symbol + " tick"));
    }
    return std::string(core::trim_ascii(symbol + " " + timeframe + " " + dataset_type));
}

storage::RecordTimestamp naive_at(core::UtcTimeNs instant) {
    const auto us = std::chrono::floor<core::Microseconds>(instant.time_since_epoch());
    return storage::RecordTimestamp::naive(core::LocalTime{us});
}

DatasetCoverageSummary coverage_of(std::optional<storage::RecordTimestamp> start,
                                   std::optional<storage::RecordTimestamp> end, const std::string& timeframe,
                                   const storage::RecordTypeValue& data_type, bool complete) {
    DatasetCoverageSummary coverage;
    coverage.start_datetime = start;
    coverage.end_datetime = end;
    if (!timeframe.empty()) {
        coverage.available_timeframes = {timeframe};
    }
    coverage.available_data_types = {data_type};
    if (complete) {
        coverage.coverage_percentage = 100.0;
        coverage.health = CoverageHealth::COMPLETE;
    }
    return coverage;
}

}  // namespace

std::string stable_request_id(std::string_view prefix, const std::vector<std::string>& parts) {
    core::Sha256 digest;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            digest.update("|");
        }
        digest.update(parts[i]);
    }
    return std::string(prefix) + "-" + digest.finish_hex().substr(0, 16);
}

std::string stable_request_id(std::string_view prefix, std::initializer_list<std::string_view> parts) {
    return stable_request_id(prefix, std::vector<std::string>(parts.begin(), parts.end()));
}

std::optional<storage::RecordTimestamp> safe_to_datetime(std::string_view text) {
    const std::string_view trimmed = core::trim_ascii(text);
    if (trimmed.empty() || trimmed == "Never") {
        return std::nullopt;
    }
    const auto parsed = core::parse_iso_datetime(trimmed);
    if (!parsed) {
        return std::nullopt;
    }
    if (parsed->utc_offset) {
        return storage::RecordTimestamp::aware(parsed->utc_us());
    }
    return storage::RecordTimestamp::naive(parsed->local_us());
}

DatasetStatus status_from_integrity(std::string_view text) {
    const std::string value = trimmed_lower(text);
    if (value == "healthy") {
        return DatasetStatus::AVAILABLE;
    }
    if (value == "corrupt") {
        return DatasetStatus::CORRUPT;
    }
    if (value == "missing") {
        return DatasetStatus::MISSING;
    }
    return value.empty() ? DatasetStatus::UNKNOWN : DatasetStatus::WARNING;
}

std::string normalize_data_type(const storage::RecordTypeValue& value) {
    if (const auto member = value.member()) {
        return std::string(core::enum_text(*member));
    }
    return trimmed_lower(value.text());
}

DatasetStatus normalize_status(const DatasetStatusValue& value) {
    return value.member().value_or(DatasetStatus::UNKNOWN);
}

CoverageHealth normalize_coverage_health(const CoverageHealthValue& value) {
    return value.member().value_or(CoverageHealth::UNKNOWN);
}

double dataset_days(const HistoricalDatasetMetadata& entry) {
    const auto& coverage = entry.coverage;
    if (!coverage.start_datetime || !coverage.end_datetime) {
        return 0.0;
    }
    const double seconds =
        static_cast<double>(coverage.end_datetime->epoch_us() - coverage.start_datetime->epoch_us()) / 1e6;
    return std::max(1.0, seconds / 86400.0);
}

std::optional<double> average_numeric_metadata(const std::vector<HistoricalDatasetMetadata>& entries,
                                               std::string_view key) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const HistoricalDatasetMetadata& entry : entries) {
        const auto found = entry.metadata.find(key);
        if (found == entry.metadata.end()) {
            continue;
        }
        const core::Json& value = found->second;
        if (value.is_number()) {
            sum += value.get<double>();
            ++count;
        } else if (value.is_string()) {
            const std::string_view text = core::trim_ascii(value.get_ref<const std::string&>());
            double number = 0.0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (error == std::errc{} && end == text.data() + text.size() && !text.empty()) {
                sum += number;
                ++count;
            }
        }
    }
    return count == 0 ? std::nullopt : std::optional(sum / static_cast<double>(count));
}

std::vector<TimeRange> coverage_gaps(std::span<const storage::CoverageSegment> segments, bool aware) {
    const auto day_like = [aware](std::chrono::sys_days day) {
        const core::Microseconds us = std::chrono::duration_cast<core::Microseconds>(day.time_since_epoch());
        return aware ? storage::RecordTimestamp::aware(core::UtcTime{us})
                     : storage::RecordTimestamp::naive(core::LocalTime{us});
    };
    std::vector<TimeRange> gaps;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        gaps.emplace_back(day_like(segments[i - 1].last + std::chrono::days{1}), day_like(segments[i].first));
    }
    return gaps;
}

HistoricalDatasetMetadata from_repository_dataset(const storage::MarketDatasetInfo& dataset) {
    std::string dataset_type = core::ascii_lower(dataset.dataset_type);
    if (dataset_type.empty()) {
        dataset_type = "tick";
    }
    const bool tick = dataset_type == "tick";
    const storage::RecordTypeValue data_type =
        tick ? storage::UniversalRecordType::TICK : storage::UniversalRecordType::OHLCV;
    const std::string market_id = dataset.market_id;
    std::optional<storage::RecordTimestamp> start = safe_to_datetime(dataset.start_date);
    std::optional<storage::RecordTimestamp> end = safe_to_datetime(dataset.end_date);
    const std::optional<std::filesystem::path> path =
        dataset.path.empty() ? std::nullopt : std::optional(std::filesystem::path(dataset.path));

    std::error_code error;
    const bool exists = path && std::filesystem::exists(*path, error);
    std::optional<storage::VAZADatasetCapability> capability;
    if (tick && exists && has_vaza_extension(*path)) {
        capability = storage::inspect_vaza_replay_capability(*path, dataset.symbol, dataset.provider);
        if (const auto precise = safe_to_datetime(capability->start_timestamp)) {
            start = precise;
        }
        if (const auto precise = safe_to_datetime(capability->end_timestamp)) {
            end = precise;
        }
    }
    if (trimmed_lower(market_id) == "forex") {
        start = canonical_utc(start, "HistoricalDataManager.repository_forex.coverage_start");
        end = canonical_utc(end, "HistoricalDataManager.repository_forex.coverage_end");
    }
    const std::string provider = dataset.provider.empty() ? "unknown" : dataset.provider;
    const std::string symbol = core::ascii_upper(core::trim_ascii(dataset.symbol));
    const std::string timeframe = !dataset.timeframe.empty() ? dataset.timeframe : (tick ? "tick" : "M1");

    HistoricalDatasetMetadata entry;
    entry.dataset_id = stable_request_id("dataset", {provider, symbol, dataset_type, timeframe, dataset.path});
    entry.dataset_name = entry_name(symbol, timeframe, dataset_type);
    entry.provider_id = provider;
    entry.market_id = market_id;
    entry.exchange_id = dataset.exchange_id;
    entry.symbol_id = symbol;
    entry.timeframe = timeframe;
    entry.data_type = data_type;
    entry.storage_location = path;
    entry.coverage = coverage_of(start, end, timeframe, data_type, start && end);
    entry.created_at = safe_to_datetime(dataset.last_updated);
    entry.last_updated_at = entry.created_at;
    entry.dataset_size_bytes = dataset.storage_bytes;
    if (capability && capability->version) {
        entry.vaza_version = *capability->version;
    }
    if (path && !exists) {
        entry.status = DatasetStatus::MISSING;
    } else if (capability && !capability->replayable) {
        entry.status = DatasetStatus::CORRUPT;
    } else {
        entry.status = DatasetStatus::AVAILABLE;
    }
    entry.metadata = {
        {"dataset_type", dataset_type},
        {"provider_symbol", symbol},
        {"vaza_capability_notices", text_list(capability ? capability->notices : std::vector<std::string>{})},
        {"vaza_capability_warnings", text_list(capability ? capability->warnings : std::vector<std::string>{})},
        {"vaza_capability_errors", text_list(capability ? capability->errors : std::vector<std::string>{})},
    };
    if (capability && capability->tick_count > 0) {
        // What the container holds, for the statistics.
        entry.metadata.insert_or_assign("tick_count", capability->tick_count);
    }
    entry.repository_dataset = dataset;
    return entry;
}

HistoricalDatasetMetadata from_dataset_record(const storage::DatasetRecord& record) {
    const bool tick = core::ascii_iequals(record.dataset_type, "tick");
    const storage::RecordTypeValue data_type =
        tick ? storage::UniversalRecordType::TICK : storage::UniversalRecordType::OHLCV;
    const std::string path = record.path.string();

    HistoricalDatasetMetadata entry;
    entry.dataset_id =
        stable_request_id("dataset", {record.provider, record.symbol, record.dataset_type, record.timeframe, path});
    entry.dataset_name = entry_name(record.symbol, record.timeframe, record.dataset_type);
    entry.provider_id = record.provider;
    entry.market_id = record.instrument;
    entry.symbol_id = record.symbol;
    entry.timeframe = record.timeframe;
    entry.data_type = data_type;
    entry.storage_location = record.path;
    entry.coverage = coverage_of(naive_at(record.coverage_start()), naive_at(record.coverage_end()), record.timeframe,
                                 data_type, record.is_healthy());
    entry.created_at = storage::RecordTimestamp::aware(record.last_updated);
    entry.last_updated_at = entry.created_at;
    entry.dataset_size_bytes = record.dataset_size;
    entry.vaza_version = record.vaza_version;
    entry.status = status_from_integrity(record.integrity_status);
    entry.metadata = {{"instrument", record.instrument},
                      {"tick_count", record.tick_count},
                      {"issue", record.issue},
                      {"provider_symbol", record.symbol}};
    return entry;
}

}  // namespace tav::providers
