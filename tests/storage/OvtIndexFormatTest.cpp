// OVTINDEX format: packing, the reader's ordered checks, the source check and
// the cross-check of an index against its OVTTICK file.
#include <gtest/gtest.h>

#include <limits>

#include "OvtFileFixtures.hpp"
#include "core/Errors.hpp"
#include "storage/OVTIndexBuilder.hpp"
#include "storage/ovtindex_format.hpp"

namespace tav::storage {
namespace {

using namespace testing;
using namespace ovtindex_format;
namespace hf = ovttick_format::header_field;

constexpr std::uint64_t MAX_U64 = std::numeric_limits<std::uint64_t>::max();

// Header field offsets of the index.
constexpr std::uint64_t H_MAJOR = 8, H_HEADER_SIZE = 12, H_ENTRY_SIZE = 16, H_UUID = 20, H_TICKS = 44,
                        H_FIRST = 52, H_CHUNK = 68, H_ENTRIES = 76, H_ENTRIES_OFFSET = 84, H_CHECKSUM = 92,
                        H_RESERVED = 100;
constexpr std::uint64_t entry_at(std::uint64_t k) { return 128 + 40 * k; }
constexpr std::uint64_t E_ID = 0, E_FIRST = 8, E_LAST = 16, E_OFFSET = 24, E_COUNT = 32;

TEST(OvtIndexFormat, ExpectedEntryCounts) {
    struct Case {
        std::uint64_t ticks, chunk, entries;
    };
    const Case cases[] = {{0, 100000, 0}, {100000, 100000, 1}, {100001, 100000, 2}, {7, 3, 3},
                          {6, 3, 2},      {5, 1, 5},           {MAX_U64, 1, MAX_U64}, {MAX_U64, MAX_U64, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(expected_entry_count(c.ticks, c.chunk), c.entries) << c.ticks << " / " << c.chunk;
    }
}

TEST(OvtIndexFormat, PackersRefuseBadValues) {
    const FileUuid uuid = FileUuid::random();
    struct Case {
        std::function<void()> action;
        const char* message;
    };
    const Case cases[] = {
        {[] { (void)pack_index_header(FileUuid{}, 1, 0, 0, 0, 3, 0); }, "Source file UUID must be non-zero."},
        {[&] { (void)pack_index_header(uuid, 1, 7, 1, 2, 0, 3); }, "Chunk size must be greater than zero."},
        {[&] { (void)pack_index_header(uuid, 1, 0, 1, 0, 3, 0); },
         "Zero-tick source metadata must use zero first/last timestamps."},
        {[&] { (void)pack_index_header(uuid, 1, 2, 5, 4, 3, 1); },
         "source first timestamp must be less than or equal to last timestamp."},
        {[&] { (void)pack_index_header(uuid, 1, 7, 1, 2, 3, 2); }, "Entry count 2 does not match source tick count."},
        {[] { (void)pack_index_entry({0, 5, 5, 276, 0}); }, "Zero-tick entry metadata must use zero first/last timestamps."},
        {[] { (void)pack_index_entry({0, 6, 5, 276, 1}); },
         "entry first timestamp must be less than or equal to last timestamp."},
        {[] { (void)unpack_index_entry(Bytes(39)); }, "Index entry is truncated."},
        {[] { (void)unpack_index_header(Bytes(115)); }, "File is smaller than the OVTINDEX v1 header."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<OVTINDEXValidationError>(c.action), c.message);
    }
    const OVTIndexEntry entry{4, -3, 9, 1ULL << 40, 17};
    EXPECT_EQ(unpack_index_entry(pack_index_entry(entry)), entry);
}

TEST(OvtIndexFormat, PaddingIsCheckedBeforeTheMagicAndOnlyWhenPresent) {
    const auto fields = pack_index_header(FileUuid::random(), 1, 0, 0, 0, 3, 0);
    Bytes header(fields.begin(), fields.end());
    header.resize(128);
    EXPECT_EQ(unpack_index_header(header).entries_offset, 128u);
    header[0] = std::byte{'X'};
    header[120] = std::byte{1};
    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)unpack_index_header(header); }),
              "Reserved header padding must be zero in v1.");
    header.resize(127);
    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)unpack_index_header(header); }),
              "Invalid OVTINDEX magic bytes.");
}

TEST(OvtIndexFormat, WriterAndReaderRoundTrip) {
    ScratchDir dir;
    const FileUuid uuid = FileUuid::random();
    // A short chunk before the last and equal timestamps across a chunk border are both valid.
    const std::vector<OVTIndexEntry> entries = {{0, 10, 20, 276, 2}, {1, 20, 30, 356, 3}};
    const auto path = dir / "nested" / "x.ovtindex";
    EXPECT_EQ(OVTIndexWriter{}.write(path, uuid, 476, 5, 10, 30, 3, entries), 128u + 80u);
    const OVTIndex index = OVTIndexReader{}.read(path);
    EXPECT_EQ(index.path, path);
    EXPECT_EQ(index.entries, entries);
    EXPECT_EQ(index.header.source_file_uuid, uuid);
    EXPECT_EQ(index.header.source_file_size, 476u);
    EXPECT_EQ(index.header.chunk_size, 3u);
    EXPECT_EQ(index.header.entry_count, 2u);
    EXPECT_EQ(index.header.header_size, 128u);
    EXPECT_EQ(index.header.entry_size, 40u);

    // A header that does not fit its entries fails before the file is touched.
    const auto untouched = read_bytes(path);
    EXPECT_EQ(message_of<OVTINDEXValidationError>(
                  [&] { (void)OVTIndexWriter{}.write(path, uuid, 476, 7, 10, 30, 3, entries); }),
              "Entry count 2 does not match source tick count.");
    EXPECT_EQ(read_bytes(path), untouched);

    // The empty index is the bare header; cut by one byte it no longer matches its metadata.
    const auto empty = dir / "empty.ovtindex";
    EXPECT_EQ(OVTIndexWriter{}.write(empty, uuid, 276, 0, 0, 0, 100000, {}), 128u);
    EXPECT_TRUE(OVTIndexReader{}.read(empty).entries.empty());
    truncate_file(empty, 127);
    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)OVTIndexReader{}.read(empty); }),
              "OVTINDEX file size does not match metadata.");
    EXPECT_THROW((void)OVTIndexReader{}.read(dir / "missing.ovtindex"), core::FileNotFoundError);
}

// The index of 7 ticks (1000..1006) at chunk size 3: entries of 3, 3 and 1
// ticks at byte offsets 276, 396 and 516; the file is 248 bytes.
struct IndexCase {
    const char* name;
    std::vector<Patch> patches;
    const char* message;
};

const std::vector<IndexCase>& index_cases() {
    static const std::vector<IndexCase> cases = {
        {"major version", {put_u16(H_MAJOR, 2), put_u32(H_HEADER_SIZE, 1)}, "Unsupported OVTINDEX major version: 2"},
        {"header size", {put_u32(H_HEADER_SIZE, 129)}, "Invalid OVTINDEX header size."},
        {"entry size", {put_u32(H_ENTRY_SIZE, 41)}, "Invalid OVTINDEX entry size."},
        {"entries offset", {put_u64(H_ENTRIES_OFFSET, 0)}, "Invalid OVTINDEX entries offset."},
        {"checksum", {put_u64(H_CHECKSUM, 1)}, "Reserved checksum field must be zero in v1."},
        {"reserved", {put<std::uint8_t>(H_RESERVED + 15, 1)}, "Reserved header bytes must be zero in v1."},
        {"nil uuid", {zeros(H_UUID, 16)}, "Source file UUID must be non-zero."},
        {"chunk size", {put_u64(H_CHUNK, 0)}, "Chunk size must be greater than zero."},
        {"source order", {put_i64(H_FIRST, 1007)}, "source first timestamp must be less than or equal to last timestamp."},
        {"source time past 2262", {put_i64(H_FIRST + 8, 432360954367303679)},  // the last time
         "source timestamps must lie between the years 1677 and 2262."},
        {"entry count", {put_u64(H_ENTRIES, 2)}, "Entry count does not match chunk metadata."},
        // 128 + 40 * (2^61 + 3) wraps to 248, this very file's size: a reader
        // doing 64-bit arithmetic would accept it and try to allocate 2^66 bytes.
        {"entry count that wraps",
         {put_u64(H_TICKS, (1ULL << 61) + 3), put_u64(H_CHUNK, 1), put_u64(H_ENTRIES, (1ULL << 61) + 3)},
         "OVTINDEX file size does not match metadata."},
        {"extra byte", {put<std::uint8_t>(248, 0)}, "OVTINDEX file size does not match metadata."},
        {"padding before magic", {put<std::uint8_t>(116, 1), put<std::uint8_t>(0, 'X')},
         "Reserved header padding must be zero in v1."},
        {"magic", {put<std::uint8_t>(0, 'X')}, "Invalid OVTINDEX magic bytes."},
        {"entry order", {put_i64(entry_at(0) + E_FIRST, 1003)},
         "entry first timestamp must be less than or equal to last timestamp."},
        {"chunk id gap", {put_u64(entry_at(1) + E_ID, 2)}, "Chunk IDs must be contiguous from zero."},
        {"chunk too big", {put_u64(entry_at(0) + E_COUNT, 4)}, "Index entry tick count exceeds chunk size."},
        {"empty chunk with times", {put_u64(entry_at(1) + E_COUNT, 0)},
         "Zero-tick entry metadata must use zero first/last timestamps."},
        {"empty chunk",
         {put_u64(entry_at(1) + E_COUNT, 0), put_i64(entry_at(1) + E_FIRST, 0), put_i64(entry_at(1) + E_LAST, 0)},
         "Index entry tick count must be non-zero."},
        {"chunks out of order", {put_i64(entry_at(1) + E_FIRST, 1001)}, "Index entry timestamps are not monotonic."},
        {"gap between chunks", {put_u64(entry_at(1) + E_OFFSET, 436)}, "Index entry byte offsets are not contiguous."},
        {"uncovered ticks", {put_u64(entry_at(2) + E_COUNT, 2)}, "Index entries do not cover all source ticks."},
        {"first entry time", {put_i64(entry_at(0) + E_FIRST, 999)}, "First entry timestamp does not match header."},
        {"last entry time", {put_i64(entry_at(2) + E_LAST, 1007)}, "Last entry timestamp does not match header."},
    };
    return cases;
}

TEST(OvtIndexFormat, ReaderReportsTheFirstViolatedRule) {
    ScratchDir dir;
    const auto source = dir / "t.ovttick";
    const auto index = dir / "t.ovtindex";
    write_ovttick(source, rising_ticks(7));
    const auto stats = OVTIndexBuilder{}.build(source, std::nullopt, 3);
    ASSERT_EQ(stats.index_size_bytes, 248u);
    const Bytes good = read_bytes(index);
    for (const auto& c : index_cases()) {
        SCOPED_TRACE(c.name);
        write_bytes(index, good);
        patch_file(index, c.patches);
        EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)validate_ovtindex_file(index); }), c.message);
    }
}

// The source check repeats the OVTTICK rules with its own messages; base file
// as in the OVTTICK tests: metadata [256, 276), ticks [276, 396), 20 spare bytes.
struct SourceCase {
    const char* name;
    std::vector<Patch> patches;
    const char* message;
};

std::vector<Patch> flagged(std::uint64_t flags, std::uint64_t index_offset, std::uint64_t index_length,
                           std::uint64_t extension_offset = 0, std::uint64_t extension_length = 0) {
    return {put_u64(hf::HEADER_FLAGS, flags), put_u64(hf::INDEX_OFFSET, index_offset),
            put_u64(hf::INDEX_LENGTH, index_length), put_u64(hf::EXTENSION_DIRECTORY_OFFSET, extension_offset),
            put_u64(hf::EXTENSION_DIRECTORY_LENGTH, extension_length)};
}

const std::vector<SourceCase>& source_cases() {
    static const std::vector<SourceCase> cases = {
        {"magic", {put<std::uint8_t>(7, 'X')}, "Invalid OVTTICK magic bytes."},
        {"major version", {put_u16(hf::MAJOR_VERSION, 3)}, "Unsupported OVTTICK major version: 3"},
        {"header too small", {put_u32(hf::HEADER_SIZE, 100)}, "OVTTICK header size is smaller than v1 minimum."},
        {"header too large", {put_u32(hf::HEADER_SIZE, 417)}, "OVTTICK header size is larger than the file."},
        {"nil uuid", {zeros(hf::FILE_UUID, 16)}, "OVTTICK file UUID must be non-zero."},
        {"unknown flag", {put_u64(hf::HEADER_FLAGS, 48)}, "Unknown required OVTTICK header flags set: 48"},
        {"compressed", {put_u64(hf::HEADER_FLAGS, 8)}, "OVTTICK v1 tick records must be uncompressed."},
        {"empty index", flagged(1, 0, 4), "OVTTICK index range must be non-empty when present."},
        {"index past end", flagged(1, 400, 17), "OVTTICK index range extends beyond end of file."},
        {"stray index", {put_u64(hf::INDEX_OFFSET, 1)}, "OVTTICK index offset/length must be zero when absent."},
        {"extensions past end", flagged(2, 0, 0, 417, 1), "OVTTICK extension directory offset is beyond end of file."},
        {"stray extensions", {put_u64(hf::EXTENSION_DIRECTORY_LENGTH, 1)},
         "OVTTICK extension directory offset/length must be zero when absent."},
        // Here an index inside the header is reported after the later header rules.
        {"index in header reported late", flagged(1, 100, 10) + std::vector<Patch>{put_u32(hf::TICK_RECORD_SCHEMA_ID, 2)},
         "Unsupported OVTTICK tick record schema: 2"},
        {"record size", {put_u32(hf::TICK_RECORD_SIZE, 8)}, "Invalid OVTTICK v1 tick record size: 8"},
        {"checksum", {put_u32(hf::RESERVED_CHECKSUM, 2)}, "OVTTICK reserved checksum field must be zero."},
        {"reserved", {put<std::uint8_t>(140, 1)}, "OVTTICK reserved header bytes must be zero."},
        {"price scale", {put_u64(hf::PRICE_SCALE, 0)}, "OVTTICK price scale must be greater than zero."},
        {"zero ticks with times", {put_u64(hf::TICK_COUNT, 0)},
         "Zero-tick OVTTICK source metadata must use zero first/last timestamps."},
        {"first after last", {put_i64(hf::FIRST_TIMESTAMP, 5000)},
         "OVTTICK source first timestamp must be less than or equal to last timestamp."},
        {"metadata past end", {put_u64(hf::METADATA_LENGTH, 1000)}, "OVTTICK metadata range extends beyond end of file."},
        {"tick count that wraps", {put_u64(hf::TICK_COUNT, 1ULL << 62)},
         "OVTTICK tick data range extends beyond end of file."},
        {"metadata in header", {put_u32(hf::HEADER_SIZE, 260)}, "OVTTICK metadata overlaps the fixed header."},
        {"metadata over ticks", {put_u64(hf::METADATA_LENGTH, 40)}, "OVTTICK metadata overlaps tick data."},
        {"index in header", flagged(1, 100, 10), "OVTTICK index overlaps header."},
        {"index over metadata", flagged(1, 270, 10), "OVTTICK index overlaps metadata."},
        {"index over ticks", flagged(1, 300, 10), "OVTTICK index overlaps tick data."},
        {"extensions in header", flagged(2, 0, 0, 10, 10), "OVTTICK extension directory overlaps header."},
        {"extensions over index", flagged(3, 396, 10, 400, 16), "OVTTICK extension directory overlaps index."},
        {"short metadata", {put_u64(hf::METADATA_LENGTH, 4)}, "OVTTICK metadata TLV entry header is truncated."},
        {"entry past metadata", {put_u32(256 + 2, 100)}, "OVTTICK metadata TLV field 1 extends beyond metadata."},
    };
    return cases;
}

TEST(OvtIndexFormat, SourceCheckReportsTheFirstViolatedRule) {
    ScratchDir dir;
    const auto source = dir / "t.ovttick";
    write_ovttick(source, rising_ticks(3), fixture_metadata(), 20);
    const auto report = validate_source(source);
    EXPECT_EQ(report.metadata_entries, 2u);
    EXPECT_EQ(report.file_size, 416u);
    EXPECT_EQ(report.header.price_scale, 100000u);
    const Bytes good = read_bytes(source);
    for (const auto& c : source_cases()) {
        SCOPED_TRACE(c.name);
        write_bytes(source, good);
        patch_file(source, c.patches);
        EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)validate_source(source); }), c.message);
    }
    truncate_file(source, 255);
    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)validate_source(source); }),
              "File is smaller than the OVTTICK v1 header.");
    // Records are not the source check's business.
    write_bytes(source, good);
    patch_file(source, {put_i64(276 + 16, 0)});
    EXPECT_NO_THROW((void)validate_source(source));
    EXPECT_THROW((void)validate_source(dir / "missing.ovttick"), core::FileNotFoundError);
}

TEST(OvtIndexFormat, IndexMustMatchItsSource) {
    ScratchDir dir;
    const auto source = dir / "t.ovttick";
    const auto index = dir / "t.ovtindex";
    const FileUuid uuid = write_ovttick(source, rising_ticks(7));
    (void)OVTIndexBuilder{}.build(source, std::nullopt, 3);
    EXPECT_EQ(validate_ovtindex_file(index, source).entries.size(), 3u);

    const std::uint64_t size = 256 + 20 + 7 * 40;
    struct Case {
        const char* name;
        std::uint64_t ticks;
        std::int64_t first, last;
        std::vector<OVTIndexEntry> entries;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"tick count", 6, 1000, 1006, {{0, 1000, 1002, 276, 3}, {1, 1003, 1006, 396, 3}},
         "Index source tick count does not match OVTTICK."},
        {"first", 7, 999, 1006, {{0, 999, 1002, 276, 3}, {1, 1003, 1005, 396, 3}, {2, 1006, 1006, 516, 1}},
         "Index first timestamp does not match OVTTICK."},
        {"last", 7, 1000, 1009, {{0, 1000, 1002, 276, 3}, {1, 1003, 1005, 396, 3}, {2, 1009, 1009, 516, 1}},
         "Index last timestamp does not match OVTTICK."},
        {"first offset", 7, 1000, 1006, {{0, 1000, 1002, 256, 3}, {1, 1003, 1005, 376, 3}, {2, 1006, 1006, 496, 1}},
         "Index first byte offset does not match OVTTICK."},
    };
    const auto crafted = dir / "crafted.ovtindex";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)OVTIndexWriter{}.write(crafted, uuid, size, c.ticks, c.first, c.last, 3, c.entries);
        EXPECT_NO_THROW((void)validate_ovtindex_file(crafted));
        EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)validate_ovtindex_file(crafted, source); }),
                  c.message);
    }

    // Growing the source by one byte makes its index stale...
    const Bytes original = read_bytes(source);
    patch_file(source, {put<std::uint8_t>(size, 0)});
    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)validate_ovtindex_file(index, source); }),
              "Index source file size does not match OVTTICK.");
    // ...and so does a re-import of the same ticks, which gets a fresh identity.
    write_ovttick(source, rising_ticks(7));
    EXPECT_EQ(read_bytes(source).size(), original.size());
    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)validate_ovtindex_file(index, source); }),
              "Index source UUID does not match OVTTICK.");
}

}  // namespace
}  // namespace tav::storage
