// The session repository's lifecycle guards at the storage boundary.
#include <gtest/gtest.h>

#include <regex>

#include "challenge/ChallengeErrors.hpp"
#include "challenge/ChallengePersistence.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "ChallengeFileFixture.hpp"

namespace tav::challenge {
namespace {

using core::Json;
namespace fs = std::filesystem;

struct Authority : ChallengeTransitionAuthority {};

class ChallengeSessionManagerTest : public testing::ChallengeFileTest {
protected:
    fs::path file() const { return folder_ / "challenge_sessions.json"; }

    static ChallengeDefinition definition() {
        ChallengeDefinition d;
        d.challenge_id = "def-1";
        d.challenge_name = "Swing";
        d.starting_balance = 25000.0;
        d.profit_target = 8;
        d.profit_target_type = "percent";
        d.drawdown_policy = "STATIC";
        d.minimum_trading_days = 3;
        d.maximum_trading_days = 20;
        d.leverage = 30;
        return d;
    }
    static ChallengeSession stored(std::string id, std::string status, std::string start,
                                   std::string definition_id = "def-1") {
        ChallengeSession s;
        s.session_id = std::move(id);
        s.status = std::move(status);
        s.start_timestamp = std::move(start);
        s.challenge_definition_id = std::move(definition_id);
        return s;
    }
    void write_sessions(const std::vector<ChallengeSession>& sessions) {
        Json list = Json::array();
        for (const auto& s : sessions) {
            list.push_back(s.to_dict());
        }
        atomic_write_json(file(), {{"version", 1}, {"sessions", list}});
    }
    static ChallengeSession activated(const ChallengeSession& s) { return s.rebuild({{"status", "ACTIVE"}}); }
};

TEST_F(ChallengeSessionManagerTest, CreateCopiesTheDefinitionAndKeepsTheStartText) {
    ChallengeSessionManager manager(file());
    const ChallengeSession s = manager.create_session(definition(), "2024-03-01 09:30");
    EXPECT_EQ(s.start_timestamp, "2024-03-01 09:30");
    EXPECT_EQ(s.status, "CREATED");
    EXPECT_EQ(s.challenge_definition_id, "def-1");
    EXPECT_EQ(s.challenge_name, "Swing");
    EXPECT_EQ(s.profit_target_type, "percent");
    EXPECT_EQ(s.drawdown_policy, "STATIC");
    EXPECT_EQ(s.minimum_trading_days, 3);
    for (const double figure : {s.current_balance, s.current_equity, s.peak_equity, s.lowest_equity,
                                s.daily_start_balance}) {
        EXPECT_EQ(figure, 25000.0);
    }
    EXPECT_EQ(ChallengeSessionManager(file()).sessions(), std::vector<ChallengeSession>{s});

    const ChallengeSession now = manager.create_session(definition());
    EXPECT_TRUE(std::regex_match(now.start_timestamp,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)")))
        << now.start_timestamp;
    const ChallengeSession at = manager.create_session(
        definition(), core::UtcTime(std::chrono::sys_days(std::chrono::year(2024) / 3 / 1) + std::chrono::hours(9) +
                                    std::chrono::minutes(30) + std::chrono::microseconds(250)));
    EXPECT_EQ(at.start_timestamp, "2024-03-01T09:30:00+00:00");
}

TEST_F(ChallengeSessionManagerTest, TwoActiveSessionsOnDiskAreReportedAndARestoreResolvesThem) {
    write_sessions({stored("s1", "ACTIVE", "2024-01-01"), stored("s2", "FAILED", "2024-01-02"),
                    stored("s3", "ACTIVE", "2024-01-03")});
    try {
        ChallengeSessionManager refused(file());
        ADD_FAILURE() << "loaded";
    } catch (const MultipleActiveSessionsError& e) {
        EXPECT_STREQ(e.what(), "Persisted challenge data contains multiple ACTIVE sessions: s1, s3.");
        EXPECT_EQ(e.session_ids(), (std::vector<std::string>{"s1", "s3"}));
        EXPECT_EQ(e.path(), file());
    }
    write_sessions({});
    ChallengeSessionManager manager(file());
    write_sessions({stored("s1", "ACTIVE", "2024-01-01"), stored("s2", "FAILED", "2024-01-02"),
                    stored("s3", "ACTIVE", "2024-01-03")});
    EXPECT_THROW(manager.load(), MultipleActiveSessionsError);
    EXPECT_EQ(manager.sessions().size(), 3U) << "the sessions read stay installed";
    EXPECT_THROW((void)manager.create_session(definition()), ChallengeSessionStateError);

    manager.restore_workspace_session(stored("s3", "ACTIVE", "2024-01-03"));
    ChallengeSessionManager reloaded(file());
    std::vector<std::string> ids;
    for (const auto& s : reloaded.sessions()) {
        ids.push_back(s.session_id + ":" + s.status);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"s2:FAILED", "s3:ACTIVE"}));

    // A saved workspace is authoritative, also over an ended stored copy.
    manager.restore_workspace_session(stored("s2", "ACTIVE", "2024-01-02"));
    EXPECT_EQ(manager.active_session()->session_id, "s2");
    EXPECT_EQ(manager.sessions().size(), 1U);
}

TEST_F(ChallengeSessionManagerTest, LoadRefusesDamageAndKeepsThePreviousSessions) {
    write_sessions({stored("s1", "CREATED", "2024-01-01")});
    ChallengeSessionManager manager(file());
    const std::pair<std::string, std::string> cases[] = {
        {R"({"version": "1"})", "Unsupported challenge-session persistence version '1' at "},
        {R"({"sessions": [2]})", ": 'sessions' must be a list of objects."},
        {R"({"sessions": [{"status": "DONE"}]})", ": invalid challenge session: Invalid challenge session status: 'DONE'."},
        {R"({"sessions": [{"current_balance": NaN}]})", "Invalid JSON"},
    };
    for (const auto& [document, message_part] : cases) {
        write(file(), document);
        try {
            manager.load();
            ADD_FAILURE() << document << " loaded";
        } catch (const ChallengePersistenceError& e) {
            EXPECT_NE(std::string(e.what()).find(message_part), std::string::npos) << e.what();
        }
        ASSERT_EQ(manager.sessions().size(), 1U);
    }
    write(file(), "{}");
    manager.load();
    EXPECT_TRUE(manager.sessions().empty());
}

TEST_F(ChallengeSessionManagerTest, SaveSessionNeverChangesAStatusOrAnEndedSession) {
    write_sessions({stored("ended", "FAILED", "2024-01-01"), stored("open", "CREATED", "2024-01-02")});
    ChallengeSessionManager manager(file());
    const std::string document = read(file());

    struct Case {
        ChallengeSession session;
        std::string message;
        bool terminal;
    };
    const Case cases[] = {
        {stored("ended", "FAILED", "2024-01-01"), "Challenge session ended is FAILED and immutable.", true},
        {stored("open", "ACTIVE", "2024-01-02"), "Challenge status transitions must be performed by ChallengeStateManager.",
         false},
        {stored("new", "ACTIVE", "2024-01-03"), "Only CREATED sessions may be added through the persistence API.", false},
    };
    for (const Case& c : cases) {
        try {
            manager.save_session(c.session);
            ADD_FAILURE() << c.message;
        } catch (const TerminalSessionImmutableError& e) {
            EXPECT_TRUE(c.terminal);
            EXPECT_EQ(std::string(e.what()), c.message);
        } catch (const ChallengeSessionStateError& e) {
            EXPECT_FALSE(c.terminal);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(read(file()), document);

    ChallengeSession changed = stored("open", "CREATED", "2024-01-02");
    changed.current_balance = 123.0;
    manager.save_session(changed, "TradeClosedEvent");
    EXPECT_EQ(manager.sessions()[1], changed);
    manager.save_session(stored("added", "CREATED", "2024-01-04"));
    EXPECT_EQ(manager.persistence_metrics(),
              (SessionPersistenceMetrics{2, {{"TradeClosedEvent", 1}, {"runtime_state", 1}}}));
    EXPECT_THROW(manager.end_session("open"), ChallengeSessionStateError);
    EXPECT_THROW(manager.transition_session(changed), ChallengeSessionStateError);
}

TEST_F(ChallengeSessionManagerTest, TransitionsGoThroughTheOneRegisteredAuthority) {
    ChallengeSessionManager manager(file());
    Authority owner;
    Authority intruder;
    manager.register_state_manager(owner);
    manager.register_state_manager(owner);
    EXPECT_THROW(manager.register_state_manager(intruder), ChallengeSessionStateError);

    const ChallengeSession created = manager.create_session(definition(), "2024-03-01T09:00:00+00:00");
    const ChallengeSession other = manager.create_session(definition(), "2024-03-02T09:00:00+00:00");
    EXPECT_THROW(manager.persist_state_transition(created, activated(created), intruder), ChallengeSessionStateError);
    const ChallengeSession active = manager.persist_state_transition(created, activated(created), owner);
    EXPECT_EQ(manager.active_session(), active);
    EXPECT_EQ(manager.persistence_metrics(),
              (SessionPersistenceMetrics{3, {{"session_created", 2}, {"state_transition", 1}}}));

    const std::string document = read(file());
    const std::pair<std::function<void()>, std::string> refused[] = {
        {[&] { manager.persist_state_transition(created, activated(created), owner); },
         "Challenge transition is based on stale or unavailable session state."},
        {[&] { manager.persist_state_transition(other, activated(other), owner); },
         "Cannot activate " + other.session_id + "; " + created.session_id + " is already ACTIVE."},
        {[&] { manager.persist_state_transition(active, stored("elsewhere", "PASSED", ""), owner); },
         "A transition cannot change session identity."},
    };
    for (const auto& [transition, message] : refused) {
        try {
            transition();
            ADD_FAILURE() << message;
        } catch (const ChallengeSessionStateError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_EQ(read(file()), document) << "refused transitions write nothing";

    const ChallengeSession failed = manager.persist_state_transition(
        active, active.rebuild({{"status", "FAILED"}, {"end_timestamp", "2024-03-05T10:00:00+00:00"},
                                {"completion_reasons", {"Daily loss limit exceeded."}}}),
        owner);
    EXPECT_THROW(manager.persist_state_transition(failed, failed.rebuild({{"status", "PASSED"}}), owner),
                 TerminalSessionImmutableError);
    const Json summary = *manager.completion_summary(failed.session_id);
    EXPECT_EQ(summary["status"], "FAILED");
    EXPECT_EQ(summary["completion_time"], "2024-03-05T10:00:00+00:00");
    EXPECT_EQ(summary["final_balance"], 25000.0);
    EXPECT_EQ(summary["reasons"], Json({"Daily loss limit exceeded."}));
    EXPECT_EQ(manager.completion_summary(other.session_id), std::nullopt);

    // A write that fails is not counted.
    manager.reset_persistence_metrics();
    fail_at(core::PublicationStep::BEFORE_RENAME);
    EXPECT_THROW((void)manager.create_session(definition()), ChallengePersistenceError);
    EXPECT_THROW(manager.save_session(other), ChallengePersistenceError);
    fail_at(std::nullopt);
    EXPECT_EQ(manager.persistence_metrics(), SessionPersistenceMetrics{});
}

TEST_F(ChallengeSessionManagerTest, RecoverSessionResolvesTheSavedIdentity) {
    write_sessions({stored("old", "CANCELLED", "2024-01-01"), stored("live", "ACTIVE", "2024-01-02"),
                    stored("newest", "PASSED", "2024-01-03"), stored("other", "FAILED", "2024-01-04", "def-2")});
    const ChallengeSessionManager manager(file());
    const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
        {"old", "", "old"},
        {"missing", "def-1", "live"},
        {"", "def-2", "other"},
        {"", "", "live"},
        {"", "def-3", std::nullopt},
    };
    for (const auto& [session_id, definition_id, expected] : cases) {
        const auto found = manager.recover_session(session_id, definition_id);
        EXPECT_EQ(found ? std::optional(found->session_id) : std::nullopt, expected) << session_id << definition_id;
    }
    std::vector<std::string> history;
    for (const auto& s : manager.session_history()) {
        history.push_back(s.session_id);
    }
    EXPECT_EQ(history, (std::vector<std::string>{"old", "live", "newest", "other"}));
}

}  // namespace
}  // namespace tav::challenge
