// app/ShellChallenge.cpp
#include "app/ShellChallenge.hpp"

#include "challenge/ChallengeErrors.hpp"
#include "challenge/ChallengeRuleEngine.hpp"
#include "challenge/ChallengeWorkspacePersistence.hpp"
#include "challenge/ui/ChallengeConfigDialog.hpp"
#include "core/Log.hpp"
#include "core/Decimal.hpp"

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

ShellChallenge::~ShellChallenge() {
    dispose_dashboard();
    dispose_banner();
    if (setup_window_unsubscribe_) {
        setup_window_unsubscribe_();
    }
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

std::function<void()> ShellChallenge::subscribe(ChallengePresentationCallback callback) {
    auto unsubscribe = challenge_dashboard_feed_->subscribe(
        [callback = std::move(callback)](const ChallengeDashboardUpdate& update) {
            // The window reads the name and status beside the session.
            core::Json json = update.to_json();
            json["challenge_name"] = update.session ? update.session->challenge_name : std::string();
            json["status"] = update.session ? update.session->status : std::string();
            callback(json);
        });
    return [unsubscribe = std::move(unsubscribe)] { (void)unsubscribe(); };
}

QWidget* ShellChallenge::create_dashboard(QWidget* parent) {
    dispose_dashboard();
    dashboard_ = new challenge::ui::PropFirmChallengeDashboard(challenge_dashboard_feed_.get(), parent, [this] {
        return zone_provider_ ? zone_provider_() : std::string("UTC");
    });
    return dashboard_;
}

QWidget* ShellChallenge::create_banner(QWidget* parent) {
    dispose_banner();
    banner_ = new challenge::ui::ChallengeRuntimeBanner(challenge_dashboard_feed_.get(), parent);
    return banner_;
}

void ShellChallenge::publish_challenge_presentation_update() { challenge_presentation_bridge_->publish_current(); }

void ShellChallenge::dispose_dashboard() {
    if (dashboard_) {
        dashboard_->dispose();
    }
    dashboard_.clear();
}

void ShellChallenge::dispose_banner() {
    if (banner_) {
        banner_->dispose();
    }
    banner_.clear();
}

std::vector<setup_ui::ChallengeChoice> ShellChallenge::enabled_challenges() const {
    std::vector<setup_ui::ChallengeChoice> choices;
    for (const ChallengeDefinition& d : challenge_manager_->all_challenges()) {
        if (!d.enabled) {
            continue;
        }
        setup_ui::ChallengeChoice choice;
        choice.challenge_id = d.challenge_id;
        choice.name = d.challenge_name;
        choice.template_name = d.template_name;
        if (const std::optional<ChallengeSession> session = challenge_session_manager_->recover_session({}, d.challenge_id)) {
            choice.session_status = session->status;
        }
        choice.account_size = core::Decimal::from_double(d.account_size);
        choice.starting_balance = core::Decimal::from_double(d.starting_balance);
        choice.leverage = d.leverage;
        choice.currency = d.currency;
        choices.push_back(std::move(choice));
    }
    return choices;
}

void ShellChallenge::select_challenge(const std::string& challenge_id) {
    try {
        (void)challenge_manager_->select_challenge(challenge_id);
    } catch (const ChallengeConfigurationPermissionError& refused) {
        throw setup_ui::ChallengeSelectionRefused(refused.what());
    }
    publish_challenge_presentation_update();
}

std::optional<std::string> ShellChallenge::challenge_configuration_refusal() const {
    const ChallengePermissionResult permission = challenge_access_policy()->can_modify_challenge_configuration();
    return permission.allowed ? std::nullopt : std::optional<std::string>(permission.message);
}

void ShellChallenge::open_challenge_configuration(QWidget* parent) {
    {
        challenge::ui::ChallengeConfigDialog dialog(*challenge_manager_, parent);
        dialog.exec();
    }
    try {
        challenge_manager_->load();
    } catch (const std::exception& failure) {
        // The dialog stored every change itself; the definitions in memory stay as they are.
        core::get_logger("tavrello")->warn("Challenge definitions could not be reloaded: {}", failure.what());
    }
    publish_challenge_presentation_update();
}

void ShellChallenge::connect_setup_window(std::function<void(const setup_ui::ChallengeSetupUpdate&)> apply) {
    if (setup_window_unsubscribe_) {
        setup_window_unsubscribe_();
    }
    setup_window_unsubscribe_ = challenge_dashboard_feed_->subscribe(
        [apply = std::move(apply)](const ChallengeDashboardUpdate& update) {
            setup_ui::ChallengeSetupUpdate shown;
            if (update.session) {
                shown.challenge_id = update.session->challenge_definition_id;
                shown.challenge_name = update.session->challenge_name;
                shown.session_status = update.session->status;
            }
            apply(shown);
        },
        false);
}

}  // namespace tav::app
