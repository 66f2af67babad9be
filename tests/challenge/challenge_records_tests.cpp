// Challenge definitions and sessions: defaults, tolerant reading, legacy names
// and the round trip of the stored forms.
#include <gtest/gtest.h>

#include "challenge/ChallengeDefinition.hpp"
#include "challenge/ChallengeSession.hpp"
#include "challenge/ChallengeStatus.hpp"
#include "challenge/DrawdownPolicy.hpp"
#include "core/Errors.hpp"

namespace tav::challenge {
namespace {

using core::Json;

TEST(ChallengeDefinitionTest, EmptyMappingReadsAsTheDefaultDefinition) {
    const ChallengeDefinition d = ChallengeDefinition::from_dict(Json::object());
    EXPECT_EQ(d.challenge_id.size(), 36U);
    EXPECT_EQ(d.challenge_name, "New Challenge");
    EXPECT_EQ(d.template_id, "custom");
    EXPECT_EQ(d.template_name, "Custom");
    EXPECT_EQ(d.starting_balance, 10000.0);
    EXPECT_EQ(d.currency, "USD");
    EXPECT_EQ(d.profit_target, 1000.0);
    EXPECT_EQ(d.daily_loss_limit, 500.0);
    EXPECT_EQ(d.maximum_drawdown, 1000.0);
    EXPECT_EQ(d.profit_target_type, "currency");
    EXPECT_EQ(d.daily_loss_limit_type, "currency");
    EXPECT_EQ(d.maximum_drawdown_type, "currency");
    EXPECT_EQ(d.drawdown_policy, "TRAILING");
    EXPECT_EQ(d.minimum_trading_days, 0);
    EXPECT_EQ(d.maximum_trading_days, std::nullopt);
    EXPECT_EQ(d.leverage, 100);
    EXPECT_EQ(d.account_size, 10000.0);
    EXPECT_EQ(d.notes, "");
    EXPECT_TRUE(d.enabled);
}

TEST(ChallengeDefinitionTest, ReadingRules) {
    EXPECT_EQ(ChallengeDefinition::from_dict({{"starting_balance", 5000}}).account_size, 5000.0);
    EXPECT_EQ(ChallengeDefinition::from_dict({{"starting_balance", "2500.5"}}).starting_balance, 2500.5);
    EXPECT_EQ(ChallengeDefinition::from_dict({{"leverage", "30"}}).leverage, 30);
    EXPECT_EQ(ChallengeDefinition::from_dict({{"maximum_trading_days", 0}}).maximum_trading_days, std::nullopt);
    EXPECT_EQ(ChallengeDefinition::from_dict({{"maximum_trading_days", ""}}).maximum_trading_days, std::nullopt);
    EXPECT_EQ(ChallengeDefinition::from_dict({{"maximum_trading_days", 30}}).maximum_trading_days, 30);
    EXPECT_EQ(ChallengeDefinition::from_dict({{"template_id", ""}, {"template_name", nullptr}}).template_name,
              "Custom");
    EXPECT_EQ(ChallengeDefinition::from_dict({{"profit_target_type", nullptr}}).profit_target_type, "currency");
    EXPECT_EQ(ChallengeDefinition::from_dict({{"drawdown_policy", " static "}}).drawdown_policy, "STATIC");
    EXPECT_FALSE(ChallengeDefinition::from_dict({{"enabled", false}}).enabled);
}

TEST(ChallengeDefinitionTest, LegacyTemplateNamesAreMigrated) {
    struct Case {
        const char* template_id;
        const char* name;
        const char* name_read;
        const char* template_name_read;
    };
    const Case cases[] = {
        {"ftmo", "FTMO", "Two-Step Challenge", "Two-Step Challenge"},
        {"ftmo", "FTMO 100K", "Two-Step Challenge 100K", "Two-Step Challenge"},
        {"ftmo", "FTMOX", "FTMOX", "Two-Step Challenge"},
        {"ftmo", "My FTMO", "My FTMO", "Two-Step Challenge"},
        {"FTMO", "FTMO", "FTMO", "Old"},
    };
    for (const Case& c : cases) {
        const auto d = ChallengeDefinition::from_dict(
            {{"template_id", c.template_id}, {"template_name", "Old"}, {"challenge_name", c.name}});
        EXPECT_EQ(d.challenge_name, c.name_read) << c.template_id << " " << c.name;
        EXPECT_EQ(d.template_name, c.template_name_read) << c.template_id << " " << c.name;
        EXPECT_EQ(d.template_id, c.template_id);
    }
}

TEST(ChallengeDefinitionTest, UnconvertibleValuesAreRefused) {
    EXPECT_THROW((void)ChallengeDefinition::from_dict({{"starting_balance", nullptr}}), core::TypeError);
    EXPECT_THROW((void)ChallengeDefinition::from_dict({{"profit_target", "lots"}}), core::ValueError);
    EXPECT_THROW((void)ChallengeDefinition::from_dict({{"leverage", "1:100"}}), core::ValueError);
    // A NaN or infinity given as text would reach the next save as an unreadable token.
    EXPECT_THROW((void)ChallengeDefinition::from_dict({{"daily_loss_limit", "nan"}}), core::ValueError);
    EXPECT_THROW((void)ChallengeDefinition::from_dict({{"account_size", "-inf"}}), core::ValueError);
    try {
        (void)ChallengeDefinition::from_dict({{"drawdown_policy", "daily"}});
        FAIL() << "daily accepted";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Unsupported drawdown policy 'daily'; expected one of: STATIC, TRAILING.");
    }
}

TEST(ChallengeDefinitionTest, StoredFormKeepsFieldOrderAndReadsBackEqual) {
    ChallengeDefinition d;
    d.challenge_name = "Swing 50K";
    d.profit_target_type = "percent";
    d.maximum_trading_days = 45;
    d.leverage = 30;
    const Json stored = d.to_dict();
    std::vector<std::string> keys;
    for (const auto& item : stored.items()) {
        keys.push_back(item.key());
    }
    const std::vector<std::string> expected = {
        "challenge_id",         "challenge_name",   "template_id",        "template_name",
        "starting_balance",     "currency",         "profit_target",      "profit_target_type",
        "daily_loss_limit",     "daily_loss_limit_type", "maximum_drawdown", "maximum_drawdown_type",
        "drawdown_policy",      "minimum_trading_days", "maximum_trading_days", "leverage",
        "account_size",         "notes",            "enabled"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(stored["leverage"].is_number_integer());
    EXPECT_EQ(ChallengeDefinition::from_dict(stored), d);
    EXPECT_TRUE(ChallengeDefinition{}.to_dict()["maximum_trading_days"].is_null());
}

TEST(DrawdownPolicyTest, Normalisation) {
    EXPECT_EQ(normalize_drawdown_policy(Json("static")), "STATIC");
    EXPECT_EQ(normalize_drawdown_policy(Json(" Trailing ")), "TRAILING");
    EXPECT_EQ(normalize_drawdown_policy(Json("")), "TRAILING");
    EXPECT_EQ(normalize_drawdown_policy(Json()), "TRAILING");
    EXPECT_EQ(normalize_drawdown_policy(DrawdownPolicy::STATIC), "STATIC");
    try {
        (void)normalize_drawdown_policy(Json(5));
        FAIL() << "5 accepted";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Unsupported drawdown policy 5; expected one of: STATIC, TRAILING.");
    }
}

TEST(ChallengeStatusTest, TransitionTable) {
    const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> table = {
        {"CREATED", {"ACTIVE"}},
        {"ACTIVE", {"PASSED", "FAILED", "CANCELLED"}},
        {"PASSED", {}},
        {"FAILED", {}},
        {"CANCELLED", {}},
    };
    for (const auto& [from, targets] : table) {
        for (const std::string_view to : CHALLENGE_SESSION_STATUSES) {
            const bool listed = std::ranges::find(targets, to) != targets.end();
            EXPECT_EQ(is_challenge_transition_allowed(from, to), listed) << from << " -> " << to;
        }
        EXPECT_EQ(is_terminal_challenge_status(from), targets.empty()) << from;
    }
    EXPECT_FALSE(is_challenge_transition_allowed("active", "PASSED"));
}

TEST(ChallengeSessionTest, MissingFiguresChainFromTheStartingBalance) {
    const ChallengeSession s = ChallengeSession::from_dict({{"starting_balance", 5000}});
    EXPECT_EQ(s.status, "CREATED");
    for (const double figure :
         {s.starting_equity, s.current_balance, s.current_equity, s.peak_equity, s.lowest_equity, s.daily_start_balance}) {
        EXPECT_EQ(figure, 5000.0);
    }
    EXPECT_EQ(s.current_drawdown, 0.0);
    EXPECT_EQ(s.session_id.size(), 36U);

    // Each link takes what the mapping holds at that point.
    const ChallengeSession chained =
        ChallengeSession::from_dict({{"starting_balance", 5000}, {"current_balance", 5200}, {"current_equity", 5150}});
    EXPECT_EQ(chained.peak_equity, 5150.0);
    EXPECT_EQ(chained.lowest_equity, 5150.0);
    EXPECT_EQ(chained.daily_start_balance, 5000.0);
}

TEST(ChallengeSessionTest, StatusReading) {
    EXPECT_EQ(ChallengeSession::from_dict({{"status", "active"}}).status, "ACTIVE");
    EXPECT_EQ(ChallengeSession::from_dict({{"status", ""}}).status, "CREATED");
    EXPECT_EQ(ChallengeSession::from_dict({{"status", nullptr}}).status, "CREATED");
    try {
        (void)ChallengeSession::from_dict({{"status", "DONE"}});
        FAIL() << "DONE accepted";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Invalid challenge session status: 'DONE'");
    }
    EXPECT_THROW((void)ChallengeSession::from_dict({{"drawdown_policy", "daily"}}), core::ValueError);
}

TEST(ChallengeSessionTest, SequencesAndOptionalTextsAreCleaned) {
    const ChallengeSession s = ChallengeSession::from_dict({
        {"status", "PASSED"},
        {"end_timestamp", ""},
        {"failure_reason", nullptr},
        {"completion_reasons", {"", "Profit target reached."}},
        {"latest_rule_results", {Json{{"rule_identifier", "daily-loss"}}, 7, "text"}},
        {"completion_rule_details", Json::object()},
        {"trading_day_history", nullptr},
        {"latest_event_type", nullptr},
    });
    EXPECT_EQ(s.end_timestamp, std::nullopt);
    EXPECT_EQ(s.failure_reason, std::nullopt);
    EXPECT_EQ(s.completion_reasons, std::vector<std::string>{"Profit target reached."});
    ASSERT_EQ(s.latest_rule_results.size(), 1U);
    EXPECT_EQ(s.latest_rule_results[0]["rule_identifier"], "daily-loss");
    EXPECT_TRUE(s.completion_rule_details.empty());
    EXPECT_TRUE(s.trading_day_history.empty());
    EXPECT_EQ(s.latest_event_type, "");
}

TEST(ChallengeSessionTest, UnconvertibleFiguresAreRefused) {
    EXPECT_THROW((void)ChallengeSession::from_dict({{"current_balance", nullptr}}), core::TypeError);
    EXPECT_THROW((void)ChallengeSession::from_dict({{"peak_equity", "high"}}), core::ValueError);
    EXPECT_THROW((void)ChallengeSession::from_dict({{"trading_days", "2.5"}}), core::ValueError);
    EXPECT_THROW((void)ChallengeSession::from_dict({{"current_equity", "Infinity"}}), core::ValueError);
    EXPECT_EQ(ChallengeSession::from_dict({{"trading_days", "3"}, {"closed_trades", 2.9}}).closed_trades, 2);
}

ChallengeSession ended_session() {
    ChallengeSession s;
    s.challenge_definition_id = "def-1";
    s.challenge_name = "Swing";
    s.start_timestamp = "2024-03-04T09:00:00+00:00";
    s.end_timestamp = "2024-03-06T17:00:00+00:00";
    s.status = "FAILED";
    s.starting_balance = 10000.0;
    s.current_balance = 9350.5;
    s.trading_day_history = {"2024-03-04", "2024-03-05"};
    s.trading_days = 2;
    s.failure_reason = "Daily loss limit exceeded.";
    s.completion_reasons = {"Daily loss limit exceeded."};
    s.completion_rule_details = {Json{{"rule_name", "Daily Loss Rule"}, {"current_value", 649.5}, {"limit_value", 500}}};
    s.latest_rule_results = {Json{{"rule_identifier", "daily-loss"}, {"violation", {{"severity", "FAILURE"}}}}};
    s.latest_event_type = "TradeClosedEvent";
    return s;
}

TEST(ChallengeSessionTest, StoredFormReadsBackEqual) {
    const ChallengeSession s = ended_session();
    const Json stored = s.to_dict();
    EXPECT_EQ(stored.size(), 38U);
    EXPECT_EQ(stored.begin().key(), "session_id");
    EXPECT_EQ((--stored.end()).key(), "latest_rule_results");
    EXPECT_TRUE(ChallengeSession{}.to_dict()["end_timestamp"].is_null());
    EXPECT_EQ(ChallengeSession::from_dict(stored), s);
    EXPECT_EQ(stored["completion_rule_details"][0]["limit_value"].is_number_integer(), true);

    const ChallengeSession read = ChallengeSession::from_dict({{"status", "active"}, {"starting_balance", "100"}});
    EXPECT_EQ(ChallengeSession::from_dict(read.to_dict()), read);
}

TEST(ChallengeSessionTest, RebuildAppliesTheReadingRulesFieldwiseCopyDoesNot) {
    const ChallengeSession s = ended_session();
    const ChallengeSession rebuilt = s.rebuild({{"status", "cancelled"}, {"completion_reasons", {"", "Stopped."}}});
    EXPECT_EQ(rebuilt.status, "CANCELLED");
    EXPECT_EQ(rebuilt.completion_reasons, std::vector<std::string>{"Stopped."});
    EXPECT_EQ(rebuilt.session_id, s.session_id);
    EXPECT_EQ(rebuilt.current_balance, s.current_balance);
    EXPECT_THROW((void)s.rebuild({{"status", "DONE"}}), core::ValueError);

    ChallengeSession copy = s;
    copy.status = "cancelled";
    EXPECT_EQ(copy.status, "cancelled");
    EXPECT_NE(copy, s);
}

// A copy refreshed in place ends equal to its source whatever it held
// before: other texts, rule results of another shape or of the same shape.
TEST(ChallengeSessionTest, AssignedSessionsEqualTheirSource) {
    ChallengeSession full = ended_session();
    full.profit_target = 800.0;
    full.profit_target_type = "percentage";
    full.daily_loss_limit = 5.0;
    full.daily_loss_limit_type = "percentage";
    full.maximum_drawdown = 10.0;
    full.maximum_drawdown_type = "percentage";
    full.drawdown_policy = "STATIC";
    full.minimum_trading_days = 4;
    full.current_equity = 9300.25;
    full.peak_equity = 10120.0;
    full.lowest_equity = 9200.0;
    full.current_drawdown = 820.0;
    full.maximum_drawdown_reached = 900.0;
    full.current_profit = -649.5;
    full.floating_profit = -50.25;
    full.closed_profit = -649.5;
    full.daily_start_balance = 10000.0;
    full.current_daily_loss = 700.0;
    full.current_trading_day = "2024-03-05";
    full.closed_trades = 3;
    full.open_trades = 1;
    full.latest_evaluation_time = "2024-03-06T17:00:00+00:00";
    ChallengeSession same_shape = full;
    same_shape.latest_rule_results[0]["rule_identifier"] = "max-drawdown";
    same_shape.latest_rule_results[0]["violation"]["severity"] = "WARNING";
    same_shape.completion_rule_details[0]["current_value"] = 12.5;
    ChallengeSession other_shape = full;
    other_shape.latest_rule_results = {Json{{"status", "PASSED"}}, Json::array({1, "two"})};
    other_shape.completion_rule_details.clear();

    const ChallengeSession sources[] = {full, same_shape, other_shape, ChallengeSession{}, full};
    ChallengeSession target;
    for (const ChallengeSession& source : sources) {
        assign_session(target, source);
        EXPECT_EQ(target, source);
    }
    ChallengeSession fresh;
    assign_session(fresh, same_shape);
    assign_session(fresh, fresh);
    EXPECT_EQ(fresh, same_shape);
}

}  // namespace
}  // namespace tav::challenge
