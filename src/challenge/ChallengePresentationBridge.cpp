// challenge/ChallengePresentationBridge.cpp
#include "challenge/ChallengePresentationBridge.hpp"

#include <utility>

#include "challenge/ChallengeStatus.hpp"

namespace tav::challenge {

ChallengePresentationBridge::ChallengePresentationBridge(ChallengeDashboardFeedCore& feed, ChallengeEngine& engine,
                                                         ChallengeStateManager& state_manager,
                                                         SessionProvider session_provider)
    : feed_(feed), engine_(engine), provider_(std::move(session_provider)) {
    engine_unsubscribe_ = engine_.subscribe([this](const ChallengeEvent& event) {
        const ChallengeSession* attached = engine_.active_session();
        if (attached != nullptr && is_terminal_challenge_status(attached->status)) {
            return;
        }
        publish_current(PresentedEvent{&event, nullptr}, attached);
    });
    lifecycle_unsubscribe_ = state_manager.subscribe([this](const ChallengeLifecycleEvent& event) {
        const std::optional<ChallengeSession> stored = engine_.session_manager().get_session(event.session_id);
        publish_current(PresentedEvent{nullptr, &event}, stored ? &*stored : nullptr);
    });
}

const ChallengeDashboardUpdate& ChallengePresentationBridge::publish_current(PresentedEvent event,
                                                                             const ChallengeSession* session) {
    std::optional<ChallengeSession> provided;
    if (session == nullptr) {
        session = engine_.active_session();
    }
    if (session == nullptr && provider_) {
        provided = provider_();
        session = provided ? &*provided : nullptr;
    }
    return feed_.publish(session, engine_.evaluation_report(), event);
}

void ChallengePresentationBridge::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (engine_unsubscribe_) {
        engine_unsubscribe_();
    }
    if (lifecycle_unsubscribe_) {
        lifecycle_unsubscribe_();
    }
}

}  // namespace tav::challenge
