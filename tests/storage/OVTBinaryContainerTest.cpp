// tests/storage/OVTBinaryContainerTest.cpp
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/VazaTestSupport.hpp"

namespace tav::storage::testing {
namespace {

std::vector<std::byte> from_hex(std::string_view hex) {
    std::vector<std::byte> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::byte>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// Three ticks in chunks of two, packed independently of the writer (struct
// layout "<4sHHIIHHIQQQ16x", "<4sIIqqII", "<qddd", "<IQIqqQI").
constexpr std::string_view GOLDEN_HEX =
    "56415a4101004000790000000200000020000000000000000300000000000000"
    "6101000000000000020000000000000000000000000000000000000000000000"
    "7b226368756e6b5f73697a65223a322c226372656174696f6e5f74696d657374"
    "616d70223a22323032342d30312d30325430333a30343a30352b30303a303022"
    "2c22666f726d61745f76657273696f6e223a312c226e6f7465223a226361665c"
    "7530306539222c2273796d626f6c223a22455552555344227d43484e4b000000"
    "000200000001320130b768a61702320130b768a6174000000000000000013201"
    "30b768a617000000000000f43f000000000000f83f0000000000000840023201"
    "30b768a617000000000000f03f000000000000fc3f000000000000f87f43484e"
    "4b010000000100000000fc9b6bb768a61700fc9b6bb768a61720000000000000"
    "0000fc9b6bb768a61700000000000000400000000000000440000000000000e0"
    "3f0000000000000000000000000200000001320130b768a61702320130b768a6"
    "17b900000000000000400000000100000002000000000000000100000000fc9b"
    "6bb768a61700fc9b6bb768a6171d0100000000000020000000";

const std::vector<VAZATickRecord> GOLDEN_TICKS = {
    {1704164645000000001, 1.25, 1.5, 3.0},
    {1704164645000000002, 1.0, 1.75, std::nan("")},
    {1704164646000000000, 2.0, 2.5, 0.5},
};

core::Json golden_metadata() {
    core::Json metadata = core::Json::object();
    metadata["symbol"] = "EURUSD";
    metadata["creation_timestamp"] = "2024-01-02T03:04:05+00:00";
    metadata["note"] = "caf\xc3\xa9";  // written escaped as \u00e9
    return metadata;
}

TEST(OVTBinaryContainerTest, WriterProducesTheGoldenLayoutAndReaderReadsItBack) {
    TempFolder folder;
    const auto path = folder / "golden.vaza";
    write_container(path, golden_metadata(), {GOLDEN_TICKS}, 2);
    EXPECT_EQ(read_bytes(path), from_hex(GOLDEN_HEX));

    OVTBinaryReader reader(path);
    reader.open();
    EXPECT_EQ(reader.header(), (VAZAHeader{1, 64, 121, 2, 32, 0, 3, 353, 2}));
    EXPECT_EQ(reader.metadata()["note"], "caf\xc3\xa9");
    EXPECT_EQ(reader.metadata()["format_version"], 1);
    ASSERT_EQ(reader.index().size(), 2u);
    EXPECT_EQ(reader.index()[1], (VAZAIndexEntry{1, 2, 1, 1704164646000000000, 1704164646000000000, 285, 32}));
    const auto frame = reader.read_ticks();
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(core::epoch_ns(frame.time[1]), GOLDEN_TICKS[1].timestamp_ns);
    EXPECT_EQ(frame.ask[2], 2.5);
    EXPECT_TRUE(std::isnan((*frame.volume)[1]));
    const auto chunk = reader.read_chunk_array(0);
    EXPECT_EQ(std::memcmp(chunk.data(), GOLDEN_TICKS.data(), 64), 0);
}

TEST(OVTBinaryContainerTest, EachWriteCallStartsNewChunks) {
    struct Case {
        std::vector<std::size_t> calls;
        std::vector<std::uint32_t> chunk_counts;
        std::vector<std::uint64_t> tick_starts;
    };
    const Case cases[] = {
        {{8193}, {8192, 1}, {0, 8192}},
        {{100, 8093}, {100, 8093}, {0, 100}},
        {{0, 3, 0}, {3}, {0}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        std::vector<std::vector<VAZATickRecord>> pieces;
        std::int64_t first = 0;
        for (auto n : c.calls) {
            pieces.push_back(make_records(n, first));
            first += static_cast<std::int64_t>(n);
        }
        const auto path = folder / "chunks.vaza";
        write_container(path, core::Json::object(), pieces);
        OVTBinaryReader reader(path);
        reader.open();
        std::vector<std::uint32_t> counts;
        std::vector<std::uint64_t> starts;
        for (const auto& entry : reader.index()) {
            counts.push_back(entry.tick_count);
            starts.push_back(entry.tick_start);
        }
        EXPECT_EQ(counts, c.chunk_counts);
        EXPECT_EQ(starts, c.tick_starts);
        EXPECT_EQ(reader.header().tick_count, static_cast<std::uint64_t>(first));
    }
}

TEST(OVTBinaryContainerTest, EmptyContainerIsValidAndReadsAsAnEmptyTable) {
    TempFolder folder;
    const auto path = folder / "sub" / "empty.vaza";  // parent folders are created
    core::Json metadata = core::Json::object();
    metadata["chunk_size"] = 5;  // a caller's value is kept even though the writer uses 8192
    write_container(path, metadata, {});
    OVTBinaryReader reader(path);
    reader.open();
    EXPECT_EQ(reader.header().tick_count, 0u);
    EXPECT_EQ(reader.header().index_count, 0u);
    EXPECT_EQ(reader.header().index_offset, 64u + reader.header().metadata_length);
    EXPECT_EQ(reader.header().chunk_size, 8192u);
    EXPECT_EQ(reader.metadata()["chunk_size"], 5);
    EXPECT_TRUE(reader.metadata().contains("creation_timestamp"));
    const auto frame = reader.read_ticks();
    EXPECT_TRUE(frame.empty());
    EXPECT_TRUE(frame.volume.has_value());
}

TEST(OVTBinaryContainerTest, WriterLeftByAnErrorStillFinalisesTheFile) {
    TempFolder folder;
    const auto path = folder / "cut.vaza";
    try {
        OVTBinaryWriter writer(path, core::Json::object(), 4);
        writer.open();
        writer.write_records(make_records(5));
        throw core::RuntimeError("download failed");
    } catch (const core::RuntimeError&) {
    }
    OVTBinaryReader reader(path);
    reader.open();
    EXPECT_EQ(reader.header().tick_count, 5u);
    EXPECT_EQ(reader.index().size(), 2u);
    EXPECT_EQ(reader.read_ticks().size(), 5u);
    EXPECT_THROW(OVTBinaryWriter(path, core::Json::object(), OVTBinaryWriter::MAX_CHUNK_SIZE + 1), core::ValueError);
    EXPECT_THROW(OVTBinaryWriter(path, core::Json::array()), core::TypeError);
}

TEST(OVTBinaryContainerTest, DataframeVolumeComesFromVolumeElseFromBidAndAskVolumes) {
    TempFolder folder;
    const auto path = folder / "frame.vaza";
    VAZATickFrame with_sides;
    with_sides.time = {core::from_epoch_ns(1), core::from_epoch_ns(2)};
    with_sides.bid = {1.0, 1.0};
    with_sides.ask = {2.0, 2.0};
    with_sides.bid_volume = std::vector<double>{1.5, 2.0};
    VAZATickFrame with_volume = with_sides;
    with_volume.volume = std::vector<double>{std::nan(""), 7.0};

    OVTBinaryWriter writer(path);
    EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { writer.write_dataframe(with_sides); }), "Writer is not open.");
    writer.open();
    writer.write_dataframe(with_sides);
    writer.write_dataframe(with_volume);
    writer.write_dataframe(VAZATickFrame{});
    VAZATickFrame ragged = with_sides;
    ragged.ask.pop_back();
    EXPECT_THROW(writer.write_dataframe(ragged), core::ValueError);
    writer.close();

    OVTBinaryReader reader(path);
    reader.open();
    const auto volume = *reader.read_ticks().volume;
    ASSERT_EQ(volume.size(), 4u);
    EXPECT_EQ(volume[0], 1.5);  // ask volume missing: counts as 0
    EXPECT_EQ(volume[1], 2.0);
    EXPECT_TRUE(std::isnan(volume[2]));
    EXPECT_EQ(volume[3], 7.0);
}

TEST(OVTBinaryContainerTest, SeekChunkForTimestampFindsTheChunkToStartAt) {
    TempFolder folder;
    const auto path = folder / "seek.vaza";
    // Chunks cover ms 0-9, 20-29 and 30-39 (the last two touch nothing; a gap before 20).
    write_container(path, core::Json::object(), {make_records(10, 0), make_records(10, 20), make_records(10, 30)});
    OVTBinaryReader reader(path);
    reader.open();
    struct Case {
        std::int64_t ms;
        std::int64_t chunk;
    };
    for (const auto& c : {Case{-5, 0}, Case{0, 0}, Case{9, 0}, Case{15, 0}, Case{25, 1}, Case{31, 2}, Case{99, 2}}) {
        EXPECT_EQ(reader.seek_chunk_for_timestamp(core::from_epoch_ns(ns_at_ms(c.ms))), c.chunk) << c.ms;
    }
    EXPECT_EQ(reader.seek_chunk_for_timestamp(TimeValue("2024-01-02T00:00:00.025")), 1);
    EXPECT_EQ(reader.seek_chunk_for_timestamp(TimeValue(ns_at_ms(25))), 1);
    EXPECT_THROW((void)reader.seek_chunk_for_timestamp(TimeValue("soon")), core::ValueError);
}

// Damaged and foreign files: each patch gives the reader's own message.
TEST(OVTBinaryContainerTest, DamagedFilesFailWithTheirFormatMessages) {
    TempFolder folder;
    const auto path = folder / "damaged.vaza";
    const auto records = make_records(10);
    const auto build = [&] { write_container(path, core::Json::object(), {records}, 4); };
    build();
    OVTBinaryReader probe(path);
    probe.open();
    const auto chunk1 = probe.index()[1].file_offset;
    const auto size = probe.file_size();
    probe.close();

    struct Case {
        const char* name;
        std::function<void()> damage;
        std::int64_t chunk;  // -1: the failure is in open()
        std::string message;
    };
    const std::vector<Case> cases = {
        {"short header", [&] { truncate_to(path, 63); }, -1, "VAZA header is incomplete."},
        {"foreign magic", [&] { patch_text(path, 0, "PK\x03\x04"); }, -1, "File is not an VAZA container."},
        {"newer version", [&] { patch<std::uint16_t>(path, 4, 2); }, -1, "Unsupported VAZA version: 2"},
        {"bad marker", [&] { patch_text(path, chunk1, "CHNX"); }, 1, "Invalid chunk marker at chunk 1."},
        {"wrong number", [&] { patch<std::uint32_t>(path, chunk1 + 4, 7); }, 1,
         "VAZA chunk index mismatch: expected 1, got 7."},
        {"data length not count x 32", [&] { patch<std::uint32_t>(path, chunk1 + 28, 96); }, 1,
         "Chunk 1 has incomplete tick data."},
        {"count beyond the file", [&] { patch<std::uint32_t>(path, chunk1 + 8, 0x07ffffff);
                                         patch<std::uint32_t>(path, chunk1 + 28, 0xffffffe0); }, 1,
         "Chunk 1 has incomplete tick data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        c.damage();
        OVTBinaryReader reader(path);
        if (c.chunk < 0) {
            EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { reader.open(); }), c.message);
            EXPECT_FALSE(reader.is_open());
        } else {
            reader.open();
            EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { (void)reader.read_chunk_array(c.chunk); }), c.message);
        }
    }

    // An index entry pointing past the end of the file.
    build();
    patch<std::uint64_t>(path, size - 44 + 32, size);  // last index entry points at EOF
    OVTBinaryReader reader(path);
    reader.open();
    EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { (void)reader.read_chunk_array(2); }),
              "Chunk 2 header is incomplete.");
    EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { (void)reader.read_chunk_array(3); }),
              "VAZA chunk out of range: 3");
    reader.close();
    reader.close();
    EXPECT_EQ(message_of<OVTBinaryFormatError>([&] { (void)reader.read_chunk_array(0); }), "Reader is not open.");
}

// Header fields that would size an allocation beyond the file are refused
// before anything is allocated.
TEST(OVTBinaryContainerTest, OversizedRegionsAreRefusedBeforeReading) {
    TempFolder folder;
    const auto path = folder / "huge.vaza";
    const auto rebuild = [&] { write_container(path, core::Json::object(), {make_records(3)}); };

    rebuild();
    patch<std::uint32_t>(path, vaza::HEADER_METADATA_LENGTH, 0xffffffffu);
    OVTBinaryReader reader(path);
    EXPECT_THROW(reader.open(), VAZAMetadataReadError);

    rebuild();
    patch<std::uint64_t>(path, vaza::HEADER_INDEX_COUNT, 0x0fffffffffffffffULL);
    EXPECT_THROW(reader.open(), VAZAMetadataReadError);

    rebuild();
    patch<std::uint64_t>(path, vaza::HEADER_INDEX_OFFSET, ~0ULL);
    EXPECT_THROW(reader.open(), VAZAMetadataReadError);

    rebuild();
    patch_text(path, 64, "[");  // metadata no longer JSON
    EXPECT_THROW(reader.open(), VAZAMetadataReadError);
}

TEST(OVTBinaryContainerTest, MissingFileIsFileNotFound) {
    TempFolder folder;
    OVTBinaryReader reader(folder / "absent.vaza");
    EXPECT_THROW(reader.open(), core::FileNotFoundError);
}

// Random byte patches: every outcome is a clean error or a successful read,
// never a crash, a sanitizer report or an allocation beyond the file.
TEST(OVTBinaryContainerTest, RandomlyPatchedFilesNeverCrashTheReaderOrTheInspection) {
    TempFolder folder;
    const auto clean_path = folder / "clean.vaza";
    write_container(clean_path, valid_metadata(make_records(40)), {make_records(40)}, 16);
    const auto clean = read_bytes(clean_path);
    const auto path = folder / "fuzz.vaza";
    std::mt19937_64 random(20240102);
    for (int round = 0; round < 400; ++round) {
        auto bytes = clean;
        const int patches = 1 + static_cast<int>(random() % 4);
        for (int p = 0; p < patches; ++p) {
            // Favour the header and the index, where the sizes live.
            const std::size_t at = (random() % 2 == 0) ? random() % 64 : random() % bytes.size();
            bytes[at] = static_cast<std::byte>(random());
        }
        if (random() % 8 == 0) {
            bytes.resize(random() % bytes.size());
        }
        write_bytes(path, bytes);
        try {
            OVTBinaryReader reader(path);
            reader.open();
            reader.iter_tick_arrays([](std::span<const VAZATickRecord>) {});
        } catch (const core::Error&) {
            // a clean, typed outcome
        }
        const auto capability = inspect_vaza_replay_capability(path);
        EXPECT_EQ(capability.readable, capability.errors.empty());
    }
}

}  // namespace
}  // namespace tav::storage::testing
