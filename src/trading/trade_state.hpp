// trading/trade_state.hpp
//
// The persisted form of positions and market snapshots inside saved
// simulations: flat JSON mappings written by `serialize_trade` and
// `serialize_market_snapshot` and read back, older saves included, by
// `trade_from_state` and `market_snapshot_from_state`. Plain functions
// without state; the file itself (encoding, indent, atomic write) belongs to
// the saved-simulation writer.
//
// Date-times are written as ISO text in UTC to whole seconds with "+00:00"
// (the fraction is dropped) and null when absent; they are read as UTC
// (text without offset counts as UTC, "Z" is accepted), null or empty text
// giving absent.
//
// Besides the 92 keys of the position form the writer adds
// "initial_stop_loss", "initial_risk_amount" and "equity_at_entry", so that
// R multiples survive a restore even after the stop loss was moved; the
// reader uses them when present and derives them as older saves need
// otherwise.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "trading/Trade.hpp"
#include "trading/adapter/MarketSnapshot.hpp"

namespace tav::trading {

class PositionManager;

//! The source named in the messages of unreadable stored date-times.
inline constexpr std::string_view SAVED_DATETIME_SOURCE = "WorkspaceLoader.datetime";

//! The position form of a record, keys in writer order.
[[nodiscard]] core::Json serialize_trade(const Trade& trade);
//! Null for an absent record.
[[nodiscard]] core::Json serialize_trade(const std::shared_ptr<const Trade>& trade);

//! A record rebuilt from a position form; nothing for null or an empty mapping.
//! Throws storage::CanonicalTimestampError for a missing or unreadable entry
//! time (or partial-close time), core::ValueError for an unknown quantity
//! unit, a refused quantity or a value that is no number where one is
//! needed, core::TypeError for a null where a value is required.
[[nodiscard]] std::optional<Trade> trade_from_state(const core::Json& state);

//! The snapshot form; null for an absent snapshot.
[[nodiscard]] core::Json serialize_market_snapshot(const MarketSnapshot& snapshot);
[[nodiscard]] core::Json serialize_market_snapshot(const std::optional<MarketSnapshot>& snapshot);

//! A snapshot rebuilt from its form; nothing when the value is not a mapping.
//! A form without "mode" is a tick snapshot. Prices that are no numbers are
//! read as absent. Throws storage::CanonicalTimestampError without a readable
//! "timestamp".
[[nodiscard]] std::optional<MarketSnapshot> market_snapshot_from_state(const core::Json& state);

//! Writes "open_trade", "open_trades", "closed_trades" and the sorted union
//! "applied_lifecycle_event_ids" of the book into `state`.
void write_position_forms(const PositionManager& book, core::Json& state);

//! The records of "closed_trades" and the open list ("open_trades", or the
//! single "open_trade" when that list is missing or empty), absent results
//! dropped.
struct RestoredPositionForms {
    std::vector<std::shared_ptr<Trade>> closed_trades;
    std::vector<std::shared_ptr<Trade>> open_trades;
};
[[nodiscard]] RestoredPositionForms read_position_forms(const core::Json& state);

//! `read_position_forms` handed to the book: records become closed then
//! open ones, open positions the open-list records whose status is "OPEN".
void restore_position_forms(const core::Json& state, PositionManager& book);

}  // namespace tav::trading
