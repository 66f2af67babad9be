// The packed metadata block against the ordered map it stands in for.

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "providers/zerodha/InstrumentMetadata.hpp"

namespace tav::providers::zerodha {
namespace {

std::vector<std::pair<std::string, std::string>> entries_of(const InstrumentMetadata& metadata) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : metadata) {
        out.emplace_back(name, value);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> entries_of(const std::map<std::string, std::string>& map) {
    return {map.begin(), map.end()};
}

// Random sets and in-order appends, over names that include the empty name,
// bytes above 0x7f (which sort after ASCII), a NUL and prefixes of each other.
TEST(InstrumentMetadata, MatchesAnOrderedMapOverRandomEdits) {
    const std::vector<std::string> names{"",          "a",         "ab",  "a b",          "Zeta", "\xc3\xa9",
                                         "instrument_token", "name", "exchange", std::string("n\0ul", 4)};
    const std::vector<std::string> values{"", "x", "\n", std::string(300, 'v'), std::string("\0", 1)};
    std::mt19937 random(20240305);
    for (int round = 0; round < 200; ++round) {
        InstrumentMetadata packed;
        std::map<std::string, std::string> map;
        const int edits = static_cast<int>(random() % 16);
        for (int e = 0; e < edits; ++e) {
            const std::string& name = names[random() % names.size()];
            const std::string& value = values[random() % values.size()];
            if (random() % 2 == 0) {
                packed.set(name, value);
            } else {
                packed.append_in_order(name, value);
            }
            map[name] = value;
        }
        ASSERT_EQ(entries_of(packed), entries_of(map)) << "round " << round;
        EXPECT_EQ(packed.size(), map.size());
        EXPECT_EQ(packed.empty(), map.empty());
        for (const auto& name : names) {
            EXPECT_EQ(packed.contains(name), map.contains(name));
            if (map.contains(name)) {
                EXPECT_EQ(packed.at(name), map.at(name));
            }
        }
        // Equal entries compare equal whatever order built them.
        InstrumentMetadata rebuilt;
        for (auto it = map.rbegin(); it != map.rend(); ++it) {
            rebuilt.set(it->first, it->second);
        }
        EXPECT_EQ(rebuilt, packed);
        if (!map.empty()) {
            rebuilt.set(map.begin()->first, map.begin()->second + "!");
            EXPECT_NE(rebuilt, packed);
        }
    }
}

TEST(InstrumentMetadata, ListInitialisationKeepsTheLastValueOfANameAndAtRefusesAMissingOne) {
    const InstrumentMetadata metadata{{"b", "1"}, {"a", "2"}, {"b", "3"}};
    EXPECT_EQ(entries_of(metadata), (std::vector<std::pair<std::string, std::string>>{{"a", "2"}, {"b", "3"}}));
    EXPECT_THROW((void)metadata.at("c"), std::out_of_range);
}

}  // namespace
}  // namespace tav::providers::zerodha
