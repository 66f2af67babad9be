// challenge/ChallengeManager.hpp
//
// The user's challenge definitions and which one is selected, kept in
// "prop_firm_challenges.json" in the workspace's Config folder. Every change
// is saved at once; changes are refused while the access policy forbids
// changing the challenge configuration (a session is ACTIVE), except the
// restore of a saved workspace's definition, which is authoritative.
// Definitions keep the file's order; the selection is empty or names a
// stored definition (possibly a disabled one).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "challenge/ChallengeAccessPolicy.hpp"
#include "challenge/ChallengeDefinition.hpp"
#include "challenge/ChallengePersistence.hpp"

namespace tav::challenge {

//! "prop_firm_challenges.json" in the running program's Config folder.
[[nodiscard]] std::filesystem::path default_challenge_definitions_path();

class ChallengeManager {
public:
    static constexpr int STORAGE_VERSION = 1;

    //! Loads `path` at once (throws as `load`). Without a policy, nothing is refused.
    explicit ChallengeManager(std::filesystem::path path = default_challenge_definitions_path(),
                              std::shared_ptr<const ChallengeAccessPolicy> access_policy = nullptr);

    //! Over `path`, empty until `load`.
    ChallengeManager(DeferredLoad, std::filesystem::path path) : path_(std::move(path)) {}

    void set_access_policy(std::shared_ptr<const ChallengeAccessPolicy> access_policy);
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    //! Replaces the definitions and selection from the file (a missing file
    //! gives none). Throws ChallengePersistenceCorruptedError,
    //! ChallengePersistenceError "Unsupported challenge-definition persistence
    //! version ..."; a failed load keeps the previous state. Never writes; it
    //! only removes the temporary files of saves a killed process left.
    void load();
    //! Writes the whole file (throws the errors of `atomic_write_json`).
    void save();
    //! Recovers the file from its backup, then loads it.
    void recover_backup();

    //! Sorted by lower-cased name (ties keep their order); enabled ones unless asked.
    [[nodiscard]] std::vector<ChallengeDefinition> available_challenges(bool include_disabled = false) const;
    [[nodiscard]] const std::vector<ChallengeDefinition>& all_challenges() const noexcept { return definitions_; }
    [[nodiscard]] std::optional<ChallengeDefinition> selected_challenge() const;
    [[nodiscard]] const std::string& selected_challenge_id() const noexcept { return selected_id_; }
    [[nodiscard]] std::optional<ChallengeDefinition> get_challenge(std::string_view challenge_id) const;

    // Refused with ChallengeConfigurationPermissionError while the policy forbids it.

    //! Selects the definition with `challenge_id`, or nothing when none has it; always saves.
    std::optional<ChallengeDefinition> select_challenge(std::string_view challenge_id);
    //! Appends `definition` (with a fresh id when its id is taken); it becomes
    //! the selection when nothing is selected and it is enabled.
    ChallengeDefinition create_challenge(ChallengeDefinition definition);
    //! Replaces the definition with the same id in place (disabling the
    //! selected one clears the selection), or creates it when none has the id.
    ChallengeDefinition update_challenge(ChallengeDefinition definition);
    //! Removes every definition with the id; saves only when one was removed.
    bool delete_challenge(std::string_view challenge_id);
    //! Appends a copy with a fresh id named "<name> Copy" (then "Copy 2", ...).
    std::optional<ChallengeDefinition> duplicate_challenge(std::string_view challenge_id);

    //! Installs a saved workspace's definition (no permission check) and selects it when asked.
    ChallengeDefinition restore_workspace_definition(ChallengeDefinition definition, bool selected = true);

private:
    void require_configuration_change() const;
    [[nodiscard]] bool has_id(std::string_view challenge_id) const noexcept;
    [[nodiscard]] std::string copy_name(const std::string& base_name) const;

    std::filesystem::path path_;
    std::shared_ptr<const ChallengeAccessPolicy> policy_;
    std::vector<ChallengeDefinition> definitions_;
    std::string selected_id_;
};

}  // namespace tav::challenge
