// trading/ProfileRegistry.hpp
//
// A growing table of versioned cost profiles keyed by (profile id, version).
// The three kinds differ only in which field is the id (`profile_id()`).
// Profiles are shared immutable values; the registry owns only its table.
//
// "Latest" is the greatest version text in plain character order, so 1.9 is
// later than 1.10: versions are labels here, not numbers.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trading/ChargeProfile.hpp"
#include "trading/CostModelError.hpp"
#include "trading/FinancingProfile.hpp"
#include "trading/TaxProfile.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

template <class Profile>
class ProfileRegistry {
public:
    using ProfilePtr = std::shared_ptr<const Profile>;

    ProfileRegistry() = default;
    //! Registers each profile in turn; throws DuplicateProfileError.
    explicit ProfileRegistry(const std::vector<Profile>& profiles) {
        for (const auto& profile : profiles) register_profile(profile);
    }

    //! Throws DuplicateProfileError "Duplicate profile ('{id}', '{version}').".
    ProfilePtr register_profile(Profile profile) {
        Key key{profile.profile_id(), profile.version};
        if (table_.contains(key)) {
            throw DuplicateProfileError("Duplicate profile ('" + key.first + "', '" + key.second + "').");
        }
        auto stored = std::make_shared<const Profile>(std::move(profile));
        table_.emplace(std::move(key), stored);
        return stored;
    }

    //! The id is upper-cased. Throws UnknownProfileError "Profile {pid} is
    //! unknown." and ProfileVersionError "Profile {pid} version {version} is unavailable.".
    [[nodiscard]] ProfilePtr get(std::string_view profile_id,
                                 const std::optional<std::string>& version = std::nullopt) const {
        const std::string pid = upper_text(profile_id);
        if (version) {
            if (auto it = table_.find(Key{pid, *version}); it != table_.end()) return it->second;
            if (holds(pid)) throw ProfileVersionError("Profile " + pid + " version " + *version + " is unavailable.");
            throw UnknownProfileError("Profile " + pid + " is unknown.");
        }
        // Keys of one id are adjacent and ordered by version text: the last is the latest.
        ProfilePtr latest;
        for (auto first = table_.lower_bound(Key{pid, std::string()}); first != table_.end() && first->first.first == pid;
             ++first) {
            latest = first->second;
        }
        if (!latest) throw UnknownProfileError("Profile " + pid + " is unknown.");
        return latest;
    }

    //! Every profile, ordered by (id, version) text.
    [[nodiscard]] std::vector<ProfilePtr> all() const {
        std::vector<ProfilePtr> out;
        out.reserve(table_.size());
        for (const auto& [key, profile] : table_) out.push_back(profile);
        return out;
    }

    [[nodiscard]] std::size_t size() const noexcept { return table_.size(); }

private:
    using Key = std::pair<std::string, std::string>;

    [[nodiscard]] bool holds(const std::string& pid) const {
        auto it = table_.lower_bound(Key{pid, std::string()});
        return it != table_.end() && it->first.first == pid;
    }

    std::map<Key, ProfilePtr> table_;
};

using ChargeProfileRegistry = ProfileRegistry<ChargeProfile>;
using TaxProfileRegistry = ProfileRegistry<TaxProfile>;
using FinancingProfileRegistry = ProfileRegistry<FinancingProfile>;

}  // namespace tav::trading
