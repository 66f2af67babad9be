// trading/orders/IdentitySelection.hpp
//
// The terminal's selection of rows, kept by identity rather than by row so
// that it survives re-sorting and refilling of the table. One selection for
// pending orders and one for positions, alike in every rule.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tav::trading {

class IdentitySelection {
public:
    using Ids = std::set<std::string, std::less<>>;

    IdentitySelection() = default;

    //! A copy of the selection.
    [[nodiscard]] Ids selected_ids() const { return selected_; }
    [[nodiscard]] bool contains(std::string_view id) const { return selected_.find(id) != selected_.end(); }
    [[nodiscard]] bool empty() const noexcept { return selected_.empty(); }

    // Each change returns the new selection.

    //! The selection becomes the given identities, empty ones dropped.
    Ids replace(const std::vector<std::string>& ids);
    //! Adds one identity, or removes it when `selected` is false; an empty one changes nothing.
    Ids select(std::string_view id, bool selected = true);
    //! Keeps only the selected identities that are among `eligible_ids`.
    Ids reconcile(const std::vector<std::string>& eligible_ids);
    Ids clear();

private:
    Ids selected_;
};

using PendingOrderSelectionModel = IdentitySelection;
using PositionSelectionModel = IdentitySelection;

}  // namespace tav::trading
