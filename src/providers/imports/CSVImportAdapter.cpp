// providers/imports/CSVImportAdapter.cpp
#include "providers/imports/CSVImportAdapter.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/AsciiText.hpp"
#include "core/CsvReader.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/imports/CsvColumnMapping.hpp"
#include "providers/imports/CsvSampleText.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportNameInference.hpp"

namespace tav::providers::imports {

namespace {

constexpr int STRONG_HEADER_SCORE = 5;
constexpr const char* NOT_TEXT = "The selected file is not a text file of rows and columns.";
constexpr const char* HEADER_ONLY = "The selected file has column names but no data rows.";
constexpr const char* EMPTY_FILE = "The selected file is empty.";
constexpr const char* WEB_PAGE = "The selected file is a web page (HTML), not exported market data.";
constexpr const char* HISTDATA_REPORT =
    "The selected file is HistData's report of the gaps in its data, not the data itself: import the CSV file "
    "of the same name, or the ZIP archive it came in.";

//! A file that holds no market data of any layout, whatever its name: no
//! other adapter could read it either, so it is refused with its reason.
class NotMarketData final : public ImportWorkflowError {
public:
    explicit NotMarketData(const char* reason) : ImportWorkflowError(ImportErrorCategory::FORMAT_UNRECOGNIZED, reason) {}
};

//! Nothing but blanks, line ends, cell separators and byte-order marks.
bool holds_nothing(std::string_view bytes) noexcept {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\f' || b == ',' || b == ';' || b == '|' ||
               b == 0xEF || b == 0xBB || b == 0xBF;
    });
}

//! An HTML document: it opens with a tag and names the page's own elements.
bool is_web_page(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string_view::npos || text[first] != '<') {
        return false;
    }
    const std::string head = ascii_lower(text.substr(first, 4096));
    for (const char* tag : {"<!doctype html", "<html", "<head", "<body"}) {
        if (head.find(tag) != std::string::npos) {
            return true;
        }
    }
    return false;
}

//! `text` starts with `word`, letters in either case; it is then taken off.
bool take_word(std::string_view& text, std::string_view word) {
    if (!core::ascii_iequals(text.substr(0, word.size()), word)) {
        return false;
    }
    text.remove_prefix(word.size());
    return true;
}

//! `text` starts with digits, exactly `count` of them unless it is 0 (one or
//! more); they are then taken off.
bool take_digits(std::string_view& text, std::size_t count) {
    std::size_t found = 0;
    while (found < text.size() && text[found] >= '0' && text[found] <= '9') ++found;
    if (found == 0 || (count != 0 && found != count)) {
        return false;
    }
    text.remove_prefix(found);
    return true;
}

//! "Gap of 63s found between 20170102020000 and 20170102020103.", in either
//! case, spaces around it and the full stop optional. Read by hand: a line
//! of a file can hold any number of digits.
bool is_gap_line(std::string_view text) {
    text = core::trim_ascii(text);
    if (text.ends_with('.')) text.remove_suffix(1);
    return take_word(text, "gap of ") && take_digits(text, 0) && take_word(text, "s found between ") &&
           take_digits(text, 14) && take_word(text, " and ") && take_digits(text, 14) && text.empty();
}

//! HistData's status report that comes beside each of its CSV files:
//! "HistData.com (c) ..." then lines "Gap of 63s found between 20170102020000 and 20170102020103."
bool is_histdata_report(const CsvSampleText& sample) {
    std::size_t looked = 0;
    for (std::size_t line = 0; line < sample.line_count() && looked < 40; ++line) {
        const std::string_view text = core::trim_ascii(sample.line(line));
        if (text.empty()) {
            continue;
        }
        ++looked;
        if ((looked == 1 && ascii_lower(text.substr(0, 12)) == "histdata.com") || is_gap_line(text)) {
            return true;
        }
    }
    return false;
}

//! NUL bytes, or more than one in a hundred control bytes other than blanks and line ends.
bool looks_binary(std::string_view bytes) noexcept {
    std::size_t control = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) {
            return true;
        }
        control += b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' ? 1 : 0;
    }
    return control * 100 > bytes.size();
}

struct HeaderRow {
    std::vector<std::string> cells;
    std::size_t line = 0;
    int score = 0;
};

HeaderRow find_header_row(const CsvSampleText& sample, char delimiter) {
    HeaderRow best;
    bool found = false;
    for (std::size_t line = 0; line < sample.line_count(); ++line) {
        std::vector<std::string> cells = parse_csv_line(sample.line(line), delimiter);
        for (auto& cell : cells) {
            cell = clean_header(cell);
        }
        if (std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return cell.empty(); })) {
            continue;
        }
        const int score = header_semantic_score(cells);
        if (!found || score > best.score) {
            best = HeaderRow{std::move(cells), line, score};
            found = true;
        }
        if (score >= STRONG_HEADER_SCORE) {
            break;
        }
    }
    return best;
}

}  // namespace

std::filesystem::path CSVImportAdapter::single_path(const ImportSource& source) {
    if (source.paths.size() != 1) {
        throw core::ValueError("CSV import expects exactly one file.");
    }
    const std::filesystem::path& path = source.paths.front();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw core::FileNotFoundError("CSV file was not found: " + path.string());
    }
    return path;
}

std::string CSVImportAdapter::detect_encoding(const std::filesystem::path& path) {
    const core::MappedFile file(path);
    return std::string(detect_text_encoding(file.text()));
}

std::pair<std::vector<std::string>, std::size_t> CSVImportAdapter::detect_headers(const CsvSampleText& sample,
                                                                                  char delimiter) {
    HeaderRow row = find_header_row(sample, delimiter);
    return {std::move(row.cells), row.line};
}

std::optional<char> CSVImportAdapter::delimiter_choice(const ImportOptions& options) {
    if (!options.metadata.is_object()) {
        return std::nullopt;
    }
    const auto found = options.metadata.find(DELIMITER_CHOICE_KEY);
    if (found == options.metadata.end() || !found->is_string()) {
        return std::nullopt;
    }
    return usable_delimiter(found->get_ref<const std::string&>());
}

std::optional<char> CSVImportAdapter::usable_delimiter(std::string_view text) noexcept {
    if (text == "\\t" || text == "\t") {
        return '\t';
    }
    if (text.size() != 1) {
        return std::nullopt;
    }
    const auto c = static_cast<unsigned char>(text.front());
    // A quote opens quoted cells, and a letter or digit is part of the values.
    if (c < 0x20 || c >= 0x7F || c == '"' || std::isalnum(c) != 0) {
        return std::nullopt;
    }
    return text.front();
}

std::optional<bool> CSVImportAdapter::first_row_choice(const ImportOptions& options) {
    if (!options.metadata.is_object()) {
        return std::nullopt;
    }
    const auto found = options.metadata.find("first_row_is_data");
    if (found == options.metadata.end() || !found->is_boolean()) {
        return std::nullopt;
    }
    return found->get<bool>();
}

CSVDetectionResult CSVImportAdapter::detect_source(const ImportSource& source,
                                                   std::optional<bool> first_row_is_data,
                                                   std::optional<char> delimiter) const {
    const std::filesystem::path path = single_path(source);
    CSVDetectionResult result;
    CsvSampleText sample{std::string{}};
    {
        const core::MappedFile file(path);
        if (holds_nothing(file.text())) {
            throw NotMarketData(EMPTY_FILE);
        }
        if (looks_binary(file.text().substr(0, READ_BYTES))) {
            throw ImportWorkflowError(ImportErrorCategory::FORMAT_UNRECOGNIZED, NOT_TEXT);
        }
        result.encoding = std::string(detect_text_encoding(file.text()));
        sample = CsvSampleText(decode_text_prefix(file.text(), result.encoding, READ_BYTES));
    }
    if (is_web_page(sample.text())) {
        throw NotMarketData(WEB_PAGE);
    }
    if (is_histdata_report(sample)) {
        throw NotMarketData(HISTDATA_REPORT);
    }
    result.delimiter = delimiter.value_or(detect_delimiter(sample));

    HeaderRow header = find_header_row(sample, result.delimiter);
    if (header.cells.empty()) {
        throw core::ValueError("CSV header row was not detected.");
    }
    result.header_row_index = header.line;
    const bool rows_follow = [&] {
        for (std::size_t line = header.line + 1; line < sample.line_count(); ++line) {
            if (!core::trim_ascii(sample.line(line)).empty()) {
                return true;
            }
        }
        return false;
    }();
    // A first row whose cells all read as numbers and times is data, whatever
    // the number of columns, unless the user said it is the header.
    const bool header_chosen = first_row_is_data.has_value() && !*first_row_is_data;
    const bool data_first =
        !header_chosen && (first_row_is_data.value_or(false) || (header.score == 0 && is_data_row(header.cells)));
    std::optional<ImportColumnMapping> headerless;
    if (!header_chosen && (header.score == 0 || data_first)) {
        headerless = detect_headerless_bid_ask_structure(sample, result.delimiter, header.line);
    }
    if (!headerless && data_first) {
        headerless = detect_headerless_candle_structure(sample, result.delimiter, header.line);
    }
    if (headerless || data_first) {
        result.headers = positional_headers(header.cells.size());
        result.mapping = headerless ? std::move(*headerless) : ImportColumnMapping{};
        result.has_header = false;
    } else {
        if (!rows_follow) {
            throw ImportWorkflowError(ImportErrorCategory::FORMAT_UNRECOGNIZED, HEADER_ONLY);
        }
        result.headers = std::move(header.cells);
        result.mapping = detect_column_mapping(result.headers);
    }

    const ImportColumnMapping& mapping = result.mapping;
    result.data_type = data_type_from_mapping(mapping, AcquisitionDataType::TICK, AcquisitionDataType::TICK);
    result.data_shape = classify_mapping(mapping);
    const bool has_timestamp = mapping.has_role(ImportColumnRole::TIMESTAMP) ||
                               (mapping.has_custom_field("date") && mapping.has_custom_field("time"));
    if (!has_timestamp) {
        result.warnings.emplace_back("Timestamp column was not detected automatically.");
    }
    if (result.data_type == AcquisitionDataType::TICK &&
        !(mapping.has_role(ImportColumnRole::BID) && mapping.has_role(ImportColumnRole::ASK))) {
        result.warnings.emplace_back("Bid/Ask columns were not detected automatically.");
    }
    // Whole hundredths, so 0.85 is the double nearest to 0.85 and not 0.8500000000000001.
    const auto assigned = static_cast<int>(mapping.roles.size() + mapping.custom_fields.size());
    const bool known_shape = result.data_shape != ImportDataShape::UNKNOWN;
    result.confidence = std::min(94, 25 + 10 * assigned + (known_shape ? 20 : 0)) / 100.0;
    const bool ambiguous = sample_has_ambiguous_date_order(sample, result.delimiter, result.header_row_index,
                                                           mapping, result.has_header);
    if (ambiguous) {
        result.warnings.emplace_back("Date order is ambiguous and requires confirmation.");
    }
    result.mapping_required = !known_shape || result.confidence < 0.7 || ambiguous;
    result.header_fingerprint = header_fingerprint(result.headers);
    return result;
}

std::optional<ImportFormatDetection> CSVImportAdapter::detect(const ImportSource& source) const {
    CSVDetectionResult found;
    const bool text_name = !source.paths.empty() && [&] {
        const std::string extension = ascii_lower(source.paths.front().extension().string());
        return extension == ".csv" || extension == ".txt" || extension == ".tsv";
    }();
    try {
        found = detect_source(source);
    } catch (const NotMarketData&) {
        throw;
    } catch (const ImportWorkflowError&) {
        // A file named as text that holds no rows is refused with its reason.
        if (text_name) {
            throw;
        }
        return std::nullopt;
    } catch (const core::OsError&) {
        return std::nullopt;
    } catch (const core::ValueError&) {
        return std::nullopt;
    }
    ImportFormatDetection detection;
    detection.adapter_id = ADAPTER_ID;
    detection.format_id = ImportFormat::CSV;
    detection.confidence = std::min(0.99, found.confidence);
    if (ascii_lower(source.paths.front().extension().string()) == ".csv") {
        detection.matched_by.emplace_back("extension");
    }
    if (!found.headers.empty()) {
        detection.matched_by.emplace_back("header");
    }
    if (!found.mapping.roles.empty()) {
        detection.matched_by.emplace_back("schema");
    }
    detection.warnings = found.warnings;
    detection.metadata = core::Json{{"delimiter", std::string(1, found.delimiter)},
                                    {"encoding", found.encoding},
                                    {"headers", found.headers},
                                    {"data_type", core::enum_text(found.data_type)},
                                    {"data_shape", core::enum_text(found.data_shape)},
                                    {"header_row_index", found.header_row_index},
                                    {"has_header", found.has_header},
                                    {"header_fingerprint", found.header_fingerprint},
                                    {"mapping_required", found.mapping_required},
                                    {"adapter_priority", ADAPTER_PRIORITY}};
    return detection;
}

std::string CSVImportAdapter::symbol_from_source(const ImportSource& source) {
    const std::string stem =
        source.paths.empty() ? source.display_name : source.paths.front().stem().string();
    SymbolExchangeInference inferred = infer_symbol_exchange(stem);
    if (!inferred.normalized_symbol.empty()) {
        return inferred.normalized_symbol;
    }
    const std::size_t cut = stem.find_first_of("_- .");
    return ascii_upper(stem.substr(0, cut));
}

}  // namespace tav::providers::imports
