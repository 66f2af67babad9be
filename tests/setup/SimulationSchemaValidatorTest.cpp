// Schema check of saved simulations: codes, paths, messages and their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "setup/SimulationSchemaValidator.hpp"
#include "setup/SimulationFixtures.hpp"

namespace tav::setup {
namespace {

using core::Json;
using testing::valid_document;

std::string summary_of(const Json& document) { return SimulationSchemaValidator().validate(document).summary(); }

Json with(const char* patch) {
    Json document = valid_document();
    document.merge_patch(core::parse_json(patch));
    return document;
}

TEST(SimulationSchemaValidator, MinimalDocumentIsValid) {
    const auto result = SimulationSchemaValidator().validate(valid_document());
    EXPECT_TRUE(result.is_valid());
    EXPECT_EQ(result.summary(), "Simulation schema is valid.");
}

TEST(SimulationSchemaValidator, TopLevelArrayIsOneIssue) {
    const auto result = SimulationSchemaValidator().validate(Json::array({valid_document()}));
    ASSERT_EQ(result.issues().size(), 1u);
    EXPECT_EQ(result.issues()[0].code, "schema_mismatch");
    EXPECT_EQ(result.summary(), "$: top-level JSON value must be an object");
}

TEST(SimulationSchemaValidator, MissingKeysAreListedInOrder) {
    Json document = valid_document();
    document.erase("workspace_state");
    document.erase("symbol");
    document["tick_replay_state"].erase("tick_csv_path");
    const auto result = SimulationSchemaValidator().validate(document);
    EXPECT_EQ(result.summary(),
              "symbol: required field is missing; workspace_state: required field is missing; "
              "tick_replay_state.tick_csv_path: required field is missing");
    EXPECT_EQ(result.issues_for("missing_field").size(), 3u);
}

struct SimulationSchemaValidatorCase {
    const char* patch;
    const char* summary;
};

class KnownKeys : public ::testing::TestWithParam<SimulationSchemaValidatorCase> {};

TEST_P(KnownKeys, GiveTheirIssue) { EXPECT_EQ(summary_of(with(GetParam().patch)), GetParam().summary); }

INSTANTIATE_TEST_SUITE_P(
    SimulationSchemaValidator, KnownKeys,
    ::testing::Values(
        SimulationSchemaValidatorCase{R"({"session_version": true})", "session_version: must be an integer"},
        SimulationSchemaValidatorCase{R"({"session_version": 2})", "session_version: version 2 is unsupported; supported version(s): 1"},
        SimulationSchemaValidatorCase{R"({"simulation_version": 1.0})", "simulation_version: must be an integer"},
        SimulationSchemaValidatorCase{R"({"session_version": 18446744073709551615})",
             "session_version: version 18446744073709551615 is unsupported; supported version(s): 1"},
        SimulationSchemaValidatorCase{R"({"symbol": "  "})", "symbol: must not be empty"},
        SimulationSchemaValidatorCase{R"({"application_version": 3})", "application_version: must be a string"},
        SimulationSchemaValidatorCase{R"({"mode": "Casual"})", "mode: must be one of: Prop Firm Challenge, Realistic Mode, Training Mode"},
        SimulationSchemaValidatorCase{R"({"replay_mode": 1})", "replay_mode: must be a string"},
        SimulationSchemaValidatorCase{R"({"selected_timeframe": "M2"})",
             "selected_timeframe: must be one of: D1, H1, H4, M1, M15, M30, M5, MN1, W1"},
        SimulationSchemaValidatorCase{R"({"replay_current_index": -1})", "replay_current_index: must be at least 0"},
        SimulationSchemaValidatorCase{R"({"current_tick_index": -2})", "current_tick_index: must be at least -1"},
        SimulationSchemaValidatorCase{R"({"initial_deposit": 0})", "initial_deposit: must be greater than 0"},
        SimulationSchemaValidatorCase{R"({"initial_deposit": "100"})", "initial_deposit: must be a finite number"},
        SimulationSchemaValidatorCase{R"({"equity": false})", "equity: must be a finite number"},
        SimulationSchemaValidatorCase{R"({"account_balance": -5.5})", "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"tick_replay_state": []})", "tick_replay_state: must be an object"},
        SimulationSchemaValidatorCase{R"({"candle_replay_state": {"current_bar": -1, "timeframe": "X"}})",
             "candle_replay_state.current_bar: must be at least 0; "
             "candle_replay_state.timeframe: must be one of: D1, H1, H4, M1, M15, M30, M5, MN1, W1"},
        SimulationSchemaValidatorCase{R"({"drawings": {}})", "drawings: must be an array"},
        SimulationSchemaValidatorCase{R"({"journal": [{}, 3]})", "journal[1]: array item must be an object"},
        SimulationSchemaValidatorCase{R"({"replay_speed": "MAX"})", "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"replay_speed": "FAST"})", "replay_speed: must be a finite number"},
        SimulationSchemaValidatorCase{R"({"replay_speed": 0})", "replay_speed: must be greater than 0"},
        SimulationSchemaValidatorCase{R"({"account_leverage": 0.5})", "account_leverage: must be at least 1"},
        SimulationSchemaValidatorCase{R"({"stop_out_level": -1})", "stop_out_level: must be at least 0"},
        SimulationSchemaValidatorCase{R"({"lot_size": 0})", "lot_size: must be greater than 0"},
        SimulationSchemaValidatorCase{R"({"replay_current_timestamp": 5})", "replay_current_timestamp: must be an ISO 8601 string"},
        SimulationSchemaValidatorCase{R"({"replay_current_timestamp": "2024-13-01T00:00:00Z"})",
             "replay_current_timestamp: must be a valid ISO 8601 timestamp"},
        SimulationSchemaValidatorCase{R"({"replay_current_timestamp": "2024-03-05T14:30:00"})",
             "replay_current_timestamp: timestamp must include a timezone offset"},
        SimulationSchemaValidatorCase{R"({"replay_current_timestamp": "2024-03-05T14:30:00Z"})", "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"replay_current_timestamp": "2024-03-05T14:30:00+00:00"})", "Simulation schema is valid."}));

TEST(SimulationSchemaValidator, NonFiniteNumbersAreCorrupted) {
    Json document = valid_document();
    document["equity"] = std::numeric_limits<double>::quiet_NaN();
    document["replay_speed"] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(summary_of(document), "equity: must be finite; replay_speed: must be finite");
}

TEST(SimulationSchemaValidator, ArrayCountLimitsUseGroupedNumbers) {
    Json document = valid_document();
    document["indicators"] = Json::array();
    for (int i = 0; i < 2049; ++i) {
        document["indicators"].push_back(Json::object());
    }
    EXPECT_EQ(summary_of(document), "indicators: contains more than 2,048 items");
}

Json nested_arrays(int count) {
    Json inner = Json::array();
    for (int i = 1; i < count; ++i) {
        inner = Json::array({inner});
    }
    return inner;
}

TEST(SimulationSchemaValidator, NestingOf32PassesAnd33Fails) {
    Json document = valid_document();
    document["extra"] = nested_arrays(32);
    EXPECT_TRUE(SimulationSchemaValidator().validate(document).is_valid());
    document["extra"] = nested_arrays(33);
    std::string path = "$.extra";
    for (int i = 0; i < 32; ++i) {
        path += "[0]";
    }
    EXPECT_EQ(summary_of(document), path + ": nesting exceeds 32 levels");
}

TEST(SimulationSchemaValidator, LongStringsCountCodePoints) {
    Json document = valid_document();
    // 1,048,576 two-byte characters: twice the limit in bytes, exactly the limit in code points.
    std::string text;
    for (int i = 0; i < 1'048'576; ++i) {
        text += "\xC3\xA9";
    }
    document["workspace_state"]["note"] = text;
    EXPECT_TRUE(SimulationSchemaValidator().validate(document).is_valid());
    document["workspace_state"]["note"] = text + "x";
    EXPECT_EQ(summary_of(document), "$.workspace_state.note: string exceeds 1,048,576 characters");
}

TEST(SimulationSchemaValidator, SecretKeysAnywhereIgnoringCase) {
    Json document = valid_document();
    document["drawings"].push_back(core::parse_json(R"({"id": "d1", "Password": "x"})"));
    document["workspace_state"]["nested"] = core::parse_json(R"({"API_KEY": 1, "raw_traceback": null})");
    const auto result = SimulationSchemaValidator().validate(document);
    EXPECT_EQ(result.summary(),
              "$.drawings[0].Password: secret or unrelated private data is not permitted in simulation saves; "
              "$.workspace_state.nested.API_KEY: secret or unrelated private data is not permitted in simulation "
              "saves; $.workspace_state.nested.raw_traceback: secret or unrelated private data is not permitted in "
              "simulation saves");
    EXPECT_EQ(result.issues_for("privacy_violation").size(), 3u);
}

// Keys that fold to a prohibited name only through U+017F (long s) or
// U+212A (Kelvin sign), at the start and inside, beside keys that only look close.
TEST(SimulationSchemaValidator, SecretKeysFoldedFromTheirNonAsciiLetters) {
    const std::pair<std::string, bool> keys[] = {
        {"pa\xC5\xBF\xC5\xBFword", true}, {"API_\xE2\x84\xAA" "EY", true}, {"Licen\xC5\xBF" "e_key", true},
        {"TRACEBACK", true},                 {"\xC5\xBF" "ecret", false},       {"\xE2\x84\xAA" "ey", false},
        {"api_keys", false},                 {"xpassword", false},                {"", false},
        // Each first letter of the names, in mixed case, and a key one letter short.
        {"Access_Token", true},              {"Broker_Password", true},           {"Clipboard_Content", true},
        {"Licence_KEY", true},               {"Machine_Id", true},                {"Refresh_TOKEN", true},
        {"api_ke", false},
    };
    for (const auto& [key, prohibited] : keys) {
        Json document = valid_document();
        document["workspace_state"][key] = 1;
        EXPECT_EQ(SimulationSchemaValidator().validate(document).issues_for("privacy_violation").size(),
                  prohibited ? 1u : 0u)
            << key;
    }
}

Json simulation_schema_validator_trade(const char* text) { return core::parse_json(text); }

class Trades : public ::testing::TestWithParam<SimulationSchemaValidatorCase> {};

TEST_P(Trades, GiveTheirIssue) {
    Json document = valid_document();
    document["closed_trades"].push_back(simulation_schema_validator_trade(GetParam().patch));
    EXPECT_EQ(summary_of(document), GetParam().summary);
}

INSTANTIATE_TEST_SUITE_P(
    SimulationSchemaValidator, Trades,
    ::testing::Values(
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": 1, "quantity": 0})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "OPEN", "original_quantity_exact": 1, "quantity": 0})",
             "closed_trades[0].quantity: must be greater than zero"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1"})", "closed_trades[0].original_quantity_exact: must be a valid Decimal value; "
                                      "closed_trades[0].remaining_quantity_exact: must be a valid Decimal value"},
        SimulationSchemaValidatorCase{R"({"uuid": " ", "lot_size": 1})", "closed_trades[0].trade_id: stable trade identity is required"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "lot_size": 1, "side": "long", "status": "gone"})",
             "closed_trades[0].direction: must be BUY or SELL; closed_trades[0].status: must be OPEN or CLOSED"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "closed", "original_quantity_exact": "1.00",
                 "remaining_quantity_exact": "0.40", "closed_quantity_exact": "0.60"})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "closed", "original_quantity_exact": 1,
                 "remaining_quantity_exact": 0.4, "closed_quantity_exact": 0.5})",
             "closed_trades[0].quantity: remaining plus closed quantity must equal original quantity"},
        // Every blank that identities and decimal texts are trimmed of, and one they are not.
        SimulationSchemaValidatorCase{R"({"trade_id": "\t\n\r\f\u000b ", "lot_size": 1})",
             "closed_trades[0].trade_id: stable trade identity is required"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": " \t1.00\u000b\f",
                 "remaining_quantity_exact": "\n0.40\r", "closed_quantity_exact": "0.60 "})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "lot_size": 1, "entry_price": "\u00a01.1"})",
             "closed_trades[0].entry_price: must be a valid Decimal value"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "quantity_unit": "Shares", "original_quantity_exact": 10.5})",
             "closed_trades[0].original_quantity: share quantity must be a whole number; "
             "closed_trades[0].remaining_quantity: share quantity must be a whole number"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "quantity_unit": "SHARE", "original_quantity_exact": "10.000"})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "lot_size": "NaN", "entry_price": "-inf"})",
             "closed_trades[0].lot_size: must be finite; closed_trades[0].original_quantity_exact: must be finite; "
             "closed_trades[0].remaining_quantity_exact: must be finite; closed_trades[0].entry_price: must be finite"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "lot_size": 1, "stop_loss": 0, "entry_time": "2024-01-01"})",
             "closed_trades[0].stop_loss: must be greater than zero; "
             "closed_trades[0].entry_time: timestamp must include a timezone offset"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "lot_size": 1, "entry_price": -0.0, "take_profit": -1.5, "close_price": 5e-324})",
             "closed_trades[0].entry_price: must be greater than zero; "
             "closed_trades[0].take_profit: must be greater than zero"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "direction": "", "side": "sell", "status": "Open", "lot_size": 2})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "direction": 1, "status": true, "lot_size": 2})",
             "closed_trades[0].direction: must be BUY or SELL; closed_trades[0].status: must be OPEN or CLOSED"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "quantity": 1, "initial_volume": 0, "current_volume": 0})",
             "closed_trades[0].original_quantity_exact: must be greater than zero"},
        // Exact texts of digits, as the writer puts them, judged at their edges.
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": "1.00",
                 "remaining_quantity_exact": "0.00", "closed_quantity_exact": "1.00", "quantity_unit": "lot",
                 "entry_time": "2024-02-29T23:59:59+00:00", "close_time": "2024-03-01T00:00:00+00:00"})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": "1.000",
                 "remaining_quantity_exact": "0.5", "closed_quantity_exact": "0.4"})",
             "closed_trades[0].quantity: remaining plus closed quantity must equal original quantity"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "OPEN", "original_quantity_exact": "1.00",
                 "remaining_quantity_exact": "0.00", "closed_quantity_exact": "1.00"})",
             "closed_trades[0].remaining_quantity_exact: must be greater than zero"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": "0.00",
                 "remaining_quantity_exact": "0", "closed_quantity_exact": "0.0"})",
             "closed_trades[0].original_quantity_exact: must be greater than zero"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": "999999999999999999",
                 "remaining_quantity_exact": "0.000000000000000001", "closed_quantity_exact": "999999999999999998"})",
             "closed_trades[0].quantity: remaining plus closed quantity must equal original quantity"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": "10000000000000000000.5",
                 "remaining_quantity_exact": "0", "closed_quantity_exact": "10000000000000000000.5"})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": "1.", "lot_size": 1})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": "1.5", "lot_size_exact": "0",
                 "quantity": "-1", "quantity_unit": "shares"})",
             "closed_trades[0].quantity: must be at least zero; closed_trades[0].lot_size_exact: must be greater than zero; "
             "closed_trades[0].original_quantity: share quantity must be a whole number; "
             "closed_trades[0].remaining_quantity: share quantity must be a whole number"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "status": "CLOSED", "original_quantity_exact": 18446744073709551615,
                 "entry_time": "2023-02-29T10:00:00+00:00"})",
             "closed_trades[0].entry_time: must be a valid ISO 8601 timestamp"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "lot_size": 1, "partial_close_events": {}})",
             "closed_trades[0].partial_close_events: must be an array"},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "lot_size": 1, "partial_close_events": [
                 {"closed_volume": 0.3, "remaining_volume": 0.7, "close_price": 1.1},
                 {"closed_volume": 0.3, "remaining_volume": 0.4, "close_price": 1.1}]})",
             "Simulation schema is valid."},
        SimulationSchemaValidatorCase{R"({"trade_id": "T1", "lot_size": 1, "partial_close_events": [
                 {"closed_volume": 0.3, "remaining_volume": 0.7, "close_price": 1.1},
                 {"closed_volume": 0.2, "remaining_volume": 0.4, "close_price": 1.1}, 7,
                 {"trade_id": "T2", "closed_volume": 0.1, "remaining_volume": 0.3}]})",
             "closed_trades[0].partial_close_events[1]: partial-event quantity sequence is not conserved; "
             "closed_trades[0].partial_close_events[2]: must be an object; "
             "closed_trades[0].partial_close_events[3].trade_id: partial event must reference its parent trade; "
             "closed_trades[0].partial_close_events[3].close_price: required field is missing"}));

TEST(SimulationSchemaValidator, TradeIdentityIsSharedAcrossSections) {
    Json document = valid_document();
    document["open_trades"].push_back(simulation_schema_validator_trade(R"({"uuid": "", "trade_id": "T1", "lot_size": 1})"));
    document["closed_trades"].push_back(simulation_schema_validator_trade(R"({"uuid": "T1", "lot_size": 1, "status": "CLOSED"})"));
    document["pending_orders"].push_back(simulation_schema_validator_trade(R"({"order_id": "T1", "lot_size": 1, "entry_price": 1.2})"));
    EXPECT_EQ(summary_of(document), "closed_trades[0].trade_id: duplicate stable trade identity");
}

// Thousands of identities, some written as numbers and some with blanks
// around them: only the repeats of one text are reported, each at its place.
TEST(SimulationSchemaValidator, RepeatedIdentitiesAmongThousands) {
    Json document = valid_document();
    Json& closed = document["closed_trades"];
    Json& history = document["history"];
    for (int i = 0; i < 5000; ++i) {
        Json record = simulation_schema_validator_trade(R"({"lot_size": 1, "status": "CLOSED"})");
        record["uuid"] = i % 2 == 0 ? Json(i) : Json(fmt::format(" {} ", i));
        closed.push_back(record);
        history.push_back(Json{{"record_id", i % 3 == 0 ? Json(std::to_string(i)) : Json(i)}});
    }
    closed.push_back(simulation_schema_validator_trade(R"({"uuid": "4998", "lot_size": 1, "status": "CLOSED"})"));
    closed.push_back(simulation_schema_validator_trade(R"({"trade_id": "17 ", "lot_size": 1, "status": "CLOSED"})"));
    closed.push_back(simulation_schema_validator_trade(R"({"uuid": 5000, "lot_size": 1, "status": "CLOSED"})"));
    history.push_back(Json{{"record_id", " 4999"}});
    history.push_back(Json{{"record_id", 1.5}});
    history.push_back(Json{{"record_id", "1.5"}});
    EXPECT_EQ(summary_of(document),
              "closed_trades[5000].trade_id: duplicate stable trade identity; "
              "closed_trades[5001].trade_id: duplicate stable trade identity; "
              "history[5000].record_id: duplicate stable history identity; "
              "history[5002].record_id: duplicate stable history identity");
}

TEST(SimulationSchemaValidator, PendingOrdersAndHistory) {
    Json document = valid_document();
    document["pending_orders"] = core::parse_json(R"([
        {"order_id": "P1", "lot_size": 1, "entry_price": 1.2},
        {"trade_id": "P1", "order_type": "buy_limit", "state": "OPEN", "lot_size": "", "entry_price": 1.2,
         "expiry": "later"},
        {"quantity": 0, "lot_size": 1, "entry_price": 1}])");
    document["history"] = core::parse_json(R"([{"record_id": "H1"}, {}, {"record_id": " H1 "}])");
    EXPECT_EQ(summary_of(document),
              "pending_orders[1].order_id: duplicate stable order identity; "
              "pending_orders[1].order_type: unsupported pending-order type; "
              "pending_orders[1].current_state: unsupported pending-order lifecycle state; "
              "pending_orders[1].lot_size: required field is missing; "
              "pending_orders[1].expiry: must be a valid ISO 8601 timestamp; "
              "pending_orders[2].order_id: stable order identity is required; "
              "pending_orders[2].quantity: must be greater than zero; "
              "history[2].record_id: duplicate stable history identity");
}

}  // namespace
}  // namespace tav::setup
