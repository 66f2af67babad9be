// setup/candle_file_reading.hpp
//
// Reading a library candle file the way a replay reads it, with texts that
// name the file and the line at fault: the dataset health check shows them in
// the dataset step (from a check that keeps no row), the simulation start shows
// them when a load fails, and the rows a read skips are reported instead of
// vanishing.
#pragma once

#include <filesystem>
#include <string>

#include "core/CandleSeries.hpp"
#include "storage/DataManager.hpp"

namespace tav::setup {

//! Reads and normalises the file with `manager`'s context. A file that yields
//! no candles raises core::ValueError naming the file: "{file} is empty.",
//! "{file}, line {L}: CSV is missing required columns: ...", "{file}: No valid
//! candle rows were found; line {L} is the first unreadable row." and the
//! loader's other messages after "{file}: ". File errors pass through.
[[nodiscard]] core::CandleSeries read_candle_file(const storage::DataManager& manager,
                                                  const std::filesystem::path& path,
                                                  storage::CandleCsvReadReport& report);

//! What read_candle_file with a manager without a replay context raises and
//! reports for the file, found in one pass that keeps none of its rows (see
//! storage::DataManager::check_csv_file): the dataset health check's reading.
void check_candle_file(const std::filesystem::path& path, storage::CandleCsvReadReport& report);

//! "{file}: {n} unreadable rows skipped; the first is line {L}." (one row: "row");
//! empty when nothing was skipped.
[[nodiscard]] std::string skipped_rows_text(const std::filesystem::path& path,
                                            const storage::CandleCsvReadReport& report);

}  // namespace tav::setup
