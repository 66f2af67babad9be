// trading/orders/IdentitySelection.cpp
#include "trading/orders/IdentitySelection.hpp"

namespace tav::trading {

IdentitySelection::Ids IdentitySelection::replace(const std::vector<std::string>& ids) {
    selected_.clear();
    for (const auto& id : ids) {
        if (!id.empty()) {
            selected_.insert(id);
        }
    }
    return selected_;
}

IdentitySelection::Ids IdentitySelection::select(std::string_view id, bool selected) {
    if (!id.empty()) {
        if (selected) {
            selected_.emplace(id);
        } else if (const auto found = selected_.find(id); found != selected_.end()) {
            selected_.erase(found);
        }
    }
    return selected_;
}

IdentitySelection::Ids IdentitySelection::reconcile(const std::vector<std::string>& eligible_ids) {
    Ids eligible;
    for (const auto& id : eligible_ids) {
        if (!id.empty()) {
            eligible.insert(id);
        }
    }
    for (auto it = selected_.begin(); it != selected_.end();) {
        it = eligible.find(*it) == eligible.end() ? selected_.erase(it) : std::next(it);
    }
    return selected_;
}

IdentitySelection::Ids IdentitySelection::clear() {
    selected_.clear();
    return selected_;
}

}  // namespace tav::trading
