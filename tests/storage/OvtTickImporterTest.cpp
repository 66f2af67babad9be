// tests/storage/OvtTickImporterTest.cpp
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/OvtFileFixtures.hpp"
#include "storage/ovttick_importer.hpp"
#include "support/PublicationKills.hpp"

namespace tav::storage::testing {
namespace {

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

ImportOptions options_of(std::uint64_t scale = 100000) { return ImportOptions("EURUSD", "Test", scale); }

//! The records of a written file, read back through the format's unpacker.
std::vector<OVTTICKRecord> records_of(const fs::path& path) {
    const Bytes bytes = read_bytes(path);
    const auto header = ovttick_format::unpack_header(bytes);
    std::vector<OVTTICKRecord> out;
    for (std::uint64_t i = 0; i < header.tick_count; ++i) {
        const auto at = header.tick_data_offset + i * ovttick_format::TICK_RECORD_SIZE;
        out.push_back(ovttick_format::unpack_tick_record(
            std::span<const std::byte, ovttick_format::TICK_RECORD_SIZE>(bytes.data() + at, 40)));
    }
    return out;
}

class ImporterTest : public ::testing::Test {
protected:
    ImportStatistics import(const std::string& csv, const ImportOptions& options = options_of()) {
        write_text(input(), csv);
        return CSVToOVTTICKImporter().import_csv(input(), output(), options);
    }
    std::string import_error(const std::string& csv, const ImportOptions& options = options_of()) {
        return message_of<OVTTICKImportError>([&] { (void)import(csv, options); });
    }
    fs::path input() const { return dir_ / "ticks.csv"; }
    fs::path output() const { return dir_ / "out" / "ticks.ovttick"; }

    ScratchDir dir_;
};

TEST_F(ImporterTest, ImportsRowsExactlyWithFlagsAndStatistics) {
    const auto stats = import(
        "\xEF\xBB\xBFTimestamp,Bid,Ask,Volume\n"
        "2024-01-02T00:00:00Z,1.23456,1.234560,3\n"
        "\n"
        "\"2024-01-02 00:00:00.0000015+00:00\",\"1.5\",1.50001,\n"
        "2024-01-02T02:00:01+02:00,-0.5,0,1e3\r\n");
    EXPECT_EQ(stats.rows_read, 3U);
    EXPECT_EQ(stats.ticks_written, 3U);
    EXPECT_EQ(stats.first_timestamp_micros, 1'704'153'600'000'000);
    EXPECT_EQ(stats.last_timestamp_micros, 1'704'153'601'000'000);
    EXPECT_EQ(stats.output_size_bytes, fs::file_size(output()));
    const auto report = ovttick_format::validate_ovttick_file(output(), true);
    EXPECT_EQ(report.header.file_uuid, stats.file_uuid);
    EXPECT_EQ(report.metadata_entries, 7U);
    EXPECT_EQ(report.header.metadata_length, stats.metadata_length);

    const auto records = records_of(output());
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].bid_price, 123456);
    EXPECT_EQ(records[0].ask_price, 123456);
    EXPECT_EQ(records[0].volume, 3);
    EXPECT_EQ(records[0].record_flags, 0U);
    EXPECT_EQ(records[1].timestamp_micros, 1'704'153'600'000'001);  // digits beyond microseconds dropped
    EXPECT_EQ(records[1].bid_price, 150000);
    EXPECT_EQ(records[1].volume, 0);
    EXPECT_EQ(records[1].record_flags, ovttick_format::RECORD_FLAG_VOLUME_UNAVAILABLE);
    EXPECT_EQ(records[2].timestamp_micros, 1'704'153'601'000'000);  // 02:00:01 at +02:00 is 00:00:01 UTC
    EXPECT_EQ(records[2].bid_price, -50000);
    EXPECT_EQ(records[2].volume, 1000);
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"out", "ticks.csv"}));
    EXPECT_EQ(fs::directory_iterator(dir_.path() / "out")->path().filename(), "ticks.ovttick");  // no temp file
}

TEST_F(ImporterTest, HeadersAreMatchedThroughTheirNormalisedAliases) {
    (void)import("Date Time,Bid-Price,ASK PRICE\n2024-01-02T00:00:00,1,2\n");
    EXPECT_EQ(records_of(output()).at(0).ask_price, 200000);

    // Both a time and a timestamp column: the timestamp column wins.
    (void)import("time,timestamp,bid,ask\n2030-01-01T00:00:00,2024-01-02T00:00:00,1,2\n");
    EXPECT_EQ(records_of(output()).at(0).timestamp_micros, 1'704'153'600'000'000);

    CSVTickParser parser;
    const std::vector<std::string> headers{"time", " Bid ", "b_i_d", "ask", "tick volume"};
    const auto mapping = parser.resolve_mapping(headers);
    EXPECT_EQ(mapping.bid, "b_i_d");  // the later of two that normalise alike
    EXPECT_EQ(mapping.bid_column, 2U);
    EXPECT_EQ(mapping.volume, "tick volume");

    EXPECT_EQ(import_error(""), "CSV file is missing a header row.");
    EXPECT_EQ(import_error("timestamp,price,ask\n"),
              "CSV is missing required column; accepted aliases: bid, bidprice, bid_price, bid price");
}

TEST_F(ImporterTest, CsvQuotingAndShortRows) {
    (void)import("timestamp,bid,ask,volume,note\n"
                 "2024-01-02T00:00:00,\"1\",\"2\",,\"a \"\"multi\"\"\nline, note\"\n"
                 "2024-01-02T00:00:01,1,2\r"
                 "2024-01-02T00:00:02,1,2,7,extra,cells\n");
    const auto records = records_of(output());
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[1].record_flags, 1U);  // a short row: the volume cell is empty
    EXPECT_EQ(records[2].volume, 7);
}

TEST_F(ImporterTest, RowErrorsNameTheLineAndStopTheImport) {
    struct Case {
        const char* row;
        const char* message;
    };
    const Case cases[] = {
        {",1,2,1", "Line 3: timestamp is missing."},
        {"yesterday,1,2,1", "Line 3: invalid timestamp 'yesterday'."},
        {"2024-01-02T00:00:00,,2,1", "Line 3: bid is missing."},
        {"2024-01-02T00:00:00,abc,2,1", "Line 3: invalid bid value 'abc'."},
        {"2024-01-02T00:00:00,NaN,2,1", "Line 3: bid must be a finite number."},
        {"2024-01-02T00:00:00,1,-Infinity,1", "Line 3: ask must be a finite number."},
        {"2024-01-02T00:00:00,1.234567,2,1", "Line 3: bid has more precision than price scale 100000 can encode."},
        {"2024-01-02T00:00:00,1,1e-6,1", "Line 3: ask has more precision than price scale 100000 can encode."},
        {"2024-01-02T00:00:00,1,100000000000000,1", "Line 3: ask is outside signed int64 range."},
        {"2024-01-02T00:00:00,2,1,1", "Line 3: ask price is less than bid price."},
        {"2024-01-02T00:00:00,1,2,-3", "Line 3: volume cannot be negative."},
        {"2024-01-02T00:00:00,1,2,99999999999999999999", "Line 3: volume is outside signed int64 range."},
        {"2024-01-01T23:59:59,1,2,1", "Line 3: timestamps must be monotonically non-decreasing for streaming import."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(import_error(std::string("timestamp,bid,ask,volume\n2024-01-02T00:00:00,1,2,1\n") + c.row + "\n"),
                  c.message);
        EXPECT_FALSE(fs::exists(output()));
    }
}

TEST_F(ImporterTest, FractionalVolumesKeepTheirDecimalsAndTheFileNamesItsVolumeScale) {
    // Real tick volumes are fractional; 0.1 to 0.4 must not become zero.
    const auto stats = import("timestamp,bid,ask,volume\n"
                              "2024-01-02T00:00:00Z,1,2,0.9\n"
                              "2024-01-02T00:00:01Z,1,2,1.25\n"
                              "2024-01-02T00:00:02Z,1,2,2.5\n"
                              "2024-01-02T00:00:03Z,1,2,0.4\n"
                              "2024-01-02T00:00:04Z,1,2,7\n");
    EXPECT_EQ(stats.ticks_written, 5U);
    EXPECT_EQ(stats.rounded_volume_rows, 0U);
    EXPECT_EQ(stats.volume_scale, 100U);
    EXPECT_EQ(ovttick_format::read_volume_scale(output()), 100);
    std::vector<std::int64_t> volumes;
    for (const auto& record : records_of(output())) volumes.push_back(record.volume);
    EXPECT_EQ(volumes, (std::vector<std::int64_t>{90, 125, 250, 40, 700}));
    std::ifstream file(output(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("; volumes kept to 2 decimals"), std::string::npos);

    // Past eight decimals a volume is rounded there, and the file says so.
    const auto fine = import("timestamp,bid,ask,volume\n2024-01-02T00:00:00Z,1,2,0.123456789\n");
    EXPECT_EQ(fine.rounded_volume_rows, 1U);
    EXPECT_EQ(fine.volume_scale, 100'000'000U);
    EXPECT_EQ(records_of(output()).at(0).volume, 12'345'679);

    // Whole volumes leave the recorded semantics as given and the records as they were.
    const auto whole = import("timestamp,bid,ask,volume\n2024-01-02T00:00:00Z,1,2,2.0\n");
    EXPECT_EQ(whole.rounded_volume_rows, 0U);
    EXPECT_EQ(whole.volume_scale, 1U);
    EXPECT_EQ(ovttick_format::read_volume_scale(output()), 1);
    EXPECT_EQ(records_of(output()).at(0).volume, 2);
}

TEST_F(ImporterTest, ScalesAndTimestampPolicies) {
    // A scale that is not a power of ten takes the general decimal path.
    (void)import("timestamp,bid,ask\n2024-01-02T00:00:00,1.00004,2.5\n", options_of(25000));
    EXPECT_EQ(records_of(output()).at(0).bid_price, 25001);
    EXPECT_EQ(import_error("timestamp,bid,ask\n2024-01-02T00:00:00,1.00001,2\n", options_of(25000)),
              "Line 2: bid has more precision than price scale 25000 can encode.");
    // Exponent forms and long texts at a power-of-ten scale.
    (void)import("timestamp,bid,ask\n20240102T00:00:00,1.5E-3,0.00150000000000000000000000000000\n");
    EXPECT_EQ(records_of(output()).at(0).bid_price, 150);
    EXPECT_EQ(records_of(output()).at(0).ask_price, 150);

    auto reject = options_of();
    reject.naive_timestamp_policy = std::string(NAIVE_TIMESTAMP_REJECT);
    EXPECT_EQ(import_error("timestamp,bid,ask\n2024-01-02T00:00:00,1,2\n", reject),
              "Line 2: timestamp is missing timezone information.");
    (void)import("timestamp,bid,ask\n2024-01-02T00:00:00Z,1,2\n", reject);
}

TEST_F(ImporterTest, OptionsAndMetadataAreCheckedInOrder) {
    auto mode = options_of();
    mode.validation_mode = "SLOW";
    EXPECT_EQ(import_error("x", mode), "Unsupported validation mode: 'SLOW'.");
    EXPECT_EQ(import_error("x", options_of(0)), "Price scale must be in unsigned 64-bit positive range.");
    auto policy = options_of();
    policy.naive_timestamp_policy = "guess";
    EXPECT_EQ(import_error("x", policy), "Unsupported naive timestamp policy: 'guess'.");
    EXPECT_EQ(message_of<OVTTICKImportError>([] { TickNormalizer(0, "reject"); }),
              "Price scale must be greater than zero.");

    auto no_symbol = options_of();
    no_symbol.symbol.clear();
    EXPECT_EQ(import_error("timestamp,bid,ask\n", no_symbol), "Symbol metadata cannot be empty.");
    auto digits = options_of();
    digits.display_digits = 65536;
    EXPECT_EQ(import_error("timestamp,bid,ask\n", digits), "Display digits metadata is outside unsigned 16-bit range.");

    // No rows: a valid empty file. Display digits add an eighth entry, last.
    digits.display_digits = 5;
    digits.validation_mode = std::string(VALIDATION_FULL);
    const auto stats = import("timestamp,bid,ask\n", digits);
    EXPECT_EQ(stats.rows_read, 0U);
    EXPECT_EQ(stats.first_timestamp_micros, 0);
    EXPECT_EQ(ovttick_format::validate_ovttick_file(output()).metadata_entries, 8U);
    const Bytes block = OVTTICKMetadataBuilder().build(digits, 42);
    const Bytes last_entry = ovttick_format::encode_tlv_uint16(ovttick_format::TLV_DISPLAY_DIGITS, 5);
    EXPECT_TRUE(std::equal(last_entry.rbegin(), last_entry.rend(), block.rbegin()));
}

//! Changes the input file at a chosen moment of the write pass (the second reading).
class ChangingParser : public CSVTickParser {
public:
    enum class When { BEFORE_WRITE_PASS, DURING_WRITE_PASS_UNSEEN, DURING_WRITE_PASS_SEEN };
    ChangingParser(fs::path path, When when) : path_(std::move(path)), when_(when) {}

    void iter_rows(const fs::path& path, const RowCallback& on_row) const override {
        if (++calls_ == 2 && when_ == When::DURING_WRITE_PASS_SEEN) {
            append();
        }
        CSVTickParser::iter_rows(path, [&](std::int64_t line, const CSVRow& row, const CSVColumnMapping& mapping) {
            on_row(line, row, mapping);
            if (calls_ == 2 && line == 2 && when_ == When::DURING_WRITE_PASS_UNSEEN) {
                append();  // the whole small file is already buffered: this pass never sees the row
            }
        });
        if (calls_ == 1 && when_ == When::BEFORE_WRITE_PASS) {
            append();
        }
    }

private:
    void append() const { std::ofstream(path_, std::ios::app) << "2024-01-02T00:00:09,1,2\n"; }

    fs::path path_;
    When when_;
    mutable int calls_ = 0;
};

TEST_F(ImporterTest, AnInputChangedDuringTheImportPublishesNothing) {
    for (const auto when : {ChangingParser::When::BEFORE_WRITE_PASS, ChangingParser::When::DURING_WRITE_PASS_UNSEEN,
                            ChangingParser::When::DURING_WRITE_PASS_SEEN}) {
        SCOPED_TRACE(static_cast<int>(when));
        write_text(input(), "timestamp,bid,ask\n2024-01-02T00:00:00,1,2\n2024-01-02T00:00:01,1,2\n");
        fs::create_directories(output().parent_path());
        write_text(output(), "previous");
        const CSVToOVTTICKImporter importer(std::make_shared<ChangingParser>(input(), when));
        EXPECT_EQ(message_of<OVTTICKImportError>([&] { (void)importer.import_csv(input(), output(), options_of()); }),
                  "Input CSV changed between scan and write passes.");
        EXPECT_EQ(read_bytes(output()).size(), 8U);  // untouched
        EXPECT_EQ(std::distance(fs::directory_iterator(output().parent_path()), fs::directory_iterator{}), 1);
    }
}

// An import killed at each step of its publication leaves the earlier output
// or the whole new one, and the next import replaces it.
TEST_F(ImporterTest, AnImportKilledAtEachStepLeavesTheEarlierOrTheNewOutput) {
    const std::string two = "Timestamp,Bid,Ask,Volume\n2024-01-02T00:00:00Z,1.1,1.2,1\n2024-01-02T00:00:01Z,1.1,1.2,1\n";
    const std::string three = two + "2024-01-02T00:00:02Z,1.1,1.2,1\n";
    for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::SYNCED,
                            core::PublicationStep::BEFORE_RENAME, core::PublicationStep::RENAMED}) {
        const tav::test::KillPoint point{step, "ticks.ovttick"};
        SCOPED_TRACE(::testing::PrintToString(point));
        (void)import(two);
        write_text(input(), three);
        ASSERT_EQ(tav::test::run_killed_at(
                      point, [&] { (void)CSVToOVTTICKImporter().import_csv(input(), output(), options_of()); }),
                  tav::test::KillOutcome::KILLED);
        EXPECT_EQ(ovttick_format::validate_ovttick_file(output(), true).header.tick_count,
                  step == core::PublicationStep::RENAMED ? 3U : 2U);
        EXPECT_EQ(import(three).ticks_written, 3U);
    }
}

TEST_F(ImporterTest, AFailedReplaceKeepsTheTemporaryFileAndNamesIt) {
    fs::create_directories(output() / "occupied");  // a non-empty folder cannot be renamed over
    write_text(input(), "timestamp,bid,ask\n2024-01-02T00:00:00,1,2\n");
    const std::string message = message_of<OVTTICKAtomicReplaceError>(
        [&] { (void)CSVToOVTTICKImporter().import_csv(input(), output(), options_of()); });
    std::vector<fs::path> temps;
    for (const auto& entry : fs::directory_iterator(output().parent_path())) {
        temps.push_back(entry.path());
    }
    ASSERT_EQ(temps.size(), 2U);
    const fs::path temp = temps[0] == output() ? temps[1] : temps[0];
    EXPECT_EQ(message, "Atomic replacement failed; temporary OVTTICK file was preserved at " + temp.string() + ".");
    const std::string name = temp.filename().string();
    EXPECT_TRUE(name.starts_with(".ticks.ovttick.") && name.ends_with(".tmp") && name.size() == 15 + 32 + 4) << name;
    EXPECT_EQ(ovttick_format::validate_ovttick_file(temp, true).header.tick_count, 1U);
}

TEST_F(ImporterTest, AFailingWriterRemovesItsTemporaryFile) {
    class FailingWriter : public OVTTICKWriter {
    public:
        std::uint64_t write(const fs::path& path, const FileUuid& uuid, std::span<const std::byte> metadata,
                            std::uint64_t count, std::int64_t first, std::int64_t last, std::uint64_t scale,
                            const RecordSource& records) const override {
            (void)OVTTICKWriter::write(path, uuid, metadata, count, first, last, scale, records);
            throw OVTTICKImportError("disk full");
        }
    };
    write_text(input(), "timestamp,bid,ask\n2024-01-02T00:00:00,1,2\n");
    const CSVToOVTTICKImporter importer(nullptr, nullptr, std::make_shared<FailingWriter>());
    EXPECT_EQ(message_of<OVTTICKImportError>([&] { (void)importer.import_csv(input(), output(), options_of()); }),
              "disk full");
    EXPECT_TRUE(fs::is_empty(output().parent_path()));

    // The writer refuses records that disagree with its header.
    EXPECT_EQ(message_of<OVTTICKImportError>([&] {
                  (void)OVTTICKWriter().write(dir_ / "w.ovttick", FileUuid::random(), {}, 2, 5, 6, 1,
                                              [](const auto& sink) { sink(NormalizedTick{5, 1, 2, 0, 0}); });
              }),
              "OVTTICK writer received 1 records for a header tick count of 2.");
}

}  // namespace
}  // namespace tav::storage::testing
