// trading/MarginEngine.hpp
//
// The single margin facade of the system, with two faces over the same
// per-trade allocations:
//
//   - exact decimals decide whether a trade may open and what margin it
//     carries: resolve the profile, compute the requirement, admit or reject
//     it, keep one allocation per trade and release it on closes;
//   - doubles give the account figures the user sees and the stop-out
//     watches: used and free margin, equity and margin level.
//
// The used margin shown is the sum of the open trades' active initial margin,
// rounded when each trade opened. The flat formula volume × contract size ×
// price ÷ leverage only stands in for positions that carry neither an
// allocation nor a stored margin.
//
// One engine lives for the whole process, on the GUI thread, without locks.
// `account_snapshot` runs after every replay unit while positions are open: it
// is one map lookup and one exact addition per position and keeps no cache.
// The replay's stop-out watch asks `account_snapshot_at` instead, which keeps
// the used margin of one book revision until that revision, the engine's
// allocations, the leverage or the list of trades change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "trading/AccountManager.hpp"
#include "trading/AccountMarginState.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginAdmissionService.hpp"
#include "trading/MarginCalculatorRegistry.hpp"
#include "trading/MarginEvaluation.hpp"
#include "trading/MarginOperation.hpp"
#include "trading/MarginProfileResolver.hpp"
#include "trading/MarginSnapshot.hpp"
#include "trading/Trade.hpp"
#include "trading/TradeMarginAllocation.hpp"

namespace tav::trading {

using TradeList = std::span<const std::shared_ptr<Trade>>;

class MarginEngine {
public:
    //! The leverage engine must outlive the margin engine. Empty currency: "USD".
    explicit MarginEngine(LeverageEngine& leverage_engine, double contract_size = DEFAULT_CONTRACT_SIZE,
                          std::optional<MarginProfileResolver> profile_resolver = std::nullopt,
                          std::optional<MarginCalculatorRegistry> calculator_registry = std::nullopt,
                          std::optional<MarginAdmissionService> admission_service = std::nullopt,
                          std::string_view account_currency = "USD");

    [[nodiscard]] LeverageEngine& leverage_engine() const noexcept { return *leverage_engine_; }
    [[nodiscard]] double contract_size() const noexcept { return contract_size_; }
    [[nodiscard]] const MarginProfileResolver& profile_resolver() const noexcept { return profile_resolver_; }
    [[nodiscard]] const MarginCalculatorRegistry& calculator_registry() const noexcept { return calculators_; }
    [[nodiscard]] const std::string& account_currency() const noexcept { return account_currency_; }

    // ---- the double face ----

    //! volume × contract size × price at the current leverage's factor, exact
    //! and then made a double; 0.0 for a value that is not finite or not
    //! positive. The symbol is not used.
    [[nodiscard]] double required_margin(std::string_view symbol, double volume, double entry_price) const;
    //! Per position: its allocation's active initial margin, else its stored
    //! `required_margin` when above 0, else the flat margin of its lot size and
    //! entry price. Summed exactly.
    [[nodiscard]] double used_margin(TradeList open_trades, std::string_view symbol = {}) const;
    [[nodiscard]] double equity(const AccountManager& account) const noexcept { return account.equity(); }
    [[nodiscard]] double free_margin(const AccountManager& account, TradeList open_trades,
                                     std::string_view symbol = {}) const;
    //! equity ÷ used × 100; positive infinity when used ≤ 0.
    [[nodiscard]] static double margin_level(double equity, double used_margin) noexcept;
    [[nodiscard]] MarginSnapshot account_snapshot(const AccountManager& account, TradeList open_trades,
                                                  std::string_view symbol = {}, double required_margin = 0.0) const;
    //! `used_margin` of the open positions of the book at `book_revision`
    //! (PositionManager::revision), kept between calls. A position's figures
    //! that the used margin reads (volume, entry, stored margin, allocation)
    //! change only through the book, which moves the revision, or through this
    //! engine's allocations; the kept sum is also dropped when the leverage or
    //! the trades asked about differ. Builds with assertions check every kept
    //! sum against a fresh one.
    [[nodiscard]] double used_margin_at(TradeList open_trades, std::uint64_t book_revision) const;
    //! `account_snapshot` with the used margin from `used_margin_at`.
    [[nodiscard]] MarginSnapshot account_snapshot_at(const AccountManager& account, TradeList open_trades,
                                                     std::uint64_t book_revision) const;
    //! Drops the kept used margin; the next `used_margin_at` sums again.
    void forget_kept_used_margin() noexcept { kept_used_margin_.reset(); }
    //! Whether the flat margin fits the free margin, with the snapshot carrying it.
    [[nodiscard]] std::pair<bool, MarginSnapshot> can_open_trade(const AccountManager& account, TradeList open_trades,
                                                                 std::string_view symbol, double volume,
                                                                 double entry_price) const;

    // ---- the exact face ----

    //! Resolves, computes and admits one opening. Unavailable profiles and
    //! models without a calculator become rejection decisions; the resolution
    //! errors, a non-positive conversion rate and mixed allocation currencies
    //! are thrown. `configuration` (an object) is laid over the engine's own
    //! keys "account_leverage", "margin_profile_id" and "margin_profile_version".
    [[nodiscard]] MarginEvaluation evaluate_trade_operation(const MarginOperation& operation,
                                                            const AccountManager& account, TradeList open_trades,
                                                            const core::Json& configuration = nullptr,
                                                            const MarginValueInput& account_conversion_rate = 1) const;

    //! The trade's existing allocation unchanged (the trade is not rewritten),
    //! else a new one of its quantity, stored and copied onto the trade.
    const TradeMarginAllocation& allocate(Trade& trade, const MarginRequirement& requirement);
    //! Releases down to the trade's open volume (0 once closed), rounded half-up
    //! to its quantity precision; nothing without an allocation. Throws
    //! MarginError "Margin release quantity transition is invalid." for a volume
    //! above the allocation's remaining quantity.
    std::optional<TradeMarginAllocation> release(Trade& trade);
    //! The map's entry for the trade, else the allocation the trade carries.
    [[nodiscard]] const TradeMarginAllocation* allocation_for(const Trade& trade) const;
    //! A saved allocation, checked against the registry (its errors pass
    //! through), stored under its own trade id and copied onto the trade.
    const TradeMarginAllocation& restore_allocation(Trade& trade, const core::Json& payload);
    //! An allocation for a trade saved without one: the latest
    //! FOREX_STANDARD_MARGIN at the current leverage, for the opening volume,
    //! released at once to the open volume. Stored and copied onto the trade.
    const TradeMarginAllocation& migrate_legacy_trade(Trade& trade,
                                                      const std::optional<std::string>& currency = std::nullopt);
    //! The exact state of the positions; a position with only a stored margin
    //! counts through a transient allocation. Throws the `reconstruct` errors.
    [[nodiscard]] AccountMarginState account_state(const AccountManager& account, TradeList open_trades,
                                                   const std::optional<std::string>& currency = std::nullopt) const;
    //! Empties the map; allocations carried by the trades stay.
    void clear_allocations() noexcept {
        allocations_.clear();
        ++allocations_generation_;
    }
    [[nodiscard]] std::size_t allocation_count() const noexcept { return allocations_.size(); }
    //! Room for `count` allocations, before a restore registers them one by one.
    void reserve_allocations(std::size_t count) { allocations_.reserve(count); }

private:
    const TradeMarginAllocation& store(Trade& trade, const std::string& trade_id, TradeMarginAllocation allocation);

    LeverageEngine* leverage_engine_;
    double contract_size_;
    MarginProfileResolver profile_resolver_;
    MarginCalculatorRegistry calculators_;
    MarginAdmissionService admission_service_;
    std::string account_currency_;
    std::unordered_map<std::string, TradeMarginAllocation> allocations_;
    //! Moves with every change of an allocation, here or copied onto a trade.
    std::uint64_t allocations_generation_ = 0;

    //! The used margin `used_margin_at` keeps, with what it was summed for.
    struct KeptUsedMargin {
        std::uint64_t book_revision = 0;
        std::uint64_t allocations_generation = 0;
        int leverage = 0;
        std::vector<const Trade*> trades;
        double used = 0.0;
    };
    mutable std::optional<KeptUsedMargin> kept_used_margin_;
};

//! Writes an allocation's figures onto its trade: the allocation itself,
//! `required_margin` (active initial), profile id, version and type, leverage,
//! initial, active maintenance and reserve, released, currency, precision and
//! a copy of the calculation metadata.
void copy_allocation_to_trade(Trade& trade, const TradeMarginAllocation& allocation);

}  // namespace tav::trading
