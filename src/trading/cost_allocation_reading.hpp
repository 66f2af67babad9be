// trading/cost_allocation_reading.hpp
//
// A position's stored cost ledger (its "trade_cost_allocation" mapping) read
// straight from a saved simulation's text into a `TradeCostAllocation`, for
// the form the ledger writes: a mapping of the ledger's own members, each
// once, texts as strings or null, the breakdown, tax and accrual lists as
// lists (or null), each charge breakdown a mapping of its own members in the
// same way, the event ids as strings, the metadata as mappings or null. The
// ledger is the one `TradeCostAllocation::from_dict` makes of that mapping.
// The charge components, tax breakdowns, financing accruals and metadata
// are read as trees of their own and rebuilt by their own readers. Any other
// form (an unknown or repeated key, a value of another kind, a tree the
// caller's checks refuse, a record its reader refuses) is left to the
// caller, who reads the whole value again as a tree: the tree's road keeps
// its errors for where the restore meets them.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "core/JsonReaders.hpp"
#include "trading/TradeCostAllocation.hpp"

namespace tav::trading {

struct CostLedgerReadingRules {
    //! A text longer than this many bytes counts as another form.
    std::size_t longest_text = 0;
    //! Whether a value read as a tree, standing `depth` levels below the
    //! ledger, passes the caller's checks; none: every tree passes.
    std::function<bool(const core::Json& tree, int depth)> tree_passes;
};

//! Reads the mapping at `cursor` into `out` (a default ledger). False when
//! it is another form or the text is bad (then `cursor.failed()`); the
//! cursor is then anywhere inside the value.
[[nodiscard]] bool read_stored_cost_allocation(core::JsonCursor& cursor, TradeCostAllocation& out,
                                               const CostLedgerReadingRules& rules);

//! Every key the reader takes, of the ledger and of its charge breakdowns.
[[nodiscard]] std::span<const std::string_view> stored_cost_allocation_keys() noexcept;

}  // namespace tav::trading
