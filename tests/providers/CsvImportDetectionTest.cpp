// tests/providers/CsvImportDetectionTest.cpp
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/Sha256.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/CsvColumnMapping.hpp"
#include "providers/imports/CsvSampleText.hpp"
#include "providers/imports/ImportNameInference.hpp"

namespace tav::providers::imports {
namespace {

using testing::import_fixture;
using testing::ImportTempFolder;
using R = ImportColumnRole;

constexpr const char* NO_TIMESTAMP = "Timestamp column was not detected automatically.";
constexpr const char* NO_BID_ASK = "Bid/Ask columns were not detected automatically.";
constexpr const char* AMBIGUOUS = "Date order is ambiguous and requires confirmation.";

const std::string HEADERLESS_TICKS =
    "20240102 093015250,1.10450,1.10462,0\n"
    "20240102 093015500,1.10451,1.10463,1\n"
    "20240102 093016000,1.10449,1.10460,0\n";

CSVDetectionResult detect_text(const ImportTempFolder& folder, const std::string& text,
                               const std::string& name = "data.csv") {
    return CSVImportAdapter{}.detect_source(ImportSource::from_path(folder.write(name, text)));
}

std::vector<std::pair<R, std::string>> roles(std::initializer_list<std::pair<R, std::string>> list) { return list; }

TEST(CsvImportDetectionTest, HeaderRowsMapToRolesShapeTypeAndConfidence) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::pair<R, std::string>> roles;
        ImportDataShape shape;
        AcquisitionDataType type;
        double confidence;
        bool mapping_required;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"bid/ask ticks", "timestamp,bid,ask,volume\n2024-01-02T09:30:15,1.1045,1.1046,3\n",
         roles({{R::TIMESTAMP, "timestamp"}, {R::BID, "bid"}, {R::ASK, "ask"}, {R::VOLUME, "volume"}}),
         ImportDataShape::TICK_BID_ASK, AcquisitionDataType::TICK, 0.85, false, {}},
        {"daily bars with adjusted close", "Date,Open,High,Low,Close,Adj Close,Volume\n2024-01-02,1,2,0.5,1.5,1.4,10\n",
         roles({{R::OPEN, "Open"}, {R::HIGH, "High"}, {R::LOW, "Low"}, {R::CLOSE, "Close"}, {R::VOLUME, "Volume"},
                {R::ADJUSTED_CLOSE, "Adj Close"}, {R::TIMESTAMP, "Date"}}),
         ImportDataShape::OHLCV, AcquisitionDataType::CANDLE, 0.94, false, {}},
        {"a time column alone is the timestamp", "<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>\n09:00,1,2,0.5,1.5\n",
         roles({{R::OPEN, "<OPEN>"}, {R::HIGH, "<HIGH>"}, {R::LOW, "<LOW>"}, {R::CLOSE, "<CLOSE>"},
                {R::TIMESTAMP, "<TIME>"}}),
         ImportDataShape::OHLC, AcquisitionDataType::CANDLE, 0.94, false, {}},
        {"a column named by its strftime pattern is the timestamp",
         "\"%Y-%m-%d\",Open,High,Low,Close,Change %\n2024-01-02,1,2,0.5,1.5,0.1\n",
         roles({{R::OPEN, "Open"}, {R::HIGH, "High"}, {R::LOW, "Low"}, {R::CLOSE, "Close"},
                {R::TIMESTAMP, "%Y-%m-%d"}}),
         ImportDataShape::OHLC, AcquisitionDataType::CANDLE, 0.94, false, {}},
        {"alias order beats column order", "Timestamp,vol,Open,High,Low,Close,Volume\n2024-01-02,1,1,2,0.5,1.5,10\n",
         roles({{R::TIMESTAMP, "Timestamp"}, {R::OPEN, "Open"}, {R::HIGH, "High"}, {R::LOW, "Low"},
                {R::CLOSE, "Close"}, {R::VOLUME, "Volume"}}),
         ImportDataShape::OHLCV, AcquisitionDataType::CANDLE, 0.94, false, {}},
        {"last-price ticks", "timestamp,price,volume\n2024-01-02T09:30:15,101.5,3\n",
         roles({{R::TIMESTAMP, "timestamp"}, {R::LAST, "price"}, {R::VOLUME, "volume"}}),
         ImportDataShape::TICK_LAST, AcquisitionDataType::TICK, 0.75, false, {NO_BID_ASK}},
        {"nothing recognised", "alpha,beta\n1,2\n", {}, ImportDataShape::UNKNOWN, AcquisitionDataType::TICK, 0.25,
         true, {NO_TIMESTAMP, NO_BID_ASK}},
        {"prices without a time", "Open,High,Low,Close\n1,2,0.5,1.5\n",
         roles({{R::OPEN, "Open"}, {R::HIGH, "High"}, {R::LOW, "Low"}, {R::CLOSE, "Close"}}),
         ImportDataShape::UNKNOWN, AcquisitionDataType::CANDLE, 0.65, true, {NO_TIMESTAMP}},
    };
    ImportTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CSVDetectionResult result = detect_text(folder, c.text);
        EXPECT_EQ(result.mapping.roles, c.roles);
        EXPECT_EQ(result.data_shape, c.shape);
        EXPECT_EQ(result.data_type, c.type);
        EXPECT_DOUBLE_EQ(result.confidence, c.confidence);
        EXPECT_EQ(result.mapping_required, c.mapping_required);
        EXPECT_EQ(result.warnings, c.warnings);
        EXPECT_TRUE(result.has_header);
        EXPECT_EQ(result.header_row_index, 0u);
    }
}

TEST(CsvImportDetectionTest, SeparateDateAndTimeColumnsStayCustomFieldsWithoutATimestampRole) {
    ImportTempFolder folder;
    const auto result = detect_text(folder, "Date,Time,Open,High,Low,Close,Volume\n2024-01-02,09:00,1,2,0.5,1.5,10\n");
    EXPECT_FALSE(result.mapping.has_role(R::TIMESTAMP));
    EXPECT_EQ(result.mapping.custom_fields,
              (std::vector<std::pair<std::string, std::string>>{{"date", "Date"}, {"time", "Time"}}));
    EXPECT_EQ(header_semantic_score(result.headers), 10);
    EXPECT_DOUBLE_EQ(result.confidence, 0.94);
    EXPECT_TRUE(result.warnings.empty());
}

TEST(CsvImportDetectionTest, HeaderlessTicksGetPositionalColumnsOnlyWhenEveryRowFitsTheLayout) {
    ImportTempFolder folder;
    const auto headerless = detect_text(folder, HEADERLESS_TICKS);
    EXPECT_FALSE(headerless.has_header);
    EXPECT_EQ(headerless.headers, (std::vector<std::string>{"Column 1", "Column 2", "Column 3", "Column 4"}));
    EXPECT_EQ(headerless.mapping.roles, roles({{R::TIMESTAMP, "Column 1"}, {R::BID, "Column 2"},
                                               {R::ASK, "Column 3"}, {R::TICK_VOLUME, "Column 4"}}));
    EXPECT_DOUBLE_EQ(headerless.confidence, 0.85);
    EXPECT_FALSE(headerless.mapping_required);
    EXPECT_EQ(headerless.header_fingerprint,
              core::sha256_hex("column_1|column_2|column_3|column_4").substr(0, 24));

    const auto three_cells = detect_text(folder, "20240102 093015250,1.1,1.2\n20240102 093016250,1.1,1.1\n");
    EXPECT_FALSE(three_cells.has_header);
    EXPECT_DOUBLE_EQ(three_cells.confidence, 0.75);

    // Rows of numbers and times are data even when they fit no layout: the
    // columns are positional and the mapping is left to the user.
    const std::pair<std::string, bool> broken[] = {
        {"20240102 093015250,1.10450,1.10462,0\n20240102 093015500,1.10463,1.10451,0\n", false},  // ask below bid
        {"20240102 093015250,1.10450,1.10462,0\n20240102 093015500,1.10451,1.10463,0,7\n", false},  // five cells
        {"20240102 093015250,1.10450,1.10462,0\n", false},                                          // one data line
        {"20240102 09301525,1.10450,1.10462,0\n20240102 093015500,1.10451,1.10463,0\n", false},  // eight time digits
        {"20240102 093015250,1.10450,1.10462,-1\n20240102 093015500,1.10451,1.10463,0\n", false},  // negative volume
    };
    for (const auto& [text, header] : broken) {
        SCOPED_TRACE(text);
        const auto result = detect_text(folder, text);
        EXPECT_EQ(result.has_header, header);
        EXPECT_TRUE(result.mapping.empty());
        EXPECT_EQ(result.data_shape, ImportDataShape::UNKNOWN);
        EXPECT_DOUBLE_EQ(result.confidence, 0.25);
        EXPECT_TRUE(result.mapping_required);
        EXPECT_EQ(result.warnings, (std::vector<std::string>{NO_TIMESTAMP, NO_BID_ASK}));
    }
}

TEST(CsvImportDetectionTest, LineEndsAndBlankLinesCountAsPhysicalLinesEverywhere) {
    ImportTempFolder folder;
    // The same content with LF, CRLF, lone CR and mixed line ends.
    const std::string ends[] = {"\n", "\r\n", "\r"};
    for (const auto& end : ends) {
        SCOPED_TRACE(static_cast<int>(end.back()));
        const auto header = detect_text(folder, "timestamp,bid,ask" + end + "2024-01-02,1.1,1.2" + end);
        EXPECT_EQ(header.headers, (std::vector<std::string>{"timestamp", "bid", "ask"}));
        const auto ticks = detect_text(folder, "20240102 093015250,1.1,1.2" + end + "20240102 093016250,1.1,1.1" + end);
        EXPECT_FALSE(ticks.has_header);
    }
    const auto mixed = detect_text(folder, "Title\r\n\rtimestamp,bid,ask\n2024-01-02,1.1,1.2\r\n");
    EXPECT_EQ(mixed.header_row_index, 2u);

    // Two blank lines above: the header search, the headerless test and the
    // date-order probe all take line 2 as the first row.
    const auto blank_header = detect_text(folder, "\n\nDate,Open,High,Low,Close\n03/04/2024,1,2,0.5,1.5\n");
    EXPECT_EQ(blank_header.header_row_index, 2u);
    EXPECT_EQ(blank_header.warnings, (std::vector<std::string>{AMBIGUOUS}));
    const auto blank_ticks = detect_text(folder, "\n\n" + HEADERLESS_TICKS);
    EXPECT_FALSE(blank_ticks.has_header);
    EXPECT_EQ(blank_ticks.header_row_index, 2u);
    // Blank lines between data rows are skipped as rows.
    const auto gaps = detect_text(folder, "20240102 093015250,1.1,1.2\n\n\n20240102 093016250,1.1,1.1\n");
    EXPECT_FALSE(gaps.has_header);
}

TEST(CsvImportDetectionTest, TitleLinesAboveTheHeaderAreSkippedByScore) {
    // A cp1252 export: title lines, a German header (no alias), then the header row.
    const auto result = CSVImportAdapter{}.detect_source(ImportSource::from_path(import_fixture("DAX_M1_export.csv")));
    EXPECT_EQ(result.encoding, "cp1252");
    EXPECT_EQ(result.delimiter, ';');
    EXPECT_EQ(result.header_row_index, 4u);
    EXPECT_EQ(result.data_shape, ImportDataShape::OHLCV);
    EXPECT_EQ(result.data_type, AcquisitionDataType::CANDLE);
    EXPECT_FALSE(result.mapping_required);
}

TEST(CsvImportDetectionTest, OnlySwappableSlashOrDashDatesMakeTheOrderAmbiguous) {
    struct Case {
        const char* date;
        bool ambiguous;
    };
    const Case cases[] = {
        {"03/04/2024", true},  {"3-4-2024 09:00", true}, {"12/12/2024", true},  {"13/04/2024", false},
        {"04/13/2024", false}, {"2024-04-03", false},    {"03.04.2024", false}, {"03/04/20245", false},
        {"03/04/24", false},
    };
    ImportTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const auto result = detect_text(
            folder, "Date,Open,High,Low,Close\n13/01/2024,1,2,0.5,1.5\n" + std::string(c.date) + ",1,2,0.5,1.5\n");
        EXPECT_EQ(!result.warnings.empty() && result.warnings.back() == AMBIGUOUS, c.ambiguous);
        EXPECT_EQ(result.mapping_required, c.ambiguous);
    }
    // Only the first 30 rows after the header are probed.
    std::string late = "Date,Open,High,Low,Close\n";
    for (int i = 0; i < 30; ++i) {
        late += "2024-01-02,1,2,0.5,1.5\n";
    }
    EXPECT_FALSE(detect_text(folder, late + "03/04/2024,1,2,0.5,1.5\n").mapping_required);
}

TEST(CsvImportDetectionTest, TheDelimiterIsSniffedFromQuotesOrConsistentCounts) {
    struct Case {
        const char* label;
        std::string text;
        char delimiter;
    };
    const Case cases[] = {
        {"quoted semicolons",
         "\"Date\";\"Open\";\"High\";\"Low\";\"Close\"\n\"2024-01-02\";\"1,5\";\"2,5\";\"1,0\";\"2,0\"\n", ';'},
        {"tabs", "Date\tOpen\tHigh\tLow\tClose\n2024-01-02\t1\t2\t0.5\t1.5\n", '\t'},
        {"bars", "Date|Open|High|Low|Close\n2024-01-02|1|2|0.5|1.5\n", '|'},
        {"semicolons with decimal commas", "Date;Open;Close\n2024-01-02;1,5;1,6\n2024-01-03;1,6;1,7\n", ';'},
        {"comma before semicolon", "a,b;c\n1,2;3\n", ','},
        {"nothing decides", "single\nvalue\n", ','},
    };
    ImportTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(detect_text(folder, c.text).delimiter, c.delimiter);
    }
}

TEST(CsvImportDetectionTest, ADelimiterTheUserChoseSplitsTheCellsTheSniffCannot) {
    ImportTempFolder folder;
    const auto source =
        ImportSource::from_path(folder.write("export.csv", "Date:Open:High:Low:Close\n20240102:1.5:2.5:1.0:2.0\n"
                                                           "20240103:2.0:2.6:1.9:2.4\n"));
    const CSVImportAdapter adapter;
    const CSVDetectionResult sniffed = adapter.detect_source(source);
    EXPECT_EQ(sniffed.headers, (std::vector<std::string>{"Date:Open:High:Low:Close"}));
    EXPECT_TRUE(sniffed.mapping_required);
    const CSVDetectionResult chosen = adapter.detect_source(source, std::nullopt, ':');
    EXPECT_EQ(chosen.delimiter, ':');
    EXPECT_EQ(chosen.headers, (std::vector<std::string>{"Date", "Open", "High", "Low", "Close"}));
    EXPECT_EQ(chosen.data_shape, ImportDataShape::OHLC);

    // The choice travels in the options; only one usable character counts.
    struct Case {
        const char* text;
        std::optional<char> delimiter;
    };
    for (const Case& c : {Case{":", ':'}, Case{"\\t", '\t'}, Case{"\t", '\t'}, Case{" ", ' '}, Case{"", std::nullopt},
                          Case{"::", std::nullopt}, Case{"x", std::nullopt}, Case{"7", std::nullopt},
                          Case{"\"", std::nullopt}, Case{"\xC2\xA7", std::nullopt}}) {
        ImportOptions options;
        options.metadata = core::Json{{CSVImportAdapter::DELIMITER_CHOICE_KEY, c.text}};
        EXPECT_EQ(CSVImportAdapter::delimiter_choice(options), c.delimiter) << c.text;
    }
    ImportOptions options;
    options.metadata = core::Json{{CSVImportAdapter::DELIMITER_CHOICE_KEY, ":"}};
    const ImportPreview one_column = adapter.preview(source, {});
    EXPECT_NE(std::find(one_column.warnings.begin(), one_column.warnings.end(),
                        "Only one column was found: set the delimiter that separates the file's cells in Column "
                        "Mapping."),
              one_column.warnings.end());
    const ImportPreview split = adapter.preview(source, options);
    EXPECT_EQ(split.columns.size(), 5U);
    EXPECT_EQ(split.metadata["delimiter"], ":");
    EXPECT_EQ(split.detection.metadata["delimiter"], ":");
    options.timezone = {ImportTimezoneMode::PROVIDER_TIME, "UTC", "", empty_metadata()};
    options.timeframe = "D1";
    const ImportAdapterResult imported = adapter.import_data(source, options, {}, nullptr);
    EXPECT_EQ(imported.dataset.record_count(), 2U);
}

TEST(CsvImportDetectionTest, EncodingIsDecidedInOnePassAndAByteOrderMarkLeavesTheFirstHeader) {
    struct Case {
        std::string bytes;
        const char* encoding;
    };
    const Case cases[] = {
        {"plain ascii", "utf-8-sig"},
        {"\xEF\xBB\xBFmarked", "utf-8-sig"},
        {"caf\xC3\xA9", "utf-8-sig"},
        {"caf\xE9 \x80", "cp1252"},
        {"\xC0\xAF overlong", "cp1252"},
        {"\xED\xA0\x80 surrogate", "cp1252"},
        {"undefined \x81 in cp1252", "latin-1"},
        {"cut \xE2\x82", "cp1252"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_text_encoding(c.bytes), c.encoding) << c.bytes;
    }
    EXPECT_EQ(decode_text_prefix("\x80\x9F\xFF", "cp1252", 10), "\xE2\x82\xAC\xC5\xB8\xC3\xBF");
    EXPECT_EQ(decode_text_prefix("\x81", "latin-1", 10), "\xC2\x81");
    EXPECT_EQ(decode_text_prefix("\xEF\xBB\xBF\xC3\xA9\xC3\xA9x", "utf-8-sig", 2), "\xC3\xA9\xC3\xA9");

    ImportTempFolder folder;
    const auto result = detect_text(folder, "\xEF\xBB\xBFtimestamp,bid,ask\n2024-01-02,1.1,1.2\n");
    EXPECT_EQ(result.encoding, "utf-8-sig");
    EXPECT_EQ(result.headers.front(), "timestamp");
    EXPECT_TRUE(result.mapping.has_role(R::TIMESTAMP));
}

TEST(CsvImportDetectionTest, DetectClaimsReadableTextAndNothingElse) {
    ImportTempFolder folder;
    const CSVImportAdapter adapter;

    const auto claim =
        adapter.detect(ImportSource::from_path(folder.write("EURUSD.CSV", "timestamp,bid,ask\n2024-01-02,1.1,1.2\n")));
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(claim->adapter_id, "csv");
    EXPECT_EQ(claim->format_id, ImportFormat::CSV);
    EXPECT_EQ(claim->matched_by, (std::vector<std::string>{"extension", "header", "schema"}));
    EXPECT_EQ(claim->adapter_priority(), 10);
    const core::Json& meta = claim->metadata;
    EXPECT_EQ(meta["delimiter"], ",");
    EXPECT_EQ(meta["encoding"], "utf-8-sig");
    EXPECT_EQ(meta["headers"], core::Json::array({"timestamp", "bid", "ask"}));
    EXPECT_EQ(meta["data_type"], "tick");
    EXPECT_EQ(meta["data_shape"], "tick_bid_ask");
    EXPECT_EQ(meta["header_row_index"], 0);
    EXPECT_EQ(meta["has_header"], true);
    EXPECT_EQ(meta["mapping_required"], false);
    EXPECT_EQ(meta["header_fingerprint"], core::sha256_hex("timestamp|bid|ask").substr(0, 24));

    // Any readable text, whatever its name, at low confidence; binary bytes are
    // no claim, and under a text file's name they are refused with the reason,
    // as is a header without rows.
    const auto unknown = adapter.detect(ImportSource::from_path(folder.write("notes.txt", "just words\n1 2\n")));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->matched_by, (std::vector<std::string>{"header"}));
    const std::string binary("PK\x03\x04\x14\x00\x08\x00\x90\xFF\x01", 11);
    EXPECT_FALSE(adapter.detect(ImportSource::from_path(folder.write("data.zip", binary))));
    const auto latin = adapter.detect(ImportSource::from_path(folder.write("latin.csv", "Zeit;Kurs\n1;\x90\n")));
    ASSERT_TRUE(latin.has_value());
    EXPECT_EQ(latin->metadata["encoding"], "latin-1");
    EXPECT_EQ(latin->metadata["mapping_required"], true);
    // What holds no market data of any layout is refused whatever its name:
    // nothing, a web page saved under a data name, HistData's gap report.
    const std::string web_page =
        "\xEF\xBB\xBF\n  <!DOCTYPE html>\n<html lang=\"en\"><head><title>EURUSD 1 Minute</title></head>\n"
        "<body><table><tr><td>2024-01-02</td><td>1.1045</td></tr></table></body></html>\n";
    const std::string gap_report =
        "HistData.com (c) 2008-2017\nFile: DAT_ASCII_EURUSD_M1_2017.csv Status Report\n\n"
        "Gap of 63s found between 20170102020000 and 20170102020103.\n"
        "Gap of 66s found between 20170102020300 and 20170102020406.\n";
    for (const auto& [name, text, reason] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"renamed.csv", binary, "The selected file is not a text file of rows and columns."},
             {"header.csv", "Date,Open,High,Low,Close\n\n", "The selected file has column names but no data rows."},
             {"empty.csv", "", "The selected file is empty."},
             {"blank.dat", "\n ,\n\r\n", "The selected file is empty."},
             {"empty.zip", "", "The selected file is empty."},
             {"EURUSD_M1.csv", web_page, "The selected file is a web page (HTML), not exported market data."},
             {"page.htm", "<HTML><BODY>Quotes</BODY></HTML>", "The selected file is a web page (HTML), not exported "
                                                                "market data."},
             {"DAT_ASCII_EURUSD_M1_2017.txt", gap_report,
              "The selected file is HistData's report of the gaps in its data, not the data itself: import the CSV "
              "file of the same name, or the ZIP archive it came in."},
             {"gaps.csv", "\nGap of 112s found between 20230102000100 and 20230102000252.\n",
              "The selected file is HistData's report of the gaps in its data, not the data itself: import the CSV "
              "file of the same name, or the ZIP archive it came in."},
             {"long_gap.csv", "GAP OF " + std::string(40'000, '7') + "S found between 20230102000100 and 20230102000252",
              "The selected file is HistData's report of the gaps in its data, not the data itself: import the CSV "
              "file of the same name, or the ZIP archive it came in."},
         }) {
        try {
            (void)adapter.detect(ImportSource::from_path(folder.write(name, text)));
            ADD_FAILURE() << name << " was claimed";
        } catch (const ImportWorkflowError& error) {
            EXPECT_EQ(error.what(), reason) << name;
        }
    }

    // Not a candidate: missing, a folder, several paths.
    const auto empty = ImportSource::from_path(folder.write("empty.csv", ""));
    const auto blank = ImportSource::from_path(folder.write("blank.csv", "\n ,\n\r\n"));
    // A page that merely starts with a tag is text like any other.
    EXPECT_TRUE(adapter.detect(ImportSource::from_path(folder.write("tagged.csv", "<time>,bid,ask\n1,2,3\n"))));
    EXPECT_FALSE(adapter.detect(ImportSource::from_path(folder.path() / "missing.csv")));
    EXPECT_FALSE(adapter.detect(ImportSource::from_path(folder.path())));
    ImportSource two = empty;
    two.paths.push_back(folder.path() / "other.csv");
    EXPECT_FALSE(adapter.detect(two));

    struct Failure {
        ImportSource source;
        std::string message;
    };
    const Failure failures[] = {
        {empty, "The selected file is empty."},
        {blank, "The selected file is empty."},
        {two, "CSV import expects exactly one file."},
        {ImportSource::from_path(folder.path()), "CSV file was not found: " + folder.path().string()},
    };
    for (const auto& f : failures) {
        try {
            (void)adapter.detect_source(f.source);
            ADD_FAILURE() << "no error for " << f.message;
        } catch (const core::Error& error) {
            EXPECT_EQ(error.what(), f.message);
        }
    }
    EXPECT_THROW((void)adapter.detect_source(ImportSource::from_path(folder.path())), core::FileNotFoundError);
}

TEST(CsvImportDetectionTest, HeaderNormalisationAndFingerprint) {
    struct Case {
        const char* cell;
        const char* cleaned;
        const char* normalised;
    };
    const Case cases[] = {
        {"<DATE>", "<DATE>", "date"},
        {"Adj Close", "Adj Close", "adj_close"},
        {"  Bid Price  ", "Bid Price", "bid_price"},
        {" \xEF\xBB\xBF\xEF\xBB\xBF" "Date-Time", "Date-Time", "date_time"},
        {"__Open__", "__Open__", "open"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_header(c.cell), c.cleaned);
        EXPECT_EQ(normalize_header(c.cell), c.normalised);
    }
    // Spelling that normalises alike yields the same fingerprint.
    const std::vector<std::string> a{"Date Time", "BID"};
    const std::vector<std::string> b{"<date_time>", " bid "};
    EXPECT_EQ(header_fingerprint(a), header_fingerprint(b));
    EXPECT_EQ(header_fingerprint(a).size(), 24u);
}

TEST(ImportNameInferenceTest, SymbolExchangeAndMarketFromNames) {
    using core::ExchangeId;
    using core::MarketId;
    const struct {
        const char* text;
        SymbolExchangeInference expected;
    } cases[] = {
        {"DAT_ASCII_EURUSD_T_202401", {"EURUSD", "EURUSD", ExchangeId::FOREX_VIRTUAL, MarketId::FOREX}},
        {"RELIANCE_NSE_1D", {"RELIANCE", "RELIANCE", ExchangeId::NSE, MarketId::NSE}},
        {"data_tcs.bo_1d", {"TCS.BO", "TCS", ExchangeId::BSE, MarketId::BSE}},
        {" M&M.NS ", {"M&M.NS", "M&M", ExchangeId::NSE, MarketId::NSE}},
        {"AAPL_daily", {"AAPL", "AAPL", ExchangeId::UNKNOWN, MarketId::UNKNOWN}},
        {"5min_15MIN_1d", {"", "", ExchangeId::UNKNOWN, MarketId::UNKNOWN}},
        {"nifty bo 5m", {"NIFTY", "NIFTY", ExchangeId::BSE, MarketId::BSE}},
        {"EURUSDX_prices", {"EURUSDX", "EURUSDX", ExchangeId::UNKNOWN, MarketId::UNKNOWN}},
        // US stock indices name their market and the exchange whose index they are.
        {"sp500-2000", {"SP500", "SP500", ExchangeId::NYSE, MarketId::US_STOCKS}},
        {"^GSPC", {"^GSPC", "GSPC", ExchangeId::NYSE, MarketId::US_STOCKS}},
        {"ndx_daily", {"NDX", "NDX", ExchangeId::NASDAQ, MarketId::US_STOCKS}},
        {"us30 1h", {"US30", "US30", ExchangeId::NYSE, MarketId::US_STOCKS}},
        {"MSFT", {"MSFT", "MSFT", ExchangeId::UNKNOWN, MarketId::UNKNOWN}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(infer_symbol_exchange(c.text), c.expected) << c.text;
    }
    for (const char* index : {"S&P500", "^ixic", "Nasdaq-100", "SPX"}) {
        EXPECT_TRUE(us_index_exchange(index)) << index;
    }
    for (const char* stock : {"MSFT", "SP", "NIFTY", "DJT", ""}) {
        EXPECT_FALSE(us_index_exchange(stock)) << stock;
    }
    EXPECT_EQ(CSVImportAdapter::symbol_from_source(ImportSource::from_path("/d/AAPL_daily.csv")), "AAPL");
    EXPECT_EQ(CSVImportAdapter::symbol_from_source(ImportSource::from_path("/d/1d_5min.csv")), "1D");
    EXPECT_EQ(CSVImportAdapter::symbol_from_source(ImportSource{{}, "gbpjpy-ticks", core::Json::object()}), "GBPJPY");
}

TEST(ImportNameInferenceTest, TimeframeFromBoundedTokens) {
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"NIFTY_5min", "M5"},     {"EURUSD_tick", "Tick"},  {"EURUSD_H4", ""},     {"EURUSD 1h", ""},
        {"RELIANCE.NS_1d", "D1"}, {"x_60min", "H1"},        {"x-1wk", "W1"},       {"x_MN1", "MN1"},
        {"x_90m_t", "Tick"},      {"x_90m", "M90"},         {"x_m15-daily", "M15"}, {"weekly", "W1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(infer_timeframe(c.name), c.code) << c.name;
    }
}

TEST(ImportNameInferenceTest, AHistoryCenterNameEndsInItsPeriodOnlyWhereTheRowsAreSpacedSo) {
    const struct {
        const char* name;
        const char* spacing;
        const char* symbol;  // "" when the name keeps its digits
    } cases[] = {
        {"EURUSD1", "M1", "EURUSD"},     {"GBPUSD240", "H4", "GBPUSD"}, {"XAUUSD1440", "D1", "XAUUSD"},
        {"EURUSD43200", "MN1", "EURUSD"}, {"EURUSD15", "M5", ""},       {"EURUSD5", "M1", ""},
        {"US30", "M30", ""},              {"GER30", "M30", ""},         {"1", "M1", ""},
        {"EURUSD", "M1", ""},
    };
    for (const auto& c : cases) {
        const auto period = split_period_suffix(c.name, c.spacing);
        EXPECT_EQ(period ? period->symbol : std::string(), c.symbol) << c.name;
        if (period) {
            EXPECT_EQ(period->timeframe, c.spacing) << c.name;
        }
    }
}

TEST(CsvImportDetectionTest, TheHeaderlessTickFixtureNamesItsSymbolAndTimeframe) {
    const auto path = import_fixture("DAT_ASCII_EURUSD_T_202401.csv");
    const auto result = CSVImportAdapter{}.detect_source(ImportSource::from_path(path));
    EXPECT_FALSE(result.has_header);
    EXPECT_EQ(result.data_shape, ImportDataShape::TICK_BID_ASK);
    EXPECT_EQ(infer_timeframe(path.stem().string()), "Tick");
    EXPECT_EQ(infer_symbol_exchange(path.stem().string()).exchange_id, core::ExchangeId::FOREX_VIRTUAL);
}

}  // namespace
}  // namespace tav::providers::imports
