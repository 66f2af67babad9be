// challenge/ChallengeErrors.cpp
#include "challenge/ChallengeErrors.hpp"

namespace tav::challenge {
namespace {

std::string corrupted_message(const std::filesystem::path& path, const std::filesystem::path& backup,
                              bool backup_available, const std::string& detail) {
    std::string message = "Challenge persistence is corrupted at " + path.string() + ": " + detail + ".";
    message += backup_available ? " A backup is available at " + backup.string() + "."
                                : std::string(" No valid backup is available.");
    return message;
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (!out.empty()) {
            out += ", ";
        }
        out += id;
    }
    return out;
}

}  // namespace

ChallengePersistenceCorruptedError::ChallengePersistenceCorruptedError(std::filesystem::path path,
                                                                       std::filesystem::path backup_path,
                                                                       bool backup_available, std::string detail)
    : ChallengePersistenceError(corrupted_message(path, backup_path, backup_available, detail), path),
      backup_path_(std::move(backup_path)),
      backup_available_(backup_available),
      detail_(std::move(detail)) {}

MultipleActiveSessionsError::MultipleActiveSessionsError(std::vector<std::string> session_ids,
                                                         std::filesystem::path path)
    : ChallengeSessionStateError("Persisted challenge data contains multiple ACTIVE sessions: " + joined(session_ids) +
                                 "."),
      session_ids_(std::move(session_ids)),
      path_(std::move(path)) {}

}  // namespace tav::challenge
