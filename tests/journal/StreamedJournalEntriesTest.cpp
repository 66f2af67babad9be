// A saved simulation's legacy journal read with the file against the road
// through its tree: JournalManager::normalize_entry, then JournalEntry::from_json.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/JsonReaders.hpp"
#include "journal/JournalEntry.hpp"
#include "journal/JournalManager.hpp"
#include "journal/StreamedJournalEntries.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationFixtures.hpp"
#include "setup/simulation_schema_rules.hpp"
#include "storage/TempFolder.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::journal {
namespace {

using core::Json;

// The entries, or the error, as a text to compare.
std::string outcome_of(const std::vector<JournalEntry>& entries) {
    Json out = Json::array();
    for (const JournalEntry& entry : entries) out.push_back(entry.to_json());
    return core::dump_json(out);
}

std::string tree_outcome(const Json& elements) {
    try {
        std::vector<JournalEntry> entries;
        for (const Json& element : elements) {
            if (element.is_object()) entries.push_back(JournalEntry::from_json(JournalManager::normalize_entry(element)));
        }
        return outcome_of(entries);
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

// The records' use of the reader: an object in the written form read
// straight, any other element as a tree. Counts the straight ones.
class JournalSink final : public core::JsonArraySink {
public:
    void begin() override { entries.clear(); }
    void discard() override {}
    bool element(core::JsonCursor& cursor) override {
        if (cursor.peek() == '{') {
            if (entries.read_written(cursor, rules)) {
                ++straight;
                return true;
            }
            if (cursor.failed()) return false;
            cursor.restart();
        }
        Json tree;
        if (!cursor.value(tree)) return false;
        if (tree.is_object()) entries.take_tree(tree);
        return true;
    }
    StreamedJournalEntries entries;
    setup::StreamedJournalReader::Rules rules{64, {}};
    int straight = 0;
};

std::string streamed_outcome(const Json& elements, int* straight = nullptr) {
    JournalSink sink;
    core::JsonStreamedArrays streamed;
    streamed.sink_for = [&](std::string_view key) -> core::JsonArraySink* { return key == "journal" ? &sink : nullptr; };
    const std::string text = "{\"journal\": " + core::dump_json(elements) + "}";
    if (!core::parse_json_direct(text, {}, nullptr, nullptr, &streamed)) return "declined";
    if (straight != nullptr) *straight = sink.straight;
    try {
        return outcome_of(sink.entries.take());
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

// An entry as the journal writes it when a trade closes.
JournalEntry closed_entry(int n) {
    JournalEntry entry;
    entry.trade_id = "85db2fb05eaa47458103114bf3e" + std::to_string(100000 + n);
    entry.entry_time = "2024-03-04T02:19:00+00:00";
    entry.exit_time = "2024-03-04T02:30:00+00:00";
    entry.direction = n % 2 == 0 ? "BUY" : "SELL";
    entry.profit_loss = -30.0 + n;
    entry.gross_profit = entry.profit_loss;
    entry.net_profit = entry.profit_loss;
    entry.rr = -1.0;
    entry.swap_days = n;
    entry.notes = "late \"entry\"\n";
    entry.order_number = std::to_string(100000 + n);
    return entry;
}

TEST(StreamedJournalEntries, WrittenEntriesReadAsTheirTreesDo) {
    Json written = Json::array();
    for (int n = 0; n < 4; ++n) written.push_back(closed_entry(n).to_json());
    written[1]["spread_snapshot"] = {{"mode", "fixed"}, {"points", 1.5}};
    written[2]["required_margin"] = nullptr;
    written[2]["mistake_tag"] = nullptr;
    written[3]["swap_days"] = 2.0;
    int straight = 0;
    EXPECT_EQ(streamed_outcome(written, &straight), tree_outcome(written));
    EXPECT_EQ(straight, 4);

    // Other forms take the tree's road, each in its place among the others.
    Json mixed = written;
    mixed[0]["exit_time"] = "2024-03-04 03:30:00";           // not the writer's layout
    mixed[1].erase("notes");                                 // a member the normalising fills in
    mixed[2]["profit_loss"] = 12;                            // a whole number is a number
    mixed[3]["entry_time"] = nullptr;
    mixed.push_back(7);                                      // no object: left out, as the restore leaves it
    mixed.push_back(closed_entry(9).to_json());
    EXPECT_EQ(streamed_outcome(mixed, &straight), tree_outcome(mixed));
    EXPECT_EQ(straight, 3);
}

TEST(StreamedJournalEntries, TheFirstEntryThatCannotBeMadeKeepsItsError) {
    for (const auto& [key, value] : {std::pair{"swap_days", Json(1.5)}, std::pair{"notes", Json(3)},
                                     std::pair{"direction", Json::array()}, std::pair{"spread_snapshot", Json("x")}}) {
        SCOPED_TRACE(key);
        Json elements = Json::array({closed_entry(0).to_json(), closed_entry(1).to_json(), closed_entry(2).to_json()});
        elements[1][key] = value;
        elements[2]["stray"] = true;  // an error of its own, after the first
        const std::string expected = tree_outcome(elements);
        ASSERT_EQ(expected.rfind("error ", 0), 0U) << expected;
        EXPECT_EQ(streamed_outcome(elements), expected);
    }
    Json unknown = Json::array({closed_entry(0).to_json()});
    unknown[0]["stray"] = true;
    EXPECT_EQ(streamed_outcome(unknown), tree_outcome(unknown));
}

TEST(StreamedJournalEntries, TheWalkRefusesNoneOfTheWrittenKeys) {
    const Json written = closed_entry(0).to_json();
    for (const auto& [key, value] : written.items()) {
        EXPECT_FALSE(setup::schema_rules::is_prohibited_key(key)) << key;
    }
}

TEST(StreamedJournalEntries, WhatTheEntriesHoldCountsAgainstTheLoadsMemory) {
    // The limits scale with the file limit: 1 MiB here.
    const storage::testing::TempFolder folder;
    setup::SessionManager with_reader{folder.path() / "Sessions", nullptr, std::size_t{1} << 20};
    with_reader.read_journal_with([] { return std::make_shared<StreamedJournalEntries>(); });
    const setup::SessionManager in_the_tree{folder.path() / "Sessions", nullptr, std::size_t{1} << 20};
    const std::filesystem::path file = folder.path() / "journal.simulation.json";
    const auto save_with_journal = [&](const std::string& elements) {
        std::string text = core::dump_json(setup::testing::valid_document());
        const std::string empty = "\"journal\": []";
        text.replace(text.find(empty), empty.size(), "\"journal\": [" + elements + "]");
        std::ofstream(file, std::ios::binary) << text;
    };

    // The fewest members an entry is made of, some fifty bytes each and an
    // entry of some hundreds once made: the reader's entries are refused as
    // the tree of the same text is.
    const std::string least = R"({"trade_id":"","direction":"","profit_loss":0})";
    std::string least_entries = least;
    while (least_entries.size() < 900'000) least_entries += "," + least;
    save_with_journal(least_entries);
    const std::array<const setup::SessionManager*, 2> managers{&with_reader, &in_the_tree};
    for (const setup::SessionManager* manager : managers) {
        EXPECT_EQ(test_support::message_of<setup::SimulationResourceLimitError>(
                      [&] { (void)manager->load_validated_session(file); }),
                  "Simulation exceeds safe restore limits. $: document holds more values than a simulation can")
            << (manager == &with_reader ? "with the journal's reader" : "through the tree");
    }

    // Entries as the journal writes them, as many bytes, load.
    std::string written_entries;
    for (int n = 0; written_entries.size() < 900'000; ++n) {
        if (n > 0) written_entries += ",";
        written_entries += core::dump_json(closed_entry(n).to_json());
    }
    save_with_journal(written_entries);
    EXPECT_NO_THROW((void)with_reader.load_validated_session(file));
}

}  // namespace
}  // namespace tav::journal
