// app/ShellChallenge.cpp
#include "app/ShellChallenge.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "challenge/ChallengeErrors.hpp"
#include "challenge/ChallengePersistence.hpp"
#include "challenge/ChallengeStatus.hpp"
#include "challenge/ChallengeRuleEngine.hpp"
#include "challenge/ChallengeWorkspacePersistence.hpp"
#include "challenge/ui/ChallengeConfigDialog.hpp"
#include "core/Log.hpp"
#include "core/Decimal.hpp"
#include "ui/guarded.hpp"

namespace tav::app {

using namespace tav::challenge;

namespace {

const auto& logger() {
    static const auto log = core::get_logger("tavrello");
    return log;
}

constexpr const char* EXTRA_ACTIVE_REASON = "Only one challenge session can be active at a time.";

QString damaged_file_text(const char* what, bool backup_available) {
    QString text = QString("The saved prop firm %1 could not be read.").arg(what);
    if (backup_available) {
        text += " A backup from an earlier save is available.";
    }
    return text + "\n\nStarting without saved challenges keeps the unreadable file aside; it is not deleted.";
}

DamagedChallengeFileChoice ask_with_box(const QString& text, bool backup_available) {
    QMessageBox box(QMessageBox::Warning, DAMAGED_CHALLENGE_FILE_TITLE, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* recover = backup_available ? box.addButton("Recover Backup", QMessageBox::AcceptRole) : nullptr;
    QPushButton* start = box.addButton("Start Without Saved Challenges", QMessageBox::DestructiveRole);
    QPushButton* quit = box.addButton("Quit", QMessageBox::RejectRole);
    box.setDefaultButton(recover != nullptr ? recover : start);
    box.setEscapeButton(quit);
    box.exec();
    if (box.clickedButton() == recover && recover != nullptr) return DamagedChallengeFileChoice::RECOVER_BACKUP;
    if (box.clickedButton() == start) return DamagedChallengeFileChoice::START_WITHOUT_SAVED_CHALLENGES;
    return DamagedChallengeFileChoice::QUIT;
}

//! Whether the backup beside `file` reads as a repository document.
bool backup_usable(const std::filesystem::path& file) {
    try {
        return read_json_document(backup_path(file)).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

ShellChallenge::ShellChallenge(const std::filesystem::path& definitions_file,
                               const std::filesystem::path& sessions_file)
    : damaged_file_prompt_(ask_with_box), quit_([] { QCoreApplication::exit(0); }) {
    challenge_manager_ = std::make_unique<ChallengeManager>(DeferredLoad{}, definitions_file);
    challenge_session_manager_ = std::make_unique<ChallengeSessionManager>(DeferredLoad{}, sessions_file);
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
    // After the bridge's own subscription: the views show the ended session first.
    completion_unsubscribe_ = challenge_state_manager_->subscribe(
        [this](const ChallengeLifecycleEvent& event) { handle_challenge_lifecycle_event(event); });
    held_valuation_timer_ = std::make_unique<QTimer>();
    held_valuation_timer_->setSingleShot(true);
    held_valuation_timer_->setInterval(ChallengeDashboardFeedCore::DEFAULT_FRAME_INTERVAL_MS);
    QObject::connect(held_valuation_timer_.get(), &QTimer::timeout, held_valuation_timer_.get(),
                     tav::ui::guarded("Challenge held valuation", [this] {
                         held_valuation_timer_armed_ = false;
                         publish_held_valuation();
                     }));
    load_definitions();
    load_sessions();
}

void ShellChallenge::load_definitions() {
    try {
        challenge_manager_->load();
        definitions_damaged_ = false;
    } catch (const ChallengePersistenceError& failure) {
        logger()->error("Challenge definitions could not be read: {}", failure.what());
        definitions_damaged_ = true;
    }
}

void ShellChallenge::load_sessions() {
    try {
        challenge_session_manager_->load();
        sessions_damaged_ = false;
    } catch (const MultipleActiveSessionsError& failure) {
        // The sessions are installed: the newest ACTIVE one stays, the others end.
        logger()->warn("{}", failure.what());
        sessions_damaged_ = false;
        std::vector<ChallengeSession> active;
        for (const ChallengeSession& session : challenge_session_manager_->session_history()) {
            if (session.status == CHALLENGE_STATUS_ACTIVE) active.push_back(session);
        }
        active.pop_back();
        try {
            for (const ChallengeSession& extra : active) {
                const std::string& at =
                    !extra.latest_evaluation_time.empty() ? extra.latest_evaluation_time : extra.start_timestamp;
                (void)challenge_state_manager_->cancel_session(extra, EXTRA_ACTIVE_REASON, at);
                logger()->info("Challenge session {} was cancelled: another one was active", extra.session_id);
            }
        } catch (const std::exception& cancel_failure) {
            // Not settled (unwritable, or a session without a time): the file
            // goes the way of an unreadable one, and start-up goes on.
            logger()->error("The extra active challenge sessions could not be cancelled: {}", cancel_failure.what());
            sessions_damaged_ = true;
        }
    } catch (const ChallengePersistenceError& failure) {
        logger()->error("Challenge sessions could not be read: {}", failure.what());
        sessions_damaged_ = true;
    }
}

bool ShellChallenge::resolve_damaged_challenge_files() {
    struct File {
        bool& damaged;
        const char* what;
        std::filesystem::path path;
        std::function<void()> recover;
        std::function<void()> load;
    };
    File files[] = {
        {definitions_damaged_, "challenge definitions", challenge_manager_->path(),
         [this] { challenge_manager_->recover_backup(); }, [this] { load_definitions(); }},
        {sessions_damaged_, "challenge sessions", challenge_session_manager_->path(),
         [this] { challenge_session_manager_->recover_backup(); }, [this] { load_sessions(); }},
    };
    for (File& file : files) {
        bool backup = file.damaged && backup_usable(file.path);
        while (file.damaged) {
            switch (damaged_file_prompt_(damaged_file_text(file.what, backup), backup)) {
            case DamagedChallengeFileChoice::QUIT:
                return false;
            case DamagedChallengeFileChoice::RECOVER_BACKUP:
                if (!backup) break;
                try {
                    file.recover();  // the unreadable file is kept as ".corrupt"
                } catch (const MultipleActiveSessionsError&) {
                    // Recovered; the reload below settles the ACTIVE sessions.
                } catch (const std::exception& failure) {
                    logger()->error("The {} backup could not be recovered: {}", file.what, failure.what());
                    backup = false;
                    break;
                }
                file.load();
                backup = backup && !file.damaged;
                break;
            case DamagedChallengeFileChoice::START_WITHOUT_SAVED_CHALLENGES:
                try {
                    (void)set_damaged_file_aside(file.path);
                } catch (const std::exception& failure) {
                    // Still in place: the user is asked again.
                    logger()->error("The unreadable {} file could not be set aside: {}", file.what, failure.what());
                    break;
                }
                file.load();
                break;
            }
        }
    }
    publish_challenge_presentation_update();
    return true;
}

bool ShellChallenge::reload_repositories(bool definitions) {
    if (definitions) load_definitions();
    load_sessions();
    return !has_damaged_challenge_files() || resolve_damaged_challenge_files();
}

ShellChallenge::~ShellChallenge() {
    if (completion_unsubscribe_) {
        completion_unsubscribe_();
    }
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
    publish_held_valuation();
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
        logger()->warn("Challenge definitions could not be reloaded: {}", failure.what());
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
