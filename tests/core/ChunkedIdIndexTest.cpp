// The id index of a growing list: the first item of an id, whether it lies in
// the indexed part or beyond it, and a list that shrank or was rebuilt.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ChunkedIdIndex.hpp"

namespace tav::core {
namespace {

struct Item {
    std::string id;
    int value = 0;
};

using Index = ChunkedIdIndex<Item, &Item::id>;

std::vector<Item> items(std::size_t count) {
    std::vector<Item> made;
    made.reserve(count);
    for (std::size_t i = 0; i < count; ++i) made.push_back({"t" + std::to_string(i), static_cast<int>(i)});
    return made;
}

TEST(ChunkedIdIndex, FindsTheFirstItemOfAnIdInTheIndexAndBeyondIt) {
    const std::size_t chunk = Index::INDEXED_AT_ONCE;
    std::vector<Item> list = items(3 * chunk);
    // Repeated ids: one whose first item is indexed at the first lookup, one
    // whose first item lies beyond it and is found by the scan.
    list.push_back({"t1", -1});
    list.push_back({"t" + std::to_string(2 * chunk + 5), -2});
    Index index;
    struct Case {
        std::string id;
        std::optional<std::size_t> place;
    };
    const std::vector<Case> cases = {
        {"t0", 0},
        {"t1", 1},
        {"t" + std::to_string(chunk - 1), chunk - 1},
        {"t" + std::to_string(chunk), chunk},
        {"t" + std::to_string(2 * chunk + 5), 2 * chunk + 5},
        {"t" + std::to_string(3 * chunk - 1), 3 * chunk - 1},
        {"missing", std::nullopt},
    };
    // Each round indexes more of the list; the answers never change.
    for (int round = 0; round < 5; ++round) {
        for (const Case& c : cases) EXPECT_EQ(index.find(list, c.id), c.place) << c.id << " round " << round;
    }
    // Items appended later are found too.
    list.push_back({"late", 7});
    EXPECT_EQ(index.find(list, "late"), list.size() - 1);
}

TEST(ChunkedIdIndex, AListShorterThanTheIndexIsIndexedAgain) {
    std::vector<Item> list = items(100);
    Index index;
    ASSERT_EQ(index.find(list, "t50"), 50U);
    // Rebuilt shorter without a clear(): the stale places must not be used.
    list = {{"t50", 0}, {"x", 1}};
    EXPECT_EQ(index.find(list, "t50"), 0U);
    EXPECT_EQ(index.find(list, "t99"), std::nullopt);
    // Rebuilt in another order after a clear().
    list = items(100);
    std::swap(list[3], list[60]);
    index.clear();
    EXPECT_EQ(index.find(list, "t60"), 3U);
    EXPECT_EQ(index.find(list, "t3"), 60U);
}

}  // namespace
}  // namespace tav::core
