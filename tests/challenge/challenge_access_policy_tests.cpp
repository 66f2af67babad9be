// Which operations a challenge session's status allows, and how the policy
// finds the session it judges.
#include <gtest/gtest.h>

#include "challenge/ChallengeAccessPolicy.hpp"

namespace tav::challenge {
namespace {

using Op = ChallengeOperation;
using Code = ChallengePermissionReasonCode;

ChallengeSession session_in(std::string status) {
    ChallengeSession s;
    s.status = std::move(status);
    return s;
}

TEST(ChallengeAccessPolicyTest, StatusByOperationTable) {
    // Columns: CREATED, ACTIVE, PASSED, FAILED, CANCELLED, an unknown status.
    const std::vector<std::string> statuses = {"CREATED", "ACTIVE", "PASSED", "FAILED", "CANCELLED", "PAUSED"};
    const std::pair<Op, std::string_view> table[] = {
        {Op::START_NEW_CHALLENGE, "YNYYYY"},
        {Op::OPEN_TRADE, "NYNNNN"},
        {Op::PLACE_PENDING_ORDER, "NYNNNN"},
        {Op::CLOSE_TRADE, "NYYYYN"},
        {Op::PARTIAL_CLOSE, "NYYYYN"},
        {Op::MODIFY_SL_TP, "NYYYYN"},
        {Op::MODIFY_CHALLENGE_CONFIGURATION, "YNYYYY"},
        {Op::CANCEL_CHALLENGE, "NYNNNN"},
        {Op::RESTART_CHALLENGE, "NNYYYN"},
    };
    const std::pair<Code, std::string_view> refusals[] = {
        {Code::CHALLENGE_CREATED, "Challenge has not started yet."},
        {Code::CHALLENGE_ACTIVE, "A challenge is currently active."},
        {Code::CHALLENGE_PASSED, "Challenge has already passed."},
        {Code::CHALLENGE_FAILED, "Challenge has already failed."},
        {Code::CHALLENGE_CANCELLED, "Challenge has already been cancelled."},
        {Code::CHALLENGE_CREATED, "Challenge is not active."},
    };
    const ChallengeAccessPolicy policy;
    for (const auto& [operation, row] : table) {
        for (std::size_t column = 0; column < statuses.size(); ++column) {
            const ChallengeSession s = session_in(statuses[column]);
            const ChallengePermissionResult r = policy.permission_for(operation, &s);
            const std::string where = std::string(core::enum_text(operation)) + " " + statuses[column];
            EXPECT_EQ(r.operation, core::enum_text(operation));
            if (row[column] == 'Y') {
                EXPECT_EQ(r, (ChallengePermissionResult{true, r.operation, Code::ALLOWED, "Operation is allowed."}))
                    << where;
            } else {
                EXPECT_EQ(r, (ChallengePermissionResult{false, r.operation, refusals[column].first,
                                                        std::string(refusals[column].second)}))
                    << where;
            }
        }
    }
}

TEST(ChallengeAccessPolicyTest, WithoutASessionOnlyCancelAndRestartAreRefused) {
    const ChallengeAccessPolicy policy;
    for (const auto& [operation, text] : core::EnumText<Op>::VALUES) {
        const ChallengePermissionResult r = policy.permission_for(operation);
        if (operation == Op::CANCEL_CHALLENGE || operation == Op::RESTART_CHALLENGE) {
            EXPECT_EQ(r, (ChallengePermissionResult{false, std::string(text), Code::NO_CHALLENGE_SESSION,
                                                    "There is no current challenge session."}));
        } else {
            EXPECT_EQ(r, (ChallengePermissionResult{true, std::string(text), Code::NO_CHALLENGE_RESTRICTION,
                                                    "No challenge session restricts this operation."}));
        }
    }
}

TEST(ChallengeAccessPolicyTest, OperationTexts) {
    const ChallengeSession active = session_in("active");
    const ChallengeAccessPolicy policy(active);
    // The texts the trading workspace asks with.
    for (const std::string_view asked : {"OPEN_TRADE", "PLACE_PENDING_ORDER", "CLOSE_TRADE", "PARTIAL_CLOSE",
                                         "MODIFY_SL_TP"}) {
        const auto r = policy.permission_for(asked);
        EXPECT_TRUE(r.allowed) << asked;
        EXPECT_EQ(r.operation, asked);
    }
    const std::pair<std::string_view, std::string_view> aliases[] = {
        {"open_new_trade", "OPEN_TRADE"},
        {"close_existing_trade", "CLOSE_TRADE"},
        {"Partially_Close_Trade", "PARTIAL_CLOSE"},
        {"cancel_current_challenge", "CANCEL_CHALLENGE"},
        {"RESTART_CURRENT_CHALLENGE", "RESTART_CHALLENGE"},
        {"modify_sl_tp", "MODIFY_SL_TP"},
    };
    for (const auto& [asked, operation] : aliases) {
        EXPECT_EQ(policy.permission_for(asked).operation, operation) << asked;
    }
    const ChallengeSession* none = nullptr;
    EXPECT_EQ(policy.permission_for("BUY", none),
              (ChallengePermissionResult{false, "BUY", Code::UNKNOWN_OPERATION, "Unknown challenge operation: BUY."}));
}

TEST(ChallengeAccessPolicyTest, WhichSessionIsJudged) {
    ChallengeSession live = session_in("FAILED");
    const ChallengeAccessPolicy policy([&live] { return &live; });
    EXPECT_TRUE(policy.can_close_trade().allowed);
    EXPECT_EQ(policy.can_open_trade().message, "Challenge has already failed.");
    // An explicit none is judged as no session, whatever the provider holds.
    EXPECT_EQ(policy.can_open_trade(nullptr).reason_code, Code::NO_CHALLENGE_RESTRICTION);
    const ChallengeSession blank = session_in("");
    EXPECT_EQ(policy.can_open_trade(&blank).reason_code, Code::CHALLENGE_CREATED);

    // Answers follow the provider, and the fallback session is not consulted while it is set.
    live.status = "ACTIVE";
    EXPECT_EQ(policy.can_modify_challenge_configuration().message, "A challenge is currently active.");
    ChallengeAccessPolicy with_provider([] { return static_cast<const ChallengeSession*>(nullptr); });
    with_provider.set_session(session_in("ACTIVE"));
    EXPECT_EQ(with_provider.current_session(), nullptr);

    ChallengeAccessPolicy fallback;
    fallback.set_session(session_in("PASSED"));
    EXPECT_TRUE(fallback.can_restart_current_challenge().allowed);
    EXPECT_FALSE(fallback.can_cancel_current_challenge().allowed);
    fallback.set_session(std::nullopt);
    EXPECT_EQ(fallback.can_start_new_challenge().reason_code, Code::NO_CHALLENGE_RESTRICTION);
}

}  // namespace
}  // namespace tav::challenge
