// providers/imports/CsvColumnMapping.cpp
#include "providers/imports/CsvColumnMapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/Sha256.hpp"
#include "providers/imports/CsvSampleText.hpp"
#include "providers/imports/CsvTable.hpp"
#include "providers/imports/CsvTimestampParsing.hpp"

namespace tav::providers::imports {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::size_t HEADERLESS_ROWS = 32;
constexpr std::size_t AMBIGUITY_ROWS = 30;

struct RoleAliases {
    ImportColumnRole role;
    AliasList aliases;
};

using CSV_COLUMN_MAPPING_R = ImportColumnRole;
const std::array<RoleAliases, 18> ROLE_ALIASES{{
    {CSV_COLUMN_MAPPING_R::TIMESTAMP, TIMESTAMP_ALIASES},
    {CSV_COLUMN_MAPPING_R::BID, BID_ALIASES},
    {CSV_COLUMN_MAPPING_R::ASK, ASK_ALIASES},
    {CSV_COLUMN_MAPPING_R::LAST, LAST_ALIASES},
    {CSV_COLUMN_MAPPING_R::OPEN, OPEN_ALIASES},
    {CSV_COLUMN_MAPPING_R::HIGH, HIGH_ALIASES},
    {CSV_COLUMN_MAPPING_R::LOW, LOW_ALIASES},
    {CSV_COLUMN_MAPPING_R::CLOSE, CLOSE_ALIASES},
    {CSV_COLUMN_MAPPING_R::VOLUME, VOLUME_ALIASES},
    {CSV_COLUMN_MAPPING_R::TICK_VOLUME, TICK_VOLUME_ALIASES},
    {CSV_COLUMN_MAPPING_R::SPREAD, SPREAD_ALIASES},
    {CSV_COLUMN_MAPPING_R::SYMBOL, SYMBOL_ALIASES},
    {CSV_COLUMN_MAPPING_R::EXCHANGE, EXCHANGE_ALIASES},
    {CSV_COLUMN_MAPPING_R::MARKET, MARKET_ALIASES},
    {CSV_COLUMN_MAPPING_R::OPEN_INTEREST, OPEN_INTEREST_ALIASES},
    {CSV_COLUMN_MAPPING_R::ADJUSTED_CLOSE, ADJUSTED_CLOSE_ALIASES},
    {CSV_COLUMN_MAPPING_R::DIVIDENDS, DIVIDEND_ALIASES},
    {CSV_COLUMN_MAPPING_R::STOCK_SPLITS, SPLIT_ALIASES},
}};

bool has_all(const ImportColumnMapping& mapping, std::initializer_list<ImportColumnRole> roles) {
    for (const auto role : roles) {
        if (!mapping.has_role(role)) {
            return false;
        }
    }
    return true;
}

bool has_ohlc(const ImportColumnMapping& m) { return has_all(m, {CSV_COLUMN_MAPPING_R::OPEN, CSV_COLUMN_MAPPING_R::HIGH, CSV_COLUMN_MAPPING_R::LOW, CSV_COLUMN_MAPPING_R::CLOSE}); }
bool has_bid_ask(const ImportColumnMapping& m) { return has_all(m, {CSV_COLUMN_MAPPING_R::BID, CSV_COLUMN_MAPPING_R::ASK}); }

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

//! A finite number with a point as decimal mark, or nothing.
std::optional<double> finite_number(std::string_view text) {
    const auto value = core::parse_double(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

bool all_blank(const std::vector<std::string>& cells) {
    for (const auto& cell : cells) {
        if (!core::trim_ascii(cell).empty()) {
            return false;
        }
    }
    return true;
}

//! "dd/mm/yyyy"-like start: one or two digits, "/" or "-", one or two digits,
//! "/" or "-", four digits, then a non-digit or the end; both leading numbers at most 12.
bool has_swappable_day_month(std::string_view cell) noexcept {
    std::size_t i = 0;
    int numbers[2] = {0, 0};
    for (int& number : numbers) {
        const std::size_t start = i;
        while (i < cell.size() && is_digit(cell[i]) && i - start < 2) {
            number = number * 10 + (cell[i] - '0');
            ++i;
        }
        if (i == start || i >= cell.size() || (cell[i] != '/' && cell[i] != '-')) {
            return false;
        }
        ++i;
    }
    for (int k = 0; k < 4; ++k, ++i) {
        if (i >= cell.size() || !is_digit(cell[i])) {
            return false;
        }
    }
    if (i < cell.size() && is_digit(cell[i])) {
        return false;
    }
    return numbers[0] <= 12 && numbers[1] <= 12;
}

}  // namespace

std::string clean_header(std::string_view cell) {
    std::string_view text = core::trim_ascii(cell);
    while (text.substr(0, BOM.size()) == BOM) {
        text.remove_prefix(BOM.size());
    }
    return std::string(text);
}

std::string normalize_header(std::string_view cell) {
    const std::string cleaned = clean_header(cell);
    std::string out;
    out.reserve(cleaned.size());
    bool pending_separator = false;
    for (const char raw : cleaned) {
        char c = raw;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if ((c >= 'a' && c <= 'z') || is_digit(c)) {
            if (pending_separator && !out.empty()) {
                out.push_back('_');
            }
            pending_separator = false;
            out.push_back(c);
        } else {
            pending_separator = true;
        }
    }
    return out;
}

bool header_names_utc(std::string_view header) {
    const std::string normalized = normalize_header(header);
    std::string_view rest = normalized;
    while (!rest.empty()) {
        const std::size_t cut = rest.find('_');
        const std::string_view word = rest.substr(0, cut);
        if (word == "utc" || word == "gmt") {
            return true;
        }
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    return false;
}

HeaderLookup header_lookup(std::span<const std::string> headers) {
    HeaderLookup lookup;
    for (const auto& header : headers) {
        lookup[normalize_header(header)] = clean_header(header);
    }
    return lookup;
}

std::string find_column(const HeaderLookup& lookup, AliasList aliases) {
    for (const std::string_view alias : aliases) {
        if (const auto found = lookup.find(normalize_header(alias)); found != lookup.end()) {
            return found->second;
        }
    }
    return {};
}

void assign_role(ImportColumnMapping& mapping, const HeaderLookup& lookup, ImportColumnRole role,
                 AliasList aliases) {
    std::string column = find_column(lookup, aliases);
    if (!column.empty()) {
        mapping.set_role(role, std::move(column));
    }
}

namespace {

//! A column named by the strftime pattern of its times, such as "%Y-%m-%d".
bool header_is_strftime_pattern(std::string_view header) {
    constexpr std::string_view FIELDS = "YymdHMSjbBe";
    for (std::size_t at = header.find('%'); at != std::string_view::npos && at + 1 < header.size();
         at = header.find('%', at + 1)) {
        if (FIELDS.find(header[at + 1]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

ImportColumnMapping detect_column_mapping(std::span<const std::string> headers) {
    const HeaderLookup lookup = header_lookup(headers);
    ImportColumnMapping mapping;
    for (const auto& [role, aliases] : ROLE_ALIASES) {
        assign_role(mapping, lookup, role, aliases);
    }
    std::string date = find_column(lookup, DATE_ALIASES);
    std::string time = find_column(lookup, TIME_ALIASES);
    if (!mapping.has_role(CSV_COLUMN_MAPPING_R::TIMESTAMP) && (date.empty() || time.empty())) {
        if (!time.empty()) {
            mapping.set_role(CSV_COLUMN_MAPPING_R::TIMESTAMP, time);
        } else if (!date.empty()) {
            mapping.set_role(CSV_COLUMN_MAPPING_R::TIMESTAMP, date);
        }
    }
    if (!mapping.has_role(CSV_COLUMN_MAPPING_R::TIMESTAMP) && date.empty() && time.empty()) {
        for (const auto& header : headers) {
            if (header_is_strftime_pattern(clean_header(header))) {
                mapping.set_role(CSV_COLUMN_MAPPING_R::TIMESTAMP, clean_header(header));
                break;
            }
        }
    }
    if (!date.empty()) {
        mapping.set_custom_field("date", std::move(date));
    }
    if (!time.empty()) {
        mapping.set_custom_field("time", std::move(time));
    }
    if (has_bid_ask(mapping)) {
        for (const auto& [field, aliases] : {std::pair{ASK_VOLUME_FIELD, AliasList(ASK_VOLUME_ALIASES)},
                                             std::pair{BID_VOLUME_FIELD, AliasList(BID_VOLUME_ALIASES)}}) {
            if (std::string column = find_column(lookup, aliases); !column.empty()) {
                mapping.set_custom_field(field, std::move(column));
            }
        }
    }
    return mapping;
}

ImportDataShape classify_mapping(const ImportColumnMapping& mapping) {
    if (!mapping.has_role(CSV_COLUMN_MAPPING_R::TIMESTAMP) && !mapping.has_custom_field("date")) {
        return ImportDataShape::UNKNOWN;
    }
    if (has_bid_ask(mapping)) {
        return ImportDataShape::TICK_BID_ASK;
    }
    if (mapping.has_role(CSV_COLUMN_MAPPING_R::LAST)) {
        return ImportDataShape::TICK_LAST;
    }
    if (has_ohlc(mapping)) {
        return mapping.has_role(CSV_COLUMN_MAPPING_R::VOLUME) ? ImportDataShape::OHLCV : ImportDataShape::OHLC;
    }
    return ImportDataShape::UNKNOWN;
}

AcquisitionDataType data_type_from_mapping(const ImportColumnMapping& mapping, const DataTypeOrText& requested,
                                           AcquisitionDataType fallback) {
    if (has_bid_ask(mapping)) {
        return AcquisitionDataType::TICK;
    }
    if (has_ohlc(mapping)) {
        return AcquisitionDataType::CANDLE;
    }
    return requested.member().value_or(fallback);
}

const ImportColumnMapping& mapping_or_default(const ImportColumnMapping& mapping,
                                              const ImportColumnMapping& fallback) noexcept {
    return mapping.empty() ? fallback : mapping;
}

int header_semantic_score(std::span<const std::string> headers) {
    const ImportColumnMapping mapping = detect_column_mapping(headers);
    int score = static_cast<int>(mapping.roles.size());
    if (mapping.has_role(CSV_COLUMN_MAPPING_R::TIMESTAMP) || mapping.has_custom_field("date")) {
        score += 2;
    }
    if (has_ohlc(mapping)) {
        score += 3;
    }
    if (has_bid_ask(mapping)) {
        score += 3;
    }
    return score;
}

std::string header_fingerprint(std::span<const std::string> headers) {
    std::string joined;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i > 0) {
            joined.push_back('|');
        }
        joined += normalize_header(headers[i]);
    }
    return core::sha256_hex(joined).substr(0, 24);
}

std::vector<std::string> positional_headers(std::size_t count) {
    std::vector<std::string> headers;
    headers.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        headers.push_back("Column " + std::to_string(i));
    }
    return headers;
}

std::optional<ImportColumnMapping> detect_headerless_bid_ask_structure(const CsvSampleText& sample,
                                                                       char delimiter,
                                                                       std::size_t first_row_line) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t line = first_row_line; line < sample.line_count() && rows.size() < HEADERLESS_ROWS; ++line) {
        auto cells = parse_csv_line(sample.line(line), delimiter);
        if (all_blank(cells)) {
            continue;
        }
        for (auto& cell : cells) {
            cell = std::string(core::trim_ascii(cell));
        }
        rows.push_back(std::move(cells));
    }
    if (rows.size() < 2) {
        return std::nullopt;
    }
    const std::size_t width = rows.front().size();
    if (width != 3 && width != 4) {
        return std::nullopt;
    }
    for (const auto& row : rows) {
        if (row.size() != width || !is_compact_tick_timestamp(row[0])) {
            return std::nullopt;
        }
        const auto bid = finite_number(row[1]);
        const auto ask = finite_number(row[2]);
        if (!bid || !ask || *bid < 0.0 || *ask < *bid) {
            return std::nullopt;
        }
        if (width == 4) {
            const auto volume = finite_number(row[3]);
            if (!volume || *volume < 0.0) {
                return std::nullopt;
            }
        }
    }
    ImportColumnMapping mapping;
    mapping.set_role(CSV_COLUMN_MAPPING_R::TIMESTAMP, "Column 1");
    mapping.set_role(CSV_COLUMN_MAPPING_R::BID, "Column 2");
    mapping.set_role(CSV_COLUMN_MAPPING_R::ASK, "Column 3");
    if (width == 4) {
        mapping.set_role(CSV_COLUMN_MAPPING_R::TICK_VOLUME, "Column 4");
    }
    return mapping;
}

namespace {

//! A cell that reads as a date or a date-time (not as a bare number).
bool csv_mapping_is_time_cell(std::string_view cell) {
    const std::string_view text = core::trim_ascii(cell);
    if (text.empty() || finite_number(text)) {
        return false;
    }
    if (is_compact_tick_timestamp(text)) {
        return true;
    }
    return parse_free_form_datetime(text, DateOrder::USUAL).has_value() ||
           parse_free_form_datetime(text, DateOrder::DAY_FIRST).has_value();
}

//! "17:00", "17:00:00.250", "1700", "170000": a time of day.
bool csv_mapping_is_clock_cell(std::string_view cell) {
    const std::string_view text = core::trim_ascii(cell);
    if (text.size() < 4 || text.size() > 15) {
        return false;
    }
    bool colon = false;
    for (const char c : text) {
        if (c == ':') {
            colon = true;
        } else if (!is_digit(c) && c != '.') {
            return false;
        }
    }
    const bool digits_only = text.find('.') == std::string_view::npos && !colon;
    return colon || (digits_only && (text.size() == 4 || text.size() == 6));
}

}  // namespace

bool is_data_row(const std::vector<std::string>& cells) {
    bool any = false;
    for (const auto& cell : cells) {
        const std::string_view text = core::trim_ascii(cell);
        if (text.empty() || is_missing_cell(text)) {
            continue;
        }
        if (!parse_float_cell(text) && !csv_mapping_is_time_cell(text) && !csv_mapping_is_clock_cell(text)) {
            return false;
        }
        any = true;
    }
    return any;
}

std::optional<ImportColumnMapping> detect_headerless_candle_structure(const CsvSampleText& sample, char delimiter,
                                                                      std::size_t first_row_line) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t line = first_row_line; line < sample.line_count() && rows.size() < HEADERLESS_ROWS; ++line) {
        auto cells = parse_csv_line(sample.line(line), delimiter);
        if (all_blank(cells)) {
            continue;
        }
        rows.push_back(std::move(cells));
    }
    if (rows.empty()) {
        return std::nullopt;
    }
    const std::size_t width = rows.front().size();
    // One timestamp column, or a date and a time column, before the prices.
    const bool split = width >= 6 && csv_mapping_is_clock_cell(rows.front()[1]) &&
                       csv_mapping_is_time_cell(rows.front()[0] + " " + rows.front()[1]);
    const std::size_t prices = split ? 2 : 1;
    if (width < prices + 4 || width > prices + 5) {
        return std::nullopt;
    }
    for (const auto& row : rows) {
        if (row.size() != width) {
            return std::nullopt;
        }
        if (split ? !csv_mapping_is_time_cell(row[0] + " " + row[1]) : !csv_mapping_is_time_cell(row[0])) {
            return std::nullopt;
        }
        std::array<double, 4> ohlc{};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto value = parse_float_cell(row[prices + i]);
            if (!value || !std::isfinite(*value) || *value < 0.0) {
                return std::nullopt;
            }
            ohlc[i] = *value;
        }
        if (ohlc[1] < std::max({ohlc[0], ohlc[2], ohlc[3]}) || ohlc[2] > std::min({ohlc[0], ohlc[1], ohlc[3]})) {
            return std::nullopt;
        }
        if (width == prices + 5) {
            const auto volume = parse_float_cell(row[prices + 4]);
            if (!is_missing_cell(row[prices + 4]) && (!volume || *volume < 0.0)) {
                return std::nullopt;
            }
        }
    }
    const std::vector<std::string> names = positional_headers(width);
    ImportColumnMapping mapping;
    if (split) {
        mapping.set_custom_field("date", names[0]);
        mapping.set_custom_field("time", names[1]);
    } else {
        mapping.set_role(CSV_COLUMN_MAPPING_R::TIMESTAMP, names[0]);
    }
    mapping.set_role(CSV_COLUMN_MAPPING_R::OPEN, names[prices]);
    mapping.set_role(CSV_COLUMN_MAPPING_R::HIGH, names[prices + 1]);
    mapping.set_role(CSV_COLUMN_MAPPING_R::LOW, names[prices + 2]);
    mapping.set_role(CSV_COLUMN_MAPPING_R::CLOSE, names[prices + 3]);
    if (width == prices + 5) {
        mapping.set_role(CSV_COLUMN_MAPPING_R::VOLUME, names[prices + 4]);
    }
    return mapping;
}

bool sample_has_ambiguous_date_order(const CsvSampleText& sample, char delimiter, std::size_t header_row_line,
                                     const ImportColumnMapping& mapping, bool has_header) {
    std::string column = mapping.column_for(CSV_COLUMN_MAPPING_R::TIMESTAMP);
    if (column.empty()) {
        column = mapping.column_for("date");
    }
    if (column.empty() || header_row_line >= sample.line_count()) {
        return false;
    }
    const auto header_cells = parse_csv_line(sample.line(header_row_line), delimiter);
    std::vector<std::string> names;
    if (has_header) {
        for (const auto& cell : header_cells) {
            names.push_back(clean_header(cell));
        }
    } else {
        names = positional_headers(header_cells.size());
    }
    std::size_t position = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == column) {
            position = i;
            break;
        }
    }
    if (position == names.size()) {
        return false;
    }
    const std::size_t first = has_header ? header_row_line + 1 : header_row_line;
    const std::size_t end = std::min(sample.line_count(), first + AMBIGUITY_ROWS);
    for (std::size_t line = first; line < end; ++line) {
        const auto cells = parse_csv_line(sample.line(line), delimiter);
        if (position < cells.size() && has_swappable_day_month(core::trim_ascii(cells[position]))) {
            return true;
        }
    }
    return false;
}

}  // namespace tav::providers::imports
