// The index builder: entries from one pass over the records, publication
// through a hidden temporary file, and what a failed build leaves behind.
#include <gtest/gtest.h>

#include "OvtFileFixtures.hpp"
#include "core/Errors.hpp"
#include "storage/OVTIndexBuilder.hpp"
#include "support/PublicationKills.hpp"

namespace tav::storage {
namespace {

using namespace testing;
using namespace ovtindex_format;

TEST(OvtIndexBuilder, BuildsFullChunksAndARemainder) {
    ScratchDir dir;
    const auto source = dir / "EURUSD.ovttick";
    const FileUuid uuid = write_ovttick(source, rising_ticks(7));
    const auto stats = OVTIndexBuilder{}.build(source, std::nullopt, 3);
    EXPECT_EQ(stats.input_path, source);
    EXPECT_EQ(stats.output_path, dir / "EURUSD.ovtindex");
    EXPECT_EQ(stats.source_file_uuid, uuid);
    EXPECT_EQ(stats.source_ticks_read, 7u);
    EXPECT_EQ(stats.chunks_written, 3u);
    EXPECT_EQ(stats.chunk_size, 3u);
    EXPECT_EQ(stats.first_timestamp_micros, 1000);
    EXPECT_EQ(stats.last_timestamp_micros, 1006);
    EXPECT_EQ(stats.index_size_bytes, 248u);
    const auto index = validate_ovtindex_file(stats.output_path, source);
    const std::vector<OVTIndexEntry> expected = {
        {0, 1000, 1002, 276, 3}, {1, 1003, 1005, 396, 3}, {2, 1006, 1006, 516, 1}};
    EXPECT_EQ(index.entries, expected);
    EXPECT_EQ(index.header.source_file_size, 276u + 280u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"EURUSD.ovtindex", "EURUSD.ovttick"}));

    // Chunk size 1: one entry per tick.
    const auto singles = OVTIndexBuilder{}.build(source, dir / "sub" / "singles.idx", 1);
    ASSERT_EQ(singles.chunks_written, 7u);
    for (const auto& entry : validate_ovtindex_file(singles.output_path, source).entries) {
        EXPECT_EQ(entry.first_timestamp_micros, entry.last_timestamp_micros);
        EXPECT_EQ(entry.tick_count, 1u);
    }
    // The default chunk size holds 100000 ticks.
    const auto defaults = OVTIndexBuilder{}.build(source, dir / "default.ovtindex");
    EXPECT_EQ(defaults.chunk_size, 100000u);
    EXPECT_EQ(defaults.chunks_written, 1u);
}

TEST(OvtIndexBuilder, EmptySourceGivesABareHeader) {
    ScratchDir dir;
    const auto source = dir / "empty.ovttick";
    write_ovttick(source, {});
    const auto stats = OVTIndexBuilder{}.build(source);
    EXPECT_EQ(stats.source_ticks_read, 0u);
    EXPECT_EQ(stats.chunks_written, 0u);
    EXPECT_EQ(stats.index_size_bytes, 128u);
    EXPECT_TRUE(validate_ovtindex_file(stats.output_path, source).entries.empty());
}

TEST(OvtIndexBuilder, DefaultIndexPath) {
    EXPECT_EQ(default_index_path("/d/EURUSD.ovttick"), "/d/EURUSD.ovtindex");
    EXPECT_EQ(default_index_path("/d/EURUSD.tick.ovttick"), "/d/EURUSD.tick.ovtindex");
    EXPECT_EQ(default_index_path("/d/EURUSD"), "/d/EURUSD.ovtindex");
}

TEST(OvtIndexBuilder, RebuildReplacesTheIndexInOneStep) {
    ScratchDir dir;
    const auto source = dir / "t.ovttick";
    write_ovttick(source, rising_ticks(7));
    (void)OVTIndexBuilder{}.build(source, std::nullopt, 3);
    write_ovttick(source, rising_ticks(10));
    const auto stats = OVTIndexBuilder{}.build(source, std::nullopt, 3);
    EXPECT_EQ(stats.chunks_written, 4u);
    EXPECT_EQ(stats.index_size_bytes, 128u + 4u * 40u);
    EXPECT_EQ(validate_ovtindex_file(stats.output_path, source).entries.size(), 4u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"t.ovtindex", "t.ovttick"}));
}

// A rebuild killed at each step of the index's publication leaves the old
// index or the whole new one, and the next build replaces it.
TEST(OvtIndexBuilder, ARebuildKilledAtEachStepLeavesTheOldOrTheNewIndex) {
    for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::SYNCED,
                            core::PublicationStep::BEFORE_RENAME, core::PublicationStep::RENAMED}) {
        const tav::test::KillPoint point{step, "t.ovtindex"};
        SCOPED_TRACE(::testing::PrintToString(point));
        ScratchDir dir;
        const auto source = dir / "t.ovttick";
        write_ovttick(source, rising_ticks(7));
        (void)OVTIndexBuilder{}.build(source, std::nullopt, 3);
        ASSERT_EQ(tav::test::run_killed_at(point, [&] { (void)OVTIndexBuilder{}.build(source, std::nullopt, 1); }),
                  tav::test::KillOutcome::KILLED);
        EXPECT_EQ(validate_ovtindex_file(dir / "t.ovtindex", source).entries.size(),
                  step == core::PublicationStep::RENAMED ? 7U : 3U);
        EXPECT_EQ(OVTIndexBuilder{}.build(source, std::nullopt, 1).chunks_written, 7U);
    }
}

TEST(OvtIndexBuilder, FailedBuildKeepsTheOldIndexAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const auto source = dir / "t.ovttick";
    const auto index = dir / "t.ovtindex";
    write_ovttick(source, rising_ticks(9));
    (void)OVTIndexBuilder{}.build(source, std::nullopt, 3);
    const Bytes old_index = read_bytes(index);
    const Bytes good_source = read_bytes(source);
    const auto names = dir.names();

    struct Case {
        const char* name;
        std::vector<Patch> patches;
        const char* message;
    };
    const std::uint64_t record7 = 276 + 7 * 40;
    const std::vector<Case> cases = {
        // Fails while the entries are built, before anything is written.
        {"crossed prices in record 7", {put_i64(record7 + 16, 0)}, "Ask price is less than bid price."},
        {"backwards time", {put_i64(record7, 5)}, "Tick timestamps are not monotonic."},
        // Fails in the final check of the written temporary file.
        {"header first time", {put_i64(ovttick_format::header_field::FIRST_TIMESTAMP, 999)},
         "First entry timestamp does not match header."},
        // Fails the source check: no file is written at all.
        {"bad source", {put<std::uint8_t>(0, 'X')}, "Invalid OVTTICK magic bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(source, good_source);
        patch_file(source, c.patches);
        EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)OVTIndexBuilder{}.build(source, std::nullopt, 3); }),
                  c.message);
        EXPECT_EQ(read_bytes(index), old_index);
        EXPECT_EQ(dir.names(), names);
    }
    // The old index is stale now, and the check against the source says so.
    EXPECT_THROW((void)validate_ovtindex_file(index, source), OVTINDEXValidationError);

    EXPECT_EQ(message_of<OVTINDEXValidationError>([&] { (void)OVTIndexBuilder{}.build(source, std::nullopt, 0); }),
              "Chunk size must be greater than zero.");
    EXPECT_THROW((void)OVTIndexBuilder{}.build(dir / "missing.ovttick"), core::FileNotFoundError);
    EXPECT_EQ(dir.names(), names);
}

TEST(OvtIndexBuilder, RefusesToWriteOverItsSource) {
    ScratchDir dir;
    const auto source = dir / "t.ovttick";
    write_ovttick(source, rising_ticks(3));
    const Bytes original = read_bytes(source);
    std::filesystem::create_symlink(source, dir / "link.ovtindex");
    std::filesystem::create_hard_link(source, dir / "hard.ovtindex");
    std::filesystem::create_directories(dir / "sub");
    const auto names = dir.names();
    const std::filesystem::path outputs[] = {source, dir / "sub" / ".." / "t.ovttick", dir / "link.ovtindex",
                                             dir / "hard.ovtindex"};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.string());
        EXPECT_EQ(message_of<OVTINDEXSourceProtectionError>([&] { (void)OVTIndexBuilder{}.build(source, output); }),
                  "OVTINDEX output path must not be the source OVTTICK file.");
    }
    EXPECT_EQ(read_bytes(source), original);
    EXPECT_EQ(dir.names(), names);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
}

TEST(OvtIndexBuilder, TemporaryNameIsHiddenBesideTheIndex) {
    const auto temp = index_temp_path("/data/Tick/EURUSD.ovtindex");
    EXPECT_EQ(temp.parent_path(), "/data/Tick");
    const std::string name = temp.filename().string();
    ASSERT_EQ(name.size(), std::string(".EURUSD.ovtindex.").size() + 32 + 4);
    EXPECT_TRUE(name.starts_with(".EURUSD.ovtindex."));
    EXPECT_TRUE(name.ends_with(".tmp"));
    const std::string hex = name.substr(17, 32);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(index_temp_path("/d/x.ovtindex"), index_temp_path("/d/x.ovtindex"));
}

}  // namespace
}  // namespace tav::storage
