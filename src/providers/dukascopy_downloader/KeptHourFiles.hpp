// providers/dukascopy_downloader/KeptHourFiles.hpp
//
// The hour files a download has fetched, kept as the datafeed sent them until
// a published tick file holds their ticks. A download that is cancelled, fails
// or is killed part-way leaves them behind, and the next download of the same
// hours reads them here instead of asking the datafeed again. One file per
// symbol and hour, "<folder>/<SYMBOL>/<yyyy-mm-dd>_<hh>h_ticks.bi5", published
// by rename so a reader never meets half a file; losing one only costs a fetch.
// A download's tick staging (StreamingTickStore) lives elsewhere, in the
// system's temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"

namespace tav::providers::dukascopy {

class KeptHourFiles {
public:
    //! An empty folder keeps nothing. Removes the temporary files of copies a
    //! killed process was writing.
    explicit KeptHourFiles(std::filesystem::path folder = {});

    [[nodiscard]] bool enabled() const noexcept { return !folder_.empty(); }
    [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }
    [[nodiscard]] std::filesystem::path path_of(std::string_view symbol, core::UtcTime hour_start) const;

    //! The kept body of an hour, or nothing.
    [[nodiscard]] std::optional<std::string> read(std::string_view symbol, core::UtcTime hour_start) const;
    //! Keeps a fetched body; a failure to write only loses the copy (returns false).
    bool keep(std::string_view symbol, core::UtcTime hour_start, std::string_view body) const noexcept;
    //! Drops the copies of these hours, then the symbol's folder once it is empty.
    void forget(std::string_view symbol, const std::vector<core::UtcTime>& hours) const noexcept;
    //! The hours of a symbol that have a kept copy, in time order.
    [[nodiscard]] std::vector<core::UtcTime> kept_hours(std::string_view symbol) const;

private:
    std::filesystem::path folder_;
};

}  // namespace tav::providers::dukascopy
