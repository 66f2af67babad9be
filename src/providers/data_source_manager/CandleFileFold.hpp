// providers/data_source_manager/CandleFileFold.hpp
//
// Every datafeed call writes the candles of the hours it fetched to a file
// named after its own range ("<SYMBOL>_<yyyy-mm-dd>_<yyyy-mm-dd>
// [_hhmmss-hhmmss]_<TF>.csv"), so hours fetched again by a later job (a retry
// of hours that failed) land in small files beside the symbol's main candle
// file, which keeps the gaps. After a job has folded its ticks into the
// symbol's one tick file, fold_candle_files folds those candle files the same
// way: the main file keeps its name and takes every row of the others (a
// candle held twice keeps the row of the file written last), is replaced
// atomically, and only then are the other files and their metadata removed.
// A file that is not in the downloader's candle form (another header, a time
// that does not read, another provider named in its metadata) is left alone.
//
// Runs on the job's thread while it holds its symbol's lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tav::providers::dukascopy {

struct CandleFoldRequest {
    std::filesystem::path candle_folder;
    //! The library's side-car metadata, "<stem>.metadata.json" per file.
    std::filesystem::path metadata_folder;
    std::string symbol;     //!< normalised, upper case
    std::string timeframe;  //!< "M1" ... "MN1"
    //! The symbol's tick file: the candle file named after its range is the
    //! main one when it exists (else the file written first).
    std::optional<std::filesystem::path> tick_file;
};

struct CandleFoldResult {
    //! The main candle file after the fold; nothing when the folder holds no
    //! candle file of the symbol and timeframe.
    std::optional<std::filesystem::path> path;
    //! The files folded into it and removed.
    std::vector<std::filesystem::path> folded;
    std::size_t rows = 0;
};

//! Folds the symbol's candle files of the timeframe into its main one (see
//! the file comment). Failures of reading or writing the main file raise and
//! leave every file as it was.
[[nodiscard]] CandleFoldResult fold_candle_files(const CandleFoldRequest& request);

}  // namespace tav::providers::dukascopy
