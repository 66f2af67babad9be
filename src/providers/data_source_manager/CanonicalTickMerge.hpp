// providers/data_source_manager/CanonicalTickMerge.hpp
//
// Every Dukascopy download publishes its own tick container named after the
// range it fetched. After each job the symbol's healthy containers are folded
// into one canonical file, so the library holds one growing tick history per
// symbol: the coverage stays exact, the metadata records which backend
// delivered which stretch, the result is validated completely before it
// replaces anything, it is published under the dataset source coordinator's
// exclusive commit, and only then are the folded inputs deleted.
//
// Disjoint inputs (a new month after an existing history, a stretch filling a
// gap) are streamed chunk by chunk in coverage order. Overlapping inputs go
// through a k-way merge of the time-ordered inputs that drops repeated
// (time, bid, ask) ticks, keeping the last; it reads the inputs twice (once
// to count, once to write) and holds one chunk per input, never every tick.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"
#include "storage/CoverageRange.hpp"
#include "storage/DatasetRecord.hpp"

namespace tav::storage {
class DatasetSourceCoordinator;
}

namespace tav::providers::dukascopy {

//! Which backend delivered a stretch: "LEGACY", "REZIR", "UNKNOWN" or any other text, upper-cased.
struct BackendSegment {
    std::string backend;
    core::UtcTimeNs start;
    core::UtcTimeNs end;

    //! {"backend", "start", "end"}, times as ISO text down to nanoseconds.
    [[nodiscard]] core::Json to_dict() const;
    friend bool operator==(const BackendSegment&, const BackendSegment&) = default;
};

//! The valid entries of "backend_coverage_segments"; when none, the fallback
//! segments under the metadata's "backend" (or "UNKNOWN").
[[nodiscard]] std::vector<BackendSegment> backend_segments_from_metadata(
    const core::Json& metadata, std::span<const storage::CoverageRange> fallback_segments);

//! Sorted by (start, end, backend); a segment joins the previous one of the
//! same backend when it starts at most 1 ns after its end. Different backends never join.
[[nodiscard]] std::vector<BackendSegment> merge_backend_coverage_segments(std::vector<BackendSegment> segments);

//! The one backend other than "UNKNOWN" the segments name, "MIXED" for several, "UNKNOWN" for none.
[[nodiscard]] std::string merged_backend_name(std::span<const BackendSegment> segments);

//! The first preferred record's path that is among `records` (preferred ones
//! in path order, a file before its own merge temporary); else the record
//! with the smallest (coverage start, coverage end, path).
[[nodiscard]] std::filesystem::path canonical_dataset_path(std::span<const storage::DatasetRecord> records,
                                                           std::span<const storage::DatasetRecord> preferred_records);

//! Sorted by coverage envelope, every record ends strictly before the next begins.
[[nodiscard]] bool records_are_non_overlapping(std::span<const storage::DatasetRecord> records);

struct CanonicalMergeRequest {
    std::filesystem::path tick_folder;
    std::string symbol;
    std::string provider;
    //! The symbol's records found before the job downloaded anything.
    std::vector<storage::DatasetRecord> preferred_records;
    ProgressCallback progress;
    const core::CancellationToken* cancellation = nullptr;
    //! Whose exclusive commit guards the replace; null: the process-wide one.
    storage::DatasetSourceCoordinator* coordinator = nullptr;
};

struct CanonicalMergeResult {
    //! The canonical file, or nothing when the symbol has no healthy tick container.
    std::optional<std::filesystem::path> path;
    //! Set by a streaming merge: {"mode", "record_count", "tick_count",
    //! "input_bytes", "output_bytes", "elapsed_seconds"}.
    std::optional<core::Json> finalization_metrics;
};

//! Folds the symbol's healthy tick containers in the tick folder into one.
//! A cancelled streaming merge fails with RuntimeError "Canonical merge
//! cancelled before publication."; every failure before the publication
//! leaves the canonical file and the inputs untouched.
[[nodiscard]] CanonicalMergeResult canonicalize_tick_history(const CanonicalMergeRequest& request);

}  // namespace tav::providers::dukascopy
