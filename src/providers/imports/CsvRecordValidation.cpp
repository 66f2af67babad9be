// providers/imports/CsvRecordValidation.cpp
#include "providers/imports/CsvRecordValidation.hpp"

#include <algorithm>
#include <cmath>

#include "core/IsoTime.hpp"
#include "providers/imports/CsvTimestampParsing.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportNameInference.hpp"
#include "providers/imports/ImportPreflight.hpp"

namespace tav::providers::imports {

namespace {

bool same_values(const storage::TickRecord& a, const storage::TickRecord& b) noexcept {
    return a.bid == b.bid && a.ask == b.ask && a.volume == b.volume;
}

bool same_values(const storage::OHLCRecord& a, const storage::OHLCRecord& b) noexcept {
    return a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close && a.volume == b.volume;
}

template <typename Record>
std::int64_t deduplicate(std::vector<Record>& records, std::string_view conflict_prefix) {
    auto earlier = [](const Record& a, const Record& b) { return a.timestamp.epoch_us() < b.timestamp.epoch_us(); };
    if (!std::is_sorted(records.begin(), records.end(), earlier)) {
        std::stable_sort(records.begin(), records.end(), earlier);
    }
    std::int64_t duplicates = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (kept > 0 && records[i].timestamp == records[kept - 1].timestamp) {
            if (!same_values(records[i], records[kept - 1])) {
                throw ImportWorkflowError(ImportErrorCategory::CONFLICTING_DUPLICATE,
                                          std::string(conflict_prefix) +
                                              record_timestamp_iso(records[i].timestamp) + ".");
            }
            ++duplicates;
            continue;
        }
        if (kept != i) {
            records[kept] = std::move(records[i]);
        }
        ++kept;
    }
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
    return duplicates;
}

template <typename Record>
std::optional<UsualTimes> usual_times_of(const std::vector<Record>& records) {
    constexpr std::size_t MAX_SAMPLE = 65536;
    const std::size_t stride = std::max<std::size_t>(1, records.size() / MAX_SAMPLE);
    std::vector<std::int64_t> sample;
    sample.reserve(records.size() / stride + 1);
    for (std::size_t i = 0; i < records.size(); i += stride) {
        sample.push_back(records[i].timestamp.epoch_us());
    }
    return usual_times(std::move(sample));
}

template <typename Record>
std::int64_t drop_far(std::vector<Record>& records, const UsualTimes& usual) {
    // In place, in one pass: the records are often the whole file.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!usual.holds(records[i].timestamp.epoch_us())) {
            continue;
        }
        if (kept != i) {
            records[kept] = std::move(records[i]);
        }
        ++kept;
    }
    const auto dropped = static_cast<std::int64_t>(records.size() - kept);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
    return dropped;
}

}  // namespace

bool usable_price(double value) noexcept { return std::isfinite(value) && value >= 0.0 && value <= MAX_IMPORT_PRICE; }

std::optional<double> usable_volume(double value) noexcept {
    if (!std::isfinite(value) || value < 0.0) {
        return std::nullopt;
    }
    return value == INT32_VOLUME_FILLER ? 0.0 : value;
}

std::string UsualTimes::text() const {
    const auto day = [](std::int64_t us) {
        return core::format_iso_utc(core::from_epoch_us(us), core::IsoPrecision::SECONDS).substr(0, 10);
    };
    return day(first_us) + " to " + day(last_us);
}

std::optional<UsualTimes> usual_times(std::vector<std::int64_t> times) {
    constexpr std::size_t MIN_TIMES = 10;
    constexpr std::int64_t MIN_MARGIN_US = std::int64_t{5} * 365 * 86'400'000'000;
    if (times.size() < MIN_TIMES) {
        return std::nullopt;
    }
    std::sort(times.begin(), times.end());
    const std::size_t last = times.size() - 1;
    UsualTimes usual;
    usual.first_us = times[last * 5 / 100];
    usual.last_us = times[(last * 95 + 99) / 100];
    usual.margin_us = std::max(usual.last_us - usual.first_us, MIN_MARGIN_US);
    return usual;
}

std::optional<UsualTimes> usual_record_times(const std::vector<storage::TickRecord>& records) {
    return usual_times_of(records);
}
std::optional<UsualTimes> usual_record_times(const std::vector<storage::OHLCRecord>& records) {
    return usual_times_of(records);
}
std::int64_t drop_far_times(std::vector<storage::TickRecord>& records, const UsualTimes& usual) {
    return drop_far(records, usual);
}
std::int64_t drop_far_times(std::vector<storage::OHLCRecord>& records, const UsualTimes& usual) {
    return drop_far(records, usual);
}

std::int64_t deduplicate_records(std::vector<storage::TickRecord>& records, std::string_view conflict_prefix) {
    return deduplicate(records, conflict_prefix);
}
std::int64_t deduplicate_records(std::vector<storage::OHLCRecord>& records, std::string_view conflict_prefix) {
    return deduplicate(records, conflict_prefix);
}

std::string record_timestamp_iso(storage::RecordTimestamp timestamp) {
    return timestamp.is_aware() ? core::format_iso_utc(timestamp.utc(), core::IsoPrecision::AUTO)
                                : core::format_iso_naive(timestamp.wall_clock(), core::IsoPrecision::AUTO);
}

void enforce_rejected_row_policy(std::int64_t rejected, std::int64_t total, const ImportOptions& options) {
    if (rejected == 0) {
        return;
    }
    if (ascii_lower(core::trim_ascii(options.metadata_text("invalid_row_policy"))) == "reject") {
        throw ImportWorkflowError(ImportErrorCategory::VALIDATION_FAILED,
                                  "CSV validation rejected " + std::to_string(rejected) + " of " +
                                      std::to_string(total) + " rows.");
    }
}

core::Json validation_statistics(std::int64_t total, std::int64_t accepted, std::int64_t rejected,
                                 std::int64_t duplicates) {
    return core::Json{{"rows_read", total},
                      {"rows_accepted", accepted},
                      {"rows_rejected", rejected},
                      {"exact_duplicates", duplicates},
                      {"conflicting_duplicates", 0},
                      {"validation_result", rejected > 0 ? "passed_with_warnings" : "passed"}};
}

void require_timezone_if_configured(const std::vector<std::optional<ImportDateTime>>& timestamps,
                                    const ImportOptions& options) {
    if (!options.metadata_flag("require_explicit_timezone") || is_daily_or_longer_timeframe(options.timeframe) ||
        timestamps.empty()) {
        return;
    }
    if (!timestamp_timezone_name(timestamps).empty()) {
        return;  // the values carry their own offsets
    }
    if (options.timezone.mode != ImportTimezoneMode::UNKNOWN && !options.timezone.timezone_name.empty()) {
        return;
    }
    throw ImportWorkflowError(ImportErrorCategory::TIMEZONE_REQUIRED,
                              "Naive intraday timestamps require an explicit source timezone.");
}

ImportTimezoneResolution timezone_resolution(const std::vector<std::optional<ImportDateTime>>& timestamps,
                                             const ImportTimezoneResolution& configured, bool column_named_utc) {
    if (configured.mode != ImportTimezoneMode::UNKNOWN) {
        return configured;
    }
    const std::string zone = timestamp_timezone_name(timestamps);
    if (!zone.empty()) {
        return ImportTimezoneResolution{ImportTimezoneMode::PROVIDER_TIME, zone,
                                        "Timestamp offset detected in CSV values.",
                                        core::Json{{"offset_aware", true}}};
    }
    if (column_named_utc) {
        return ImportTimezoneResolution{ImportTimezoneMode::PROVIDER_TIME, "UTC",
                                        "The timestamp column is named for UTC.", empty_metadata()};
    }
    return ImportTimezoneResolution{ImportTimezoneMode::UNKNOWN, "",
                                    "Naive timestamps require an explicit timezone for intraday import.",
                                    empty_metadata()};
}

}  // namespace tav::providers::imports
