// challenge/ChallengeIds.hpp
//
// Where challenge definitions, sessions and events get their identities.
// Production draws random version-4 UUIDs; tests swap the source for a
// predictable one with `ScopedChallengeIdSource`.
#pragma once

#include <functional>
#include <string>

namespace tav::challenge {

//! Makes one new identity text.
using ChallengeIdSource = std::function<std::string()>;

//! A fresh identity from the current source (by default `core::random_uuid4`).
[[nodiscard]] std::string new_challenge_id();

//! Replaces the id source while it lives and restores the previous one after.
class ScopedChallengeIdSource {
public:
    explicit ScopedChallengeIdSource(ChallengeIdSource source);
    ~ScopedChallengeIdSource();
    ScopedChallengeIdSource(const ScopedChallengeIdSource&) = delete;
    ScopedChallengeIdSource& operator=(const ScopedChallengeIdSource&) = delete;

private:
    ChallengeIdSource previous_;
};

}  // namespace tav::challenge
