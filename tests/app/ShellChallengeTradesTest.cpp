// A Prop Firm Challenge simulation's trades as the challenge hears them: each
// trade event becomes its group of challenge events (read after the
// operation), a group stops at the event that ends the session, a challenge
// failure never reaches the trading command, and a reopened simulation finds
// its attempt again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "challenge/ChallengeEvents.hpp"
#include "challenge/ui/ChallengeCompletionDialog.hpp"
#include "core/CandleSeries.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace tav::challenge;

const core::UtcTime FIRST_MINUTE{sys_days{year{2024} / 3 / 4}};
constexpr const char* PROP_FIRM = "Prop Firm Challenge";
using ShellChallengeTradesNames = std::vector<std::string>;

std::shared_ptr<const core::CandleSeries> flat_minutes() {
    auto series = std::make_shared<core::CandleSeries>();
    for (int i = 0; i < 60; ++i) {
        series->append(FIRST_MINUTE + minutes{i}, 1.1000, 1.1001, 1.0999, 1.1000);
    }
    return series;
}

trading::MarketSnapshot quote_at(int minute, double price) {
    return trading::MarketSnapshot::candle(storage::TimeValue(FIRST_MINUTE + minutes{minute}), price, price, price,
                                           price);
}

class ShellChallengeTradesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path root(folder.path().toStdString());
        runtime.load_source(flat_minutes(), "EURUSD", "Forex", "", PROP_FIRM);
        runtime.position_candle_replay("M1", FIRST_MINUTE + minutes{10});
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.account_currency = "USD";
        config.mode = PROP_FIRM;
        config.start_datetime = FIRST_MINUTE;
        runtime.start_trading_workspace(config, root, root / "Journal");
        ASSERT_NE(runtime.trading(), nullptr);
        sessions_file = root / "challenge_sessions.json";
        stack = std::make_unique<ShellChallenge>(root / "prop_firm_challenges.json", sessions_file);
        ChallengeDefinition d;
        d.challenge_name = "Evaluation";
        (void)stack->challenge_manager().create_challenge(d);
        unsubscribe = stack->challenge_engine().subscribe(
            [this](const ChallengeEvent& e) { heard.emplace_back(event_type_name(e)); });
    }
    void TearDown() override { unsubscribe(); }

    void start() {
        ASSERT_TRUE(stack->ensure_prop_firm_challenge_session(config, [](const QString&, const QString&) {}));
        stack->bind_trading_workspace(*runtime.trading());
        heard.clear();
    }
    trading_ui::TradingWorkspace& workspace() { return runtime.trading()->workspace(); }
    trading::TradeEngineAdapter& adapter() { return workspace().current_trade_adapter(); }
    std::shared_ptr<trading::Trade> open_buy(double lots) {
        trading::MarketTradeOptions options;
        options.lot_size = lots;
        const auto event = adapter().open_market_trade("BUY", options);
        EXPECT_TRUE(event && event->trade);
        return event ? event->trade : nullptr;
    }
    const ChallengeSession& session() { return *stack->challenge_engine().active_session(); }

    QTemporaryDir folder;
    ShellReplayRuntime runtime;
    setup::SimulationConfig config;
    fs::path sessions_file;
    std::unique_ptr<ShellChallenge> stack;
    std::function<bool()> unsubscribe;
    ShellChallengeTradesNames heard;
};

TEST_F(ShellChallengeTradesTest, EachTradeEventBecomesItsGroupOfChallengeEvents) {
    start();
    struct Case {
        const char* what;
        std::function<void()> act;
        ShellChallengeTradesNames expected;
    };
    std::shared_ptr<trading::Trade> trade;
    const std::vector<Case> cases = {
        {"open", [&] { trade = open_buy(1.0); }, {"TradeOpenedEvent", "BalanceChangedEvent"}},
        {"valuation right after a trade event", [&] { (void)adapter().update_floating_pnl(); }, {}},
        {"valuation after a move", [&] { (void)adapter().update_floating_pnl(quote_at(12, 1.0990)); },
         {"EquityChangedEvent"}},
        {"the same valuation again", [&] { (void)adapter().update_floating_pnl(quote_at(12, 1.0990)); }, {}},
        {"partial close", [&] { (void)adapter().partial_close_trade(trade, 0.5, quote_at(13, 1.0995)); },
         {"BalanceChangedEvent", "EquityChangedEvent"}},
        {"close", [&] { (void)adapter().close_trade(trade, quote_at(14, 1.1005)); },
         {"TradeClosedEvent", "BalanceChangedEvent", "EquityChangedEvent"}},
    };
    for (const Case& c : cases) {
        heard.clear();
        c.act();
        EXPECT_EQ(heard, c.expected) << c.what;
    }
    // Figures are read after the operation: the session holds the account's.
    const trading::AccountManager& account = workspace().account_manager();
    EXPECT_DOUBLE_EQ(session().current_balance, account.balance());
    EXPECT_EQ(session().status, "ACTIVE");
    EXPECT_EQ(session().latest_evaluation_time, "2024-03-04T00:14:00+00:00");
}

TEST_F(ShellChallengeTradesTest, AGroupStopsAtTheEventThatEndsTheSessionAndLaterTradesPublishNothing) {
    start();
    const auto trade = open_buy(2.0);
    heard.clear();
    (void)adapter().close_trade(trade, quote_at(15, 1.0950));  // 1000 lost against a 500 daily limit
    EXPECT_EQ(heard, ShellChallengeTradesNames{"TradeClosedEvent"});
    EXPECT_EQ(session().status, "FAILED");

    heard.clear();
    const auto late = open_buy(1.0);
    (void)adapter().update_floating_pnl(quote_at(16, 1.0900));
    (void)adapter().close_trade(late, quote_at(17, 1.0900));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(session().status, "FAILED");

    // Once the challenge stack is gone the workspace trades unchecked and unheard.
    unsubscribe();
    unsubscribe = [] { return true; };
    stack.reset();
    EXPECT_NE(workspace().open_market_trade("BUY"), nullptr);
}

TEST_F(ShellChallengeTradesTest, TradingActionsAreRefusedOnceTheChallengeHasEnded) {
    start();
    ASSERT_NE(workspace().open_market_trade("BUY"), nullptr) << "an ACTIVE attempt trades";
    (void)adapter().close_trade(open_buy(2.0), quote_at(15, 1.0950));
    ASSERT_EQ(session().status, "FAILED");

    // Without a window the refusal is silent.
    EXPECT_EQ(workspace().open_market_trade("BUY"), nullptr);

    ShellContext context;
    ReplayWorkspaceWindow window(context, config);
    runtime.trading()->attach_window(&window, nullptr);
    std::vector<std::string> boxes;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->reject();
        }
    });
    answer.start();
    EXPECT_EQ(workspace().open_market_trade("BUY"), nullptr);
    answer.stop();
    EXPECT_EQ(boxes, ShellChallengeTradesNames{"Challenge Access: Challenge has already failed."});
    EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), "Challenge has already failed.");
    EXPECT_EQ(workspace().position_manager().open_position_count(), 1u) << "only the first trade is open";

    // Training Mode detaches the challenge: nothing is refused.
    config.mode = "Training Mode";
    ASSERT_TRUE(stack->ensure_prop_firm_challenge_session(config, [](const QString&, const QString&) {}));
    EXPECT_NE(workspace().open_market_trade("BUY"), nullptr);
    EXPECT_EQ(boxes.size(), 1u);
    runtime.trading()->attach_window(nullptr, nullptr);
    window.close();
}

TEST_F(ShellChallengeTradesTest, AChallengeFailureLeavesTheTradeStandingAndTellsTheUserInAFixedSentence) {
    start();
    ShellContext context;
    ReplayWorkspaceWindow window(context, config);
    runtime.trading()->attach_window(&window, nullptr);
    // The sessions file can no longer be replaced.
    fs::remove(sessions_file);
    fs::create_directory(sessions_file);

    const auto trade = open_buy(1.0);
    ASSERT_NE(trade, nullptr);
    EXPECT_EQ(workspace().position_manager().open_position_count(), 1u);
    EXPECT_EQ(window.statusBar()->currentMessage().toStdString(),
              "Challenge progress could not be saved; the trade itself was completed.");
    EXPECT_EQ(session().open_trades, 1) << "the engine keeps its state in memory";

    // Once the file can be written again the next event catches it up.
    fs::remove(sessions_file);
    (void)adapter().close_trade(trade, quote_at(14, 1.1005));
    ASSERT_TRUE(fs::is_regular_file(sessions_file));
    ShellChallenge reread(folder.filePath("prop_firm_challenges.json").toStdString(), sessions_file);
    EXPECT_EQ(reread.challenge_session_manager().get_session(session().session_id)->closed_trades, 1);
    runtime.trading()->attach_window(nullptr, nullptr);
    window.close();
}

TEST_F(ShellChallengeTradesTest, AReopenedSimulationFindsItsAttempt) {
    ChallengeSessionManager& sessions = stack->challenge_session_manager();
    ChallengeStateManager& states = stack->challenge_state_manager();
    const ChallengeDefinition definition = *stack->challenge_manager().selected_challenge();
    const auto stored = [&](const char* status) {
        ChallengeSession s = sessions.create_session(definition, "2024-03-04T00:00:00+00:00");
        if (std::string_view(status) != "CREATED") {
            s = states.activate_session(s);
        }
        if (std::string_view(status) == "FAILED") {
            s = states.transition(s, "FAILED", "Daily loss limit exceeded.", "2024-03-04T00:30:00+00:00");
        }
        return s;
    };
    const auto document = [](const std::string& session_id, const std::string& definition_id) {
        return core::Json{{"challenge_session_id", session_id}, {"challenge_definition_id", definition_id}};
    };
    struct Case {
        const char* what;
        const char* stored_status;
        bool name_it;
        const char* attached_status;
    };
    const std::vector<Case> cases = {
        {"its ACTIVE session by id", "ACTIVE", true, "ACTIVE"},
        {"empty ids: the last ACTIVE", "ACTIVE", false, "ACTIVE"},
        {"a CREATED one is activated", "CREATED", true, "ACTIVE"},
        {"an ended one stays ended", "FAILED", true, "FAILED"},
    };
    for (const Case& c : cases) {
        stack->challenge_engine().shutdown();
        for (const ChallengeSession& s : sessions.session_history()) {
            if (s.status == "ACTIVE") (void)states.cancel_session(s);
        }
        const ChallengeSession kept = stored(c.stored_status);
        const core::Json saved =
            c.name_it ? document(kept.session_id, definition.challenge_id) : document("", "");
        const std::optional<ChallengeSession> restored =
            stack->restore_prop_firm_challenge_session(saved, config, [](const QString&, const QString&) {});
        ASSERT_TRUE(restored) << c.what;
        EXPECT_EQ(restored->session_id, kept.session_id) << c.what;
        EXPECT_EQ(session().status, c.attached_status) << c.what;
    }

    // A never-evaluated session within its limits stays ACTIVE at its first equity change.
    stack->challenge_engine().shutdown();
    const ChallengeSession created = stored("CREATED");
    ASSERT_TRUE(stack->restore_prop_firm_challenge_session(document(created.session_id, ""), config,
                                                           [](const QString&, const QString&) {}));
    stack->bind_trading_workspace(*runtime.trading());
    const auto trade = open_buy(1.0);
    (void)adapter().update_floating_pnl(quote_at(12, 1.0990));
    EXPECT_EQ(session().status, "ACTIVE");

    // Ids that match nothing start afresh and cancel the stored ACTIVE session.
    stack->challenge_engine().shutdown();
    const std::optional<ChallengeSession> fresh = stack->restore_prop_firm_challenge_session(
        document("no-such-session", "no-such-definition"), config, [](const QString&, const QString&) {});
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->session_id, created.session_id);
    EXPECT_EQ(sessions.get_session(created.session_id)->status, "CANCELLED");
    EXPECT_EQ(session().status, "ACTIVE");

    // Training Mode restores nothing and detaches.
    config.mode = "Training Mode";
    EXPECT_FALSE(stack->restore_prop_firm_challenge_session(document(fresh->session_id, ""), config,
                                                            [](const QString&, const QString&) {}));
    EXPECT_EQ(stack->challenge_engine().active_session(), nullptr);
}


TEST_F(ShellChallengeTradesTest, OneCompletionDialogPerPassOrFailOnTheNextTurnOverTheWindow) {
    start();
    ShellContext context;
    ReplayWorkspaceWindow window(context, config);
    QWidget* shown_over = nullptr;
    stack->set_workspace_window_provider([&]() -> QWidget* { return shown_over; });
    ShellChallengeTradesNames dialogs;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* d = dynamic_cast<challenge::ui::ChallengeCompletionDialog*>(QApplication::activeModalWidget())) {
            dialogs.push_back(d->event().event_id + (d->parentWidget() == &window ? " over the window" : " elsewhere"));
            d->continue_replay_button()->click();
        }
    });
    answer.start();
    const auto event_of = [this](LifecycleEventKind kind, const char* status) {
        ChallengeLifecycleEvent e;
        e.kind = kind;
        e.new_status = status;
        e.session_id = session().session_id;
        return e;
    };
    // Without a workspace window nothing opens.
    stack->handle_challenge_lifecycle_event(event_of(LifecycleEventKind::FAILED, "FAILED"));
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.empty());

    shown_over = &window;
    const ChallengeLifecycleEvent passed = event_of(LifecycleEventKind::PASSED, "PASSED");
    stack->handle_challenge_lifecycle_event(passed);
    stack->handle_challenge_lifecycle_event(passed);  // delivered twice
    stack->handle_challenge_lifecycle_event(event_of(LifecycleEventKind::CANCELLED, "CANCELLED"));
    stack->handle_challenge_lifecycle_event(event_of(LifecycleEventKind::STATE_CHANGED, "ACTIVE"));
    EXPECT_TRUE(dialogs.empty()) << "never inside the delivery";
    QApplication::processEvents();
    answer.stop();
    EXPECT_EQ(dialogs, ShellChallengeTradesNames{passed.event_id + " over the window"});
    EXPECT_EQ(session().status, "ACTIVE") << "Continue Replay changes nothing";
    window.close();
}

}  // namespace
}  // namespace tav::app
