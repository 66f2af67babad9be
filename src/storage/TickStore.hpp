// storage/TickStore.hpp
//
// The in-memory tick store: a whole tick CSV, a tick table or a list of ticks,
// normalised into one time-ordered core::TickSeries (timestamp, bid, ask, mid,
// volume) and served through the tick cursor contract. The cursor reads the
// table's own column arrays plus one array of epoch milliseconds, which drives
// every search by time, so moves and seeks never build or copy rows. The same
// table is what candle aggregation resamples.
//
// The store also writes and reads the day-chunk tick files: one CSV per
// calendar day of a symbol under <root>/<SYMBOL>/<YYYY>/<MM>/, listed by
// <root>/<SYMBOL>/index.json.
//
// Timestamps are kept at microseconds (the resolution of core::TickSeries);
// finer digits in a CSV are cut. A time with a UTC offset is converted to UTC;
// a time without one counts as UTC. Whether the source times carried a zone is
// remembered, because the day files and the index write the offset only then.
//
// One owner at a time: a store is loaded on a worker and then handed over whole.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/TickSeries.hpp"
#include "storage/TickStoreInterface.hpp"
#include "storage/TimeValue.hpp"

namespace tav::storage {

class UserDataManager;

//! Milliseconds spent in each stage of a CSV load. Reading covers mapping the
//! file and converting the needed fields; normalising covers dropping invalid
//! rows, ordering by time and the volume capability; array building covers the
//! search array and the metadata.
struct TickCsvTimings {
    double csv_read_ms = 0.0;
    double normalize_ms = 0.0;
    double array_build_ms = 0.0;
    double total_ms = 0.0;

    //! {"csv_read_ms", "normalize_ms", "array_build_ms", "total_ms"}.
    [[nodiscard]] core::Json to_json() const;
};

//! What load_csv_with_timings gives: the store's normalised table and the timings.
struct TickCsvLoad {
    const core::TickSeries& table;
    TickCsvTimings timings;
};

class TickStore final : public TickStoreInterface {
public:
    //! Columns a tick CSV must have (after trimming and lower-casing its header).
    static constexpr std::array<std::string_view, 3> REQUIRED_COLUMNS{"time", "bid", "ask"};
    //! Columns of the normalised table and of day-chunk files.
    static constexpr std::array<std::string_view, 5> OUTPUT_COLUMNS{"timestamp", "bid", "ask", "mid", "volume"};
    static constexpr std::int64_t DEFAULT_CHUNK_ROWS = 500'000;
    static constexpr std::string_view DEFAULT_CHUNK_SOURCE = "local_csv";
    //! The only option `open` knows.
    static constexpr std::string_view METADATA_OPTION = "metadata";

    //! The root of the day-chunk files: the workspace's tick folder joined with
    //! "Chunks" unless set. A process-wide setting, set at start-up.
    [[nodiscard]] static std::filesystem::path chunk_root();
    static void set_chunk_root(std::filesystem::path root);
    //! `workspace`'s tick folder joined with "Chunks".
    static void set_chunk_root(const UserDataManager& workspace);

    TickStore() = default;

    // --- The cursor contract ------------------------------------------------

    //! No source: an empty stream. A path: load_csv. The only option is
    //! "metadata" (see metadata_option); when given, it replaces the metadata
    //! the load built. Others: TickStoreError "Unsupported TickStore open option(s): {names}".
    void open(std::optional<std::filesystem::path> source = std::nullopt,
              const TickStoreOptions& options = {}) override;
    //! Normalises an in-memory table: rows with a NaN bid, ask or mid are
    //! dropped, the rest ordered by time (equal times keep their order). A
    //! table whose rows are all invalid gives an empty store. The table's
    //! volume capability travels with it.
    void open(const core::TickSeries& table, const TickStoreOptions& options = {});
    //! As the table form, for a list of ticks (their flags are not kept).
    void open(std::span<const Tick> records, const TickStoreOptions& options = {});
    //! The "metadata" option carrying `metadata` (as its JSON object text).
    [[nodiscard]] static TickStoreOptions metadata_option(const TickStoreMetadata& metadata);

    //! Empties the store.
    void close() override;
    [[nodiscard]] Tick current_tick() const override;
    Tick next_tick() override;
    [[nodiscard]] Tick peek_next() const override;
    Tick previous_tick() override;
    //! Compares at millisecond resolution: ticks within the target's
    //! millisecond count as at the target.
    Tick seek_timestamp(core::UtcTimeNs timestamp) override;
    Tick seek_index(std::int64_t index) override;
    [[nodiscard]] std::int64_t current_index() const override;
    [[nodiscard]] core::UtcTimeNs current_timestamp() const override;
    [[nodiscard]] bool has_next() const override;
    [[nodiscard]] bool has_previous() const override;
    [[nodiscard]] std::int64_t total_ticks() const override;
    [[nodiscard]] TickStoreMetadata metadata() const override;
    void reset() override;

    // --- Loading -------------------------------------------------------------

    //! Loads a tick CSV (see load_csv_with_timings) and returns the table.
    const core::TickSeries& load_csv(const std::filesystem::path& path);
    //! Loads a tick CSV with the columns time, bid, ask[, mid][, volume |
    //! bid_volume, ask_volume] (header names trimmed and lower-cased, other
    //! columns ignored). Unparsable times and non-numeric prices drop their
    //! row. Throws FileNotFoundError "Tick CSV was not found: {path}",
    //! ValueError "Tick CSV is missing required columns: {names}" and
    //! "No valid tick rows were found."; the store keeps its content then.
    TickCsvLoad load_csv_with_timings(const std::filesystem::path& path);

    //! Writes the day-chunk files of a tick CSV and its symbol's index.json;
    //! returns the index path. The symbol defaults to the one of the file name.
    //! The CSV is read in blocks of `chunk_rows` rows. Day files of this import
    //! and the index are staged under hidden names and only replace the earlier
    //! ones after the last block, so a failed import changes nothing on disk.
    //! Throws as load_csv_with_timings does (per block for "No valid tick rows were found.").
    static std::filesystem::path import_csv_to_chunks(const std::filesystem::path& path,
                                                      std::optional<std::string> symbol = std::nullopt,
                                                      std::string_view source = DEFAULT_CHUNK_SOURCE,
                                                      std::int64_t chunk_rows = DEFAULT_CHUNK_ROWS,
                                                      std::optional<std::filesystem::path> output_root = std::nullopt);

    //! Loads the ticks of `symbol` with start <= time <= end from the day files
    //! whose indexed span meets the range; returns the table. Throws
    //! FileNotFoundError "Tick chunk index was not found: {path}", ValueError
    //! "Tick range end must be after start." and "No tick chunks were found for the selected range.".
    const core::TickSeries& load_range(std::string_view symbol, const TimeValue& start_datetime,
                                       const TimeValue& end_datetime,
                                       std::optional<std::filesystem::path> root = std::nullopt);

    // --- Direct access -------------------------------------------------------

    //! The tick at `index` without moving the cursor; IndexError
    //! "Tick index out of range: {index}" outside the stream.
    [[nodiscard]] Tick get_tick(std::int64_t index) const;
    //! The normalised table.
    [[nodiscard]] const core::TickSeries& dataframe() const noexcept { return table_; }
    [[nodiscard]] std::int64_t tick_count() const noexcept { return static_cast<std::int64_t>(table_.size()); }
    //! Rows max(0, start) up to min(max(start, end), count), end excluded.
    [[nodiscard]] core::TickSeries get_ticks(std::int64_t start, std::int64_t end) const;
    //! 0 for an empty store; else the first tick at or after the time, clamped to the last index.
    [[nodiscard]] std::int64_t find_tick_index_at_or_after(core::UtcTimeNs timestamp) const;
    //! The CSV file, or the index.json after load_range; nothing otherwise.
    [[nodiscard]] const std::optional<std::filesystem::path>& path() const noexcept { return path_; }
    //! True when the loaded times carried a UTC offset.
    [[nodiscard]] bool timestamps_have_zone() const noexcept { return zoned_; }

    //! "EURUSD" for "eurusd_2024_ticks.csv"; "UNKNOWN" for an empty name.
    [[nodiscard]] static std::string symbol_from_file_name(const std::filesystem::path& path);

private:
    void install(core::TickSeries table, bool zoned, std::optional<std::filesystem::path> path,
                 std::optional<std::string> symbol);
    void open_table(core::TickSeries table, const TickStoreOptions& options);
    [[nodiscard]] Tick tick_at(std::size_t index) const noexcept;

    core::TickSeries table_;
    std::vector<std::int64_t> epoch_ms_;
    std::optional<std::filesystem::path> path_;
    std::int64_t position_ = -1;
    TickStoreMetadata metadata_;
    bool zoned_ = false;
};

}  // namespace tav::storage
