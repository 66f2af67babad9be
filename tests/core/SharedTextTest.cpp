// The shared immutable text of long record lists: it reads, compares and
// writes as the std::string of its text does, the empty text holds nothing,
// equal texts made one after another share one block, and a text outlives
// the copies dropped beside it on other threads.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Json.hpp"
#include "core/SharedText.hpp"

namespace tav::core {
namespace {

TEST(SharedText, ReadsComparesAndWritesAsItsText) {
    const std::vector<std::string> texts = {"", "0", "OPEN", "FOREX_STANDARD_POLICY", "caf\u00e9 \"quoted\"\n",
                                            std::string(300, 'x')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 30));
        const SharedText shared(text);
        EXPECT_EQ(shared.str(), text);
        EXPECT_EQ(std::string_view(shared), text);
        EXPECT_EQ(shared.empty(), text.empty());
        EXPECT_EQ(shared.size(), text.size());
        EXPECT_TRUE(shared == text);
        EXPECT_TRUE(shared == text.c_str());
        EXPECT_TRUE(text == shared);
        EXPECT_FALSE(shared == text + "!");
        EXPECT_TRUE(shared < text + "!");
        EXPECT_EQ(shared + "!", text + "!");
        EXPECT_EQ(fmt::format("[{}]", shared), "[" + text + "]");
        std::ostringstream streamed;
        streamed << shared;
        EXPECT_EQ(streamed.str(), text);
        EXPECT_EQ(dump_json(Json{{"k", shared}}), dump_json(Json{{"k", text}}));
        EXPECT_EQ(Json(text).get<SharedText>(), shared);
    }
    EXPECT_THROW((void)Json(7).get<SharedText>(), Json::type_error);
    // The empty text holds no block, whatever it was made from.
    EXPECT_EQ(sizeof(SharedText), sizeof(std::uint32_t));
    EXPECT_EQ(SharedText().str(), SharedText("").str());
    SharedText moved("FOREX_STANDARD_LOT");
    const SharedText taken(std::move(moved));
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    EXPECT_EQ(taken, "FOREX_STANDARD_LOT");
}

TEST(SharedText, EqualTextsMadeInTurnShareOneBlock) {
    // A record list's dozen repeated values, made record after record.
    std::vector<std::string> values;
    for (int i = 0; i < 12; ++i) values.push_back(fmt::format("FOREX_STANDARD_PROFILE_{}", i));
    std::vector<std::vector<SharedText>> records(100);
    for (auto& record : records) {
        for (const std::string& value : values) record.emplace_back(value);
    }
    for (std::size_t field = 0; field < values.size(); ++field) {
        for (const auto& record : records) EXPECT_EQ(record[field].c_str(), records[0][field].c_str());
    }
    // A new value assigned to one record leaves the others as they were.
    records[1][0] = "CHANGED";
    EXPECT_EQ(records[0][0], values[0]);
    EXPECT_EQ(records[1][0], "CHANGED");
}

TEST(SharedText, DroppedTextsGiveTheirSlotsToTheTextsMadeAfter) {
    // Rounds of distinct texts, each dropped in a different order than it was
    // made, beside texts kept throughout: every text reads its own value.
    std::vector<SharedText> kept;
    for (int round = 0; round < 3; ++round) {
        std::vector<SharedText> made;
        for (int i = 0; i < 6000; ++i) made.emplace_back(fmt::format("round {} text {:05}", round, i));
        kept.push_back(made[static_cast<std::size_t>(round) * 7]);
        for (std::size_t i = 0; i < made.size(); i += 2) made[i].clear();
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (i % 2 == 1) {
                EXPECT_EQ(made[i], fmt::format("round {} text {:05}", round, i));
            }
        }
    }
    for (std::size_t round = 0; round < kept.size(); ++round) {
        EXPECT_EQ(kept[round], fmt::format("round {} text {:05}", round, round * 7));
    }
}

TEST(SharedText, CopiesAreMadeAndDroppedOnAnyThread) {
    const SharedText kept(std::string(40, 'k'));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&kept] {
            for (int i = 0; i < 10'000; ++i) {
                const SharedText copy = kept;
                const SharedText own(std::string(40, 'k'));
                EXPECT_EQ(copy, own);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(kept, std::string(40, 'k'));
}

}  // namespace
}  // namespace tav::core
