// storage/ovttick_importer.hpp
//
// Turns a tick CSV (timestamp, bid, ask and optional volume per row) into an
// OVTTICK file. It streams: the CSV is read twice, once to count and check
// the rows and once to write them, and no tick is held between rows. Prices
// become whole multiples of the price scale exactly; a price the scale cannot
// represent is refused, never approximated.
//
// Publication: the file is written under ".{name}.{32 hex}.tmp" beside the
// target, validated, then renamed over the target. The target is either
// untouched or wholly replaced. Only a failed final rename leaves the
// temporary file behind (the error names it, so nothing written is lost);
// every other failure removes it.
//
// The input must not change during an import. A change is caught by the
// file's size and modification time before and after the write pass, and by
// the write pass itself when its rows no longer agree with the scan's count,
// order or last time; the import then fails without publishing anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"
#include "storage/FileUuid.hpp"
#include "storage/ovttick_format.hpp"

namespace tav::storage {

inline constexpr std::string_view VALIDATION_FAST = "FAST";
inline constexpr std::string_view VALIDATION_FULL = "FULL";
inline constexpr std::string_view NAIVE_TIMESTAMP_ASSUME_UTC = "assume_utc";
inline constexpr std::string_view NAIVE_TIMESTAMP_REJECT = "reject";

//! Every failure the importer itself detects.
class OVTTICKImportError : public OVTTICKError {
public:
    using OVTTICKError::OVTTICKError;
};

//! The final rename failed; the temporary file was kept.
class OVTTICKAtomicReplaceError : public OVTTICKImportError {
public:
    using OVTTICKImportError::OVTTICKImportError;
};

struct ImportOptions {
    std::string symbol;
    std::string data_source;
    std::uint64_t price_scale = 0;
    //! Recorded in the metadata only; it does not change how times are read.
    std::string source_timezone = "UTC";
    std::optional<std::int64_t> display_digits;
    //! Free text recorded unchanged.
    std::string volume_semantics = "source-defined tick volume";
    std::string importer_name = "OVT CSV to OVTTICK Importer";
    std::string importer_version = "1";
    std::string validation_mode{VALIDATION_FAST};
    std::string naive_timestamp_policy{NAIVE_TIMESTAMP_ASSUME_UTC};
    //! Recorded as TLV_VOLUME_SCALE when above 1. The importer sets it from
    //! the decimals the file's volumes need; what a caller gives is replaced.
    std::int64_t volume_scale = 1;

    ImportOptions() = default;
    ImportOptions(std::string symbol_, std::string data_source_, std::uint64_t price_scale_)
        : symbol(std::move(symbol_)), data_source(std::move(data_source_)), price_scale(price_scale_) {}
};

//! The chosen columns: header texts as spelled in the file and their places.
//! The four columns every tick CSV reader of the system picks by name.
enum class TickCsvColumn { TIMESTAMP, BID, ASK, VOLUME };

//! The column a header name stands for under the tick importers' aliases
//! ("timestamp", "time", "datetime", "date_time", "date time"; "bid",
//! "bidprice", ...; "ask", "askprice", ...; "volume", "vol", "tickvolume", ...),
//! compared without case, blanks, '-' and '_'; nothing for any other name.
[[nodiscard]] std::optional<TickCsvColumn> tick_csv_column(std::string_view header_name);

struct CSVColumnMapping {
    std::string timestamp;
    std::string bid;
    std::string ask;
    std::optional<std::string> volume;
    std::size_t timestamp_column = 0;
    std::size_t bid_column = 0;
    std::size_t ask_column = 0;
    std::optional<std::size_t> volume_column;

    friend bool operator==(const CSVColumnMapping&, const CSVColumnMapping&) = default;
};

//! One data row: its cells by column. Missing cells of a short row read as
//! empty. The views live until the next row.
class CSVRow {
public:
    explicit CSVRow(std::span<const std::string_view> cells) noexcept : cells_(cells) {}
    [[nodiscard]] std::string_view cell(std::size_t column) const noexcept {
        return column < cells_.size() ? cells_[column] : std::string_view{};
    }
    [[nodiscard]] std::size_t size() const noexcept { return cells_.size(); }

private:
    std::span<const std::string_view> cells_;
};

struct NormalizedTick {
    std::int64_t timestamp_micros = 0;
    std::int64_t bid_price = 0;
    std::int64_t ask_price = 0;
    std::int64_t volume = 0;
    std::uint32_t record_flags = 0;
    //! The source volume had more decimals than the normaliser's volume
    //! scale holds: `volume` holds it rounded half-up to that scale.
    bool volume_rounded = false;
    //! The decimals the source volume needs (trailing zeros left out).
    int volume_decimals = 0;

    friend bool operator==(const NormalizedTick&, const NormalizedTick&) = default;
};

struct CSVFileSignature {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;

    //! The file's signature now.
    [[nodiscard]] static CSVFileSignature of(const std::filesystem::path& path);
    friend bool operator==(const CSVFileSignature&, const CSVFileSignature&) = default;
};

struct ImportStatistics {
    std::filesystem::path input_path;
    std::filesystem::path output_path;
    FileUuid file_uuid;
    std::uint64_t rows_read = 0;
    std::uint64_t ticks_written = 0;
    std::int64_t first_timestamp_micros = 0;
    std::int64_t last_timestamp_micros = 0;
    std::uint64_t price_scale = 0;
    std::uint64_t metadata_length = 0;
    std::uint64_t output_size_bytes = 0;
    //! Rows whose volume had more decimals than MAX_VOLUME_DECIMALS, rounded there.
    std::uint64_t rounded_volume_rows = 0;
    //! The file's volume scale: each record's volume is the source volume
    //! times it (1 for whole volumes; 10 for tenths, and so on).
    std::uint64_t volume_scale = 1;
};

//! The most decimals a volume keeps in an OVTTICK file; more are rounded half-up.
inline constexpr int MAX_VOLUME_DECIMALS = 8;

//! Header mapping and rows of a tick CSV: UTF-8, a leading byte-order mark
//! dropped, comma separators, double-quote quoting, the first row the header.
//! Rows without any cell are skipped and not counted; the first data row is
//! line 2.
class CSVTickParser {
public:
    using RowCallback = std::function<void(std::int64_t line_number, const CSVRow& row,
                                           const CSVColumnMapping& mapping)>;

    virtual ~CSVTickParser() = default;

    //! OVTTICKImportError "CSV file is missing a header row." or "CSV is
    //! missing required column; accepted aliases: ...".
    [[nodiscard]] CSVColumnMapping resolve_mapping(std::span<const std::string> header_names) const;
    //! Reads the header, resolves the mapping and hands every data row over.
    //! A missing file raises core::FileNotFoundError.
    virtual void iter_rows(const std::filesystem::path& path, const RowCallback& on_row) const;
};

//! One row to one record, exactly.
class TickNormalizer {
public:
    //! OVTTICKImportError "Price scale must be greater than zero." or
    //! "Unsupported naive timestamp policy: '{policy}'.". Volumes are stored
    //! times 10 to the power `volume_decimals` (0 to MAX_VOLUME_DECIMALS).
    TickNormalizer(std::uint64_t price_scale, std::string_view naive_timestamp_policy, int volume_decimals = 0);

    [[nodiscard]] NormalizedTick normalize(const CSVRow& row, const CSVColumnMapping& mapping,
                                           std::int64_t line_number) const;

    [[nodiscard]] std::uint64_t price_scale() const noexcept { return price_scale_; }

private:
    [[nodiscard]] std::int64_t timestamp_micros(std::string_view cell, std::int64_t line_number) const;
    [[nodiscard]] std::int64_t scaled_price(std::string_view cell, std::string_view name,
                                            std::int64_t line_number) const;

    std::uint64_t price_scale_;
    bool reject_naive_;
    int volume_decimals_ = 0;
    //! Decimal places of a power-of-ten scale, for the fixed-point path; -1 otherwise.
    int scale_digits_ = -1;
};

//! The TLV metadata block of a file.
class OVTTICKMetadataBuilder {
public:
    virtual ~OVTTICKMetadataBuilder() = default;
    //! Entries 1, 2, 3, 4, 6, 7, 8, with display digits 5, then with a
    //! volume scale above 1 entry 11 last.
    //! OVTTICKImportError for an empty symbol or data source or display digits
    //! outside 0..65535.
    [[nodiscard]] virtual std::vector<std::byte> build(const ImportOptions& options,
                                                       std::int64_t created_utc_micros) const;
};

//! Writes one OVTTICK file from a stream of records.
class OVTTICKWriter {
public:
    using RecordSink = std::function<void(const NormalizedTick&)>;
    //! Calls the sink once per record, in order.
    using RecordSource = std::function<void(const RecordSink&)>;

    virtual ~OVTTICKWriter() = default;

    //! Creates the output's folder and writes header, metadata and records
    //! into a file opened from empty; returns its size in bytes. Header and
    //! record packing errors are raised as OVTTICKImportError with the same
    //! message; records that disagree with the header's count or times raise
    //! OVTTICKImportError too (the file is then incomplete).
    virtual std::uint64_t write(const std::filesystem::path& output_path, const FileUuid& file_uuid,
                                std::span<const std::byte> metadata, std::uint64_t tick_count,
                                std::int64_t first_timestamp_micros, std::int64_t last_timestamp_micros,
                                std::uint64_t price_scale, const RecordSource& records) const;
};

class CSVToOVTTICKImporter {
public:
    //! Absent parts are made fresh.
    explicit CSVToOVTTICKImporter(std::shared_ptr<const CSVTickParser> parser = nullptr,
                                  std::shared_ptr<const OVTTICKMetadataBuilder> metadata_builder = nullptr,
                                  std::shared_ptr<const OVTTICKWriter> writer = nullptr);

    ImportStatistics import_csv(const std::filesystem::path& input_path, const std::filesystem::path& output_path,
                                const ImportOptions& options) const;

private:
    std::shared_ptr<const CSVTickParser> parser_;
    std::shared_ptr<const OVTTICKMetadataBuilder> metadata_builder_;
    std::shared_ptr<const OVTTICKWriter> writer_;
};

namespace ovttick_importer {

//! The hidden temporary name beside `output_path`: ".{name}.{32 hex}.tmp".
[[nodiscard]] std::filesystem::path temp_path_for(const std::filesystem::path& output_path);

}  // namespace ovttick_importer

}  // namespace tav::storage
