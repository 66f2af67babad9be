// challenge/ChallengeManager.cpp
#include "challenge/ChallengeManager.hpp"

#include <algorithm>

#include "challenge/ChallengePersistence.hpp"
#include "challenge/StoredValues.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::challenge {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

std::filesystem::path default_challenge_definitions_path() {
    return storage::UserDataManager().get_config_directory() / "prop_firm_challenges.json";
}

ChallengeManager::ChallengeManager(std::filesystem::path path, std::shared_ptr<const ChallengeAccessPolicy> access_policy)
    : path_(std::move(path)), policy_(std::move(access_policy)) {
    load();
}

void ChallengeManager::set_access_policy(std::shared_ptr<const ChallengeAccessPolicy> access_policy) {
    policy_ = std::move(access_policy);
}

void ChallengeManager::load() {
    remove_stale_temporaries(path_);
    const std::optional<core::Json> document = read_json_document(path_);
    if (!document) {
        definitions_.clear();
        selected_id_.clear();
        return;
    }
    require_storage_version(*document, "definition", path_);
    const core::Json* stored = stored_object_list(*document, "challenges", path_);
    std::vector<ChallengeDefinition> definitions;
    if (stored != nullptr) {
        definitions.reserve(stored->size());
        for (const core::Json& item : *stored) {
            try {
                definitions.push_back(ChallengeDefinition::from_dict(item));
            } catch (const core::Error& error) {
                throw corrupted_document(path_, std::string("invalid challenge definition: ") + error.what());
            }
        }
    }
    const core::Json* selected = core::find_key(*document, "selected_challenge_id");
    std::string selected_id = selected != nullptr ? stored_string(*selected) : std::string();
    definitions_ = std::move(definitions);
    selected_id_ = has_id(selected_id) ? std::move(selected_id) : std::string();
}

void ChallengeManager::save() {
    core::Json challenges = core::Json::array();
    for (const auto& definition : definitions_) {
        challenges.push_back(definition.to_dict());
    }
    core::Json document = core::Json::object();
    document["version"] = STORAGE_VERSION;
    document["selected_challenge_id"] = selected_id_;
    document["challenges"] = std::move(challenges);
    atomic_write_json(path_, document);
}

void ChallengeManager::recover_backup() {
    (void)recover_json_backup(path_);
    load();
}

std::vector<ChallengeDefinition> ChallengeManager::available_challenges(bool include_disabled) const {
    std::vector<ChallengeDefinition> out;
    for (const auto& definition : definitions_) {
        if (include_disabled || definition.enabled) {
            out.push_back(definition);
        }
    }
    std::ranges::stable_sort(out, {}, [](const ChallengeDefinition& d) { return lower_ascii(d.challenge_name); });
    return out;
}

std::optional<ChallengeDefinition> ChallengeManager::selected_challenge() const {
    return selected_id_.empty() ? std::nullopt : get_challenge(selected_id_);
}

std::optional<ChallengeDefinition> ChallengeManager::get_challenge(std::string_view challenge_id) const {
    const auto found = std::ranges::find(definitions_, challenge_id, &ChallengeDefinition::challenge_id);
    return found == definitions_.end() ? std::nullopt : std::optional<ChallengeDefinition>(*found);
}

std::optional<ChallengeDefinition> ChallengeManager::select_challenge(std::string_view challenge_id) {
    require_configuration_change();
    selected_id_ = has_id(challenge_id) ? std::string(challenge_id) : std::string();
    save();
    return selected_challenge();
}

ChallengeDefinition ChallengeManager::create_challenge(ChallengeDefinition definition) {
    require_configuration_change();
    if (has_id(definition.challenge_id)) {
        core::Json stored = definition.to_dict();
        stored["challenge_id"] = new_challenge_id();
        definition = ChallengeDefinition::from_dict(stored);
    }
    definitions_.push_back(definition);
    if (selected_id_.empty() && definition.enabled) {
        selected_id_ = definition.challenge_id;
    }
    save();
    return definition;
}

ChallengeDefinition ChallengeManager::update_challenge(ChallengeDefinition definition) {
    require_configuration_change();
    const auto found = std::ranges::find(definitions_, definition.challenge_id, &ChallengeDefinition::challenge_id);
    if (found == definitions_.end()) {
        return create_challenge(std::move(definition));
    }
    *found = definition;
    if (selected_id_ == definition.challenge_id && !definition.enabled) {
        selected_id_.clear();
    }
    save();
    return definition;
}

bool ChallengeManager::delete_challenge(std::string_view challenge_id) {
    require_configuration_change();
    const auto removed = std::erase_if(definitions_, [challenge_id](const ChallengeDefinition& d) {
        return d.challenge_id == challenge_id;
    });
    if (removed == 0) {
        return false;
    }
    if (selected_id_ == challenge_id) {
        selected_id_.clear();
    }
    save();
    return true;
}

std::optional<ChallengeDefinition> ChallengeManager::duplicate_challenge(std::string_view challenge_id) {
    require_configuration_change();
    const std::optional<ChallengeDefinition> original = get_challenge(challenge_id);
    if (!original) {
        return std::nullopt;
    }
    core::Json stored = original->to_dict();
    stored["challenge_id"] = new_challenge_id();
    stored["challenge_name"] = copy_name(original->challenge_name);
    ChallengeDefinition copy = ChallengeDefinition::from_dict(stored);
    definitions_.push_back(copy);
    save();
    return copy;
}

ChallengeDefinition ChallengeManager::restore_workspace_definition(ChallengeDefinition definition, bool selected) {
    bool replaced = false;
    for (auto& stored : definitions_) {
        if (stored.challenge_id == definition.challenge_id) {
            stored = definition;
            replaced = true;
        }
    }
    if (!replaced) {
        definitions_.push_back(definition);
    }
    if (selected) {
        selected_id_ = definition.challenge_id;
    }
    save();
    return definition;
}

void ChallengeManager::require_configuration_change() const {
    if (!policy_) {
        return;
    }
    ChallengePermissionResult permission = policy_->can_modify_challenge_configuration();
    if (!permission.allowed) {
        throw ChallengeConfigurationPermissionError(std::move(permission));
    }
}

bool ChallengeManager::has_id(std::string_view challenge_id) const noexcept {
    return std::ranges::any_of(definitions_,
                               [challenge_id](const ChallengeDefinition& d) { return d.challenge_id == challenge_id; });
}

std::string ChallengeManager::copy_name(const std::string& base_name) const {
    const auto taken = [this](const std::string& name) {
        return std::ranges::any_of(definitions_, [&name](const ChallengeDefinition& d) { return d.challenge_name == name; });
    };
    std::string name = base_name + " Copy";
    for (int counter = 2; taken(name); ++counter) {
        name = base_name + " Copy " + std::to_string(counter);
    }
    return name;
}

}  // namespace tav::challenge
