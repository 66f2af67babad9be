// journal/report_csv_cells.hpp
//
// The CSV cells and the notes text that both the report's tables and its
// files write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "journal/UniversalReportExport.hpp"

namespace tav::journal {

//! True for a field with a comma, quote or line break.
[[nodiscard]] bool needs_quotes(std::string_view field) noexcept;
//! The field, quoted (inner quotes doubled) where it needs it.
void append_csv_field(std::string& out, std::string_view field);
//! One cell's text as the CSV tables write it.
void append_csv_cell(std::string& out, const ReportValue& value, bool is_number);
//! The column names, comma-separated, and a line break.
void append_csv_header(std::string& out, const ReportColumns& columns);
//! The notes joined by the note separator.
[[nodiscard]] std::string join_notes(const std::vector<std::string>& notes);

}  // namespace tav::journal
