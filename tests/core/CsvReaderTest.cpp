// tests/core/CsvReaderTest.cpp
#include "core/CsvReader.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/Errors.hpp"

namespace tav::core {
namespace {

using Records = std::vector<std::vector<std::string>>;

Records read_all(std::string_view text, CsvOptions options = {}) {
    CsvReader reader(text, options);
    Records records;
    while (reader.next()) {
        std::vector<std::string> fields;
        for (std::size_t i = 0; i < reader.size(); ++i) {
            fields.emplace_back(reader[i]);
        }
        records.push_back(std::move(fields));
    }
    return records;
}

TEST(CsvReaderTest, ReadsRecordsAsRfc4180WithTheUsualLeniencies) {
    struct Case {
        const char* name;
        std::string text;
        Records expected;
    };
    const Case cases[] = {
        {"plain with final newline", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"no final newline", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"crlf and lone cr", "a,b\r\n1,2\r3,4", {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
        {"empty fields", ",x,\n,\n", {{"", "x", ""}, {"", ""}}},
        {"blank lines skipped", "\n\na\n\r\n\nb\n\n", {{"a"}, {"b"}}},
        {"quoted delimiter and line break", "\"a,b\",\"c\nd\"\n", {{"a,b", "c\nd"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{"say \"hi\"", "\""}}},
        {"empty quoted field", "\"\",x\n", {{"", "x"}}},
        {"text after the closing quote", "\"ab\"cd,e\n", {{"abcd", "e"}}},
        {"quote inside an unquoted field", "a\"b,c\n", {{"a\"b", "c"}}},
        {"byte-order mark", "\xEF\xBB\xBFtime,bid\n", {{"time", "bid"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all(c.text), c.expected);
    }
    EXPECT_EQ(read_all("a\n\nb\n", CsvOptions{';', false}), (Records{{"a"}, {""}, {"b"}}));
    EXPECT_EQ(read_all("a;b,c\n", CsvOptions{';', true}), (Records{{"a", "b,c"}}));
}

// Unquoted fields are cut from a mask of the stop bytes of 64 bytes at a
// time, and the last bytes of the text one at a time: every stop (delimiter,
// line end, end of text) at every place within and across those blocks,
// beside quoted fields, gives the records a byte-by-byte reading gives.
TEST(CsvReaderTest, CutsFieldsAtEveryPlaceOfTheirStops) {
    const std::string line_ends[] = {"\n", "\r\n", "\r", ""};
    for (std::size_t offset = 0; offset < 70; ++offset) {
        for (std::size_t length = 0; length < 40; ++length) {
            for (const std::string& line_end : line_ends) {
                const std::string lead(offset, 'p');
                const std::string field(length, 'f');
                const std::string text = lead + "," + field + ",\"q,\r\n\"\"x\"," + field + ";" + line_end + "z" +
                                         field + line_end;
                SCOPED_TRACE(::testing::Message() << offset << " " << length << " " << line_end.size());
                const Records expected = line_end.empty()
                                             ? Records{{lead, field, "q,\r\n\"x", field + ";z" + field}}
                                             : Records{{lead, field, "q,\r\n\"x", field + ";"}, {"z" + field}};
                EXPECT_EQ(read_all(text), expected);
                // With ';' the quote opens no field and the line break ends the record.
                const Records with_semicolons =
                    line_end.empty() ? Records{{lead + "," + field + ",\"q,"}, {"x\"," + field, "z" + field}}
                                     : Records{{lead + "," + field + ",\"q,"}, {"x\"," + field, ""}, {"z" + field}};
                EXPECT_EQ(read_all(text, CsvOptions{';', true}), with_semicolons);
            }
        }
    }
}

TEST(CsvReaderTest, FieldViewsSurviveScratchGrowthAndShortRowsReadEmpty) {
    // Several rebuilt fields in one record share the scratch buffer.
    std::string long_field(300, 'x');
    const std::string text = "\"a\"\"" + long_field + "\",\"b\"\"\",plain\n";
    CsvReader reader(text);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader[0], "a\"" + long_field);
    EXPECT_EQ(reader[1], "b\"");
    EXPECT_EQ(reader[2], "plain");
    EXPECT_EQ(reader[7], "");
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.at_end());
}

TEST(CsvReaderTest, TracksLinesAndRefusesAnOpenQuoteAtTheEnd) {
    CsvReader reader("h\n\"multi\nline\"\nlast\n");
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.line(), 1);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.line(), 2);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.line(), 4);

    CsvReader broken("a\nb,\"never closed\n");
    ASSERT_TRUE(broken.next());
    try {
        (void)broken.next();
        FAIL() << "expected ValueError";
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(), "CSV text ends inside a quoted field that starts on line 2.");
    }
}

TEST(CsvReaderTest, MappedFileViewsTheWholeFile) {
    const auto folder = std::filesystem::temp_directory_path() / ("tav-csv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "rows.csv";
    std::ofstream(path, std::ios::binary) << "x,y\n1,2\n";
    {
        MappedFile file(path);
        EXPECT_EQ(file.text(), "x,y\n1,2\n");
        MappedFile moved = std::move(file);
        EXPECT_EQ(moved.size(), 8u);
        EXPECT_EQ(file.size(), 0u);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    }
    {
        // Pages handed back are read again from the file, wherever the cut falls.
        std::string rows;
        for (int i = 0; rows.size() < 5 * 4096 + 100; ++i) {
            rows += std::to_string(i) + ",row\n";
        }
        std::ofstream(folder / "pages.csv", std::ios::binary) << rows;
        MappedFile file(folder / "pages.csv");
        for (const std::size_t cut : {std::size_t{0}, std::size_t{100}, std::size_t{4096}, std::size_t{3 * 4096 + 7},
                                      rows.size(), rows.size() + 4096}) {
            file.release_before(cut);
            EXPECT_EQ(file.text(), rows) << cut;
        }
    }
    std::ofstream(folder / "empty.csv", std::ios::binary).flush();
    EXPECT_EQ(MappedFile(folder / "empty.csv").text(), "");
    EXPECT_THROW(MappedFile(folder / "missing.csv"), FileNotFoundError);
    EXPECT_THROW(MappedFile{folder}, OsError);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tav::core
