// The chart's indicator value sequence: chunked storage, access and equality
// that short-cuts on shared chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/Errors.hpp"
#include "ovt_engine/indicators/IndicatorData.hpp"
#include "ovt_engine/indicators/IndicatorValues.hpp"

namespace tav::ovt_engine {
namespace {

std::vector<IndicatorValue> ramp(std::size_t count) {
    std::vector<IndicatorValue> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.emplace_back(static_cast<double>(i));
    }
    return values;
}

TEST(IndicatorValuesTest, AccessSliceAndIterationAcrossChunks) {
    const auto values = IndicatorValues::from_values(ramp(2500));
    EXPECT_EQ(values.size(), 2500U);
    EXPECT_EQ(values.chunks().size(), 3U);
    EXPECT_EQ(values.at(1024), 1024.0);
    EXPECT_EQ(values.at(-1), 2499.0);
    EXPECT_EQ(values.slice(1022, 1026), (std::vector<IndicatorValue>{1022.0, 1023.0, 1024.0, 1025.0}));
    EXPECT_TRUE(values.slice(3000, 4000).empty());
    EXPECT_EQ(**values.rbegin(), 2499.0);
    double total = 0.0;
    for (const IndicatorValue& value : values) {
        total += *value;
    }
    EXPECT_EQ(total, 2499.0 * 2500.0 / 2.0);
    for (const std::int64_t index : {2500L, -2501L}) {
        try {
            (void)values.at(index);
            ADD_FAILURE() << index;
        } catch (const core::IndexError& error) {
            EXPECT_STREQ(error.what(), "indicator value index out of range");
        }
    }
}

TEST(IndicatorValuesTest, GapsAreAbsentOrNonFinite) {
    const IndicatorValues values{1.0, std::nullopt, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()};
    EXPECT_EQ(values.finite_at(0), 1.0);
    EXPECT_EQ(values.finite_at(1), std::nullopt);
    EXPECT_EQ(values.finite_at(2), std::nullopt);
    EXPECT_EQ(values.finite_at(3), std::nullopt);
    EXPECT_EQ(values.finite_at(-1), std::nullopt);
    EXPECT_EQ(values.finite_at(4), std::nullopt);
}

TEST(IndicatorValuesTest, EqualityShortCutsOnSharedChunksAndComparesTheRest) {
    const auto first = IndicatorValues::from_values(ramp(3000));
    // A successor that shares the first two chunks and rebuilds the tail with equal values.
    std::vector<IndicatorValueChunkHandle> chunks = first.chunks();
    chunks[2] = std::make_shared<const IndicatorValueChunk>(*chunks[2]);
    const auto same_values = IndicatorValues::from_chunks(chunks);
    EXPECT_EQ(first, same_values);
    EXPECT_EQ(first, first);

    auto changed_tail = *chunks[2];
    changed_tail.back() = -1.0;
    chunks[2] = std::make_shared<const IndicatorValueChunk>(changed_tail);
    EXPECT_FALSE(first == IndicatorValues::from_chunks(chunks));
    EXPECT_FALSE(first == IndicatorValues::from_values(ramp(2999)));
    EXPECT_TRUE(first == std::span<const IndicatorValue>(ramp(3000)));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ((IndicatorValues{nan, std::nullopt}), (IndicatorValues{nan, std::nullopt}));
    EXPECT_FALSE((IndicatorValues{nan}) == (IndicatorValues{std::nullopt}));
}

TEST(IndicatorValuesTest, ChunksMustBeFullExceptTheLast) {
    const auto short_chunk = std::make_shared<const IndicatorValueChunk>(ramp(10));
    EXPECT_THROW((void)IndicatorValues::from_chunks({short_chunk, short_chunk}), core::ValueError);
    EXPECT_THROW((void)IndicatorValues::from_chunks({nullptr}), core::ValueError);
    EXPECT_THROW((void)IndicatorValues::from_chunks({std::make_shared<const IndicatorValueChunk>(ramp(1025))}),
                 core::ValueError);
    EXPECT_EQ(IndicatorValues::from_chunks({short_chunk}).size(), 10U);
    EXPECT_TRUE(IndicatorValues::from_chunks({}).empty());
}

TEST(IndicatorDataTest, CompositionAndPaneIdsFollowPaneTypeAndVisibility) {
    IndicatorData ema;
    ema.indicator_id = "ema-1";
    ema.indicator_type = "EMA";
    ema.pane_type = "overlay";
    ema.values = {1.0};
    IndicatorData rsi;
    rsi.indicator_id = "rsi-1";
    rsi.indicator_type = "RSI";
    rsi.pane_type = "pane";
    rsi.values = {50.0};
    IndicatorData hidden = rsi;
    hidden.indicator_id = "rsi-2";
    hidden.visible = false;
    const auto data = std::make_shared<const std::vector<IndicatorData>>(std::vector{ema, rsi, hidden});
    EXPECT_EQ(pane_indicator_ids(data), (std::vector<std::string>{"rsi-1"}));
    EXPECT_EQ(overlay_composition_signature(data), (std::vector<OverlayCompositionEntry>{{"ema-1", "EMA", true}}));

    const auto copy = std::make_shared<const std::vector<IndicatorData>>(*data);
    EXPECT_TRUE(same_indicator_data(data, copy));
    EXPECT_TRUE(same_indicator_data(nullptr, std::make_shared<const std::vector<IndicatorData>>()));
    auto recoloured = *data;
    recoloured[1].color = "#FFFFFF";
    EXPECT_FALSE(same_indicator_data(data, std::make_shared<const std::vector<IndicatorData>>(recoloured)));
}

}  // namespace
}  // namespace tav::ovt_engine
