// challenge/ChallengeSessionManager.cpp
#include "challenge/ChallengeSessionManager.hpp"

#include <algorithm>
#include <chrono>

#include "challenge/ChallengeErrors.hpp"
#include "challenge/ChallengePersistence.hpp"
#include "storage/UserDataManager.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::challenge {
namespace {

bool is_active(const ChallengeSession& session) { return session.status == CHALLENGE_STATUS_ACTIVE; }

TerminalSessionImmutableError immutable(const ChallengeSession& stored) {
    return TerminalSessionImmutableError("Challenge session " + stored.session_id + " is " + stored.status +
                                         " and immutable.");
}

}  // namespace

std::filesystem::path default_challenge_sessions_path() {
    return storage::UserDataManager().get_workspace_directory() / "challenge_sessions.json";
}

ChallengeSessionManager::ChallengeSessionManager(std::filesystem::path path) : path_(std::move(path)) { load(); }

void ChallengeSessionManager::load() {
    remove_stale_temporaries(path_);
    const std::optional<core::Json> document = read_json_document(path_);
    if (!document) {
        sessions_.clear();
        return;
    }
    require_storage_version(*document, "session", path_);
    const core::Json* stored = stored_object_list(*document, "sessions", path_);
    std::vector<ChallengeSession> sessions;
    if (stored != nullptr) {
        sessions.reserve(stored->size());
        for (const core::Json& item : *stored) {
            try {
                sessions.push_back(ChallengeSession::from_dict(item));
            } catch (const core::Error& error) {
                throw corrupted_document(path_, std::string("invalid challenge session: ") + error.what());
            }
        }
    }
    sessions_ = std::move(sessions);
    check_single_active();
}

void ChallengeSessionManager::save(std::string_view reason) {
    core::Json sessions = core::Json::array();
    for (const auto& session : sessions_) {
        sessions.push_back(session.to_dict());
    }
    core::Json document = core::Json::object();
    document["version"] = STORAGE_VERSION;
    document["sessions"] = std::move(sessions);
    atomic_write_json(path_, document);
    ++metrics_.writes;
    ++metrics_.writes_by_reason[reason.empty() ? std::string("unspecified") : std::string(reason)];
}

void ChallengeSessionManager::recover_backup() {
    (void)recover_json_backup(path_);
    load();
}

ChallengeSession make_challenge_session(const ChallengeDefinition& definition, std::string start_timestamp,
                                        const std::optional<ChallengeAccountFigures>& account) {
    ChallengeSession session;
    session.challenge_definition_id = definition.challenge_id;
    session.challenge_name = definition.challenge_name;
    session.start_timestamp = std::move(start_timestamp);
    session.status = CHALLENGE_STATUS_CREATED;
    const double balance = account ? account->balance : definition.starting_balance;
    const double equity = account ? account->equity : definition.starting_balance;
    session.starting_balance = balance;
    session.starting_equity = equity;
    session.profit_target = definition.profit_target;
    session.profit_target_type = definition.profit_target_type;
    session.daily_loss_limit = definition.daily_loss_limit;
    session.daily_loss_limit_type = definition.daily_loss_limit_type;
    session.maximum_drawdown = definition.maximum_drawdown;
    session.maximum_drawdown_type = definition.maximum_drawdown_type;
    session.drawdown_policy = definition.drawdown_policy;
    session.minimum_trading_days = definition.minimum_trading_days;
    session.current_balance = balance;
    session.current_equity = equity;
    session.peak_equity = equity;
    session.lowest_equity = equity;
    // The attempt's first day runs from its own start: a loss still floating
    // when it began is the account it starts from, not a loss of its day.
    session.daily_start_balance = equity;
    return session;
}

ChallengeSession ChallengeSessionManager::create_session(const ChallengeDefinition& definition,
                                                         std::string_view start_timestamp,
                                                         const std::optional<ChallengeAccountFigures>& account) {
    if (const auto active = std::ranges::find_if(sessions_, is_active); active != sessions_.end()) {
        throw ChallengeSessionStateError("Cannot create a challenge session while " + active->session_id +
                                         " is ACTIVE.");
    }
    // Only a session created without a start time is dated by the wall clock.
    ChallengeSession session = make_challenge_session(
        definition,
        start_timestamp.empty()
            ? storage::canonical_utc_iso(std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now()))
            : std::string(start_timestamp),
        account);
    sessions_.push_back(session);
    save("session_created");
    return session;
}

ChallengeSession ChallengeSessionManager::create_session(const ChallengeDefinition& definition, core::UtcTime start,
                                                         const std::optional<ChallengeAccountFigures>& account) {
    return create_session(definition, storage::canonical_utc_iso(start), account);
}

void ChallengeSessionManager::end_session(std::string_view) {
    throw ChallengeSessionStateError("ChallengeSessionManager cannot end sessions; use ChallengeStateManager.");
}

void ChallengeSessionManager::transition_session(const ChallengeSession&) {
    throw ChallengeSessionStateError("ChallengeSessionManager cannot transition sessions; use ChallengeStateManager.");
}

ChallengeSession ChallengeSessionManager::save_session(const ChallengeSession& session, std::string_view reason) {
    if (ChallengeSession* stored = find(session.session_id)) {
        if (is_terminal_challenge_status(stored->status)) {
            throw immutable(*stored);
        }
        if (session.status != stored->status) {
            throw ChallengeSessionStateError("Challenge status transitions must be performed by ChallengeStateManager.");
        }
        *stored = session;
    } else {
        if (session.status != CHALLENGE_STATUS_CREATED) {
            throw ChallengeSessionStateError("Only CREATED sessions may be added through the persistence API.");
        }
        sessions_.push_back(session);
    }
    save(reason);
    return session;
}

std::optional<ChallengeSession> ChallengeSessionManager::active_session() const {
    const auto active = std::ranges::find_if(sessions_, is_active);
    return active == sessions_.end() ? std::nullopt : std::optional<ChallengeSession>(*active);
}

std::vector<ChallengeSession> ChallengeSessionManager::session_history() const {
    std::vector<ChallengeSession> out = sessions_;
    std::ranges::stable_sort(out, {}, &ChallengeSession::start_timestamp);
    return out;
}

std::optional<ChallengeSession> ChallengeSessionManager::get_session(std::string_view session_id) const {
    const auto found = std::ranges::find(sessions_, session_id, &ChallengeSession::session_id);
    return found == sessions_.end() ? std::nullopt : std::optional<ChallengeSession>(*found);
}

std::optional<ChallengeSession> ChallengeSessionManager::recover_session(std::string_view session_id,
                                                                         std::string_view challenge_definition_id) const {
    if (!session_id.empty()) {
        if (auto stored = get_session(session_id)) {
            return stored;
        }
    }
    std::vector<ChallengeSession> candidates = session_history();
    if (!challenge_definition_id.empty()) {
        std::erase_if(candidates, [challenge_definition_id](const ChallengeSession& s) {
            return s.challenge_definition_id != challenge_definition_id;
        });
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    const auto newest_active = std::ranges::find_if(candidates.rbegin(), candidates.rend(), is_active);
    return newest_active != candidates.rend() ? *newest_active : candidates.back();
}

ChallengeSession ChallengeSessionManager::restore_workspace_session(const ChallengeSession& session) {
    if (is_active(session)) {
        std::erase_if(sessions_, [&session](const ChallengeSession& s) {
            return is_active(s) && s.session_id != session.session_id;
        });
    }
    if (ChallengeSession* stored = find(session.session_id)) {
        *stored = session;
    } else {
        sessions_.push_back(session);
    }
    check_single_active();
    save("workspace_restore");
    return session;
}

std::optional<core::Json> ChallengeSessionManager::completion_summary(std::string_view session_id) const {
    const std::optional<ChallengeSession> session = get_session(session_id);
    if (!session || !is_terminal_challenge_status(session->status)) {
        return std::nullopt;
    }
    const core::Json stored = session->to_dict();
    core::Json out = core::Json::object();
    out["session_id"] = session->session_id;
    out["challenge_definition_id"] = session->challenge_definition_id;
    out["challenge_name"] = session->challenge_name;
    out["status"] = session->status;
    out["completion_time"] = stored["end_timestamp"];
    out["final_balance"] = session->current_balance;
    out["final_equity"] = session->current_equity;
    out["final_profit"] = session->current_profit;
    out["final_drawdown"] = session->maximum_drawdown_reached;
    out["trading_days"] = session->trading_days;
    out["reasons"] = stored["completion_reasons"];
    out["rule_details"] = stored["completion_rule_details"];
    return out;
}

void ChallengeSessionManager::register_state_manager(const ChallengeTransitionAuthority& state_manager) {
    if (authority_ != nullptr && authority_ != &state_manager) {
        throw ChallengeSessionStateError("A ChallengeStateManager already owns session transitions.");
    }
    authority_ = &state_manager;
}

ChallengeSession ChallengeSessionManager::persist_state_transition(const ChallengeSession& previous,
                                                                   const ChallengeSession& updated,
                                                                   const ChallengeTransitionAuthority& authority) {
    if (authority_ == nullptr || authority_ != &authority) {
        throw ChallengeSessionStateError("Only the registered ChallengeStateManager may persist status transitions.");
    }
    ChallengeSession* stored = find(previous.session_id);
    if (stored == nullptr || stored->status != previous.status) {
        throw ChallengeSessionStateError("Challenge transition is based on stale or unavailable session state.");
    }
    if (is_terminal_challenge_status(stored->status)) {
        throw immutable(*stored);
    }
    if (updated.session_id != previous.session_id) {
        throw ChallengeSessionStateError("A transition cannot change session identity.");
    }
    if (is_active(updated)) {
        const auto other = std::ranges::find_if(sessions_, [&updated](const ChallengeSession& s) {
            return is_active(s) && s.session_id != updated.session_id;
        });
        if (other != sessions_.end()) {
            throw ChallengeSessionStateError("Cannot activate " + updated.session_id + "; " + other->session_id +
                                             " is already ACTIVE.");
        }
    }
    *stored = updated;
    save("state_transition");
    return updated;
}

ChallengeSession* ChallengeSessionManager::find(std::string_view session_id) noexcept {
    const auto found = std::ranges::find(sessions_, session_id, &ChallengeSession::session_id);
    return found == sessions_.end() ? nullptr : &*found;
}

void ChallengeSessionManager::check_single_active() const {
    std::vector<std::string> active;
    for (const auto& session : sessions_) {
        if (is_active(session)) {
            active.push_back(session.session_id);
        }
    }
    if (active.size() > 1) {
        throw MultipleActiveSessionsError(std::move(active), path_);
    }
}

}  // namespace tav::challenge
