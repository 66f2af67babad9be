// challenge/ChallengeLifecycleEvents.cpp
#include "challenge/ChallengeLifecycleEvents.hpp"

#include "challenge/ChallengeStatus.hpp"

namespace tav::challenge {

std::string_view lifecycle_event_type_name(LifecycleEventKind kind) noexcept {
    switch (kind) {
        case LifecycleEventKind::PASSED:
            return "ChallengePassedEvent";
        case LifecycleEventKind::FAILED:
            return "ChallengeFailedEvent";
        case LifecycleEventKind::CANCELLED:
            return "ChallengeCancelledEvent";
        case LifecycleEventKind::STATE_CHANGED:
            break;
    }
    return "ChallengeStateChangedEvent";
}

LifecycleEventKind lifecycle_kind_for_status(std::string_view new_status) noexcept {
    if (new_status == CHALLENGE_STATUS_PASSED) {
        return LifecycleEventKind::PASSED;
    }
    if (new_status == CHALLENGE_STATUS_FAILED) {
        return LifecycleEventKind::FAILED;
    }
    if (new_status == CHALLENGE_STATUS_CANCELLED) {
        return LifecycleEventKind::CANCELLED;
    }
    return LifecycleEventKind::STATE_CHANGED;
}

}  // namespace tav::challenge
