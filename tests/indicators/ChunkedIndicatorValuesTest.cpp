// tests/indicators/ChunkedIndicatorValuesTest.cpp
#include "indicators/ChunkedIndicatorValues.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

#include "core/Errors.hpp"

namespace tav::indicators {
namespace {

constexpr double ChunkedIndicatorValuesTestNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t CHUNK = ChunkedIndicatorValues::CHUNK_SIZE;

std::vector<double> ramp(std::size_t count, double offset = 0.0) {
    std::vector<double> values(count);
    std::iota(values.begin(), values.end(), offset);
    return values;
}

std::vector<IndicatorValue> values_of(const std::vector<double>& source) { return materialize_finite(source); }

std::vector<std::size_t> chunk_sizes(const ChunkedIndicatorValues& values) {
    std::vector<std::size_t> sizes;
    for (const auto& chunk : values.chunks()) sizes.push_back(chunk->size());
    return sizes;
}

TEST(ChunkedIndicatorValuesTest, MaterializedValuesAreCutIntoFullChunksAndOneRest) {
    const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases{
        {0, {}}, {1, {1}}, {1024, {1024}}, {1025, {1024, 1}}, {2500, {1024, 1024, 452}},
    };
    for (const auto& [count, sizes] : cases) {
        SCOPED_TRACE(count);
        const auto plain = values_of(ramp(count));
        const auto values = ChunkedIndicatorValues::from_materialized(plain);
        EXPECT_EQ(values.length(), count);
        EXPECT_EQ(chunk_sizes(values), sizes);
        EXPECT_EQ(std::vector<IndicatorValue>(values.begin(), values.end()), plain);
        EXPECT_TRUE(values == plain);
    }
    EXPECT_TRUE(ChunkedIndicatorValues().empty());
    EXPECT_EQ(ChunkedIndicatorValues().begin(), ChunkedIndicatorValues().end());
}

TEST(ChunkedIndicatorValuesTest, NonFiniteValuesAreMaterialisedEmpty) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(materialize_finite(std::vector<double>{1.5, ChunkedIndicatorValuesTestNaN, inf, -inf, -0.0}),
              (std::vector<IndicatorValue>{1.5, std::nullopt, std::nullopt, std::nullopt, -0.0}));
}

TEST(ChunkedIndicatorValuesTest, IndexAccessCountsNegativeIndexesFromTheEnd) {
    const auto values = ChunkedIndicatorValues::from_materialized(values_of(ramp(2500)));
    EXPECT_EQ(values.at(0), 0.0);
    EXPECT_EQ(values.at(1024), 1024.0);
    EXPECT_EQ(values.at(-1), 2499.0);
    EXPECT_EQ(values.at(-2500), 0.0);
    for (std::int64_t bad : {2500, -2501}) {
        try {
            (void)values.at(bad);
            ADD_FAILURE() << bad;
        } catch (const core::IndexError& error) {
            EXPECT_STREQ(error.what(), "indicator value index out of range");
        }
    }
    EXPECT_THROW((void)ChunkedIndicatorValues().at(0), core::IndexError);
}

TEST(ChunkedIndicatorValuesTest, SlicesFollowListSlicing) {
    const auto ten = ChunkedIndicatorValues::from_materialized(values_of(ramp(10)));
    using Bound = std::optional<std::int64_t>;
    struct Case {
        Bound start, stop;
        std::int64_t step;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {2, 5, 1, {2, 3, 4}},
        {-3, std::nullopt, 1, {7, 8, 9}},
        {std::nullopt, std::nullopt, -1, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {std::nullopt, std::nullopt, 3, {0, 3, 6, 9}},
        {8, 2, -2, {8, 6, 4}},
        {20, std::nullopt, 1, {}},
        {-20, 2, 1, {0, 1}},
        {5, 2, 1, {}},
        {20, -20, -4, {9, 5, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ten.slice(c.start, c.stop, c.step), values_of(c.expected))
            << c.start.value_or(-99) << ":" << c.stop.value_or(-99) << ":" << c.step;
    }
    const auto long_values = ChunkedIndicatorValues::from_materialized(values_of(ramp(2500)));
    EXPECT_EQ(long_values.slice(1022, 1026), values_of({1022, 1023, 1024, 1025}));
    EXPECT_THROW((void)ten.slice(std::nullopt, std::nullopt, 0), core::ValueError);
}

TEST(ChunkedIndicatorValuesTest, SuccessorsShareTheChunksBeforeTheFirstChange) {
    struct Case {
        const char* name;
        std::size_t length;
        std::size_t source_rows;
        std::int64_t changed_from;
        std::int64_t end;
        std::size_t rebuild_start;
        std::size_t materialized;
    };
    const std::vector<Case> cases{
        {"change at a chunk start keeps the chunk before", 2500, 2500, 1024, 2500, 1024, 1476},
        {"change at a chunk's last row rebuilds that chunk", 2500, 2500, 1023, 2500, 0, 2500},
        {"change past the end rebuilds the last partial chunk", 1500, 2600, 2100, 2600, 1024, 1576},
        {"replay step: one appended row", 5000, 5001, 5000, 5001, 4096, 905},
        {"replay step: last row revised", 5000, 5000, 4999, 5000, 4096, 904},
        {"end below the length shortens", 3000, 3000, 2900, 1500, 1024, 476},
        {"negative change rebuilds everything", 2500, 2500, -5, 2500, 0, 2500},
        {"negative end empties", 2500, 2500, 1024, -1, 0, 0},
        {"from the empty sequence", 0, 2048, 0, 2048, 0, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto previous = ChunkedIndicatorValues::from_materialized(values_of(ramp(c.length, 0.5)));
        const auto before = std::vector<IndicatorValue>(previous.begin(), previous.end());
        const std::vector<double> source = ramp(c.source_rows, 7.0);
        std::vector<std::size_t> calls;
        const auto update = previous.update_from_source(source, c.changed_from, c.end,
                                                        [&](std::span<const double> rows) {
                                                            calls.push_back(rows.size());
                                                            return materialize_finite(rows);
                                                        });
        EXPECT_EQ(update.rebuild_start, c.rebuild_start);
        EXPECT_EQ(update.materialized, c.materialized);
        EXPECT_EQ(calls, c.materialized == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{c.materialized});

        const auto& next = update.values;
        const std::size_t end = c.end < 0 ? 0 : static_cast<std::size_t>(c.end);
        ASSERT_EQ(next.length(), end);
        const std::size_t shared = c.rebuild_start / CHUNK;
        for (std::size_t k = 0; k < next.chunks().size(); ++k) {
            EXPECT_EQ(next.chunks()[k] == (k < previous.chunks().size() ? previous.chunks()[k] : nullptr), k < shared)
                << "chunk " << k;
            EXPECT_EQ(next.chunks()[k]->size(), std::min(CHUNK, end - k * CHUNK));
        }
        // Shared rows keep the old values, the rest come from the source.
        std::vector<IndicatorValue> expected(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(c.rebuild_start));
        for (std::size_t i = c.rebuild_start; i < end; ++i) expected.emplace_back(source[i]);
        EXPECT_TRUE(next == expected);
        EXPECT_TRUE(previous == before);
    }
}

TEST(ChunkedIndicatorValuesTest, FiniteUpdatesGiveWhatTheMaterialiserPathGives) {
    // (length, source rows, changed from, end): appends, revisions, chunk edges, shortening, empty.
    const std::vector<std::array<std::int64_t, 4>> cases{
        {2500, 2500, 1024, 2500}, {2500, 2500, 1023, 2500}, {1500, 2600, 2100, 2600}, {5000, 5001, 5000, 5001},
        {5000, 5000, 4999, 5000}, {3000, 3000, 2900, 1500},  {2500, 2500, -5, 2500},   {2500, 2500, 1024, -1},
        {0, 2048, 0, 2048},       {1024, 1025, 1024, 1025},  {4096, 4096, 4096, 4096}, {0, 0, 0, 0},
    };
    for (const auto& [length, source_rows, changed_from, end] : cases) {
        SCOPED_TRACE(::testing::Message() << length << " " << source_rows << " " << changed_from << " " << end);
        const auto previous =
            ChunkedIndicatorValues::from_materialized(values_of(ramp(static_cast<std::size_t>(length), 0.5)));
        std::vector<double> source = ramp(static_cast<std::size_t>(source_rows), 7.0);
        for (std::size_t i = 0; i < source.size(); i += 97) source[i] = ChunkedIndicatorValuesTestNaN;  // gaps everywhere
        for (std::size_t i = 5; i < source.size(); i += 389) source[i] = -std::numeric_limits<double>::infinity();
        const auto reference = previous.update_from_source(source, changed_from, end);
        const auto finite = previous.update_finite(source, changed_from, end);
        EXPECT_EQ(finite.rebuild_start, reference.rebuild_start);
        EXPECT_EQ(finite.materialized, reference.materialized);
        ASSERT_EQ(finite.values.length(), reference.values.length());
        EXPECT_EQ(chunk_sizes(finite.values), chunk_sizes(reference.values));
        for (std::size_t k = 0; k < finite.values.chunks().size(); ++k) {
            const bool shared_in_reference = k < previous.chunks().size() &&
                                             reference.values.chunks()[k] == previous.chunks()[k];
            EXPECT_EQ(finite.values.chunks()[k] == reference.values.chunks()[k], shared_in_reference) << k;
        }
        for (std::size_t i = 0; i < finite.values.length(); ++i) {
            const IndicatorValue& ours = finite.values[i];
            const IndicatorValue& theirs = reference.values[i];
            ASSERT_EQ(ours.has_value(), theirs.has_value()) << i;
            if (ours) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(*ours), std::bit_cast<std::uint64_t>(*theirs)) << i;
            }
        }
    }
    const auto previous = ChunkedIndicatorValues::from_materialized(values_of(ramp(100)));
    EXPECT_THROW((void)previous.update_finite(ramp(100), 50, 101), core::ValueError);
}

TEST(ChunkedIndicatorValuesTest, UpdatesRefuseRowsTheSourceLacks) {
    const auto previous = ChunkedIndicatorValues::from_materialized(values_of(ramp(100)));
    const std::vector<double> source = ramp(100);
    EXPECT_THROW((void)previous.update_from_source(source, 50, 101), core::ValueError);
    const auto short_by_one = [](std::span<const double> rows) { return materialize_finite(rows.first(rows.size() - 1)); };
    EXPECT_THROW((void)previous.update_from_source(source, 50, 100, short_by_one), core::ValueError);
}

TEST(ChunkedIndicatorValuesTest, EqualityComparesSharedChunksByIdentityAndTheRestByValue) {
    std::vector<double> source = ramp(2500);
    const auto previous = ChunkedIndicatorValues::from_materialized(values_of(source));
    const auto same_tail = previous.update_from_source(source, 2499, 2500).values;
    ASSERT_EQ(same_tail.chunks()[0], previous.chunks()[0]);
    ASSERT_NE(same_tail.chunks()[2], previous.chunks()[2]);
    EXPECT_TRUE(same_tail == previous);

    source[2499] = -1.0;
    const auto other_tail = previous.update_from_source(source, 2499, 2500).values;
    EXPECT_FALSE(other_tail == previous);
    EXPECT_FALSE(previous.update_from_source(source, 2499, 2499).values == previous);

    const ChunkedIndicatorValues copy = previous;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.chunk_list(), previous.chunk_list());
    EXPECT_TRUE(copy == previous);

    // Against plain lists: same values, and one value short.
    std::vector<IndicatorValue> plain = values_of(ramp(2500));
    EXPECT_TRUE(previous == plain);
    plain.pop_back();
    EXPECT_FALSE(previous == plain);
    EXPECT_TRUE(ChunkedIndicatorValues() == std::vector<IndicatorValue>{});

    // Empty values compare equal to empty values, not to numbers.
    const auto gaps = ChunkedIndicatorValues::from_materialized(values_of({ChunkedIndicatorValuesTestNaN, 1.0}));
    EXPECT_TRUE(gaps == (std::vector<IndicatorValue>{std::nullopt, 1.0}));
    EXPECT_FALSE(gaps == (std::vector<IndicatorValue>{0.0, 1.0}));
}

}  // namespace
}  // namespace tav::indicators
