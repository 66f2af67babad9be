// storage/DataManager.hpp
//
// The candle loader: turns a candle CSV file (or a candle table handed over
// already read) into the system's candle series: time, open, high, low, close
// and, when the input had one, volume; in time order; one row per time; times
// made canonical UTC through the active replay instrument context; the
// dataset's volume capability attached. It also infers the source timeframe
// from the bar spacing and takes a symbol from a file name.
//
// The shapes real exports use are read: separate Date and Time columns,
// MetaTrader's bracketed <DATE>/<TIME>/<OPEN>... columns, epoch numbers in
// seconds, milliseconds, microseconds or nanoseconds (the unit is detected),
// and date-time text (ISO 8601 with or without "T" and offset, dates with "-",
// "/" or "." separators, compact YYYYMMDD[ HHMMSS]).
//
// A load either replaces the table, symbol and source_timeframe together or
// raises before any of them changes. The stored table never changes: a load
// stores a new one, and whoever shares the old one (the running replay) keeps
// it. One instance is owned by one thread.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "storage/LoaderReplayContext.hpp"

namespace tav::core {
class MappedFile;
}

namespace tav::storage {

inline constexpr std::array<std::string_view, 5> REQUIRED_COLUMNS{"time", "open", "high", "low", "close"};
inline constexpr bool DEBUG_TIME_PARSING = false;
//! The start of the loader's message for a header without the required columns.
inline constexpr std::string_view MISSING_COLUMNS_MESSAGE_PREFIX = "CSV is missing required columns: ";
inline constexpr std::string_view NO_VALID_CANDLE_ROWS_MESSAGE = "No valid candle rows were found.";
//! Attribute under which a loaded table carries its context's dictionary form.
inline constexpr std::string_view REPLAY_CONTEXT_ATTRIBUTE = "replay_instrument_context";

//! What a read of CSV text left out: a row without a readable time or price
//! is skipped, and the first one is remembered by its line.
struct CandleCsvReadReport {
    std::size_t skipped_rows = 0;
    //! The 1-based line on which the first skipped row starts.
    std::optional<std::int64_t> first_skipped_line;
};

//! How the times of a handed-over table are meant.
enum class CandleTimeBasis {
    UTC,    //!< canonical instants (everything the running system keeps)
    NAIVE,  //!< wall-clock digits without a zone; read in the context's zone when one is set
};

class DataManager {
public:
    DataManager() = default;

    //! Applies to later loads only; nothing clears it.
    void set_replay_context(std::shared_ptr<const LoaderReplayContext> context) { replay_context = std::move(context); }

    //! Reads, normalises and stores the file; sets the symbol from the file
    //! name and the inferred timeframe; returns the stored table. core::ValueError
    //! "CSV is missing required columns: ...", "Time column contains unsupported
    //! dates outside 1970-2100: ..." or "No valid candle rows were found.";
    //! file errors (core::FileNotFoundError, core::OsError) pass through.
    const core::CandleSeries& load_csv(const std::filesystem::path& path);
    //! Normalises a copy of `table` (the caller's stays as it is), stores it
    //! with the symbol and the inferred timeframe, and returns it.
    const core::CandleSeries& set_dataframe(const core::CandleSeries& table, std::string symbol = "EURUSD",
                                            CandleTimeBasis basis = CandleTimeBasis::UTC);
    [[nodiscard]] bool has_data() const noexcept { return !source_->empty(); }
    //! The stored table (empty before a load).
    [[nodiscard]] const core::CandleSeries& source_df() const noexcept { return *source_; }
    //! The stored table itself, for a holder that outlives the next load
    //! (the replay of a started simulation): shared, never copied.
    [[nodiscard]] std::shared_ptr<const core::CandleSeries> shared_source_df() const noexcept { return source_; }
    void set_source_df(core::CandleSeries table);
    //! Null stores an empty table.
    void set_source_df(std::shared_ptr<const core::CandleSeries> table);
    void clear_source_df();

    //! The normalised table of CSV text, nothing stored (load_csv without the file).
    //! A `report` learns what was skipped, also when the text yields no row.
    [[nodiscard]] core::CandleSeries normalize_csv_text(std::string_view text,
                                                        CandleCsvReadReport* report = nullptr) const;
    //! normalize_csv_text of a mapped file's text; the pages the read has passed
    //! are handed back as it goes, so it does not hold the text beside the table.
    [[nodiscard]] core::CandleSeries normalize_csv_file(core::MappedFile& file,
                                                        CandleCsvReadReport* report = nullptr) const;
    //! What normalize_csv_file of a manager without a replay context raises
    //! and reports for the file, the same refusals and the same report, found
    //! in one pass over its rows that keeps none of them; the pages read are
    //! handed back as it goes. For a check of a file the replay reads later.
    static void check_csv_file(core::MappedFile& file, CandleCsvReadReport* report = nullptr);

    //! The file name without folders and last extension, up to its first "_",
    //! upper case; "UNKNOWN" for an empty name.
    [[nodiscard]] static std::string symbol_from_path(const std::filesystem::path& path);

    std::string symbol;
    std::string source_timeframe = "M1";
    std::shared_ptr<const LoaderReplayContext> replay_context;
    //! Prints "[TIME_DEBUG] label: value" lines while parsing times.
    bool debug_time_parsing = DEBUG_TIME_PARSING;

private:
    std::shared_ptr<const core::CandleSeries> source_ = std::make_shared<const core::CandleSeries>();
};

}  // namespace tav::storage
