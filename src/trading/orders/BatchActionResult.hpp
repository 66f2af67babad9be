// trading/orders/BatchActionResult.hpp
//
// The outcome of a bulk action on several pending orders or positions: the
// duplicate-free identities asked for, in first-occurrence order, and what
// became of each. One failure never stops the others, so every identity ends
// in exactly one of the three lists.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tav::trading {

struct BatchActionResult {
    using Outcome = std::pair<std::string, std::string>;  //!< identity, reason

    std::vector<std::string> requested_ids;
    std::vector<std::string> succeeded;
    std::vector<Outcome> failed;
    std::vector<Outcome> skipped;

    //! "Succeeded: n", "Failed: n" and "Skipped: n" on three lines.
    [[nodiscard]] std::string summary() const;

    bool operator==(const BatchActionResult&) const = default;
};

using PendingCancellationBatchResult = BatchActionResult;
using PositionCloseBatchResult = BatchActionResult;

//! The given identities, empty ones dropped, duplicates removed keeping the first.
[[nodiscard]] std::vector<std::string> unique_identities(const std::vector<std::string>& ids);

//! Runs `command(identity)` and records a success for true, `rejected_reason`
//! for false, and for an error its message (the error's class name when it
//! has none).
void record_batch_command(BatchActionResult& result, const std::string& identity,
                          const std::function<bool(std::string_view)>& command, std::string_view rejected_reason);

}  // namespace tav::trading
