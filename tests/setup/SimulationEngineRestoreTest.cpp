// Restoring engines, managers and panels from a saved-simulation document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "setup/SimulationCapture.hpp"
#include "setup/SimulationEngineRestore.hpp"
#include "setup/SimulationWorld.hpp"
#include "storage/TempFolder.hpp"
#include "trading/CostModelError.hpp"
#include "trading/TradeCostAllocation.hpp"
#include "trading/TradeCostApplicationService.hpp"
#include "trading/trade_cost_reconciliation.hpp"
#include "trading/trade_state.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using core::Json;
using storage::testing::TempFolder;
using testing::SimulationWorld;

class RecordingForm : public SetupFormControls {
public:
    std::vector<std::string> calls;
    void set_account_leverage(int leverage) override { calls.push_back("leverage:" + std::to_string(leverage)); }
    void set_spread(const std::string& choice, double fixed) override {
        calls.push_back("spread:" + choice + ":" + std::to_string(fixed));
    }
    void set_swap(bool enabled, double long_swap, double short_swap) override {
        calls.push_back("swap:" + std::to_string(enabled) + ":" + std::to_string(long_swap) + ":" +
                        std::to_string(short_swap));
    }
};

TEST(EngineRestore, LeverageIsTakenOnlyFromTheSupportedValues) {
    const std::vector<std::pair<Json, int>> cases{
        {250, 100}, {"1:500", 500}, {"1:30", 30}, {20, 20}, {"ten", 100}, {nullptr, 100}};
    for (const auto& [saved, expected] : cases) {
        SCOPED_TRACE(saved.dump());
        SimulationWorld world;
        world.leverage.set_leverage(50);
        RecordingForm form;
        const Json doc = saved.is_null() ? Json::object() : Json{{"account_leverage", saved}};
        restore_leverage_state(doc, world.leverage, &form);
        EXPECT_EQ(world.leverage.current_leverage(), expected);
        EXPECT_THAT(form.calls, ::testing::ElementsAre("leverage:" + std::to_string(expected)));
    }
}

TEST(EngineRestore, CostEnginesReadDefaultsAndOlderKeys) {
    SimulationWorld world;
    RecordingForm form;
    restore_swap_state(Json{{"swap_enabled", true}, {"swap_value", 1.5}}, world.swap, &form);
    EXPECT_TRUE(world.swap.config().enabled);
    EXPECT_DOUBLE_EQ(world.swap.config().long_swap, 1.5);
    EXPECT_DOUBLE_EQ(world.swap.config().short_swap, 1.5);
    restore_swap_state(Json{{"long_swap", -2.0}, {"short_swap", ""}, {"swap_value", 9.0}}, world.swap);
    EXPECT_DOUBLE_EQ(world.swap.config().long_swap, -2.0);
    EXPECT_DOUBLE_EQ(world.swap.config().short_swap, 0.0);

    const std::vector<std::tuple<Json, std::string, double>> spreads{
        {Json{{"spread_mode", "FIXED "}, {"spread", 2.5}}, "fixed", 2.5},
        {Json{{"spread_mode", "Zero"}, {"fixed_spread", 1.0}, {"spread", 3.0}}, "zero", 1.0},
        {Json{{"spread_mode", "odd"}}, "variable", 0.0},
        {Json::object(), "variable", 0.0},
    };
    for (const auto& [doc, choice, fixed] : spreads) {
        SCOPED_TRACE(doc.dump());
        form.calls.clear();
        restore_spread_state(doc, world.spread, "EURUSD", &form);
        ASSERT_TRUE(world.spread.config());
        EXPECT_DOUBLE_EQ(world.spread.config()->fixed_spread.get<double>(), fixed);
        EXPECT_EQ(world.spread.config()->symbol, "EURUSD");
        EXPECT_THAT(form.calls, ::testing::ElementsAre("spread:" + choice + ":" + std::to_string(fixed)));
    }
    EXPECT_EQ(world.spread.config()->spread_mode, "Variable");

    restore_commission_state(Json{{"commission_enabled", true}, {"commission_type", ""}, {"commission_amount", ""}},
                             world.commission);
    EXPECT_TRUE(world.commission.config().enabled);
    EXPECT_EQ(world.commission.config().commission_type, "None");
    EXPECT_DOUBLE_EQ(world.commission.config().amount, 0.0);

    restore_stop_out_state(Json{{"margin_call_level", 80.0}}, world.stop_out);
    EXPECT_DOUBLE_EQ(world.stop_out.margin_call_level(), 80.0);
    EXPECT_DOUBLE_EQ(world.stop_out.stop_out_level(), 50.0);

    restore_slippage_state(Json{{"slippage_enabled", true}, {"slippage_value", 0.5}, {"slippage_mode", ""}},
                           world.slippage, "EURUSD");
    EXPECT_TRUE(world.slippage.is_enabled());
    EXPECT_EQ(world.slippage.settings().slippage_mode, "Fixed");
}

class RecordingNews : public NewsRestorePort {
public:
    std::vector<std::string> calls;
    void configure_notifications(const SimulationConfig& config) override {
        calls.push_back("configure:" + std::to_string(config.news_notification_history_size) + ":" +
                        std::to_string(config.news_notification_duration_seconds) + ":" +
                        config.news_notification_position);
    }
    void load_news_events(const SimulationConfig& config) override {
        calls.push_back(std::string("load:") + (config.news_enabled ? "on" : "off"));
    }
    void refresh_news_markers() override { calls.push_back("markers"); }
};

TEST(EngineRestore, NewsUsesItsDefaultsAndEmptyValues) {
    RecordingNews news;
    restore_news_state(Json{{"news_enabled", true},
                            {"news_notification_history_size", nullptr},
                            {"news_notification_duration_seconds", ""},
                            {"news_notification_position", ""}},
                       &news);
    EXPECT_THAT(news.calls, ::testing::ElementsAre("configure:0:8:Bottom Right", "load:on", "markers"));
    news.calls.clear();
    restore_news_state(Json::object(), &news);
    EXPECT_THAT(news.calls, ::testing::ElementsAre("configure:100:8:Bottom Right", "load:off", "markers"));
    // A stored duration of 0 would show nothing: it reads as 8, while a stored history size of 0 stays.
    news.calls.clear();
    restore_news_state(Json{{"news_notification_duration_seconds", 0}, {"news_notification_history_size", 0}}, &news);
    EXPECT_THAT(news.calls, ::testing::ElementsAre("configure:0:8:Bottom Right", "load:off", "markers"));
}

// ---- trades and visible numbers ----------------------------------------------------

Json trade_form(SimulationWorld& world, const std::string& id, const std::string& visible, bool closed = false) {
    trading::OpenPositionOptions options;
    options.trade_id = id;
    options.uuid = id;
    options.visible_trade_id = visible;
    auto trade = world.positions.open_position("BUY", "2024-01-02T10:00:00Z", 1.1, options);
    if (closed) world.positions.close_position("2024-01-02T11:00:00Z", 1.2, trade);
    Json form = trading::serialize_trade(*trade);
    return form;
}

TEST(TradeRestore, OlderSingleOpenTradeAndTheAccount) {
    SimulationWorld saved;
    const Json single = trade_form(saved, "t-1", "10001");
    SimulationWorld world;
    restore_trade_state(Json{{"open_trade", single}, {"closed_trades", Json::array()}}, world.positions);
    ASSERT_EQ(world.positions.open_position_count(), 1U);
    EXPECT_EQ(world.positions.get_open_position()->trade_id, "t-1");

    restore_account_state(Json{{"initial_deposit", 5000.0}, {"closed_pnl", 12.5}, {"account_currency", "eur"}},
                          world.account);
    EXPECT_DOUBLE_EQ(world.account.starting_balance(), 5000.0);
    EXPECT_DOUBLE_EQ(world.account.balance(), 5000.0);
    EXPECT_DOUBLE_EQ(world.account.equity(), 5000.0);
    EXPECT_DOUBLE_EQ(world.account.closed_pnl(), 12.5);
    EXPECT_EQ(world.account.account_currency(), "EUR");

    restore_margin_state(world.margin, world.positions, "USD");
    EXPECT_EQ(world.margin.allocation_count(), 1U);
    restore_cost_state(world.positions, "USD");
    EXPECT_TRUE(world.positions.get_open_position()->cost_allocation);

    EXPECT_EQ(restored_active_trade_id(Json{{"active_trade_id", "missing"}}, world.positions), "t-1");
    EXPECT_EQ(restored_active_trade_id(Json{{"active_trade_id", "t-1"}}, world.positions), "t-1");
    EXPECT_EQ(restored_active_trade_id(Json::object(), SimulationWorld().positions), std::nullopt);
}

TEST(TradeRestore, VisibleNumbersAreMigratedAndSharedByUuid) {
    SimulationWorld saved;
    const Json first = trade_form(saved, "t-1", "");
    const Json second = trade_form(saved, "t-2", "");
    SimulationWorld world;
    restore_trade_state(Json{{"open_trades", Json::array({first, second})}}, world.positions);
    trading::PendingOrder order =
        trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, 1.0, 0.1, "2024-01-02T10:00:00Z",
                                      std::nullopt, std::nullopt, std::nullopt, "t-2", "t-2");
    order.visible_trade_id.clear();
    world.orders.add(order);
    trading::TradeRecord record;
    record.trade_id = "t-1";
    world.history.edit_records().push_back(record);
    trading::TradeRecord own;
    own.trade_id = "t-9";
    own.visible_trade_id = "10020";
    world.history.edit_records().push_back(own);

    const Json doc{{"next_visible_trade_id", 10005}};
    migrate_visible_trade_ids(&doc, world.positions, world.orders, &world.history, world.ids);
    const auto trades = world.positions.get_trades();
    // The collection step used 10005 to 10008 for the empty values of the two
    // trades, the order and the first record; reserving 10020 raised the next
    // number above it.
    EXPECT_EQ(trades[0]->visible_trade_id, "10021");
    EXPECT_EQ(trades[1]->visible_trade_id, "10022");
    EXPECT_EQ(world.orders.all_orders()[0]->visible_trade_id, "10022");
    EXPECT_EQ(world.history.records()[0].visible_trade_id, "10021");
    EXPECT_EQ(world.history.records()[1].visible_trade_id, "10020");
}

TEST(TradeRestore, TwoTradesWithoutNumbersAfterTheirReservedValues) {
    SimulationWorld saved;
    const Json first = trade_form(saved, "t-1", "");
    const Json second = trade_form(saved, "t-2", "");
    SimulationWorld world;
    restore_trade_state(Json{{"open_trades", Json::array({first, second})}}, world.positions);
    const Json doc{{"next_visible_trade_id", 10005}};
    migrate_visible_trade_ids(&doc, world.positions, world.orders, nullptr, world.ids);
    const auto trades = world.positions.get_trades();
    EXPECT_EQ(trades[0]->visible_trade_id, "10007");
    EXPECT_EQ(trades[1]->visible_trade_id, "10008");
    // A missing document counts as empty: numbering restarts at 10001.
    SimulationWorld fresh;
    restore_trade_state(Json{{"open_trades", Json::array({first})}}, fresh.positions);
    migrate_visible_trade_ids(nullptr, fresh.positions, fresh.orders, nullptr, fresh.ids);
    EXPECT_EQ(fresh.positions.get_trades()[0]->visible_trade_id, "10002");
}

// Numbers of every shape with nothing beside the trades to share them, and
// the same trades with a journal that is handed the numbers by uuid.
TEST(TradeRestore, TradeNumbersOfEveryShapeWithAndWithoutAJournal) {
    class NumbersJournal final : public LegacyJournalRestorePort {
    public:
        void replace_entries(const Json&) override {}
        void apply_order_numbers(const OrderNumberOf& number_of) override {
            for (const std::string& id : ids) {
                if (const std::string* number = number_of(id)) numbers[id] = *number;
            }
        }
        //! The trade ids of its entries, and one no trade has.
        std::vector<std::string> ids{"t-a", "t-b", "t-c", "t-d", "t-e", "t-f", "t-none"};
        std::unordered_map<std::string, std::string> numbers;
    };
    const std::vector<std::pair<std::string, std::string>> saved_numbers = {
        {"t-a", ""}, {"t-b", "10003"}, {"t-c", "10003"}, {"t-d", " 10007"}, {"t-e", "x"}, {"t-f", "+10010"}};
    // The collection step issues 10001 and 10008 for the empty and the
    // malformed number; the reserved 10010 moves the next number to 10011.
    const std::vector<std::string> expected = {"10011", "10003", "10003", "10007", "10012", "10010"};
    SimulationWorld saved;
    Json forms = Json::array();
    for (const auto& [id, number] : saved_numbers) forms.push_back(trade_form(saved, id, number, true));
    for (const bool with_journal : {false, true}) {
        SimulationWorld world;
        restore_trade_state(Json{{"closed_trades", forms}}, world.positions);
        NumbersJournal journal;
        migrate_visible_trade_ids(nullptr, world.positions, world.orders, nullptr, world.ids,
                                  with_journal ? &journal : nullptr);
        const auto trades = world.positions.get_trades();
        ASSERT_EQ(trades.size(), expected.size());
        for (std::size_t i = 0; i < trades.size(); ++i) {
            EXPECT_EQ(trades[i]->visible_trade_id, expected[i]) << with_journal << " " << trades[i]->trade_id;
            if (with_journal) {
                EXPECT_EQ(journal.numbers.at(trades[i]->trade_id), expected[i]);
            }
        }
        EXPECT_EQ(journal.numbers.size(), with_journal ? expected.size() : 0U);
        EXPECT_EQ(world.ids.next(), "10013");
    }
}

// Records saved without a ledger get the ledger of their legacy figures, in
// their own or the account's currency; a stored ledger is kept as it was. A
// closed record's ledger is made when asked for, an open one's at once, and
// the account's totals over the records are those of their ledgers.
TEST(TradeRestore, LegacyLedgersAreMigratedPerRecordAndStoredOnesKept) {
    SimulationWorld saved;
    Json with_costs = trade_form(saved, "t-1", "10001", true);
    with_costs["entry_commission"] = 1.25;
    with_costs["exit_commission"] = 0.75;
    with_costs["total_swap"] = -0.4;
    with_costs["swap_rate"] = -2.0;
    with_costs["swap_days"] = 2;
    with_costs["cost_currency"] = "";
    with_costs["exposure_currency"] = "";
    Json plain = trade_form(saved, "t-2", "10002", true);
    plain["cost_currency"] = "eur";
    Json stored = trade_form(saved, "t-3", "10003");
    trading::TradeCostAllocation own;
    own.trade_id = "t-3";
    own.currency = "JPY";
    own.applied_event_ids = {"e-1"};
    own.migration_metadata = Json{{"note", "kept"}};
    stored["trade_cost_allocation"] = own.to_dict();
    Json open = trade_form(saved, "t-4", "10004");
    open["entry_commission"] = 3.105;
    for (Json* form : {&with_costs, &plain, &open}) (*form)["trade_cost_allocation"] = nullptr;

    SimulationWorld world;
    restore_trade_state(Json{{"closed_trades", Json::array({with_costs, plain})},
                             {"open_trades", Json::array({stored, open})}},
                        world.positions);
    restore_cost_state(world.positions, "USD");
    const auto trades = world.positions.get_trades();
    ASSERT_EQ(trades.size(), 4U);
    EXPECT_FALSE(trades[0]->cost_allocation);
    EXPECT_FALSE(trades[1]->cost_allocation);
    ASSERT_TRUE(trades[3]->cost_allocation) << "an open record's ledger is made at once";
    std::vector<core::SharedValue<trading::TradeCostAllocation>> ledgers;
    for (const auto& trade : trades) {
        ledgers.push_back(trading::trade_cost_ledger(*trade));
        ASSERT_TRUE(ledgers.back()) << trade->trade_id;
    }

    const trading::TradeCostAllocation& first = *ledgers[0];
    EXPECT_EQ(first.trade_id, "t-1");
    EXPECT_EQ(first.currency, "USD");
    EXPECT_EQ(first.applied_event_ids, (std::set<std::string>{"t-1:legacy:commission", "t-1:legacy:financing"}));
    ASSERT_EQ(first.charge_breakdowns.size(), 1U);
    EXPECT_EQ(first.charge_breakdowns[0].components.size(), 2U);
    EXPECT_EQ(first.total_charges(), core::Decimal("2.00"));
    EXPECT_EQ(first.total_financing(), core::Decimal("-0.40"));
    EXPECT_EQ(core::dump_json(first.migration_metadata), R"({"source": "legacy_trade_scalars", "already_applied": true})");
    EXPECT_EQ(core::dump_json(first.to_dict()),
              core::dump_json(trading::migrate_legacy_trade_costs(*trades[0], "USD").to_dict()));
    EXPECT_EQ(core::dump_json(trading::serialize_trade(*trades[0])["trade_cost_allocation"]),
              core::dump_json(first.to_dict()));

    const trading::TradeCostAllocation& second = *ledgers[1];
    EXPECT_EQ(second.trade_id, "t-2");
    EXPECT_EQ(second.currency, "EUR");
    EXPECT_TRUE(second.charge_breakdowns.empty());
    EXPECT_TRUE(second.financing_accruals.empty());
    EXPECT_TRUE(second.applied_event_ids.empty());

    EXPECT_EQ(core::dump_json(ledgers[2]->to_dict()), core::dump_json(own.to_dict()));
    EXPECT_EQ(ledgers[3]->total_charges(), core::Decimal("3.105"));

    const trading::TradeCostReconciliationResult by_records =
        trading::reconcile_position_costs(world.positions.trades_view());
    const trading::TradeCostReconciliationResult by_ledgers = trading::reconcile_trade_costs(ledgers);
    EXPECT_EQ(by_records.total_charges, core::Decimal("5.105"));
    EXPECT_EQ(by_records.total_commission, by_ledgers.total_commission);
    EXPECT_EQ(by_records.total_charges, by_ledgers.total_charges);
    EXPECT_EQ(by_records.total_taxes, by_ledgers.total_taxes);
    EXPECT_EQ(by_records.total_financing, by_ledgers.total_financing);
    EXPECT_EQ(by_records.total_cost, by_ledgers.total_cost);

    // A booking on a closed record starts from the ledger its figures give.
    EXPECT_EQ(trading::TradeCostApplicationService()
                  .preview(world.account, *trades[0], "t-1:legacy:commission", trading::CostResults{})
                  .reason,
              "duplicate_event");

    // A ledger replaced on one record leaves the others' as they were, and
    // a record saves the ledger it holds.
    const Json second_before = second.to_dict();
    trades[0]->cost_allocation = core::SharedValue<trading::TradeCostAllocation>::make(first.add("t-1:later"));
    EXPECT_EQ(core::dump_json(trading::trade_cost_ledger(*trades[1])->to_dict()), core::dump_json(second_before));
    EXPECT_EQ(core::dump_json(trading::serialize_trade(*trades[1])["trade_cost_allocation"]),
              core::dump_json(second_before));
    EXPECT_TRUE(trading::trade_cost_ledger(*trades[0])->has_applied("t-1:later"));
}

// A closed record whose figures the migration refuses still fails the
// restore, as when every ledger was made at once.
TEST(TradeRestore, AClosedRecordWithANegativeCommissionFailsTheRestore) {
    SimulationWorld saved;
    Json form = trade_form(saved, "t-1", "10001", true);
    form["exit_commission"] = -0.5;
    form["trade_cost_allocation"] = nullptr;
    SimulationWorld world;
    restore_trade_state(Json{{"closed_trades", Json::array({form})}}, world.positions);
    EXPECT_THROW(restore_cost_state(world.positions, "USD"), trading::CostModelError);
}

// Closed records restored without a currency of their own under an account
// without one: an empty text is no currency to make a ledger in later, so
// theirs are made at restore beside the open record's, in the empty
// currency the figures name.
TEST(TradeRestore, ClosedRecordsWithoutAnyCurrencyGetTheirLedgersAtRestore) {
    SimulationWorld saved;
    std::vector<Json> closed;
    for (const char* id : {"t-1", "t-2", "t-3"}) {
        Json form = trade_form(saved, id, "", true);
        form["entry_commission"] = 1.25;
        form["cost_currency"] = "";
        form["trade_cost_allocation"] = nullptr;
        closed.push_back(std::move(form));
    }
    Json open = trade_form(saved, "t-4", "10004");
    open["trade_cost_allocation"] = nullptr;
    SimulationWorld world;
    restore_trade_state(Json{{"closed_trades", closed}, {"open_trades", Json::array({open})}}, world.positions);
    restore_cost_state(world.positions, "");
    const auto trades = world.positions.get_trades();
    ASSERT_EQ(trades.size(), 4U);
    for (const auto& trade : trades) {
        ASSERT_TRUE(trade->cost_allocation) << trade->trade_id;
        EXPECT_TRUE(trade->legacy_cost_currency.empty());
        EXPECT_EQ(core::dump_json(trade->cost_allocation->to_dict()),
                  core::dump_json(trading::migrate_legacy_trade_costs(*trade, "").to_dict()));
    }
    EXPECT_EQ(trading::reconcile_position_costs(world.positions.trades_view()).total_charges, core::Decimal("3.75"));
}

// ---- workspace restores --------------------------------------------------------------

TEST(WorkspaceRestore, OptionalPricesAndTheControlPanel) {
    const std::vector<std::tuple<Json, std::optional<double>>> cases{
        {Json{{"pending_sl", nullptr}, {"sl_value", 1.2}}, std::nullopt},
        {Json{{"sl_value", 1.2}}, 1.2},
        {Json{{"pending_sl", 0}}, std::nullopt},
        {Json{{"pending_sl", "1.25"}}, 1.25},
        {Json{{"pending_sl", "abc"}}, std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const auto& [doc, expected] : cases) {
        SCOPED_TRACE(doc.dump());
        EXPECT_EQ(state_optional_price(doc, "pending_sl", "sl_value"), expected);
    }

    SimulationWorld world;
    restore_control_panel_state(Json{{"draft_direction", "sell"}, {"sizing_mode", "fixed"}, {"tp_value", 1.3}},
                                world.draft, nullptr);
    EXPECT_EQ(world.draft.type, trading::DraftOrderType::MARKET_SELL);
    EXPECT_EQ(world.draft.direction, "SELL");
    EXPECT_EQ(world.draft.sizing_mode, "fixed");
    EXPECT_DOUBLE_EQ(world.draft.risk_percent, 1.0);
    EXPECT_EQ(world.draft.pending_tp, 1.3);
    restore_control_panel_state(Json{{"draft_type", "BUY_STOP"}}, world.draft, nullptr);
    EXPECT_EQ(world.draft.type, trading::DraftOrderType::BUY_STOP);
    EXPECT_EQ(world.draft.direction, "BUY");
}

TEST(WorkspaceRestore, ChartRangesSetTheVisibleBarCount) {
    EXPECT_EQ(restore_chart_ranges(Json{{"chart_visible_x_range", {10, 40}}}, nullptr), 50);
    EXPECT_EQ(restore_chart_ranges(Json{{"chart_visible_x_range", {0, 180.9}}}, nullptr), 180);
    EXPECT_EQ(restore_chart_ranges(Json{{"chart_visible_x_range", {1}}}, nullptr), std::nullopt);
    EXPECT_EQ(restore_chart_ranges(Json::object(), nullptr), std::nullopt);
}

class RecordingJournal : public JournalWorkspaceRestorePort {
public:
    bool accept = true;
    bool active = false;
    std::vector<fs::path> opened;
    std::vector<Json> reviews;
    bool activate_existing_journal(const fs::path& path) override {
        opened.push_back(path);
        if (accept) active = true;
        return accept;
    }
    bool has_active_journal() const override { return active; }
    void restore_review_state(const Json& review) override { reviews.push_back(review); }
};

TEST(WorkspaceRestore, SavedJournalOpensOnlyAnExistingOvjFile) {
    TempFolder folder;
    const fs::path journal = folder.path() / "Journals" / "mine.ovj";
    fs::create_directories(journal.parent_path());
    std::ofstream(journal) << "x";
    fs::create_directories(folder.path() / "folder.ovj");
    std::ofstream(folder.path() / "notes.txt") << "x";
    fs::create_symlink(journal, folder.path() / "link.ovj");
    const fs::path missing = folder.path() / "NotThere" / "gone.ovj";

    const auto doc = [](const std::string& path) {
        return Json{{"journal_workspace", {{"active_ovj_path", path}, {"review", {{"visible", false}}}}}};
    };
    const auto identity = [](std::string_view text) { return std::string(text); };
    for (const fs::path& refused : {missing, folder.path() / "folder.ovj", folder.path() / "notes.txt"}) {
        SCOPED_TRACE(refused.string());
        RecordingJournal port;
        restore_journal_workspace_state(doc(refused.string()), port, identity);
        EXPECT_TRUE(port.opened.empty());
        EXPECT_TRUE(port.reviews.empty());
    }
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    RecordingJournal port;
    restore_journal_workspace_state(doc((folder.path() / "link.ovj").string()), port, identity);
    ASSERT_EQ(port.opened.size(), 1U);
    EXPECT_EQ(port.opened[0], fs::canonical(journal));
    EXPECT_EQ(port.reviews.size(), 1U);

    // A journal that fails its check leaves the previous one: no review on a
    // journal that is not active, and nothing thrown.
    RecordingJournal refusing;
    refusing.accept = false;
    restore_journal_workspace_state(doc(journal.string()), refusing, identity);
    EXPECT_EQ(refusing.opened.size(), 1U);
    EXPECT_TRUE(refusing.reviews.empty());

    // Portable paths go through the resolver; "" resolves to nothing.
    RecordingJournal portable;
    restore_journal_workspace_state(doc("workspace:../../etc/x.ovj"), portable, [](std::string_view) { return std::string(); });
    EXPECT_TRUE(portable.opened.empty());
    RecordingJournal untouched;
    restore_journal_workspace_state(Json{{"journal_workspace", "text"}}, untouched, identity);
    EXPECT_TRUE(untouched.opened.empty());
}

}  // namespace
}  // namespace tav::setup
