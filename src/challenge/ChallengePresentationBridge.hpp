// challenge/ChallengePresentationBridge.hpp
//
// The only path from the challenge backend to the dashboard feed: it listens
// to the engine's events and the state manager's lifecycle events and
// republishes the current state. A lifecycle event is presented with the
// stored session (which already carries the new status); the engine's events
// after the end are ignored, the lifecycle event has presented them.
#pragma once

#include <functional>
#include <optional>

#include "challenge/ChallengeDashboardFeedCore.hpp"
#include "challenge/ChallengeEngine.hpp"
#include "challenge/ChallengeStateManager.hpp"

namespace tav::challenge {

class ChallengePresentationBridge {
public:
    //! The session shown while the engine has none attached.
    using SessionProvider = std::function<std::optional<ChallengeSession>()>;

    //! Subscribes to the engine and the state manager at once.
    ChallengePresentationBridge(ChallengeDashboardFeedCore& feed, ChallengeEngine& engine,
                                ChallengeStateManager& state_manager, SessionProvider session_provider = {});
    ~ChallengePresentationBridge() { close(); }
    ChallengePresentationBridge(const ChallengePresentationBridge&) = delete;
    ChallengePresentationBridge& operator=(const ChallengePresentationBridge&) = delete;

    //! Publishes `session`, else the attached session, else the provider's.
    const ChallengeDashboardUpdate& publish_current(PresentedEvent event = {},
                                                    const ChallengeSession* session = nullptr);
    //! Unsubscribes from both; a second call does nothing.
    void close();

private:
    ChallengeDashboardFeedCore& feed_;
    ChallengeEngine& engine_;
    SessionProvider provider_;
    std::function<bool()> engine_unsubscribe_;
    std::function<bool()> lifecycle_unsubscribe_;
    bool closed_ = false;
};

}  // namespace tav::challenge
