// challenge/ChallengeIds.cpp
#include "challenge/ChallengeIds.hpp"

#include <utility>

#include "core/Uuid.hpp"

namespace tav::challenge {
namespace {

// All challenge code runs on the GUI thread, so the source needs no lock.
ChallengeIdSource& id_source() {
    static ChallengeIdSource source;
    return source;
}

}  // namespace

std::string new_challenge_id() {
    const ChallengeIdSource& source = id_source();
    return source ? source() : core::random_uuid4();
}

ScopedChallengeIdSource::ScopedChallengeIdSource(ChallengeIdSource source)
    : previous_(std::exchange(id_source(), std::move(source))) {}

ScopedChallengeIdSource::~ScopedChallengeIdSource() { id_source() = std::move(previous_); }

}  // namespace tav::challenge
