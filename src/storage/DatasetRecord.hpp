// storage/DatasetRecord.hpp
//
// The catalogue's record of one VAZA container, healthy or corrupt. A corrupt
// record still names the file, its size and its time, so the library can show
// and repair it; its coverage is only what the file name claims and never
// counts as held data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/CoverageRange.hpp"

namespace tav::storage {

inline constexpr std::string_view INTEGRITY_HEALTHY = "healthy";
inline constexpr std::string_view INTEGRITY_CORRUPT = "corrupt";

struct DatasetRecord {
    std::filesystem::path path;
    //! Upper case.
    std::string symbol;
    //! From the metadata; "Unknown" when absent.
    std::string provider;
    std::string instrument;
    //! From the first segment's start to the last segment's end.
    CoverageRange coverage;
    //! What the container really covers: ascending, more than 1 ns apart.
    std::vector<CoverageRange> coverage_segments;
    //! File size in bytes.
    std::int64_t dataset_size = 0;
    //! The file's modification time.
    core::UtcTime last_updated{};
    //! Nothing for a corrupt container.
    std::optional<std::int64_t> vaza_version;
    //! "healthy" or "corrupt".
    std::string integrity_status = std::string(INTEGRITY_HEALTHY);
    std::string dataset_type = "tick";
    //! The semantic resolution.
    std::string timeframe = "Tick";
    std::int64_t tick_count = 0;
    //! Why the container is corrupt.
    std::string issue;

    [[nodiscard]] core::UtcTimeNs coverage_start() const noexcept { return coverage.start(); }
    [[nodiscard]] core::UtcTimeNs coverage_end() const noexcept { return coverage.end(); }
    [[nodiscard]] bool is_healthy() const noexcept { return integrity_status == INTEGRITY_HEALTHY; }

    //! "path", "symbol", "provider", "instrument", "coverage_start",
    //! "coverage_end", "coverage_segments", "dataset_size", "last_updated"
    //! ("+00:00"), "vaza_version", "integrity_status", "dataset_type",
    //! "timeframe", "tick_count", "issue".
    [[nodiscard]] core::Json to_dict() const;

    friend bool operator==(const DatasetRecord&, const DatasetRecord&) = default;
};

}  // namespace tav::storage
