// Journal candidates fed by lifecycle events, the pending queue and their saved forms.
#include <gtest/gtest.h>

#include "JournalTestSupport.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "journal/journal_context.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::journal {
namespace {

using test::make_event;
using test::make_trade;
using trading::LifecycleEventType;

SymbolProvider symbol(std::string text) {
    return [text] { return text; };
}

TEST(NormalizeScreenshotMetadata, CompletesPlainObjectsAndSynthesisesFromFiles) {
    const core::Json value = core::parse_json(
        R"({"htf": {"timeframe": "", "symbol": "EURUSD"}, "weekly": {"image": "x.png"},
            "result": {"role": "", "timeframe": "M5", "image": "J_Screenshots/2024/000001_RESULT.png",
                       "captured_at": "2024-01-02T03:04:05+00:00"}})");
    const ScreenshotFiles files{{"htf", "J_Screenshots/2024/000001_HTF.png"}, {"mtf", "J_Screenshots/m.png"}};
    const ScreenshotMetadataMap out = normalize_screenshot_metadata(value, files);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at("htf"), (ScreenshotMetadata{"Higher Timeframe", "Unknown", "J_Screenshots/2024/000001_HTF.png",
                                                 "", "EURUSD"}));
    EXPECT_EQ(out.at("mtf"), (ScreenshotMetadata{"Middle Timeframe", "Unknown", "J_Screenshots/m.png", "", ""}));
    EXPECT_EQ(out.at("result"), (ScreenshotMetadata{"Result Timeframe", "M5", "J_Screenshots/2024/000001_RESULT.png",
                                                    "2024-01-02T03:04:05+00:00", ""}));
    EXPECT_TRUE(normalize_screenshot_metadata(core::Json::array(), {}).empty());
}

TEST(JournalContext, OpenTypedStrategyThenCloseKeepsInputsAndFillsResult) {
    JournalContext context(symbol("EURUSD"));
    auto trade = make_trade("T1");
    context.handle_trade_event(make_event(LifecycleEventType::OPENED, trade));
    context.update_user_fields({.strategy = "Breakout", .mistake = std::nullopt, .remarks = std::nullopt});
    trade->profit = 100.0;
    trade->status = "CLOSED";
    context.handle_trade_event(make_event(LifecycleEventType::CLOSED, trade));

    const JournalCandidate c = context.candidate();
    EXPECT_FALSE(context.journal_saved());
    EXPECT_EQ(c.trade_id, "T1");
    EXPECT_EQ(c.order_number, "7");
    EXPECT_EQ(c.symbol, "EURUSD");
    EXPECT_EQ(c.strategy, "Breakout");
    EXPECT_EQ(c.result_money, 100.0);
    EXPECT_EQ(c.result_r, 2.0);
    EXPECT_EQ(c.result_label, "Result R");
    EXPECT_EQ(c.trade_status, "CLOSED");
    EXPECT_TRUE(c.is_complete());
}

TEST(JournalContext, PartialClosesAddUpUntilTheCloseReplacesThem) {
    JournalContext context(symbol("EURUSD"));
    auto trade = make_trade("T1");
    context.handle_trade_event(make_event(LifecycleEventType::OPENED, trade));
    context.handle_trade_event(make_event(LifecycleEventType::PARTIAL_CLOSED, trade, 10.0));
    context.handle_trade_event(make_event(LifecycleEventType::PARTIAL_CLOSED, trade, 5.0));
    JournalCandidate c = context.candidate();
    EXPECT_EQ(c.partial_realized, 15.0);
    EXPECT_EQ(c.result_money, 15.0);
    EXPECT_FALSE(c.result_r.has_value());
    EXPECT_EQ(c.result_label, "Partial Realized");
    EXPECT_EQ(c.trade_status, "OPEN");

    trade->profit = 40.0;
    trade->status = "CLOSED";
    context.handle_trade_event(make_event(LifecycleEventType::CLOSED, trade));
    c = context.candidate();
    EXPECT_EQ(c.result_money, 40.0);
    EXPECT_EQ(c.result_r, 0.8);
    EXPECT_FALSE(c.partial_realized.has_value());
    EXPECT_EQ(c.result_label, "Result R");
}

TEST(JournalContext, CloseWithoutRiskHasNoRAndCloseOfOtherTradeStartsOver) {
    JournalContext context;
    auto first = make_trade("T1");
    context.handle_trade_event(make_event(LifecycleEventType::OPENED, first));
    context.update_user_fields({.strategy = "kept only for T1", .mistake = std::nullopt, .remarks = std::nullopt});
    auto other = make_trade("T2");
    other->stop_loss.reset();
    other->initial_risk_amount = 0.0;
    other->profit = -3.0;
    context.handle_trade_event(make_event(LifecycleEventType::CLOSED, other));
    const JournalCandidate c = context.candidate();
    EXPECT_EQ(c.trade_id, "T2");
    EXPECT_EQ(c.strategy, "");
    EXPECT_FALSE(c.result_r.has_value());
    EXPECT_EQ(c.result_money, -3.0);
}

TEST(JournalContext, UserFieldsAndScreenshotCaptures) {
    JournalContext context;
    context.update_user_fields({});
    EXPECT_TRUE(context.journal_saved());  // nothing given: notified only

    int calls = 0;
    auto listener = make_candidate_listener([&](const JournalCandidate&) { ++calls; });
    EXPECT_TRUE(context.add_listener(listener));
    EXPECT_FALSE(context.add_listener(listener));
    EXPECT_EQ(calls, 1);

    context.mark_screenshot_captured("weekly", std::string("J_Screenshots/x.png"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(context.journal_saved());

    context.mark_screenshot_captured("htf", std::string("J_Screenshots/2024/000001_HTF.png"));
    EXPECT_EQ(calls, 2);
    const JournalCandidate c = context.candidate();
    EXPECT_EQ(c.screenshot_states.at("htf"), "Captured");
    EXPECT_EQ(c.screenshot_files.at("htf"), "J_Screenshots/2024/000001_HTF.png");
    EXPECT_EQ(c.screenshot_metadata.at("htf"),
              (ScreenshotMetadata{"Higher Timeframe", "Unknown", "J_Screenshots/2024/000001_HTF.png", "", ""}));

    // Without reference and metadata the record is synthesised with the wall clock.
    context.mark_screenshot_captured("mtf");
    const ScreenshotMetadata mtf = context.candidate().screenshot_metadata.at("mtf");
    EXPECT_EQ(mtf.image, "");
    EXPECT_EQ(mtf.captured_at.size(), 25u);
    EXPECT_FALSE(context.candidate().screenshot_files.contains("mtf"));
}

TEST(JournalContext, ListenersMayUnsubscribeWhileNotifiedAndErrorsReachTheCaller) {
    JournalContext context;
    std::vector<std::string> order;
    JournalCandidateListenerHandle second;
    auto first = make_candidate_listener([&](const JournalCandidate&) {
        order.push_back("first");
        context.remove_listener(second);
    });
    second = make_candidate_listener([&](const JournalCandidate&) { order.push_back("second"); });
    context.add_listener(first);
    context.add_listener(second);
    order.clear();
    context.reset_current_candidate();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));  // the copy still held "second"
    order.clear();
    context.reset_current_candidate();
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));

    auto failing = make_candidate_listener([](const JournalCandidate&) { throw core::RuntimeError("listener"); });
    context.remove_listener(first);
    context.add_listener(make_candidate_listener([](const JournalCandidate&) {}));
    EXPECT_THROW(context.add_listener(failing), core::RuntimeError);
}

TEST(PendingJournalQueue, SelectionFollowsOpeningOrderAndSavedTrades) {
    PendingJournalQueue queue(symbol("EURUSD"));
    int notified = 0;
    queue.add_listener(make_queue_listener([&] { ++notified; }));
    EXPECT_EQ(notified, 1);
    for (const char* id : {"A", "B", "C"}) queue.handle_trade_event(make_event(LifecycleEventType::OPENED, make_trade(id)));
    EXPECT_EQ(notified, 4);
    EXPECT_EQ(queue.selected_trade_id(), "A");
    const std::vector<JournalCandidate> pending = queue.pending_candidates();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].trade_id, "A");
    EXPECT_EQ(pending[2].trade_id, "C");

    queue.select_trade("unknown");
    EXPECT_EQ(queue.selected_trade_id(), "A");
    EXPECT_EQ(notified, 4);

    EXPECT_EQ(queue.pending_count(), 0u) << "trades still open wait for nothing";
    auto closed = make_trade("C");
    closed->status = "CLOSED";
    queue.handle_trade_event(make_event(LifecycleEventType::CLOSED, closed));
    EXPECT_EQ(queue.pending_count(), 1u);

    queue.mark_saved("A");
    EXPECT_EQ(queue.selected_trade_id(), "B");
    EXPECT_EQ(queue.pending_count(), 1u);
    EXPECT_EQ(queue.context_count(), 2u);

    queue.select_trade("");
    EXPECT_EQ(queue.selected_context(), nullptr);
    EXPECT_EQ(test_support::message_of<JournalValueError>([&] { (void)queue.context_for_trade(""); }),
              "Pending Journal Queue requires a trade id.");
}

TEST(PendingJournalQueue, RejectedEventCreatesEmptySelectedContextThatIsNotPending) {
    PendingJournalQueue queue;
    queue.handle_trade_event(make_event(LifecycleEventType::REJECTED, make_trade("R")));
    queue.handle_trade_event(make_event(LifecycleEventType::OPENED, nullptr));
    EXPECT_EQ(queue.context_count(), 1u);
    EXPECT_EQ(queue.pending_count(), 0u);
    ASSERT_NE(queue.selected_context(), nullptr);
    EXPECT_EQ(queue.selected_context()->candidate(), JournalCandidate{});
    EXPECT_TRUE(queue.selected_context()->journal_saved());
    EXPECT_FALSE(queue.to_simulation_state().has_value());
}

TEST(PendingJournalQueue, SavedFormRoundTripsAndIsExact) {
    PendingJournalQueue queue(symbol("EURUSD"));
    queue.handle_trade_event(make_event(LifecycleEventType::OPENED, make_trade("A", "")));
    queue.handle_trade_event(make_event(LifecycleEventType::OPENED, make_trade("B")));
    queue.context_for_trade("B").mark_screenshot_captured(
        "htf", std::string("MyJournal_Screenshots/2024/000002_HTF.png"),
        ScreenshotMetadata{"Higher Timeframe", "M15", "MyJournal_Screenshots/2024/000002_HTF.png",
                           "2024-05-01T10:00:00+00:00", "EURUSD"});
    queue.select_trade("B");
    const std::optional<core::Json> state = queue.to_simulation_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(core::dump_json((*state)["contexts"]["A"]),
              R"({"journal_saved": false, "candidate": {"trade_id": "A", "order_number": "", "symbol": "EURUSD", )"
              R"("direction": "BUY", "entry_price": 1.1, "stop_loss": 1.095, "take_profit": 1.11, "result_money": null, )"
              R"("result_r": null, "result_label": "Result R", "partial_realized": null, "strategy": "", "mistake": "", )"
              R"("remarks": "", "screenshot_states": {"htf": "Capture", "mtf": "Capture", "entry_tf": "Capture", )"
              R"("result": "Capture"}, "screenshot_files": {}, "screenshot_metadata": {}, "trade_status": "OPEN"}})");

    PendingJournalQueue restored;
    restored.restore_from_simulation_state(*state);
    EXPECT_EQ(restored.selected_trade_id(), "B");
    EXPECT_EQ(restored.pending_candidates(), queue.pending_candidates());
    EXPECT_EQ(restored.to_simulation_state(), state);
}

TEST(PendingJournalQueue, RestoreFallsBackAndAcceptsTheOlderForm) {
    PendingJournalQueue queue;
    queue.restore_from_simulation_state(core::parse_json(
        R"({"selected_trade_id": "gone", "contexts": {"": {}, "x": 5,
            "A": {"journal_saved": true},
            "B": {"journal_saved": false, "candidate": {"trade_id": "B", "trade_status": "closed", "entry_price": "1.5"}}}})"));
    EXPECT_EQ(queue.context_count(), 2u);
    EXPECT_EQ(queue.selected_trade_id(), "B");
    EXPECT_EQ(queue.selected_context()->candidate().trade_status, "CLOSED");
    EXPECT_EQ(queue.selected_context()->candidate().entry_price, 1.5);

    queue.restore_from_simulation_state(
        core::parse_json(R"({"journal_saved": false, "candidate": {"trade_id": "OLD", "symbol": "GBPUSD"}})"));
    EXPECT_EQ(queue.context_count(), 1u);
    EXPECT_EQ(queue.selected_trade_id(), "OLD");
    EXPECT_EQ(queue.selected_context()->candidate().symbol, "GBPUSD");

    queue.restore_from_simulation_state(core::Json::object());
    EXPECT_EQ(queue.context_count(), 0u);
}

TEST(PendingJournalQueue, NonNumericNumberFailsTheRestorePartway) {
    PendingJournalQueue queue;
    const core::Json state = core::parse_json(
        R"({"contexts": {"A": {"candidate": {"trade_id": "A"}},
                         "B": {"candidate": {"trade_id": "B", "stop_loss": "tight"}},
                         "C": {"candidate": {"trade_id": "C"}}}})");
    EXPECT_THROW(queue.restore_from_simulation_state(state), JournalValueError);
    EXPECT_EQ(queue.context_count(), 1u);
    EXPECT_EQ(queue.selected_trade_id(), "A");
}

TEST(PendingJournalQueue, RestoreDropsReferencesOutsideTheScreenshotFolder) {
    core::LogCapture log;
    PendingJournalQueue queue;
    queue.restore_from_simulation_state(core::parse_json(R"({"contexts": {"A": {"candidate": {
        "trade_id": "A",
        "screenshot_states": {"htf": "Captured", "mtf": "Captured", "entry_tf": "Captured", "result": "Captured"},
        "screenshot_files": {"htf": "MyJournal.ovj", "mtf": "MyJournal_Screenshots/2024/000001_MTF.PNG",
                             "entry_tf": "../MyJournal_Screenshots/x.png", "result": "MyJournal_Screenshots/r.png"},
        "screenshot_metadata": {"result": {"image": "/etc/passwd"}}}}}})"));
    const JournalCandidate c = queue.selected_context()->candidate();
    EXPECT_EQ(c.screenshot_files, (ScreenshotFiles{{"mtf", "MyJournal_Screenshots/2024/000001_MTF.PNG"}}));
    EXPECT_EQ(c.screenshot_states.at("htf"), "Capture");
    EXPECT_EQ(c.screenshot_states.at("mtf"), "Captured");
    EXPECT_EQ(c.screenshot_states.at("entry_tf"), "Capture");
    EXPECT_EQ(c.screenshot_states.at("result"), "Capture");
    EXPECT_EQ(c.screenshot_metadata.size(), 1u);
    EXPECT_EQ(log.count_containing("WARNING:journal_context:Dropped screenshot reference"), 3u);
}

TEST(ScreenshotReferences, StoreRuleAndCaptureRule) {
    struct Case {
        const char* reference;
        bool relative;
        bool capture;
    };
    const Case cases[] = {
        {"", true, false},
        {"MyJournal_Screenshots/2024/000007_HTF.png", true, true},
        {"My Journal 2_Screenshots\\2024\\000007_HTF.PNG", true, true},
        {"MyJournal.ovj", true, false},
        {"MyJournal_Screenshots/../MyJournal.ovj", false, false},
        {"/abs/MyJournal_Screenshots/a.png", false, false},
        {"\\\\server\\share\\a.png", false, false},
        {"C:/MyJournal_Screenshots/a.png", false, false},
        {"c:relative.png", false, false},
        {"_Screenshots/a.png", true, false},
        {"Other/a.png", true, false},
        {"MyJournal_Screenshots/a.jpg", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_relative_screenshot_reference(c.reference), c.relative) << c.reference;
        EXPECT_EQ(is_journal_screenshot_reference(c.reference), c.capture) << c.reference;
    }
    EXPECT_TRUE(is_journal_screenshot_reference("MyJournal_Screenshots/a.png", "MyJournal"));
    EXPECT_FALSE(is_journal_screenshot_reference("Other_Screenshots/a.png", "MyJournal"));
}

}  // namespace
}  // namespace tav::journal
