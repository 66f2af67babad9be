// challenge/ChallengeSessionManager.hpp
//
// Every attempt at a challenge, active or ended, in "challenge_sessions.json"
// in the workspace folder. The repository only stores; it guards the
// lifecycle at the storage boundary:
//   - at most one stored session is ACTIVE;
//   - an ended session is never rewritten, except by a workspace restore;
//   - a session enters only as CREATED (a workspace restore may add any);
//   - a status changes only through the one registered state manager.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "challenge/ChallengeDefinition.hpp"
#include "challenge/ChallengePersistence.hpp"
#include "challenge/ChallengeSession.hpp"
#include "core/UtcTime.hpp"

namespace tav::challenge {

//! The one object allowed to move stored sessions between statuses: the
//! state manager registers itself as it. Compared by identity.
class ChallengeTransitionAuthority {
protected:
    ChallengeTransitionAuthority() = default;
    ~ChallengeTransitionAuthority() = default;
};

//! "challenge_sessions.json" in the running program's workspace folder.
[[nodiscard]] std::filesystem::path default_challenge_sessions_path();

//! The live account a new attempt starts from. A restart after an ended
//! attempt keeps the account as it stands, so the new session must measure
//! its limits from these figures, not from the definition's.
struct ChallengeAccountFigures {
    double balance = 0.0;
    double equity = 0.0;
};

//! A CREATED session of `definition`, not stored: the definition's limits,
//! and its starting balance (or `account`'s figures) as every figure; the
//! first day's start is the account's equity.
[[nodiscard]] ChallengeSession make_challenge_session(const ChallengeDefinition& definition,
                                                      std::string start_timestamp,
                                                      const std::optional<ChallengeAccountFigures>& account = std::nullopt);

struct SessionPersistenceMetrics {
    //! Successful writes since construction or the last reset.
    std::size_t writes = 0;
    std::map<std::string, std::size_t, std::less<>> writes_by_reason;
    bool operator==(const SessionPersistenceMetrics&) const = default;
};

class ChallengeSessionManager {
public:
    static constexpr int STORAGE_VERSION = 1;

    //! Loads `path` at once (throws as `load`).
    explicit ChallengeSessionManager(std::filesystem::path path = default_challenge_sessions_path());
    //! Over `path`, empty until `load`.
    ChallengeSessionManager(DeferredLoad, std::filesystem::path path) : path_(std::move(path)) {}

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    //! Replaces the sessions from the file (a missing file gives none). Throws
    //! ChallengePersistenceCorruptedError and ChallengePersistenceError
    //! "Unsupported challenge-session persistence version ..." keeping the
    //! previous sessions, and MultipleActiveSessionsError after installing
    //! sessions of which more than one is ACTIVE. Never writes; it only
    //! removes the temporary files of saves a killed process left.
    void load();
    //! Writes the whole file and counts the write under `reason` ("unspecified" when empty).
    void save(std::string_view reason = "explicit");
    //! Recovers the file from its backup, then loads it.
    void recover_backup();

    //! A new CREATED session from `definition`, started at `start_timestamp`
    //! (kept as given; empty means the wall-clock time now). Its figures are
    //! the definition's starting balance, or with `account` the live balance
    //! (starting, current and daily-start balance) and equity (current, peak
    //! and lowest equity). Throws ChallengeSessionStateError while a session is ACTIVE.
    ChallengeSession create_session(const ChallengeDefinition& definition, std::string_view start_timestamp = {},
                                    const std::optional<ChallengeAccountFigures>& account = std::nullopt);
    //! As above, started at `start` written to the second with "+00:00".
    ChallengeSession create_session(const ChallengeDefinition& definition, core::UtcTime start,
                                    const std::optional<ChallengeAccountFigures>& account = std::nullopt);
    //! The same as `create_session`: the session is CREATED, not ACTIVE.
    ChallengeSession start_new_session(const ChallengeDefinition& definition, std::string_view start_timestamp = {},
                                       const std::optional<ChallengeAccountFigures>& account = std::nullopt) {
        return create_session(definition, start_timestamp, account);
    }

    //! Always refused: sessions end through the state manager.
    [[noreturn]] void end_session(std::string_view session_id);
    //! Always refused: sessions move between statuses through the state manager.
    [[noreturn]] void transition_session(const ChallengeSession& session);

    //! Replaces the stored session with the same id (same status, not ended)
    //! or adds a CREATED one, then saves. Throws TerminalSessionImmutableError
    //! and ChallengeSessionStateError for the other cases.
    ChallengeSession save_session(const ChallengeSession& session, std::string_view reason = "runtime_state");

    [[nodiscard]] std::optional<ChallengeSession> active_session() const;
    //! All sessions by start timestamp (as text; ties keep their order).
    [[nodiscard]] std::vector<ChallengeSession> session_history() const;
    [[nodiscard]] const std::vector<ChallengeSession>& sessions() const noexcept { return sessions_; }
    [[nodiscard]] std::optional<ChallengeSession> get_session(std::string_view session_id) const;
    [[nodiscard]] std::optional<ChallengeSession> load_session(std::string_view session_id) const {
        return get_session(session_id);
    }

    //! The session a saved workspace names: the stored one with `session_id`,
    //! else among the sessions (of `challenge_definition_id` when given) the
    //! newest ACTIVE one, else the newest. Changes nothing.
    [[nodiscard]] std::optional<ChallengeSession> recover_session(std::string_view session_id = {},
                                                                  std::string_view challenge_definition_id = {}) const;

    //! Installs exactly the saved workspace's session: other ACTIVE sessions
    //! are dropped when it is ACTIVE, a stored copy is replaced whatever its status.
    ChallengeSession restore_workspace_session(const ChallengeSession& session);

    //! The outcome of an ended session as a JSON object, or nullopt.
    [[nodiscard]] std::optional<core::Json> completion_summary(std::string_view session_id) const;

    //! Throws ChallengeSessionStateError when another state manager is registered.
    void register_state_manager(const ChallengeTransitionAuthority& state_manager);
    //! Stores the transition `previous` -> `updated` made by `authority`, the
    //! registered state manager. Throws ChallengeSessionStateError (or
    //! TerminalSessionImmutableError) for an unregistered authority, stale
    //! `previous`, an ended stored session, a changed id or a second ACTIVE session.
    ChallengeSession persist_state_transition(const ChallengeSession& previous, const ChallengeSession& updated,
                                              const ChallengeTransitionAuthority& authority);

    [[nodiscard]] SessionPersistenceMetrics persistence_metrics() const { return metrics_; }
    void reset_persistence_metrics() noexcept { metrics_ = {}; }

private:
    [[nodiscard]] ChallengeSession* find(std::string_view session_id) noexcept;
    void check_single_active() const;

    std::filesystem::path path_;
    std::vector<ChallengeSession> sessions_;
    const ChallengeTransitionAuthority* authority_ = nullptr;
    SessionPersistenceMetrics metrics_;
};

}  // namespace tav::challenge
