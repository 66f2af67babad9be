// providers/dukascopy_downloader/StreamingTickStore.hpp
//
// Keeps the parsed hours of one download run off the heap: every 64 tables
// are spilled to one private file in a temporary folder and read back one
// file at a time, in order, when the run publishes its tick file. Not the
// replay tick store of the storage area; the spill files are private to this
// store and never outlive the run (`close()` removes them, also on failure).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "providers/dukascopy_downloader/HourTickTable.hpp"
#include "providers/dukascopy_downloader/StageProfiler.hpp"

namespace tav::providers::dukascopy {

class StreamingTickStore {
public:
    static constexpr std::size_t BATCH_SIZE = 64;

    //! Creates the temporary folder "dukascopy_ticks_*". Throws core::OsError.
    explicit StreamingTickStore(StageProfiler* profiler = nullptr);
    ~StreamingTickStore();
    StreamingTickStore(const StreamingTickStore&) = delete;
    StreamingTickStore& operator=(const StreamingTickStore&) = delete;

    //! An empty table is ignored; the 64th pending table spills them all.
    void append(HourTickTable frame);
    //! A table spilled earlier, with its columns' memory kept for the next
    //! hour to be decoded into (see parse_ticks_into), or an empty one.
    [[nodiscard]] HourTickTable take_spare_table();
    //! Spills what is pending, then hands over the spill files in written
    //! order, each read when it is reached; the visitor may change or consume
    //! the table it is handed. May be called again.
    void iter_dataframes(const std::function<void(HourTickTable&)>& visit);
    //! Every tick appended, as one table.
    [[nodiscard]] HourTickTable to_dataframe();
    //! Drops the pending tables and removes the folder with its files. Safe to repeat.
    void close();

    [[nodiscard]] std::size_t row_count() const noexcept { return row_count_; }
    [[nodiscard]] const std::vector<std::filesystem::path>& spill_files() const noexcept { return spill_files_; }
    [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }

private:
    void spill();
    [[nodiscard]] HourTickTable read(const std::filesystem::path& file) const;
    void profile(const char* stage, double seconds) const;

    StageProfiler* profiler_;
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> spill_files_;
    std::vector<HourTickTable> pending_;
    //! Spilled tables whose memory is handed out again; never more than a batch.
    std::vector<HourTickTable> spare_;
    std::size_t row_count_ = 0;
};

}  // namespace tav::providers::dukascopy
