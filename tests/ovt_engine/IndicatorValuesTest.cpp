// The chart's indicator value sequence: chunked storage, access and equality
// that short-cuts on shared chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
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

//! What a successor must hold: the first `end` source rows as published values.
std::vector<IndicatorValue> finite_rows(const std::vector<double>& source, std::size_t end) {
    std::vector<IndicatorValue> values;
    for (std::size_t i = 0; i < end; ++i) {
        values.push_back(std::isfinite(source[i]) ? IndicatorValue(source[i]) : std::nullopt);
    }
    return values;
}

TEST(IndicatorValuesTest, SuccessorsHoldTheSourceRowsAndSharePrefixChunks) {
    const std::size_t CHUNK = IndicatorValues::CHUNK_SIZE;
    std::vector<double> source(4000);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = i % 7 == 3 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(i) * 0.5;
    }
    struct Case {
        std::size_t length;
        std::int64_t changed_from;
        std::int64_t end;
        std::size_t rebuild_start;
        std::size_t shared_chunks;
    };
    const std::vector<Case> cases{
        {0, 0, 1500, 0, 0},          {1500, 1500, 1501, 1024, 1},  {1500, 1499, 1500, 1024, 1},
        {1500, 2100, 2100, 1024, 1}, {2048, 2048, 2049, 2048, 2},  {2049, 2047, 3000, 1024, 1},
        {3000, 1023, 3000, 0, 0},    {3000, 1024, 3000, 1024, 1},  {3000, 0, 3000, 0, 0},
        {3000, 3000, 2500, 2048, 2}, {3000, 3000, 3000, 2048, 2},  {1024, 1024, 1024, 1024, 1},
        {1000, 5000, 0, 0, 0},       {1500, -4, 1500, 0, 0},       {2500, 2100, 4000, 2048, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " from " << c.changed_from << " to " << c.end);
        const IndicatorValues previous = IndicatorValues::from_values(finite_rows(source, c.length));
        const std::vector<IndicatorValue> before = finite_rows(source, c.length);
        const IndicatorValues::Successor next = previous.finite_successor(source, c.changed_from, c.end);
        const auto end = static_cast<std::size_t>(std::max<std::int64_t>(0, c.end));
        EXPECT_TRUE(next.values == std::span<const IndicatorValue>(finite_rows(source, end)));
        EXPECT_EQ(next.values.size(), end);
        EXPECT_EQ(next.values.chunk_count(), (end + CHUNK - 1) / CHUNK);
        EXPECT_EQ(next.rebuild_start, c.rebuild_start);
        EXPECT_EQ(next.materialized, end - c.rebuild_start);
        const auto old_chunks = previous.chunks();
        const auto new_chunks = next.values.chunks();
        for (std::size_t k = 0; k < new_chunks.size(); ++k) {
            EXPECT_EQ(k < old_chunks.size() && new_chunks[k] == old_chunks[k], k < c.shared_chunks) << k;
        }
        EXPECT_TRUE(previous == std::span<const IndicatorValue>(before));
    }
    EXPECT_THROW((void)IndicatorValues().finite_successor(source, 0, 4001), core::ValueError);
}

// Replay grows a sequence row by row, revises its last rows and sometimes builds two
// successors of one sequence (a republished older set stepped on). Every sequence ever
// made must keep its values while later ones extend the storage they share.
TEST(IndicatorValuesTest, SuccessorsNeverChangeTheSequencesTheyGrowFrom) {
    std::mt19937 random(162);
    std::vector<double> source;
    std::vector<std::pair<IndicatorValues, std::vector<IndicatorValue>>> made;
    made.emplace_back(IndicatorValues(), std::vector<IndicatorValue>{});
    for (int step = 0; step < 400; ++step) {
        const std::size_t base_index = random() % 8 == 0 ? random() % made.size() : made.size() - 1;
        const IndicatorValues base = made[base_index].first;
        std::size_t end = base.size();
        std::size_t changed_from = end;
        switch (random() % 6) {
            case 0:  // a revision of the last rows
                changed_from = end - std::min<std::size_t>(end, random() % 3);
                break;
            case 1:  // a burst of new rows across chunk boundaries
                end += random() % 300;
                break;
            case 2:  // a shorter series
                end -= std::min<std::size_t>(end, random() % 50);
                changed_from = end;
                break;
            default:  // one new row, maybe with the previous last row revised
                end += 1;
                if (random() % 2 == 0 && changed_from > 0) --changed_from;
                break;
        }
        source.resize(std::max(source.size(), end));
        for (std::size_t i = changed_from; i < source.size(); ++i) {
            source[i] = random() % 11 == 0 ? std::numeric_limits<double>::infinity()
                                           : static_cast<double>(random() % 100000) / 8.0;
        }
        // Rows before the first change must be what the base holds.
        for (std::size_t i = 0; i < changed_from; ++i) {
            const IndicatorValue& kept = made[base_index].second[i];
            source[i] = kept ? *kept : std::numeric_limits<double>::quiet_NaN();
        }
        const IndicatorValues::Successor next =
            base.finite_successor(source, static_cast<std::int64_t>(changed_from), static_cast<std::int64_t>(end));
        made.emplace_back(next.values, finite_rows(source, end));
        ASSERT_TRUE(made.back().first == std::span<const IndicatorValue>(made.back().second)) << step;
        if (step % 50 == 49) {
            for (std::size_t m = 0; m < made.size(); ++m) {
                ASSERT_TRUE(made[m].first == std::span<const IndicatorValue>(made[m].second)) << step << " " << m;
                ASSERT_TRUE(made[m].first == IndicatorValues::from_values(made[m].second)) << step << " " << m;
            }
        }
    }
}

TEST(IndicatorValuesTest, ASuccessorEqualsItsPredecessorOnlyWithTheSameValues) {
    std::vector<double> source(3000, 1.5);
    const IndicatorValues first = IndicatorValues().finite_successor(source, 0, 2999).values;
    const IndicatorValues same = first.finite_successor(source, 2999, 2999).values;
    EXPECT_EQ(first, same);
    const IndicatorValues longer = first.finite_successor(source, 2999, 3000).values;
    EXPECT_FALSE(first == longer);
    source[2998] = 2.5;
    const IndicatorValues revised = first.finite_successor(source, 2998, 2999).values;
    EXPECT_FALSE(first == revised);
    source[2998] = 1.5;
    EXPECT_EQ(first, first.finite_successor(source, 2998, 2999).values);
    EXPECT_EQ(first.at(-1), 1.5);
    EXPECT_EQ(revised.at(-1), 2.5);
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
