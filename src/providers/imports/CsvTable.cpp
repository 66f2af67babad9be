// providers/imports/CsvTable.cpp
#include "providers/imports/CsvTable.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/CsvColumnMapping.hpp"
#include "providers/imports/CsvSampleText.hpp"
#include "providers/imports/ImportNameInference.hpp"

namespace tav::providers::imports {

namespace {

constexpr std::array<std::string_view, 6> MISSING_MARKERS{"na", "n/a", "nan", "null", "none", "#n/a"};

bool row_is_blank(const core::CsvReader& reader) noexcept {
    for (std::size_t i = 0; i < reader.size(); ++i) {
        if (!core::trim_ascii(reader[i]).empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

CsvFileText::CsvFileText(const std::filesystem::path& path, std::string_view encoding) : file_(path) {
    if (encoding != ENCODING_UTF8_SIG) {
        decoded_ = decode_text_prefix(file_.text(), encoding, std::numeric_limits<std::size_t>::max());
    }
}

CsvLayout CsvLayout::of(const CSVDetectionResult& detection) {
    return CsvLayout{detection.delimiter, detection.header_row_index, detection.has_header, detection.headers};
}

CsvRowCursor::CsvRowCursor(std::string_view text, const CsvLayout& layout)
    : reader_(text, core::CsvOptions{layout.delimiter, true}), layout_(layout) {}

bool CsvRowCursor::next() {
    while (reader_.next()) {
        const auto line = static_cast<std::size_t>(reader_.line() - 1);
        if (line < layout_.header_row_index || row_is_blank(reader_)) {
            continue;
        }
        if (!started_) {
            started_ = true;
            if (layout_.has_header) {
                columns_.clear();
                for (std::size_t i = 0; i < reader_.size(); ++i) {
                    columns_.push_back(clean_header(reader_[i]));
                }
                continue;
            }
            columns_ = layout_.headers;
        }
        return true;
    }
    if (!started_ && !layout_.has_header) {
        columns_ = layout_.headers;
    }
    return false;
}

CsvTable read_frame(std::string_view text, const CsvLayout& layout, std::optional<std::size_t> limit) {
    CsvTable table;
    CsvRowCursor cursor(text, layout);
    while ((!limit || table.rows.size() < *limit) && cursor.next()) {
        const core::CsvReader& row = cursor.row();
        std::vector<std::string> cells;
        cells.reserve(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            cells.emplace_back(row[i]);
        }
        table.rows.push_back(std::move(cells));
    }
    table.columns = cursor.columns();
    return table;
}

std::int64_t count_data_rows(std::string_view text, const CsvLayout& layout) {
    CsvRowCursor cursor(text, layout);
    std::int64_t count = 0;
    while (cursor.next()) {
        ++count;
    }
    return count;
}

bool is_missing_cell(std::string_view cell) noexcept {
    const std::string_view text = core::trim_ascii(cell);
    if (text.empty()) {
        return true;
    }
    if (text.size() > 4) {
        return false;
    }
    for (const std::string_view marker : MISSING_MARKERS) {
        if (text.size() == marker.size() &&
            std::equal(text.begin(), text.end(), marker.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

std::optional<double> parse_float_cell(std::string_view cell) noexcept {
    if (is_missing_cell(cell)) {
        return std::nullopt;
    }
    // Numbers are short: rewrite into a fixed buffer, nothing allocated.
    char buffer[64];
    std::size_t n = 0;
    for (const char c : cell) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            continue;
        }
        if (n == sizeof buffer) {
            return std::nullopt;
        }
        buffer[n++] = c == ',' ? '.' : c;
    }
    return core::parse_double(std::string_view(buffer, n));
}

std::string clean_value(std::string_view cell) {
    return is_missing_cell(cell) ? std::string{} : std::string(core::trim_ascii(cell));
}

std::optional<std::size_t> column_index(const std::vector<std::string>& columns, std::string_view name) noexcept {
    if (name.empty()) {
        return std::nullopt;
    }
    const auto found = std::find(columns.begin(), columns.end(), name);
    return found == columns.end() ? std::nullopt : std::optional<std::size_t>(found - columns.begin());
}

}  // namespace tav::providers::imports
