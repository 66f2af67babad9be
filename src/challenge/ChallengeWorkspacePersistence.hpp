// challenge/ChallengeWorkspacePersistence.hpp
//
// The running challenge inside a saved simulation, under the document key
// "prop_firm_workspace": definition, session and the engine's rule-evaluation
// history, captured and restored as one identity.
//
// A saved simulation is a file the user chose, so its part is authoritative:
// the definition becomes the selection without the configuration guard, and
// the session replaces its stored copy whatever that copy's status, dropping
// any other ACTIVE session. The whole part is read before anything is
// installed, so a part that fails to read changes nothing; the stored
// sessions it replaces or drops are logged.
#pragma once

#include <optional>

#include "challenge/ChallengeEngine.hpp"
#include "challenge/ChallengeManager.hpp"
#include "challenge/ChallengeSession.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

inline constexpr int WORKSPACE_CHALLENGE_VERSION = 1;

//! Flushes the engine ("workspace_save", written through its session
//! repository), then the part of its attached
//! session ("version", "active_challenge_id", "active_session_id",
//! "definition" (null when deleted), "session", "evaluation_report"); none
//! without a session.
[[nodiscard]] std::optional<core::Json> capture_challenge_workspace(const ChallengeManager& manager,
                                                                    ChallengeEngine& engine);

//! Installs a captured part and attaches its session to the engine. None
//! (nothing changed) for a part that is not an object, has a version other
//! than 1 or no "session" object. Reader and repository errors reach the
//! caller; a reader error changes nothing.
std::optional<ChallengeSession> restore_challenge_workspace(const core::Json& payload, ChallengeManager& manager,
                                                            ChallengeSessionManager& session_manager,
                                                            ChallengeEngine& engine);

}  // namespace tav::challenge
