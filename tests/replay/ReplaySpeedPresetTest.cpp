// Tests of the speed vocabulary: parsing, saved form, fallback multiplier, labels.
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "replay/ReplaySpeedPreset.hpp"

namespace tav::replay {
namespace {

using S = std::string;
using I = std::int64_t;

TEST(ReplaySpeedPreset, AcceptedValuesParseToTheirPreset) {
    const std::vector<std::pair<ReplaySpeedValue, ReplaySpeedPreset>> cases{
        {I{5}, ReplaySpeedPreset::X5},          {S("5"), ReplaySpeedPreset::X5},
        {S("x5"), ReplaySpeedPreset::X5},       {S("X5"), ReplaySpeedPreset::X5},
        {S("5x"), ReplaySpeedPreset::X5},       {S(" 5X \t"), ReplaySpeedPreset::X5},
        {S("\u26A15x"), ReplaySpeedPreset::X5}, {S("\u26A1 1000x"), ReplaySpeedPreset::X1000},
        {S("MAX"), ReplaySpeedPreset::MAX},     {S(" max "), ReplaySpeedPreset::MAX},
        {S("\u26A1MAX"), ReplaySpeedPreset::MAX}, {S("\u26A1 max"), ReplaySpeedPreset::MAX},
        {ReplaySpeedPreset::X200, ReplaySpeedPreset::X200},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(replay_speed_preset(value), expected) << printed_speed_value(value);
    }
}

TEST(ReplaySpeedPreset, RejectedValuesNameTheValueAsPassed) {
    const std::vector<std::pair<ReplaySpeedValue, std::string>> cases{
        {S("05"), "'05'"}, {S("010"), "'010'"}, {S("1.5"), "'1.5'"}, {S("x"), "'x'"},
        {S(""), "''"},     {I{3}, "3"},         {I{7}, "7"},         {S("xx5"), "'xx5'"},
        {S("5 x"), "'5 x'"},
    };
    for (const auto& [value, printed] : cases) {
        try {
            (void)replay_speed_preset(value);
            ADD_FAILURE() << "accepted " << printed;
        } catch (const core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), "Unsupported replay speed: " + printed);
        }
    }
}

TEST(ReplaySpeedPreset, SavedFormFallbackAndLabel) {
    EXPECT_EQ(replay_speed_serialization_value(S("10x")), ReplaySpeedSavedForm(10));
    EXPECT_EQ(replay_speed_serialization_value(S("\u26A1 MAX")), ReplaySpeedSavedForm(S("MAX")));
    EXPECT_EQ(replay_speed_numeric_multiplier(S("MAX")), 1000);
    EXPECT_EQ(replay_speed_numeric_multiplier(S("MAX"), 0.0), 1);
    EXPECT_EQ(replay_speed_numeric_multiplier(S("MAX"), 250.9), 250);
    EXPECT_EQ(replay_speed_numeric_multiplier(I{500}, 0.0), 500);
    EXPECT_EQ(replay_speed_label(I{1000}), "1000x");
    EXPECT_EQ(replay_speed_label(S("max")), "\u26A1 MAX");
    EXPECT_EQ(MAX_REPLAY_SPEED_LABEL, "\u26A1 MAX");
    EXPECT_THROW((void)replay_speed_label(I{3}), core::ValueError);
}

}  // namespace
}  // namespace tav::replay
