// app/ShellChallenge.cpp
#include "app/ShellChallenge.hpp"

#include "challenge/ChallengeRuleEngine.hpp"
#include "challenge/ChallengeWorkspacePersistence.hpp"

namespace tav::app {

using namespace tav::challenge;

ShellChallenge::ShellChallenge(const std::filesystem::path& definitions_file,
                               const std::filesystem::path& sessions_file, DamagedStateFiles& damaged) {
    challenge_manager_ = build_with_damaged_file_recovery(
        definitions_file, damaged, [&] { return std::make_unique<ChallengeManager>(definitions_file); });
    challenge_session_manager_ = build_with_damaged_file_recovery(
        sessions_file, damaged, [&] { return std::make_unique<ChallengeSessionManager>(sessions_file); });
    challenge_state_manager_ = std::make_unique<ChallengeStateManager>(*challenge_session_manager_);
    challenge_engine_ = std::make_unique<ChallengeEngine>(
        *challenge_session_manager_, ChallengeRuleEngine::with_core_rules(), challenge_state_manager_.get());
    challenge_manager_->set_access_policy(challenge_engine_->access_policy());
    challenge_runtime_enforcer_ = std::make_unique<ChallengeRuntimeEnforcer>(challenge_engine_->access_policy());
    challenge_dashboard_feed_ = std::make_unique<challenge::ui::ChallengeDashboardFeed>();
    challenge_presentation_bridge_ = std::make_unique<ChallengePresentationBridge>(
        challenge_dashboard_feed_->core(), *challenge_engine_, *challenge_state_manager_,
        [this] { return presentation_session(); });
    challenge_restart_service_ = std::make_unique<ChallengeRestartService>(
        *challenge_manager_, *challenge_session_manager_, *challenge_engine_, challenge_engine_->access_policy(),
        *challenge_state_manager_);
}

std::optional<ChallengeSession> ShellChallenge::presentation_session() const {
    if (std::optional<ChallengeSession> active = challenge_session_manager_->active_session()) {
        return active;
    }
    const std::string& selected_id = challenge_manager_->selected_challenge_id();
    if (!selected_id.empty()) {
        if (std::optional<ChallengeSession> stored = challenge_session_manager_->recover_session({}, selected_id)) {
            return stored;
        }
    }
    const std::optional<ChallengeDefinition> selected = challenge_manager_->selected_challenge();
    if (!selected) {
        return std::nullopt;
    }
    if (!preview_ || preview_definition_ != selected) {
        preview_ = make_challenge_session(*selected, {});
        preview_definition_ = selected;
    }
    return preview_;
}

std::optional<core::Json> ShellChallenge::current_challenge_presentation_session() const {
    const std::optional<ChallengeSession> session = presentation_session();
    return session ? std::optional<core::Json>(session->to_dict()) : std::nullopt;
}

std::optional<setup::ChallengeCapture> ShellChallenge::capture_for_save() {
    std::optional<core::Json> part = capture_challenge_workspace(*challenge_manager_, *challenge_engine_);
    if (!part) {
        return std::nullopt;
    }
    setup::ChallengeCapture capture;
    capture.session_id = part->at("active_session_id").get<std::string>();
    capture.definition_id = part->at("active_challenge_id").get<std::string>();
    capture.workspace = std::move(*part);
    return capture;
}

}  // namespace tav::app
