// providers/dukascopy_downloader/StreamingTickStore.hpp
//
// Keeps the parsed hours of one download run off the heap: each table is
// written to the current spill file of a private temporary folder as soon as
// it is appended, 64 tables to a file, and read back one file (or one table)
// at a time, in order, when the run publishes its tick file. So a run holds
// no more than the hour it is decoding, whatever the length of its range.
// Not the replay tick store of the storage area; the spill files are private
// to this store and never outlive the run (`close()` removes them, also on
// failure).
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/StaleTemporaries.hpp"
#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/HourTickTable.hpp"
#include "providers/dukascopy_downloader/StageProfiler.hpp"

namespace tav::providers::dukascopy {

class StreamingTickStore {
public:
    static constexpr std::size_t BATCH_SIZE = 64;

    //! Creates the temporary folder "dukascopy_ticks_*" with its mark, held as
    //! in use while the store lives. Throws core::OsError.
    explicit StreamingTickStore(StageProfiler* profiler = nullptr);
    ~StreamingTickStore();
    StreamingTickStore(const StreamingTickStore&) = delete;
    StreamingTickStore& operator=(const StreamingTickStore&) = delete;

    //! Writes the table to the current spill file at once; an empty table is
    //! ignored, and the 64th table of a file completes it (it joins
    //! `spill_files`). The table's memory is kept for `take_spare_table`.
    void append(HourTickTable frame);
    //! The table appended last, with its columns' memory kept for the next
    //! hour to be decoded into (see parse_ticks_into), or an empty one (also
    //! once the store has been read).
    [[nodiscard]] HourTickTable take_spare_table();
    //! Completes the current spill file, then hands over the spill files in
    //! written order, each read as one table when it is reached; the visitor
    //! may change or consume the table it is handed. May be called again.
    void iter_dataframes(const std::function<void(HourTickTable&)>& visit);
    //! The same tables as `iter_dataframes`, each handed over in parts, in
    //! order; `batch_ends` marks a table's last part. A spill file whose
    //! tables each lie wholly after every tick appended before them and agree
    //! on their volume columns (a download's hours do) comes one appended
    //! table at a time, any other as one part. So the parts of a table are
    //! disjoint in time and alike in shape: filtering and de-duplicating them
    //! one after another, carrying the last tick, keeps the rows the whole
    //! table would keep.
    void iter_batch_parts(const std::function<void(HourTickTable& part, bool batch_ends)>& visit);
    //! Every tick appended, as one table.
    [[nodiscard]] HourTickTable to_dataframe();
    //! Removes the folder with its files. Safe to repeat.
    void close();

    [[nodiscard]] std::size_t row_count() const noexcept { return row_count_; }
    [[nodiscard]] const std::vector<std::filesystem::path>& spill_files() const noexcept { return spill_files_; }
    [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }

    //! Removes the temporary folders of stores a killed process left (no
    //! store holds them, changed before this process started, holding only
    //! what a store writes). Returns how many.
    static std::size_t remove_stale_folders();
    //! The staging folders' names and marks: "dukascopy_ticks_" and six
    //! characters, holding the mark and spill files "ticks_NNNNNN.bin".
    [[nodiscard]] static const core::WorkingFolderScheme& staging_folder_scheme();

private:
    //! One spill file and what was appended to it.
    struct SpillFile {
        std::filesystem::path path;
        std::size_t tables = 0;
        std::size_t rows = 0;
        unsigned char flags = 0;  //!< the volume columns of its first table
        bool in_parts = true;     //!< may be handed over a table at a time
    };

    void finish_spill_file();
    //! Completes the current spill file and lets the spare table go.
    void start_reading();
    void close_open_file() noexcept;
    //! Reads the tables of `file` one after another into `table`, calling `visit` after each.
    void read(const SpillFile& file, HourTickTable& table, const std::function<void(HourTickTable&)>& visit) const;
    [[nodiscard]] HourTickTable read_whole(const SpillFile& file) const;
    void profile(const char* stage, double seconds) const;

    StageProfiler* profiler_;
    std::filesystem::path folder_;
    core::TemporaryHold hold_;
    std::vector<std::filesystem::path> spill_files_;
    std::vector<SpillFile> files_;
    //! The spill file being written, open while it holds fewer than 64 tables.
    std::FILE* open_ = nullptr;
    SpillFile current_;
    double current_write_seconds_ = 0.0;
    //! The latest tick time appended so far.
    std::optional<core::UtcTimeNs> latest_;
    HourTickTable spare_;
    bool appended_after_close_ = false;
    std::size_t row_count_ = 0;
};

}  // namespace tav::providers::dukascopy
