// challenge/ChallengeRule.hpp
//
// The contract of a challenge rule and the ordered registry the rule engine
// runs. A rule keeps no state: everything it judges is in the session, which
// the engine has already brought up to date with the event. The event only
// decides which rules run (by the kinds a rule declares).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "challenge/ChallengeEvents.hpp"
#include "challenge/ChallengeSession.hpp"
#include "challenge/RuleResult.hpp"

namespace tav::challenge {

class ChallengeRule {
public:
    virtual ~ChallengeRule() = default;

    //! The rule's identifier; empty files the rule under `type_name()`.
    [[nodiscard]] virtual std::string rule_id() const { return {}; }
    //! The name of the rule's type ("DailyLossRule"), used in errors and as a fallback identifier.
    [[nodiscard]] virtual std::string_view type_name() const = 0;
    //! The event kinds the rule accepts; the base kind (the default, also when
    //! empty) accepts every event.
    [[nodiscard]] virtual std::vector<ChallengeEventKind> supported_event_types() const {
        return {ChallengeEventKind::CHALLENGE_EVENT};
    }
    //! Exactly one result; nullptr is refused by the engine.
    [[nodiscard]] virtual RuleResultPtr handle_event(const ChallengeEvent& event,
                                                     const ChallengeSession& session) const = 0;
};

using ChallengeRulePtr = std::shared_ptr<const ChallengeRule>;

//! Rules by identifier, in the order of first registration.
class ChallengeRuleRegistry {
public:
    struct Entry {
        std::string identifier;
        ChallengeRulePtr rule;
    };

    //! The identifier under which `rule` is filed: its `rule_id`, else its type name.
    [[nodiscard]] static std::string identifier_of(const ChallengeRule& rule);

    //! Files `rule` under its identifier; a rule already filed there is
    //! replaced in its place. Returns the entry's position.
    std::size_t add(ChallengeRulePtr rule);
    //! Removes the rule filed under `identifier`; an unknown identifier is ignored.
    //! Returns whether one was removed.
    bool remove(std::string_view identifier);

    //! The entry filed under `identifier`'s position, or npos.
    [[nodiscard]] std::size_t position_of(std::string_view identifier) const noexcept;
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
    [[nodiscard]] std::vector<ChallengeRulePtr> rules() const;
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::vector<Entry> entries_;
};

}  // namespace tav::challenge
