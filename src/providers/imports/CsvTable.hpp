// providers/imports/CsvTable.hpp
//
// Reading the rows of a detected CSV file: the file's text in UTF-8, its
// data rows after the header row (or from the first data row of a headerless
// file) and the text of their cells. Line numbers are physical lines, blank
// lines included, as detection counts them; rows whose cells are all blank
// are skipped. A missing cell is absent, blank, or a missing-value marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CsvReader.hpp"

namespace tav::providers::imports {

struct CSVDetectionResult;

//! A file's whole text in UTF-8: mapped as it is for a UTF-8 file, decoded otherwise.
class CsvFileText {
public:
    CsvFileText(const std::filesystem::path& path, std::string_view encoding);

    [[nodiscard]] std::string_view text() const noexcept { return decoded_ ? *decoded_ : file_.text(); }
    //! Bytes of the file on disk.
    [[nodiscard]] std::size_t file_size() const noexcept { return file_.size(); }
    //! Hands the mapped pages before byte `offset` back to the kernel (a
    //! decoded copy is kept whole): a pass that walks the text once from front
    //! to back holds only what it has not read yet, and a later pass reads the
    //! pages from the file again.
    void release_before(std::size_t offset) const noexcept {
        if (!decoded_) {
            file_.release_before(offset);
        }
    }

private:
    // Releasing pages changes what the process holds, not the text.
    mutable core::MappedFile file_;
    std::optional<std::string> decoded_;
};

//! Where the rows of a file start and what its columns are called.
struct CsvLayout {
    char delimiter = ',';
    std::size_t header_row_index = 0;
    bool has_header = true;
    //! The detected names, used for a headerless file.
    std::vector<std::string> headers;

    [[nodiscard]] static CsvLayout of(const CSVDetectionResult& detection);
};

//! Walks the data rows of a text. `columns()` is known once the first data
//! row is reached (the cleaned header cells, or the detected names).
class CsvRowCursor {
public:
    CsvRowCursor(std::string_view text, const CsvLayout& layout);

    //! The next non-blank data row; false at the end.
    bool next();
    [[nodiscard]] const core::CsvReader& row() const noexcept { return reader_; }
    [[nodiscard]] const std::vector<std::string>& columns() const noexcept { return columns_; }
    //! Bytes consumed so far.
    [[nodiscard]] std::size_t offset() const noexcept { return reader_.offset(); }

private:
    core::CsvReader reader_;
    const CsvLayout& layout_;
    std::vector<std::string> columns_;
    bool started_ = false;
};

//! Up to `limit` data rows as text cells, with the column names.
struct CsvTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

[[nodiscard]] CsvTable read_frame(std::string_view text, const CsvLayout& layout,
                                  std::optional<std::size_t> limit = std::nullopt);
//! The number of data rows, streaming (nothing kept).
[[nodiscard]] std::int64_t count_data_rows(std::string_view text, const CsvLayout& layout);

//! Absent, blank, or NA, N/A, NaN, null, None, #N/A in any case.
[[nodiscard]] bool is_missing_cell(std::string_view cell) noexcept;
//! The number of a cell after removing blanks and reading commas as points;
//! nothing for a missing cell or other text. May be infinite.
[[nodiscard]] std::optional<double> parse_float_cell(std::string_view cell) noexcept;
//! The trimmed cell; "" for a missing one.
[[nodiscard]] std::string clean_value(std::string_view cell);

//! The position of `name` among `columns` (first match), or nothing.
[[nodiscard]] std::optional<std::size_t> column_index(const std::vector<std::string>& columns,
                                                      std::string_view name) noexcept;

}  // namespace tav::providers::imports
