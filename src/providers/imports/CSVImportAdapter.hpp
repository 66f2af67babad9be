// providers/imports/CSVImportAdapter.hpp
//
// The generic delimited-text adapter of the import engine ("csv"). It claims
// any readable text file, at the lowest adapter priority (10), so it wins only
// when no specialised adapter recognises the file; those adapters reuse it.
//
// Detection works without user input: the text encoding, a sample of the first
// 65,536 characters, the delimiter, the header row (or a headerless tick
// layout), the column roles from the alias tables, the data shape and type, a
// confidence, whether the user must confirm the mapping, and the header
// fingerprint that finds saved import profiles. Nothing is cached: every
// detection reads the source afresh.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "providers/imports/ImportAdapter.hpp"
#include "providers/imports/ImportEnums.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

class CsvSampleText;

//! The outcome of one detection run.
struct CSVDetectionResult {
    char delimiter = ',';
    std::string encoding;
    //! The cleaned header cells, or "Column 1", "Column 2", ... for a headerless file.
    std::vector<std::string> headers;
    //! Roles plus the custom fields "date" and "time".
    ImportColumnMapping mapping;
    AcquisitionDataType data_type = AcquisitionDataType::TICK;
    ImportDataShape data_shape = ImportDataShape::UNKNOWN;
    //! Zero-based line of the header row (of the first data row when headerless);
    //! blank lines count.
    std::size_t header_row_index = 0;
    std::string header_fingerprint;
    //! 0.25 ... 0.94.
    double confidence = 0.0;
    bool mapping_required = false;
    std::vector<std::string> warnings;
    //! False for a file whose first row is data (a headerless tick or bar layout, or any row of numbers and times).
    bool has_header = true;
};

class CSVImportAdapter : public ImportAdapter {
public:
    static constexpr const char* ADAPTER_ID = "csv";
    static constexpr const char* DISPLAY_NAME = "CSV Import Adapter";
    static constexpr int ADAPTER_PRIORITY = 10;
    //! The sample is this many characters (not bytes) of the decoded text.
    static constexpr std::size_t READ_BYTES = 65536;
    static constexpr std::size_t PREVIEW_ROWS = 250;
    //! The options' metadata key of a delimiter the user chose.
    static constexpr const char* DELIMITER_CHOICE_KEY = "delimiter_choice";

    [[nodiscard]] std::string adapter_id() const override { return ADAPTER_ID; }
    [[nodiscard]] std::string display_name() const override { return DISPLAY_NAME; }
    [[nodiscard]] std::vector<ImportFormat> supported_formats() const override { return {ImportFormat::CSV}; }

    //! The claim on a readable text file with at least one row of content;
    //! nothing for anything else (missing, a folder, unreadable). Never throws
    //! for the source's sake.
    [[nodiscard]] std::optional<ImportFormatDetection> detect(const ImportSource& source) const override;

    //! Up to PREVIEW_ROWS rows: sample, parsed times, identity, zone and counts.
    //! Throws core::ValueError "Unsupported CSV format." when `detect` claims nothing.
    [[nodiscard]] ImportPreview preview(const ImportSource& source, const ImportOptions& options) const override;

    //! The whole file as validated tick or candle records. Fails with
    //! core::ValueError for a file without timestamps or usable columns,
    //! ImportMappingRequired for last-price ticks, ImportWorkflowError for a
    //! missing zone, conflicting duplicates or rejected rows, ImportCancelled.
    [[nodiscard]] ImportAdapterResult import_data(const ImportSource& source, const ImportOptions& options,
                                                  const ImportProgressCallback& progress,
                                                  const core::CancellationToken* cancellation) const override;

    //! Throws core::ValueError "CSV import expects exactly one file." or "CSV header
    //! row was not detected.", core::FileNotFoundError "CSV file was not found: {path}",
    //! or the file system's error.
    //! `first_row_is_data` true reads the first row of content as data whatever
    //! its cells, false as the header whatever its cells; absent, the cells decide.
    //! `delimiter`, when given, separates the cells instead of the one the sample suggests.
    //! A file that holds nothing, an HTML page and HistData's gap report are
    //! refused (ImportWorkflowError, format_unrecognized) with their reason.
    [[nodiscard]] CSVDetectionResult detect_source(const ImportSource& source,
                                                   std::optional<bool> first_row_is_data = std::nullopt,
                                                   std::optional<char> delimiter = std::nullopt) const;
    //! The user's "First row is data" choice in `options` (metadata "first_row_is_data"), if made.
    [[nodiscard]] static std::optional<bool> first_row_choice(const ImportOptions& options);
    //! The delimiter the user chose in `options` (metadata DELIMITER_CHOICE_KEY), if usable.
    [[nodiscard]] static std::optional<char> delimiter_choice(const ImportOptions& options);
    //! One printable character that is neither a quote, a letter nor a digit,
    //! or "\t" for a tab; nothing for any other text.
    [[nodiscard]] static std::optional<char> usable_delimiter(std::string_view text) noexcept;

    //! The one path of the source (throws as detect_source does).
    [[nodiscard]] static std::filesystem::path single_path(const ImportSource& source);
    //! "utf-8-sig", "cp1252" or "latin-1", from one read of the whole file.
    [[nodiscard]] static std::string detect_encoding(const std::filesystem::path& path);
    //! The cleaned cells of the header row and its line; empty and 0 without a row of content.
    [[nodiscard]] static std::pair<std::vector<std::string>, std::size_t> detect_headers(const CsvSampleText& sample,
                                                                                         char delimiter);
    //! The symbol a source's name gives, for the provider symbol of an import.
    [[nodiscard]] static std::string symbol_from_source(const ImportSource& source);
};

}  // namespace tav::providers::imports
