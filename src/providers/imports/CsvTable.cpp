// providers/imports/CsvTable.cpp
#include "providers/imports/CsvTable.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/CsvColumnMapping.hpp"
#include "providers/imports/CsvSampleText.hpp"
#include "providers/imports/ImportNameInference.hpp"

namespace tav::providers::imports {

namespace {

constexpr std::string_view CSV_TABLE_UTF8_BOM = "\xEF\xBB\xBF";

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
    // Without a quote anywhere every record is one physical line, so the rows
    // can be counted by scanning line ends instead of cutting fields, with the
    // cursor's rules: lines end at "\r\n", "\n" or a lone "\r", empty lines are
    // skipped but numbered, a row of blanks and delimiters is skipped, and the
    // first row kept is the header when there is one.
    const char delimiter = layout.delimiter;
    if (text.find('"') != std::string_view::npos || delimiter == '"' || delimiter == '\n' || delimiter == '\r') {
        CsvRowCursor cursor(text, layout);
        std::int64_t count = 0;
        while (cursor.next()) {
            ++count;
        }
        return count;
    }
    const bool lone_returns = text.find('\r') != std::string_view::npos;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t pos = text.starts_with(CSV_TABLE_UTF8_BOM) ? CSV_TABLE_UTF8_BOM.size() : 0;
    std::size_t line = 1;
    bool started = false;
    std::int64_t count = 0;
    while (pos < size) {
        bool blank = true;
        std::size_t end = pos;
        for (; end < size; ++end) {
            const char c = data[end];
            if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == delimiter) {
                continue;
            }
            if (c != '\n' && c != '\r') {
                blank = false;
            }
            break;
        }
        if (!blank) {
            const void* found = lone_returns ? nullptr : std::memchr(data + end, '\n', size - end);
            if (lone_returns) {
                while (end < size && data[end] != '\n' && data[end] != '\r') {
                    ++end;
                }
            } else {
                end = found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - data);
            }
        }
        if (end > pos && line - 1 >= layout.header_row_index && !blank) {
            if (started || !layout.has_header) {
                ++count;
            }
            started = true;
        }
        if (end < size) {
            end += data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1;
            ++line;
        }
        pos = end;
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
