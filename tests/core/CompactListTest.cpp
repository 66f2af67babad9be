// The one-pointer list of long record lists: every write leaves it holding
// what a std::vector given the same writes holds, copies are deep and
// moves take the block, an element failing to copy leaves the list as it
// was, and the empty list holds no block.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CompactList.hpp"

namespace tav::core {
namespace {

using Texts = std::vector<std::string>;

struct CompactListSteps {
    const char* name;
    std::function<void(CompactList<std::string>&)> on_list;
    std::function<void(Texts&)> on_vector;
};

// Each step on a list and on a vector that start from the same elements.
// The long texts live on the heap, so a shallow copy or a use after a move
// shows under the sanitizers.
const std::string LONG_A(40, 'a');
const std::string LONG_B(40, 'b');

template <class List>
void compact_fill(List& list, int count) {
    for (int i = 0; i < count; ++i) list.push_back(LONG_A + std::to_string(i));
}

TEST(CompactList, WritesLeaveWhatAVectorHolds) {
    const std::vector<CompactListSteps> steps = {
        {"push_back", [](auto& l) { compact_fill(l, 9); }, [](auto& v) { compact_fill(v, 9); }},
        {"emplace_back returns the element",
         [](auto& l) { l.emplace_back(3, 'x').append("!"); },
         [](auto& v) { v.emplace_back(3, 'x').append("!"); }},
        {"push_back of its own front while full",
         [](CompactList<std::string>& l) {
             l = CompactList<std::string>(l);  // a copy's block is full
             ASSERT_EQ(l.capacity(), l.size());
             for (int i = 0; i < 5; ++i) l.push_back(l.front());
         },
         [](auto& v) {
             for (int i = 0; i < 5; ++i) v.push_back(v.front());
         }},
        {"insert at front, middle and end",
         [](auto& l) {
             l.insert(l.begin(), LONG_B);
             l.insert(l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2), "m");
             l.insert(l.end(), "z");
         },
         [](auto& v) {
             v.insert(v.begin(), LONG_B);
             v.insert(v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), "m");
             v.insert(v.end(), "z");
         }},
        {"erase one, a range, none",
         [](auto& l) {
             l.erase(l.begin() + 1);
             l.erase(l.begin() + 2, l.begin() + 5);
             l.erase(l.end(), l.end());
         },
         [](auto& v) {
             v.erase(v.begin() + 1);
             v.erase(v.begin() + 2, v.begin() + 5);
             v.erase(v.end(), v.end());
         }},
        {"pop_back", [](auto& l) { l.pop_back(); }, [](auto& v) { v.pop_back(); }},
        {"assign a vector", [](auto& l) { l = Texts{LONG_B, "c"}; }, [](auto& v) { v = Texts{LONG_B, "c"}; }},
        {"assign a list", [](auto& l) { l = {"d", LONG_A, "e"}; }, [](auto& v) { v = {"d", LONG_A, "e"}; }},
        {"clear", [](auto& l) { l.clear(); }, [](auto& v) { v.clear(); }},
        {"insert into the empty list", [](auto& l) { l.insert(l.begin(), "only"); },
         [](auto& v) { v.insert(v.begin(), "only"); }},
    };

    CompactList<std::string> list;
    Texts vector;
    for (const CompactListSteps& step : steps) {
        SCOPED_TRACE(step.name);
        step.on_list(list);
        step.on_vector(vector);
        EXPECT_EQ(list, vector);
        EXPECT_EQ(list.to_vector(), vector);
        ASSERT_EQ(list.size(), vector.size());
        EXPECT_EQ(list.empty(), vector.empty());
        EXPECT_GE(list.capacity(), list.size());
        if (!list.empty()) {
            EXPECT_EQ(list.front(), vector.front());
            EXPECT_EQ(list.back(), vector.back());
            EXPECT_EQ(list[list.size() - 1], vector.back());
        }
        const std::span<const std::string> view = list;
        EXPECT_EQ(view.data(), list.data());
        EXPECT_EQ(Texts(list.rbegin(), list.rend()), Texts(vector.rbegin(), vector.rend()));
    }
}

TEST(CompactList, EmptyHoldsNoBlockAndCopiesAreDeep) {
    static_assert(sizeof(CompactList<std::string>) == sizeof(void*));
    const auto holds_no_block = [](const CompactList<std::string>& list) {
        return list.data() == nullptr && list.capacity() == 0 && list.begin() == list.end();
    };
    CompactList<std::string> list;
    EXPECT_TRUE(holds_no_block(list));
    list.reserve(0);
    list = Texts{};
    list = {};
    EXPECT_TRUE(holds_no_block(list));
    EXPECT_TRUE(holds_no_block(CompactList<std::string>(Texts{})));

    list = {LONG_A, LONG_B};
    list.clear();
    EXPECT_TRUE(holds_no_block(list));

    list = {LONG_A, LONG_B};
    CompactList<std::string> copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_NE(copy.data(), list.data());
    copy.front() = "changed";
    EXPECT_EQ(list.front(), LONG_A);
    EXPECT_NE(copy, list);
    copy = list;
    EXPECT_EQ(copy, list);
    const CompactList<std::string>& same = copy;
    copy = same;
    EXPECT_EQ(copy, list);

    const std::string* block = list.data();
    CompactList<std::string> moved = std::move(list);
    EXPECT_EQ(moved.data(), block);
    EXPECT_TRUE(holds_no_block(list));  // NOLINT(bugprone-use-after-move)
    list = std::move(moved);
    EXPECT_EQ(list.data(), block);
    EXPECT_EQ(list, (Texts{LONG_A, LONG_B}));
    EXPECT_NE(list, (Texts{LONG_A}));
    EXPECT_NE(list, CompactList<std::string>{});
}

// Copies throw once the budget is spent; its move may throw too, so that
// a growing list has to copy the elements it keeps.
int compact_copies_left = 0;
struct CompactFragile {
    std::string text;
    explicit CompactFragile(std::string value) : text(std::move(value)) {}
    CompactFragile(const CompactFragile& other) : text(other.text) {
        if (compact_copies_left-- <= 0) throw std::runtime_error("copy refused");
    }
    CompactFragile(CompactFragile&& other) noexcept(false) : text(std::move(other.text)) {}
    CompactFragile& operator=(const CompactFragile&) = default;
    CompactFragile& operator=(CompactFragile&&) = default;
    ~CompactFragile() = default;
    bool operator==(const CompactFragile&) const = default;
};

TEST(CompactList, FailedCopyLeavesTheListAsItWas) {
    // Growing past a full block copies every kept element; the list of
    // four refuses at each copy in turn, and a copy of it too.
    for (int budget = 0; budget < 4; ++budget) {
        SCOPED_TRACE(budget);
        compact_copies_left = 100;
        CompactList<CompactFragile> list;
        list.reserve(4);
        for (const char* text : {"w", "x", "y", "z"}) list.emplace_back(LONG_A + text);
        const std::vector<CompactFragile> before(list.begin(), list.end());

        compact_copies_left = budget;
        EXPECT_THROW(list.emplace_back(LONG_B), std::runtime_error);
        compact_copies_left = budget;
        EXPECT_THROW({ const CompactList<CompactFragile> copy(list); }, std::runtime_error);
        compact_copies_left = 100;
        EXPECT_EQ(list, before);
        EXPECT_EQ(list.capacity(), 4u);
    }
}

}  // namespace
}  // namespace tav::core
