// app/ShellChallenge.hpp
//
// The prop-firm challenge stack as the shell runs it, built once at start-up
// before any window exists, in this order: the definition and session
// repositories (both read their files at once; a damaged file is set aside
// and the repository starts empty), the state manager, the engine with the
// core rules, the engine's access policy (installed into the definition
// repository), the runtime enforcer, the publication gate, the dashboard feed
// (16 ms frame), the presentation bridge and the restart service.
//
// While the engine has no session attached, the views present the stored
// ACTIVE session, else the selected definition's latest stored session,
// else an unsaved CREATED preview of the selected definition. GUI thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/damaged_state_files.hpp"
#include "app/shell_ports.hpp"
#include "challenge/ChallengeEngine.hpp"
#include "challenge/ChallengeManager.hpp"
#include "challenge/ChallengePresentationBridge.hpp"
#include "challenge/ChallengePublicationGate.hpp"
#include "challenge/ChallengeRuntime.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "challenge/ChallengeStateManager.hpp"
#include "challenge/ui/ChallengeDashboardFeed.hpp"
#include "setup/SimulationCapture.hpp"

namespace tav::app {

class ShellChallenge final : public ChallengePort {
public:
    ShellChallenge(const std::filesystem::path& definitions_file, const std::filesystem::path& sessions_file,
                   DamagedStateFiles& damaged);
    ShellChallenge(const ShellChallenge&) = delete;
    ShellChallenge& operator=(const ShellChallenge&) = delete;

    //! The session challenge views present while none is attached.
    [[nodiscard]] std::optional<challenge::ChallengeSession> presentation_session() const;
    [[nodiscard]] std::optional<core::Json> current_challenge_presentation_session() const override;

    //! The saved simulation's part: flushes ("workspace_save"), then captures; none without a session.
    [[nodiscard]] std::optional<setup::ChallengeCapture> capture_for_save();

    [[nodiscard]] challenge::ChallengeManager& challenge_manager() noexcept { return *challenge_manager_; }
    [[nodiscard]] challenge::ChallengeSessionManager& challenge_session_manager() noexcept {
        return *challenge_session_manager_;
    }
    [[nodiscard]] challenge::ChallengeStateManager& challenge_state_manager() noexcept {
        return *challenge_state_manager_;
    }
    [[nodiscard]] challenge::ChallengeEngine& challenge_engine() noexcept { return *challenge_engine_; }
    [[nodiscard]] const std::shared_ptr<const challenge::ChallengeAccessPolicy>& challenge_access_policy() const noexcept {
        return challenge_engine_->access_policy();
    }
    [[nodiscard]] challenge::ChallengeRuntimeEnforcer& challenge_runtime_enforcer() noexcept {
        return *challenge_runtime_enforcer_;
    }
    [[nodiscard]] challenge::ChallengePublicationGate& challenge_publication_gate() noexcept {
        return challenge_publication_gate_;
    }
    [[nodiscard]] challenge::ui::ChallengeDashboardFeed& challenge_dashboard_feed() noexcept {
        return *challenge_dashboard_feed_;
    }
    [[nodiscard]] challenge::ChallengePresentationBridge& challenge_presentation_bridge() noexcept {
        return *challenge_presentation_bridge_;
    }
    [[nodiscard]] challenge::ChallengeRestartService& challenge_restart_service() noexcept {
        return *challenge_restart_service_;
    }

private:
    std::unique_ptr<challenge::ChallengeManager> challenge_manager_;
    std::unique_ptr<challenge::ChallengeSessionManager> challenge_session_manager_;
    std::unique_ptr<challenge::ChallengeStateManager> challenge_state_manager_;
    std::unique_ptr<challenge::ChallengeEngine> challenge_engine_;
    std::unique_ptr<challenge::ChallengeRuntimeEnforcer> challenge_runtime_enforcer_;
    challenge::ChallengePublicationGate challenge_publication_gate_;
    std::unique_ptr<challenge::ui::ChallengeDashboardFeed> challenge_dashboard_feed_;
    std::unique_ptr<challenge::ChallengePresentationBridge> challenge_presentation_bridge_;
    std::unique_ptr<challenge::ChallengeRestartService> challenge_restart_service_;
    //! The unsaved preview keeps its id while its definition is unchanged, so
    //! that presenting it again is no visible change.
    mutable std::optional<challenge::ChallengeSession> preview_;
    mutable std::optional<challenge::ChallengeDefinition> preview_definition_;
};

}  // namespace tav::app
