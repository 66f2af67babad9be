// storage/DatasetCoverage.hpp
//
// What the library holds of one symbol from one provider: the merged ranges
// of its healthy containers, and every matching record, corrupt ones included,
// so a damaged container shows in the status without adding coverage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/UtcTime.hpp"
#include "storage/CoverageRange.hpp"
#include "storage/DatasetRecord.hpp"

namespace tav::storage {

struct DatasetCoverage {
    std::string symbol;
    std::string provider;
    std::string instrument;
    //! Merged healthy ranges, ascending.
    std::vector<CoverageRange> segments;
    std::vector<DatasetRecord> records;

    [[nodiscard]] std::optional<core::UtcTimeNs> start() const {
        return segments.empty() ? std::nullopt : std::optional(segments.front().start());
    }
    [[nodiscard]] std::optional<core::UtcTimeNs> end() const {
        return segments.empty() ? std::nullopt : std::optional(segments.back().end());
    }
    [[nodiscard]] std::int64_t dataset_size() const noexcept {
        std::int64_t total = 0;
        for (const auto& record : records) {
            total += record.dataset_size;
        }
        return total;
    }
    [[nodiscard]] std::optional<core::UtcTime> last_updated() const {
        std::optional<core::UtcTime> latest;
        for (const auto& record : records) {
            if (!latest || record.last_updated > *latest) {
                latest = record.last_updated;
            }
        }
        return latest;
    }
    //! "missing" without records, "corrupt" when any is corrupt, "healthy"
    //! when all are healthy, "warning" otherwise.
    [[nodiscard]] std::string integrity_status() const {
        if (records.empty()) {
            return "missing";
        }
        bool all_healthy = true;
        for (const auto& record : records) {
            if (record.integrity_status == INTEGRITY_CORRUPT) {
                return std::string(INTEGRITY_CORRUPT);
            }
            all_healthy = all_healthy && record.is_healthy();
        }
        return all_healthy ? std::string(INTEGRITY_HEALTHY) : std::string("warning");
    }
};

}  // namespace tav::storage
