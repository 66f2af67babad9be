// OVTTICK format: packing, and the ordered validator over byte-patched files.
#include <gtest/gtest.h>

#include <limits>

#include "OvtFileFixtures.hpp"
#include "core/Errors.hpp"
#include "storage/ovttick_format.hpp"

namespace tav::storage {
namespace {

using namespace testing;
using namespace ovttick_format;
namespace hf = header_field;

TEST(OvtTickFormat, WrittenFileReadsBackAndValidatesFastAndFull) {
    ScratchDir dir;
    const auto path = dir / "EURUSD.ovttick";
    const FileUuid uuid = write_ovttick(path, rising_ticks(3));

    for (const bool full : {false, true}) {
        const auto report = validate_ovttick_file(path, full);
        EXPECT_EQ(report.path, path);
        EXPECT_EQ(report.file_size, 256u + 20u + 3u * 40u);
        EXPECT_EQ(report.metadata_entries, 2u);
        const OVTTICKHeader& h = report.header;
        EXPECT_EQ(h.major_version, 1);
        EXPECT_EQ(h.minor_version, 0);
        EXPECT_EQ(h.header_size, 256u);
        EXPECT_EQ(h.header_flags, 0u);
        EXPECT_EQ(h.file_uuid, uuid);
        EXPECT_EQ(h.metadata_offset, 256u);
        EXPECT_EQ(h.metadata_length, 20u);
        EXPECT_EQ(h.tick_data_offset, 276u);
        EXPECT_EQ(h.tick_record_size, 40u);
        EXPECT_EQ(h.tick_record_schema_id, 1u);
        EXPECT_EQ(h.tick_count, 3u);
        EXPECT_EQ(h.first_timestamp_micros, 1000);
        EXPECT_EQ(h.last_timestamp_micros, 1002);
        EXPECT_EQ(h.price_scale, 100000u);
    }
    // The UUID's bytes are stored in the order of its text form.
    const Bytes bytes = read_bytes(path);
    EXPECT_EQ(FileUuid::from_bytes(std::span(bytes).subspan(24, 16)).to_string(), uuid.to_string());

    const auto record = unpack_tick_record(std::span(bytes).subspan<276 + 40, 40>());
    EXPECT_EQ(record.timestamp_micros, 1001);
    EXPECT_EQ(record.bid_price, 100001);
    EXPECT_EQ(record.ask_price, 100003);
    EXPECT_EQ(record.volume, 1);
}

TEST(OvtTickFormat, EmptyFilesValidate) {
    ScratchDir dir;
    const auto with_metadata = dir / "a.ovttick";
    write_ovttick(with_metadata, {});
    const auto bare = dir / "b.ovttick";
    write_ovttick(bare, {}, Bytes{});
    for (const bool full : {false, true}) {
        const auto report = validate_ovttick_file(with_metadata, full);
        EXPECT_EQ(report.file_size, 276u);
        EXPECT_EQ(report.header.tick_data_offset, 276u);
        const auto empty = validate_ovttick_file(bare, full);
        EXPECT_EQ(empty.metadata_entries, 0u);
        EXPECT_EQ(empty.header.tick_data_offset, 256u);
        EXPECT_EQ(empty.file_size, 256u);
    }
}

TEST(OvtTickFormat, EncodersAndPackersRefuseBadValues) {
    const FileUuid uuid = FileUuid::random();
    struct Case {
        std::function<void()> action;
        const char* message;
    };
    const Case cases[] = {
        {[] { (void)encode_tlv_entry(65536, {}); }, "TLV field type out of range: 65536"},
        {[] { (void)encode_tlv_text(-1, "x"); }, "TLV field type out of range: -1"},
        {[] { (void)encode_tlv_uint16(TLV_DISPLAY_DIGITS, 65536); }, "TLV uint16 value is outside unsigned range."},
        {[] { (void)encode_tlv_uint16(TLV_DISPLAY_DIGITS, -1); }, "TLV uint16 value is outside unsigned range."},
        {[] { (void)pack_header(FileUuid{}, 0, 0, 0, 0, 1); }, "File UUID must be non-zero."},
        {[&] { (void)pack_header(uuid, 0, 1, 5, 5, 0); }, "Price scale must be greater than zero."},
        {[&] { (void)pack_header(uuid, 0, 0, 0, 7, 1); }, "Zero-tick files must use zero first/last timestamps."},
        {[&] { (void)pack_header(uuid, 0, 2, 9, 8, 1); },
         "First timestamp must be less than or equal to last timestamp."},
        {[&] { (void)pack_header(uuid, std::numeric_limits<std::uint64_t>::max() - 255, 0, 0, 0, 1); },
         "Tick data offset is outside unsigned range."},
        {[] { (void)pack_tick_record(1, 1, 2, 0, 16); }, "Unknown v1 record flags set: 16"},
        {[] { (void)pack_tick_record(1, 1, 2, 0, 0x80000001u); }, "Unknown v1 record flags set: 2147483649"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<OVTTICKValidationError>(c.action), c.message);
    }
    // Price order is the caller's business, not the packer's.
    EXPECT_NO_THROW((void)pack_tick_record(1, 10, 9, 0, RECORD_FLAG_VOLUME_UNAVAILABLE));
}

TEST(OvtTickFormat, EncodersLayOutEntriesAndRecords) {
    const Bytes text = encode_tlv_text(TLV_SYMBOL, "EU");
    EXPECT_EQ(text, (Bytes{std::byte{1}, std::byte{0}, std::byte{2}, std::byte{0}, std::byte{0}, std::byte{0},
                           std::byte{'E'}, std::byte{'U'}}));
    EXPECT_EQ(encode_tlv_int64(TLV_CREATED_UTC_MICROS, -2).size(), 14u);
    const std::pair<std::int64_t, Bytes> pairs[] = {{TLV_SYMBOL, Bytes{std::byte{'E'}, std::byte{'U'}}},
                                                   {TLV_NOTES, Bytes{}}};
    const Bytes block = build_metadata_tlv(pairs);
    EXPECT_EQ(block.size(), 14u);
    EXPECT_TRUE(std::equal(text.begin(), text.end(), block.begin()));

    const auto record = pack_tick_record(-5, 7, 9, 11, 15);
    const auto back = unpack_tick_record(record);
    EXPECT_EQ(back.timestamp_micros, -5);
    EXPECT_EQ(back.record_flags, 15u);
    EXPECT_EQ(back.reserved, 0u);
}

// The base file for the patch table: 3 ticks (1000, 1001, 1002), metadata
// [256, 276), tick data [276, 396), then 20 spare bytes; 416 bytes in all.
struct PatchCase {
    const char* name;
    std::vector<Patch> patches;
    const char* message;  // empty: the file is accepted
    bool full = false;
};

Patch flags(std::uint64_t value) { return put_u64(hf::HEADER_FLAGS, value); }
std::vector<Patch> index_at(std::uint64_t offset, std::uint64_t length, std::uint64_t extra_flags = 0) {
    return {flags(FLAG_HAS_INDEX | extra_flags), put_u64(hf::INDEX_OFFSET, offset), put_u64(hf::INDEX_LENGTH, length)};
}
std::vector<Patch> extensions_at(std::uint64_t offset, std::uint64_t length) {
    return {flags(FLAG_HAS_EXTENSION_DIRECTORY), put_u64(hf::EXTENSION_DIRECTORY_OFFSET, offset),
            put_u64(hf::EXTENSION_DIRECTORY_LENGTH, length)};
}
constexpr std::uint64_t RECORD1 = 276 + 40;
constexpr std::uint64_t RECORD2 = 276 + 80;

const std::vector<PatchCase>& ovttick_cases() {
    static const std::vector<PatchCase> cases = {
        {"base", {}, ""},
        {"minor version", {put_u16(hf::MINOR_VERSION, 7)}, ""},
        {"upper flag bits", {flags(1ULL << 40)}, ""},
        {"longer header",
         {put_u32(hf::HEADER_SIZE, 276), put_u64(hf::METADATA_OFFSET, 276), put_u64(hf::METADATA_LENGTH, 0)},
         ""},
        {"touching regions", index_at(396, 10, FLAG_HAS_EXTENSION_DIRECTORY) +
                                 std::vector<Patch>{put_u64(hf::EXTENSION_DIRECTORY_OFFSET, 406),
                                                    put_u64(hf::EXTENSION_DIRECTORY_LENGTH, 10)},
         ""},
        {"equal timestamps", {put_i64(RECORD1, 1000)}, "", true},
        {"major version first", {put_u16(hf::MAJOR_VERSION, 2), zeros(hf::FILE_UUID, 16)},
         "Unsupported OVTTICK major version: 2"},
        {"header too small", {put_u32(hf::HEADER_SIZE, 255)}, "Header size is smaller than the v1 minimum."},
        {"header too large", {put_u32(hf::HEADER_SIZE, 417)}, "Header size is larger than the file."},
        {"nil uuid", {zeros(hf::FILE_UUID, 16), flags(16)}, "File UUID must be non-zero."},
        {"unknown flag", {flags(16 | 4 | (1ULL << 33))}, "Unknown required header flags set: 16"},
        {"block compressed", {flags(4)}, "OVTTICK v1 tick records must be uncompressed."},
        {"whole-file compressed", {flags(8)}, "OVTTICK v1 tick records must be uncompressed."},
        {"empty index", index_at(0, 0), "index range must be non-empty when present."},
        {"index past end", index_at(417, 1), "index offset is beyond end of file."},
        {"index runs past end", index_at(410, 7), "index range extends beyond end of file."},
        {"index in header", index_at(100, 10) + std::vector<Patch>{put_u32(hf::TICK_RECORD_SCHEMA_ID, 2)},
         "index overlaps header."},
        {"stray index", {put_u64(hf::INDEX_LENGTH, 3)}, "Index offset/length must be zero when absent."},
        {"empty extensions", extensions_at(396, 0), "extension directory range must be non-empty when present."},
        {"extensions in header", extensions_at(200, 60), "extension directory overlaps header."},
        {"stray extensions", {put_u64(hf::EXTENSION_DIRECTORY_OFFSET, 3)},
         "Extension directory offset/length must be zero when absent."},
        {"schema", {put_u32(hf::TICK_RECORD_SCHEMA_ID, 2), put_u32(hf::TICK_RECORD_SIZE, 48)},
         "Unsupported tick record schema: 2"},
        {"record size", {put_u32(hf::TICK_RECORD_SIZE, 48)}, "Invalid v1 tick record size: 48"},
        {"checksum", {put_u32(hf::RESERVED_CHECKSUM, 1)}, "Reserved checksum field must be zero in v1."},
        {"reserved byte", {put<std::uint8_t>(255, 1)}, "Reserved header bytes must be zero in v1."},
        {"price scale", {put_u64(hf::PRICE_SCALE, 0)}, "Price scale must be greater than zero."},
        {"zero ticks with times", {put_u64(hf::TICK_COUNT, 0)}, "Zero-tick files must use zero first/last timestamps."},
        {"first after last", {put_i64(hf::FIRST_TIMESTAMP, 1003)},
         "First timestamp must be less than or equal to last timestamp."},
        {"metadata past end", {put_u64(hf::METADATA_OFFSET, 417)}, "metadata offset is beyond end of file."},
        {"metadata runs past end", {put_u64(hf::METADATA_LENGTH, 161)}, "metadata range extends beyond end of file."},
        {"tick data past end", {put_u64(hf::TICK_DATA_OFFSET, 417)}, "tick data offset is beyond end of file."},
        {"too many ticks", {put_u64(hf::TICK_COUNT, 4)}, "tick data range extends beyond end of file."},
        // 40 * 2^62 wraps to 0 in 64 bits: a wrapped length must not pass.
        {"tick count that wraps", {put_u64(hf::TICK_COUNT, 1ULL << 62)}, "tick data range extends beyond end of file."},
        {"metadata in header", {put_u32(hf::HEADER_SIZE, 300), put_u64(hf::METADATA_LENGTH, 0)},
         "Metadata block overlaps the fixed header."},
        {"metadata over ticks", {put_u64(hf::METADATA_LENGTH, 21)}, "Metadata block overlaps tick data."},
        {"index over metadata", index_at(260, 10), "index overlaps metadata."},
        {"index over ticks", index_at(390, 10), "index overlaps tick data."},
        {"extensions over metadata", extensions_at(270, 6), "extension directory overlaps metadata."},
        {"extensions over ticks", extensions_at(300, 6), "extension directory overlaps tick data."},
        {"extensions over index", index_at(396, 10, FLAG_HAS_EXTENSION_DIRECTORY) +
                                      std::vector<Patch>{put_u64(hf::EXTENSION_DIRECTORY_OFFSET, 400),
                                                         put_u64(hf::EXTENSION_DIRECTORY_LENGTH, 10)},
         "extension directory overlaps index."},
        {"short metadata", {put_u64(hf::METADATA_LENGTH, 5)}, "Metadata TLV entry header is truncated."},
        {"entry past metadata", {put_u32(256 + 2, 15)}, "Metadata TLV field 1 extends beyond the metadata block."},
        {"backwards time", {put_i64(RECORD1, 999)}, "Tick timestamps are not monotonic.", true},
        {"crossed prices", {put_i64(RECORD2 + 16, 1)}, "Ask price is less than bid price.", true},
        {"unknown record flag", {put_u32(RECORD1 + 32, 16 | 1)}, "Unknown v1 record flag bits are set.", true},
        {"record reserved", {put_u32(RECORD2 + 36, 1)}, "Tick record reserved field must be zero.", true},
    };
    return cases;
}

TEST(OvtTickFormat, ValidatorReportsTheFirstViolatedRule) {
    ScratchDir dir;
    const auto path = dir / "t.ovttick";
    for (const auto& c : ovttick_cases()) {
        SCOPED_TRACE(c.name);
        write_ovttick(path, rising_ticks(3), fixture_metadata(), 20);
        patch_file(path, c.patches);
        if (std::string(c.message).empty()) {
            EXPECT_NO_THROW((void)validate_ovttick_file(path, true));
            continue;
        }
        if (c.full) {
            EXPECT_NO_THROW((void)validate_ovttick_file(path, false));  // records are only read by a full check
        }
        EXPECT_EQ(message_of<OVTTICKValidationError>([&] { (void)validate_ovttick_file(path, true); }), c.message);
    }
}

TEST(OvtTickFormat, ShortFilesAndMissingFiles) {
    ScratchDir dir;
    const auto path = dir / "t.ovttick";
    write_ovttick(path, rising_ticks(3));
    truncate_file(path, 255);
    EXPECT_EQ(message_of<OVTTICKValidationError>([&] { (void)validate_ovttick_file(path); }),
              "File is smaller than the v1 header.");
    write_bytes(path, Bytes(256));
    EXPECT_EQ(message_of<OVTTICKValidationError>([&] { (void)validate_ovttick_file(path); }),
              "Invalid OVTTICK magic bytes.");
    // A file cut inside its records fails the fast check already.
    write_ovttick(path, rising_ticks(3));
    truncate_file(path, 256 + 20 + 100);
    EXPECT_EQ(message_of<OVTTICKValidationError>([&] { (void)validate_ovttick_file(path); }),
              "tick data range extends beyond end of file.");
    // File-system failures keep their own kind.
    EXPECT_THROW((void)validate_ovttick_file(dir / "missing.ovttick"), core::FileNotFoundError);
    EXPECT_THROW((void)validate_ovttick_file(dir.path()), core::OsError);
}

TEST(OvtTickFormat, FileUuidText) {
    const FileUuid uuid = FileUuid::from_string("0123ABCD-4567-89ab-cdef-0123456789ab");
    EXPECT_EQ(uuid.to_string(), "0123abcd-4567-89ab-cdef-0123456789ab");
    EXPECT_EQ(uuid.to_hex(), "0123abcd456789abcdef0123456789ab");
    EXPECT_EQ(uuid.bytes[0], 0x01);
    EXPECT_NE(FileUuid::random(), FileUuid::random());
    EXPECT_THROW((void)FileUuid::from_string("0123abcd-4567-89ab-cdef-0123456789a"), core::ValueError);
}

}  // namespace
}  // namespace tav::storage
