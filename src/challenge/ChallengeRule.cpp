// challenge/ChallengeRule.cpp
#include "challenge/ChallengeRule.hpp"

#include <utility>

namespace tav::challenge {

std::string ChallengeRuleRegistry::identifier_of(const ChallengeRule& rule) {
    std::string id = rule.rule_id();
    return id.empty() ? std::string(rule.type_name()) : id;
}

std::size_t ChallengeRuleRegistry::add(ChallengeRulePtr rule) {
    std::string identifier = identifier_of(*rule);
    if (const std::size_t at = position_of(identifier); at != npos) {
        entries_[at].rule = std::move(rule);
        return at;
    }
    entries_.push_back(Entry{std::move(identifier), std::move(rule)});
    return entries_.size() - 1;
}

bool ChallengeRuleRegistry::remove(std::string_view identifier) {
    const std::size_t at = position_of(identifier);
    if (at == npos) {
        return false;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

std::size_t ChallengeRuleRegistry::position_of(std::string_view identifier) const noexcept {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].identifier == identifier) {
            return i;
        }
    }
    return npos;
}

std::vector<ChallengeRulePtr> ChallengeRuleRegistry::rules() const {
    std::vector<ChallengeRulePtr> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) {
        out.push_back(entry.rule);
    }
    return out;
}

}  // namespace tav::challenge
