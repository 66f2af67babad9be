// challenge/ChallengeErrors.hpp
//
// The error family of the challenge files and repositories. Messages carry
// paths, identities and the underlying system or parser text for the log;
// whoever catches them shows the user fixed sentences instead.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "challenge/ChallengeAccessPolicy.hpp"
#include "core/Errors.hpp"

namespace tav::challenge {

//! Challenge data cannot be safely loaded or persisted.
class ChallengePersistenceError : public core::RuntimeError {
public:
    explicit ChallengePersistenceError(const std::string& message, std::filesystem::path path = {})
        : core::RuntimeError(message), path_(std::move(path)) {}
    //! The file concerned; empty when the failure is not about one file.
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

//! A document exists but is not valid JSON of the expected shape.
class ChallengePersistenceCorruptedError : public ChallengePersistenceError {
public:
    ChallengePersistenceCorruptedError(std::filesystem::path path, std::filesystem::path backup_path,
                                       bool backup_available, std::string detail);
    [[nodiscard]] const std::filesystem::path& backup_path() const noexcept { return backup_path_; }
    //! Whether the backup reads as a JSON object, so that a recovery can succeed.
    [[nodiscard]] bool backup_available() const noexcept { return backup_available_; }
    [[nodiscard]] const std::string& detail() const noexcept { return detail_; }

private:
    std::filesystem::path backup_path_;
    bool backup_available_;
    std::string detail_;
};

//! The access policy refuses changing the challenge configuration (a session is ACTIVE).
class ChallengeConfigurationPermissionError : public core::Error {
public:
    explicit ChallengeConfigurationPermissionError(ChallengePermissionResult permission)
        : core::Error(permission.message), permission_(std::move(permission)) {}
    [[nodiscard]] const ChallengePermissionResult& permission() const noexcept { return permission_; }

private:
    ChallengePermissionResult permission_;
};

//! Stored sessions break a lifecycle rule (ownership of transitions, one ACTIVE session, ...).
class ChallengeSessionStateError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! An ended session cannot be changed or rewritten.
class TerminalSessionImmutableError : public ChallengeSessionStateError {
public:
    using ChallengeSessionStateError::ChallengeSessionStateError;
};

//! The sessions file holds more than one ACTIVE session; they stay installed.
class MultipleActiveSessionsError : public ChallengeSessionStateError {
public:
    MultipleActiveSessionsError(std::vector<std::string> session_ids, std::filesystem::path path);
    //! The ACTIVE sessions, in repository order.
    [[nodiscard]] const std::vector<std::string>& session_ids() const noexcept { return session_ids_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::vector<std::string> session_ids_;
    std::filesystem::path path_;
};

}  // namespace tav::challenge
