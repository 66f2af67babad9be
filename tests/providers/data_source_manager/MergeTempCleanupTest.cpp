// Start-up clean-up of merge temporaries, on real containers.
#include <gtest/gtest.h>

#include <fstream>

#include "providers/data_source_manager/MergeTempCleanup.hpp"
#include "storage/OVTBinaryWriter.hpp"

namespace tav::providers::dukascopy {
namespace {

TEST(MergeTempCleanup, RemovesOnlyUnfinishedEmptyTemporaries) {
    const auto folder = std::filesystem::temp_directory_path() / "tav_merge_temp_cleanup";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    const auto empty = folder / "A_ticks.merge_tmp.vaza";
    const auto with_ticks = folder / "B_ticks.merge_tmp.vaza";
    const auto broken = folder / "C_ticks.merge_tmp.vaza";
    const auto active = folder / "D_ticks.merge_tmp.vaza";
    {
        storage::OVTBinaryWriter writer(empty, {{"symbol", "A"}});
        writer.open();
        writer.close();
    }
    {
        storage::OVTBinaryWriter writer(with_ticks, {{"symbol", "B"}});
        writer.open();
        storage::VAZATickFrame frame;
        frame.time = {core::UtcTimeNs{std::chrono::seconds{1'700'000'000}}};
        frame.bid = {1.0};
        frame.ask = {1.1};
        writer.write_dataframe(frame);
        writer.close();
    }
    std::ofstream(broken) << "not a container";
    std::filesystem::copy_file(empty, active);
    std::filesystem::copy_file(empty, folder / "sub" / "E_ticks.merge_tmp.vaza");
    std::ofstream(folder / "F_ticks.vaza") << "x";

    const auto result = cleanup_abandoned_merge_temps(folder, {folder / "." / "D_ticks.merge_tmp.vaza"});
    ASSERT_EQ(result.removed.size(), 1U);
    EXPECT_EQ(result.removed[0].path, empty);
    EXPECT_EQ(result.removed[0].reason, "abandoned_zero_tick_merge_temp");
    EXPECT_FALSE(std::filesystem::exists(empty));
    ASSERT_EQ(result.retained.size(), 3U);
    EXPECT_EQ(result.retained[0].reason, "resumable_or_nonempty");
    EXPECT_EQ(result.retained[1].reason, "unreadable_or_locked");
    EXPECT_EQ(result.retained[2].reason, "active");
    EXPECT_TRUE(std::filesystem::exists(folder / "sub" / "E_ticks.merge_tmp.vaza"));
    EXPECT_EQ(result.to_json()["removed"][0]["reason"], "abandoned_zero_tick_merge_temp");
    EXPECT_TRUE(cleanup_abandoned_merge_temps(folder / "missing").retained.empty());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tav::providers::dukascopy
