// The load that reads a saved simulation's large arrays straight into their
// records, against the load of the whole tree: the same refusals (error kind
// and text, every issue's path), and for an admitted document the same
// restored models, or the same restore failure. And the size of a save: one
// the writer accepts always loads, beyond the old 64 MiB too.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "setup/SavedSimulationRecords.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationCapture.hpp"
#include "setup/SimulationFixtures.hpp"
#include "setup/SimulationRestore.hpp"
#include "setup/SimulationWorld.hpp"
#include "storage/TempFolder.hpp"
#include "trading/trade_state.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using core::Json;
using storage::testing::TempFolder;
using testing::SimulationWorld;

core::JsonStyle saved_layout() {
    core::JsonStyle style = core::JsonStyle::indented(2);
    style.ensure_ascii = false;
    return style;
}

void write_text(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// What an action came to: "ok", or the error's kind and text.
std::string records_outcome_of(const std::function<void()>& action) {
    try {
        action();
        return "ok";
    } catch (const std::exception& error) {
        return std::string(typeid(error).name()) + ": " + error.what();
    }
}

//! The restore's steps over a fresh world, the workspace's own left out.
class RecordsWorldSteps final : public SessionRestoreSteps {
public:
    void stop_live_work(std::string_view) override {}
    void set_modes(const std::string&, const std::string&, const std::string&) override {}
    void set_auto_follow(bool) override {}
    SimulationEngines engines() override {
        return {&world.leverage, &world.margin, &world.stop_out, &world.commission,
                &world.swap,     &world.spread, &world.slippage};
    }
    std::string data_symbol() const override { return "EURUSD"; }
    RestoredTradingTargets replace_account(double deposit, const std::string&) override {
        world.account.restore(deposit, deposit, deposit, 0.0);
        return {&world.account, &world.positions, &world.orders, &world.history, &world.ids, &world.margin,
                nullptr,        nullptr};
    }
    std::optional<core::UtcTime> first_source_time() const override { return std::nullopt; }
    void position_tick_replay(const SimulationConfig&, std::int64_t, int) override {}
    void position_candle_replay(const std::string&, const Json&) override {}
    void set_replay_speed(const Json&) override {}
    void restore_indicators(const Json&) override {}
    void set_journal_logs(std::vector<std::string>) override {}
    std::optional<core::UtcTime> first_projected_time() const override { return std::nullopt; }
    void open_restored_workspace(const Json&, const SimulationConfig&) override {}

    SimulationWorld world;
};

// The restored models as text; a history record given a new identity (the
// document had none for it) shows as "<new>".
std::string restored_models(RecordsWorldSteps& steps, const std::string& document_text) {
    std::string out;
    for (const auto& trade : steps.world.positions.get_trades()) out += core::dump_json(trading::serialize_trade(*trade));
    out += "|open";
    for (const auto& trade : steps.world.positions.get_open_positions()) out += " " + trade->trade_id;
    out += "|" + core::dump_json(steps.world.orders.to_dicts()) + "|";
    for (trading::TradeRecord record : steps.world.history.records()) {
        if (document_text.find('"' + record.trade_id + '"') == std::string::npos) record.trade_id = "<new>";
        out += core::dump_json(record.to_json());
    }
    return out + fmt::format("|next {}|balance {}", steps.world.ids.next_id(), steps.world.account.balance());
}

struct RecordsRoads {
    std::string streamed;
    std::string tree;
    bool read_into_records = false;
};

// The file loaded and restored through the records, and as a whole tree.
RecordsRoads load_and_restore(const SessionManager& sessions, const fs::path& file, const std::string& text) {
    RecordsRoads roads;
    ValidatedSimulationDocument loaded;
    roads.streamed = records_outcome_of([&] { loaded = sessions.load_validated_session(file); });
    Json tree;
    roads.tree = records_outcome_of([&] { tree = sessions.load_session(file); });
    if (roads.streamed != "ok" || roads.tree != "ok") return roads;
    roads.read_into_records = loaded.records() != nullptr;
    RecordsWorldSteps streamed;
    roads.streamed = records_outcome_of([&] { (void)restore_loaded_session(loaded, sessions, streamed); });
    roads.streamed += restored_models(streamed, text);
    RecordsWorldSteps whole;
    roads.tree = records_outcome_of([&] { (void)restore_loaded_session(tree, sessions, whole); });
    roads.tree += restored_models(whole, text);
    return roads;
}

// A small simulation with every kind of record: open positions, closed ones
// with their history records, pending orders.
Json captured_document() {
    SimulationWorld world;
    // Recording writes the history's file: it goes to a folder of its own.
    TempFolder history_folder;
    trading::TradeHistoryManager recorded{history_folder.path() / "history.json", false};
    const core::UtcTime start = core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 3 / 4}};
    for (int i = 0; i < 6; ++i) {
        trading::OpenPositionOptions options;
        options.lot_size = 0.1 * (i + 1);
        options.stop_loss = 1.09 - 0.001 * i;
        options.take_profit = 1.12 + 0.001 * i;
        options.visible_trade_id = std::to_string(10001 + i);
        const auto trade = world.positions.open_position(i % 2 == 0 ? "BUY" : "SELL",
                                                         start + std::chrono::minutes(i), 1.1 + 0.0001 * i, options);
        if (i < 3) {
            (void)world.positions.close_position(start + std::chrono::hours(1 + i), 1.101 + 0.0002 * i, trade);
            (void)recorded.record_closed_trade(*trade, "EURUSD", "M1", "TP", world.account.balance());
        }
    }
    world.orders.add(trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, 1.05, 0.2,
                                                   "2024-03-04T00:30:00Z", 1.04, 1.08));
    world.orders.add(trading::PendingOrder::create(trading::PendingOrderType::SELL_STOP, 1.03, 0.3,
                                                   "2024-03-04T00:40:00Z"));
    world.history.edit_records() = recorded.records();
    Json document = collect_workspace_state(world.inputs());
    // A record in a form the history does not write (a whole number as a float).
    Json other_form = document["history"][0];
    other_form["trade_id"] = "legacy-7";
    other_form["swap_days"] = 2.0;
    other_form.erase("spread_snapshot");
    document["history"].push_back(other_form);
    return document;
}

// Members the rules read, or that change how an element is read, and values
// of every kind. Pending orders keep their creation time and number, which a
// rebuild would otherwise take from the clock and the fallback numbers.
const std::vector<std::string> TRADE_KEYS = {
    "uuid", "trade_id", "direction", "side", "status", "quantity", "lot_size", "lot_size_exact",
    "original_quantity_exact", "remaining_quantity_exact", "closed_quantity_exact", "initial_volume",
    "current_volume", "quantity_unit", "entry_price", "stop_loss", "take_profit", "close_price", "entry_time",
    "close_time", "scheduled_square_off_at", "partial_close_events", "contract_multiplier", "margin_allocation",
    "Password", "note"};
const std::vector<std::string> ORDER_KEYS = {"uuid", "order_id", "trade_id", "order_type", "current_state", "state",
                                             "lot_size", "quantity", "entry_price", "stop_loss", "take_profit",
                                             "triggered_at", "expiry", "api_key"};
const std::vector<std::string> RECORD_KEYS = {
    "trade_id", "uuid",     "record_id",   "symbol", "entry_time", "exit_time",  "entry_price", "profit_loss",
    "swap",     "swap_days", "stop_loss", "spread_snapshot", "risk_amount", "net_profit", "rr_achieved", "clipboard"};

std::vector<Json> mutation_values() {
    return {nullptr, "", " ", "x", "BUY", "sell", "CLOSED", "Open", "Shares", -1, 0, 0.5, 1, 2.5, 1e-7, -0.0, true,
            Json::object(), Json::array(), Json{{"a", 1}}, Json{{"Api_Key", "k"}}, "2024-03-04T10:00:00+00:00",
            "2024-03-04T10:00:00", "no time", "1.25", "NaN", 10001, "10002",
            Json::array({Json{{"closed_volume", 0.3}, {"remaining_volume", 0.7}, {"close_price", 1.1}},
                         Json{{"closed_volume", 0.2}, {"remaining_volume", 0.4}, {"close_price", 1.1}}})};
}

class Mutations {
public:
    explicit Mutations(unsigned seed) : random_(seed), values_(mutation_values()) {}

    void apply(Json& document) {
        static const std::vector<std::pair<const char*, const std::vector<std::string>*>> SECTIONS = {
            {"open_trades", &TRADE_KEYS}, {"closed_trades", &TRADE_KEYS}, {"pending_orders", &ORDER_KEYS},
            {"history", &RECORD_KEYS}};
        const auto& [section, keys] = SECTIONS[pick(SECTIONS.size())];
        Json& list = document[section];
        switch (pick(10)) {
            case 0: list.push_back(values_[pick(values_.size())]); return;            // an element of any kind
            case 1: list.push_back(list[pick(list.size())]); return;                  // a repeated identity
            case 2: list.insert(list.begin(), list[pick(list.size())]); return;
            default: break;
        }
        Json& element = list[pick(list.size())];
        if (!element.is_object()) return;
        const std::string& key = (*keys)[pick(keys->size())];
        if (pick(5) == 0) {
            element.erase(key);
        } else {
            element[key] = values_[pick(values_.size())];
        }
    }

private:
    std::size_t pick(std::size_t count) { return random_() % count; }
    std::mt19937 random_;
    std::vector<Json> values_;
};

TEST(SavedSimulationRecords, RandomElementsAreJudgedAndRestoredAsTheWholeTree) {
    TempFolder folder;
    const SessionManager sessions{folder.path()};
    const fs::path file = folder.path() / "run.simulation.json";
    const Json base = captured_document();
    Mutations mutations(20250107);
    int admitted = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        Json document = base;
        for (int edits = 1 + round % 3; edits > 0; --edits) mutations.apply(document);
        if (round % 7 == 0) {
            // The arrays in another order: closed trades first, history before the orders.
            Json reordered = Json::object();
            for (const char* key : {"history", "closed_trades", "pending_orders", "open_trades"}) {
                reordered[key] = document[key];
            }
            for (const auto& [key, value] : document.items()) reordered[key] = value;
            document = reordered;
        }
        const std::string text = core::dump_json(document, saved_layout());
        write_text(file, text);
        const RecordsRoads roads = load_and_restore(sessions, file, text);
        ASSERT_EQ(roads.streamed, roads.tree) << "round " << round;
        if (roads.tree.starts_with("ok")) {
            ASSERT_TRUE(roads.read_into_records);
        }
        (roads.tree.starts_with("ok") ? admitted : refused) += 1;
    }
    EXPECT_GT(admitted, 45);
    EXPECT_GT(refused, 90);
}

// Cases a random edit seldom makes, each as text.
TEST(SavedSimulationRecords, EveryKindOfFindingIsTheWholeTreesWithItsPath) {
    TempFolder folder;
    const SessionManager sessions{folder.path()};
    const fs::path file = folder.path() / "run.simulation.json";
    const Json base = captured_document();
    const auto with = [&](const std::function<void(Json&)>& change) {
        Json document = base;
        change(document);
        return core::dump_json(document, saved_layout());
    };
    const auto nested = [](int depth) {
        Json value = Json::array();
        for (int i = 0; i < depth; ++i) value = Json::array({value});
        return value;
    };
    std::string repeated_history = with([](Json&) {});
    repeated_history.insert(repeated_history.find("\"history\""), R"("history": [{"record_id": "a"}, {"record_id": "a"}], )");
    std::string history_then_text = with([](Json&) {});
    history_then_text.insert(history_then_text.rfind('}'), R"(, "history": "no list")");
    std::string beyond_64_bits = with([](Json& d) { d["workspace_state"]["big"] = 1; });
    beyond_64_bits.replace(beyond_64_bits.find("\"big\": 1"), 8, "\"big\": 123456789012345678901234567890");

    struct Case {
        std::string name;
        std::string text;
        bool admitted = false;
        bool read_into_records = true;
    };
    std::vector<Case> cases = {
        {"as captured", with([](Json&) {}), true},
        {"a secret in a plain record's snapshot",
         with([](Json& d) { d["history"][1]["spread_snapshot"] = Json{{"Access_Token", "t"}}; })},
        {"secrets before, inside and after the arrays", with([](Json& d) {
             d["trading_instrument"]["password"] = 1;
             d["open_trades"][1]["margin_calculation_metadata"] = Json{{"machine_id", "m"}};
             d["history"][0]["clipboard"] = "c";
             d["drawings"].push_back(Json{{"API_SECRET", "s"}});
             d["workspace_state"]["traceback"] = "t";
         })},
        {"too deep in a plain record's snapshot",
         with([&](Json& d) { d["history"][2]["spread_snapshot"] = Json{{"deep", nested(31)}}; })},
        {"too deep in a trade", with([&](Json& d) { d["open_trades"][0]["exposure_metadata"] = Json{{"x", nested(30)}}; })},
        {"a long text in a record", with([](Json& d) { d["history"][0]["close_reason"] = std::string(1'048'577, 'r'); })},
        // More bytes than the limit, as many characters: admitted; one more: not.
        {"a text at the limit in characters in a record",
         with([](Json& d) { d["history"][1]["close_reason"] = std::string(1'048'574, 'r') + "\xC3\xA9\xC3\xA9"; }),
         true},
        {"a long text in an order",
         with([](Json& d) { d["pending_orders"][1]["note"] = std::string(1'048'574, 'n') + "\xC3\xA9\xC3\xA9\xC3\xA9"; })},
        {"the same record ids", with([](Json& d) {
             d["history"][0]["record_id"] = " r-1 ";
             d["history"][2]["record_id"] = 5;
             d["history"].push_back(Json{{"record_id", 5}});
         })},
        {"an order without identity and a repeated one", with([](Json& d) {
             d["pending_orders"][0].erase("uuid");
             d["pending_orders"][0].erase("trade_id");
             d["pending_orders"][0]["order_id"] = "   ";
             d["pending_orders"].push_back(d["pending_orders"][1]);
         })},
        {"elements that are no objects", with([](Json& d) {
             for (const char* key : {"open_trades", "closed_trades", "pending_orders", "history"}) {
                 d[key].push_back(3);
                 d[key].insert(d[key].begin(), "x");
             }
         })},
        {"a repeated history key, the later list whole", repeated_history, true},
        {"history replaced by a text", history_then_text},
        {"an integer beyond 64 bits, read as a float", beyond_64_bits, true},
        {"no object", "[1, 2]"},
    };
    for (const auto& [section, limit] : std::vector<std::pair<const char*, std::size_t>>{
             {"history", MAX_HISTORY_RECORDS}, {"pending_orders", MAX_PENDING_ORDERS}}) {
        std::string list;
        for (std::size_t i = 0; i <= limit; ++i) list += fmt::format(R"({{"uuid": "p{}", "lot_size": 1, "entry_price": 1}}, )", i);
        list.resize(list.size() - 2);
        std::string text = with([&](Json& d) { d[section] = Json::array(); });
        const std::string empty = fmt::format("\"{}\": []", section);
        text.replace(text.find(empty), empty.size(), fmt::format("\"{}\": [{}]", section, list));
        cases.push_back({fmt::format("{} over its limit", section), text});
    }
    for (const Case& found : cases) {
        SCOPED_TRACE(found.name);
        write_text(file, found.text);
        const RecordsRoads roads = load_and_restore(sessions, file, found.text);
        EXPECT_EQ(roads.streamed, roads.tree);
        EXPECT_EQ(roads.tree.starts_with("ok"), found.admitted) << roads.tree.substr(0, 300);
        if (found.admitted) {
            EXPECT_EQ(roads.read_into_records, found.read_into_records);
        }
    }
}

// Closed trades read member by member give the records, the findings and
// the errors the whole tree gives: the writer's own forms with every field
// set and odd values (an empty or unicode comment, partial closes, nulls
// where the schema allows them, numbers as texts), then damaged files.
TEST(SavedSimulationRecords, ClosedTradesOfEveryShapeRestoreAsTheWholeTree) {
    TempFolder folder;
    const SessionManager sessions{folder.path()};
    const fs::path file = folder.path() / "closed.simulation.json";
    const Json base = captured_document();
    const Json closed = base["closed_trades"][0];
    ASSERT_GT(closed.size(), 90U);  // the writer's form, every field set
    const std::vector<std::pair<const char*, Json>> odd = {
        {"comment", ""},
        {"comment", "caf\u00e9 \u2713 \u65e5\u672c \"quoted\" \\ back\nslash"},
        {"close_reason", "T\u00e9P"},
        {"stop_loss", nullptr},
        {"take_profit", nullptr},
        {"close_price", "1.25"},
        {"scheduled_square_off_at", nullptr},
        {"entry_time", "2024-03-04T10:00:00.500+01:00"},
        {"close_time", nullptr},
        {"position_state", nullptr},
        {"quantity_precision", nullptr},
        {"lot_size", 1},
        {"direction", "sell"},
        {"status", "closed"},
        {"uuid", "  padded-id  "},
        {"uuid", nullptr},
        {"visible_trade_id", 10042},
        {"partial_close_events",
         Json::array({Json{{"closed_volume", 0.02}, {"remaining_volume", 0.08}, {"close_price", 1.1},
                           {"close_time", "2024-03-04T10:30:00+00:00"}},
                      Json{{"closed_volume", 0.08}, {"remaining_volume", 0.0}, {"close_price", 1.2},
                           {"close_time", "2024-03-04T10:40:00+00:00"}, {"trade_id", nullptr}}})},
        {"exposure_metadata", Json{{"note", "\u00e9"}, {"list", Json::array({1, Json::object()})}}},
        {"margin_allocation", nullptr},
        {"trade_cost_allocation", nullptr},
        {"swap_rollovers", Json::array({"2024-03-05"})},
        {"note", Json{{"a", Json::array({1, "b"})}}},
        // Findings of the trade's own rules, reported from the members read.
        {"entry_price", -1},
        {"close_time", "not a time"},
        {"remaining_quantity_exact", "0.05"},
        {"partial_close_events", Json::array({Json{{"closed_volume", 0.1}, {"remaining_volume", 0.0}}})},
        {"direction", "UP"},
        // What the walk finds: the tree's road reads such a trade.
        {"note", Json{{"password", "p"}}},
        {"Api_Key", "k"},
        {"comment", std::string(1'048'577, 'c')},
    };
    std::vector<std::pair<std::string, std::string>> texts;
    {
        Json document = base;
        Json& list = document["closed_trades"];
        int serial = 0;
        for (const auto& [key, value] : odd) {
            Json trade = closed;
            trade[key] = value;
            if (std::string_view(key) != "uuid") trade["uuid"] = fmt::format("odd-{}", serial);
            trade["trade_id"] = fmt::format("odd-{}", serial++);
            list.push_back(std::move(trade));
        }
        texts.emplace_back("every shape at once", core::dump_json(document, saved_layout()));
        for (std::size_t i = 0; i < odd.size(); ++i) {
            Json one = base;
            one["closed_trades"].push_back(list[list.size() - odd.size() + i]);
            texts.emplace_back(fmt::format("{} = {}", odd[i].first, odd[i].second.dump().substr(0, 60)),
                               core::dump_json(one, saved_layout()));
        }
    }
    const std::string plain = core::dump_json(base, saved_layout());
    const std::size_t first_trade = plain.find("\"uuid\"", plain.find("\"closed_trades\""));
    std::string repeated = plain;
    repeated.insert(first_trade, R"("status": "OPEN", "status": "CLOSED", )");
    texts.emplace_back("a repeated key", repeated);
    std::string escaped_key = plain;
    escaped_key.insert(first_trade, R"("st\u0061tus": "CLOSED", )");
    texts.emplace_back("an escaped key", escaped_key);
    texts.emplace_back("cut inside a closed trade", plain.substr(0, first_trade + 40));
    std::string broken = plain;
    broken.insert(first_trade, R"("uuid": "x" "trade_id", )");
    texts.emplace_back("a missing comma", broken);
    std::string bad_number = plain;
    bad_number.insert(first_trade, R"("entry_price": 01.5, )");
    texts.emplace_back("a malformed number", bad_number);
    std::string bad_utf8 = plain;
    bad_utf8.insert(first_trade, "\"comment\": \"\xC3\x28\", ");
    texts.emplace_back("bad UTF-8 in a comment", bad_utf8);

    int admitted = 0;
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        write_text(file, text);
        const RecordsRoads roads = load_and_restore(sessions, file, text);
        EXPECT_EQ(roads.streamed, roads.tree);
        admitted += roads.tree.starts_with("ok") ? 1 : 0;
    }
    EXPECT_GT(admitted, 20);
    EXPECT_LT(admitted, static_cast<int>(texts.size()) - 10);
}

// A restore that fails on a record the schema lets through fails alike, at
// the same step: the pending orders before the unreadable one are kept.
TEST(SavedSimulationRecords, ARecordThatCannotBeRebuiltFailsTheRestoreAsTheTreeDoes) {
    TempFolder folder;
    const SessionManager sessions{folder.path()};
    const fs::path file = folder.path() / "run.simulation.json";
    const std::vector<std::function<void(Json&)>> breaks = {
        [](Json& d) { d["history"][1]["profit_loss"] = nullptr; },
        [](Json& d) { d["history"][2]["symbol"] = 7; },
        [](Json& d) { d["closed_trades"][1]["contract_multiplier"] = "many"; },
        [](Json& d) { d["open_trades"][0]["quantity_unit"] = "barrels"; },
        [](Json& d) { d["pending_orders"][1]["order_type"] = "BUY_SOMEDAY"; },
        [](Json& d) {
            d["closed_trades"][0]["contract_multiplier"] = "many";
            d["open_trades"][2]["quantity_unit"] = "barrels";
            d["history"][0]["swap"] = "free";
        },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        Json document = captured_document();
        breaks[i](document);
        const std::string text = core::dump_json(document, saved_layout());
        write_text(file, text);
        const RecordsRoads roads = load_and_restore(sessions, file, text);
        EXPECT_EQ(roads.streamed, roads.tree) << i;
        EXPECT_FALSE(roads.tree.starts_with("ok")) << i;
    }
    // The records restore once.
    write_text(file, core::dump_json(captured_document(), saved_layout()));
    const ValidatedSimulationDocument loaded = sessions.load_validated_session(file);
    RecordsWorldSteps first;
    RecordsWorldSteps second;
    (void)restore_loaded_session(loaded, sessions, first);
    EXPECT_EQ(first.world.positions.get_trades().size(), 6U);
    EXPECT_NE(records_outcome_of([&] { (void)restore_loaded_session(loaded, sessions, second); })
                  .find("The records of a loaded simulation were restored already"),
              std::string::npos);
}

// A long list of the writer's own closed trades, whose forms fill several of
// the load's blocks (given back as the records are made), restores as the
// whole tree does; the save of the restored records, opened and saved again,
// writes its closed trades, open trades and history byte for byte.
TEST(SavedSimulationRecords, ALongListOfClosedTradesRestoresAndIsWrittenAgainUnchanged) {
    TempFolder folder;
    const SessionManager sessions{folder.path()};
    const fs::path file = folder.path() / "long.simulation.json";
    Json document = captured_document();
    const Json written_closed = document["closed_trades"];
    Json& list = document["closed_trades"];
    for (int i = 0; i < 3000; ++i) {
        // The trade under a new identity, its ledgers' references to it too.
        const Json& model = written_closed[static_cast<std::size_t>(i) % written_closed.size()];
        std::string form = core::dump_json(model);
        const std::string uuid = model.at("uuid").get<std::string>();
        const std::string identity = fmt::format("long-{:05}", i);
        for (auto at = form.find(uuid); at != std::string::npos; at = form.find(uuid, at + identity.size())) {
            form.replace(at, uuid.size(), identity);
        }
        Json trade = core::parse_json(form);
        trade["visible_trade_id"] = std::to_string(20000 + i);
        if (i % 7 == 0) trade["exposure_metadata"] = Json{{"account_conversion_rate", "1.25"}, {"n", i}};
        if (i % 11 == 0) trade["close_reason"] = fmt::format("reason {}", i % 3);
        list.push_back(std::move(trade));
    }
    std::string text = core::dump_json(document, saved_layout());
    write_text(file, text);
    const RecordsRoads roads = load_and_restore(sessions, file, text);
    EXPECT_TRUE(roads.read_into_records);
    EXPECT_EQ(roads.streamed, roads.tree);
    ASSERT_TRUE(roads.streamed.starts_with("ok")) << roads.streamed.substr(0, 300);

    const auto saved_after_restore = [&] {
        const ValidatedSimulationDocument loaded = sessions.load_validated_session(file);
        EXPECT_NE(loaded.records(), nullptr);
        RecordsWorldSteps steps;
        (void)restore_loaded_session(loaded, sessions, steps);
        return collect_workspace_state(steps.world.inputs());
    };
    const Json first = saved_after_restore();
    ASSERT_EQ(first.at("closed_trades").size(), written_closed.size() + 3000);
    write_text(file, core::dump_json(first, saved_layout()));
    const Json second = saved_after_restore();
    for (const char* key : {"closed_trades", "open_trades", "history"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(second.at(key).size(), first.at(key).size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < first.at(key).size(); ++i) {
            const std::string again = core::dump_json(second.at(key).at(i), saved_layout());
            const std::string before = core::dump_json(first.at(key).at(i), saved_layout());
            if (again != before && differing++ == 0) {
                EXPECT_EQ(again, before) << "element " << i;
            }
        }
        EXPECT_EQ(differing, 0U);
    }
}

// A long simulation beyond the old 64 MiB (its history alone is 72,000
// closed trades): the save the writer accepts is opened again and restores
// every trade and record.
TEST(SavedSimulationSize, ASimulationBeyondTheOldLimitSavesLoadsAndRestores) {
    TempFolder folder;
    const SessionManager sessions{folder.path()};
    Json document = captured_document();
    const Json record = document["history"][0];
    constexpr int COPIES = 72'000;
    for (int i = 0; i < COPIES; ++i) {
        Json kept = record;
        kept["trade_id"] = fmt::format("long-{}", i);
        kept["visible_trade_id"] = std::to_string(20001 + i);
        document["history"].push_back(std::move(kept));
    }
    const fs::path file = folder.path() / "long.simulation.json";
    ASSERT_EQ(records_outcome_of([&] { sessions.save_session(file, document); }), "ok");
    EXPECT_GT(fs::file_size(file), std::uintmax_t{64} << 20);
    const ValidatedSimulationDocument loaded = sessions.load_validated_session(file);
    RecordsWorldSteps steps;
    (void)restore_loaded_session(loaded, sessions, steps);
    EXPECT_EQ(steps.world.positions.get_trades().size(), 6U);
    EXPECT_EQ(steps.world.history.records().size(), 4U + COPIES);
    EXPECT_EQ(steps.world.history.records().back().trade_id, fmt::format("long-{}", COPIES - 1));
    EXPECT_EQ(steps.world.history.records().back().visible_trade_id, std::to_string(20000 + COPIES));
}

// The save and the load share one limit: a document of exactly that many
// bytes is written and read; one byte more is refused by both.
TEST(SavedSimulationSize, TheSaveAndTheLoadShareOneLimit) {
    constexpr std::size_t LIMIT = std::size_t{1} << 20;
    TempFolder folder;
    const SessionManager sessions{folder.path(), nullptr, LIMIT};
    Json document = testing::valid_document();
    document["workspace_state"]["note"] = "";
    const std::size_t bare = sessions.create_snapshot(document).encoded.size();
    document["workspace_state"]["note"] = std::string(LIMIT - bare, 'n');
    const fs::path file = folder.path() / "edge.simulation.json";
    ASSERT_EQ(sessions.create_snapshot(document).encoded.size(), LIMIT);
    EXPECT_EQ(records_outcome_of([&] { sessions.save_session(file, document); }), "ok");
    EXPECT_EQ(fs::file_size(file), LIMIT);
    EXPECT_EQ(records_outcome_of([&] { (void)sessions.load_validated_session(file); }), "ok");

    document["workspace_state"]["note"] = std::string(LIMIT - bare + 1, 'n');
    const std::string over = records_outcome_of([&] { sessions.save_session(file, document); });
    EXPECT_NE(over.find("Simulation document exceeds the 1 MiB save limit."), std::string::npos) << over;
    EXPECT_EQ(fs::file_size(file), LIMIT);
    write_text(file, core::dump_json(document, saved_layout()));
    const std::string read = records_outcome_of([&] { (void)sessions.load_validated_session(file); });
    EXPECT_NE(read.find("Simulation document exceeds the 1 MiB restore limit."), std::string::npos) << read;
}

}  // namespace
}  // namespace tav::setup
