// Stored cost ledgers read straight from the text against the road through
// a tree, `TradeCostAllocation::from_dict`.
#include <gtest/gtest.h>

#include <string>

#include "core/Json.hpp"
#include "core/JsonReaders.hpp"
#include "trading/TradeCostAllocation.hpp"
#include "trading/cost_allocation_reading.hpp"

namespace tav::trading {
namespace {

using core::Json;

// The ledger's value read through the cursor: "read <form>", "other", or "declined" text.
class LedgerSink final : public core::JsonArraySink {
public:
    void begin() override {}
    void discard() override {}
    bool element(core::JsonCursor& cursor) override {
        TradeCostAllocation ledger;
        if (read_stored_cost_allocation(cursor, ledger, rules)) {
            outcome = "read " + core::dump_json(ledger.to_dict()) + " " +
                      core::dump_json(ledger.charge_breakdowns.empty()
                                          ? Json()
                                          : Json(ledger.charge_breakdowns.front().calculation_metadata));
            read_ledger = ledger;
            return true;
        }
        if (cursor.failed()) return false;
        cursor.restart();
        Json tree;
        outcome = "other";
        return cursor.value(tree);
    }
    CostLedgerReadingRules rules{64, {}};
    TradeCostAllocation read_ledger;
    std::string outcome;
};

std::string read_streamed(const std::string& ledger, LedgerSink& sink) {
    core::JsonStreamedArrays streamed;
    streamed.sink_for = [&](std::string_view key) -> core::JsonArraySink* { return key == "l" ? &sink : nullptr; };
    if (!core::parse_json_direct("{\"l\": [" + ledger + "]}", {}, nullptr, nullptr, &streamed)) return "declined";
    return sink.outcome;
}

std::string tree_outcome(const Json& ledger) {
    const TradeCostAllocation made = TradeCostAllocation::from_dict(ledger);
    return "read " + core::dump_json(made.to_dict()) + " " +
           core::dump_json(made.charge_breakdowns.empty() ? Json()
                                                          : Json(made.charge_breakdowns.front().calculation_metadata));
}

// A ledger in the writer's form with a component, a tax and an accrual in it.
Json written_ledger() {
    const Json component = {{"component_id", "c-1"},        {"rule_id", "r-1"},
                            {"category", "commission"},     {"description", "Commission"},
                            {"basis", "fixed"},             {"timing", "on_order_fill"},
                            {"authoritative_amount", "3.5"}, {"currency", "USD"},
                            {"precision", 2},               {"rate_snapshot", "3.5"},
                            {"basis_amount_snapshot", "1"}, {"calculation_order", 1},
                            {"metadata", {{"side", "open"}}}};
    const Json ledger = {
        {"trade_id", "t-1"},
        {"charge_profile_id", "LEGACY_FOREX_COMMISSION"},
        {"charge_profile_version", "1.0"},
        {"charge_breakdowns",
         Json::array({{{"charge_profile_id", "LEGACY_FOREX_COMMISSION"},
                       {"charge_profile_version", "1.0"},
                       {"components", Json::array({component})},
                       {"currency", "USD"},
                       {"precision", 2},
                       {"calculation_metadata", {{"rounding", "component_first_round_half_up"}}}}})},
        {"tax_breakdowns", Json::array({{{"tax_profile_id", "TAX"}, {"currency", "USD"}}})},
        {"financing_accruals",
         Json::array({{{"financing_profile_id", "F"}, {"trade_id", "t-1"}, {"amount", "-0.42"}, {"currency", "USD"}}})},
        {"applied_event_ids", Json::array({"t-1:commission:close", "t-1:commission:open"})},
        {"currency", "USD"},
        {"migration_metadata", {{"from", "legacy"}}}};
    // Through the model and back: the members, totals and order the writer gives.
    return TradeCostAllocation::from_dict(ledger).to_dict();
}

TEST(CostAllocationReading, WrittenLedgersReadAsTheirTreesDo) {
    Json plain = written_ledger();
    plain["tax_breakdowns"] = Json::array();
    plain["financing_accruals"] = Json::array();
    plain["charge_breakdowns"][0]["components"] = Json::array();
    Json nulls = written_ledger();
    for (const char* key : {"charge_profile_id", "tax_breakdowns", "migration_metadata", "currency"}) nulls[key] = nullptr;
    nulls["charge_breakdowns"][0]["calculation_metadata"] = nullptr;
    nulls["charge_breakdowns"][0]["charge_profile_version"] = "";
    Json sparse = Json::object();
    sparse["charge_breakdowns"] = Json::array({{{"precision", 3.9}}});
    sparse["applied_event_ids"] = Json::array({"b", "a", "b"});
    for (const Json& ledger : {written_ledger(), plain, nulls, sparse, Json::object()}) {
        SCOPED_TRACE(core::dump_json(ledger));
        LedgerSink sink;
        EXPECT_EQ(read_streamed(core::dump_json(ledger), sink), tree_outcome(ledger));
        EXPECT_EQ(sink.read_ledger, TradeCostAllocation::from_dict(ledger));
    }
}

TEST(CostAllocationReading, OtherFormsAreLeftToTheTree) {
    const std::string written = core::dump_json(written_ledger());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = written;
        const std::size_t at = text.find(from);
        if (at == std::string::npos) {
            ADD_FAILURE() << from << " is not in " << written;
            return text;
        }
        return text.replace(at, from.size(), to);
    };
    for (const std::string& ledger : {
             replaced("\"currency\": \"USD\", \"migration", "\"currency\": 7, \"migration"),  // a number for a text
             replaced("\"trade_id\": \"t-1\", \"charge", "\"trade_id\": \"t-1\", \"trade_id\": \"t-2\", \"charge"),
             replaced("\"trade_id\": \"t-1\", \"charge", "\"trade_id\": \"t-1\", \"note\": \"x\", \"charge"),
             replaced("\"tax_breakdowns\": [", "\"tax_breakdowns\": [7, "),
             replaced("\"applied_event_ids\": [", "\"applied_event_ids\": [1, "),
             replaced("\"category\": \"commission\"", "\"category\": \"gift\""),  // its reader refuses it
             replaced("\"trade_id\": \"t-1\", \"charge",
                      "\"trade_id\": \"" + std::string(65, 'x') + "\", \"charge"),
             std::string("[]"),
         }) {
        SCOPED_TRACE(ledger);
        LedgerSink sink;
        EXPECT_EQ(read_streamed(ledger, sink), "other");
    }
    // A tree the caller's checks refuse, with its depth below the ledger.
    LedgerSink sink;
    int refused_depth = -1;
    sink.rules.tree_passes = [&](const Json& tree, int depth) {
        if (tree.contains("rounding")) refused_depth = depth;
        return !tree.contains("rounding");
    };
    EXPECT_EQ(read_streamed(written, sink), "other");
    EXPECT_EQ(refused_depth, 3);
    // Bad text is declined.
    LedgerSink bad;
    EXPECT_EQ(read_streamed(replaced("\"tax_breakdowns\": [", "\"tax_breakdowns\": [, "), bad), "declined");
}

}  // namespace
}  // namespace tav::trading
