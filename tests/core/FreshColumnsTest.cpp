// Sizing fresh columns: the huge-page advice never changes what a column holds.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/FreshColumns.hpp"

namespace tav::core {
namespace {

TEST(FreshColumns, SizesLikeResizeForSmallLargeAndAlreadyFilledColumns) {
    for (const std::size_t rows : {std::size_t{0}, std::size_t{7}, HUGE_PAGE_BYTES, 3 * HUGE_PAGE_BYTES / 8 + 5}) {
        std::vector<double> column;
        size_fresh_column(column, rows);
        ASSERT_EQ(column.size(), rows);
        EXPECT_EQ(column, std::vector<double>(rows)) << rows << " rows";
        column.assign(rows, 1.5);
        std::vector<std::int64_t> times{4, 5};
        size_fresh_column(times, rows + 2);  // a filled column keeps its values
        EXPECT_EQ(times[0], 4);
        EXPECT_EQ(times.size(), rows + 2);
    }
    // Any range, aligned or not, is only a hint.
    std::vector<char> bytes(3 * HUGE_PAGE_BYTES);
    advise_huge_pages(bytes.data() + 1, bytes.size() - 1);
    advise_huge_pages(bytes.data(), 0);
    EXPECT_EQ(bytes[HUGE_PAGE_BYTES], 0);
}

}  // namespace
}  // namespace tav::core
