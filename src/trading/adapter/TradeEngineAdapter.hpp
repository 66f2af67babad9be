// trading/adapter/TradeEngineAdapter.hpp
//
// The single trading entry of the application: the workspace, pending-order
// evaluation, the stop-out check and the replay step open, close and value
// positions through it, never through the book directly. It joins the
// double-precision book and account to the exact product, contract, cost,
// margin and lifecycle models, fills at prices that pass through the spread
// and slippage engines, converts money into the account currency, and reports
// every outcome as a TradeLifecycleEvent that it also delivers to its
// listeners.
//
// Trading commands never throw to the caller: a refusal, and every model
// error raised before the book changes, is a "REJECTED" event carrying the
// readable reason, with book and account untouched. Everything that can fail
// (the commission included) is worked out before the first state change. A
// listener that fails is logged and the others still hear the event.
//
// GUI thread only; listeners run synchronously inside the operation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ContractSpecificationResolver.hpp"
#include "instruments/CurrencyConversionResult.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PricePresentation.hpp"
#include "instruments/TradeRequest.hpp"
#include "instruments/TradingPolicyResolver.hpp"
#include "instruments/TradingProduct.hpp"
#include "instruments/TradingProductResolution.hpp"
#include "instruments/TradingProductResolver.hpp"
#include "trading/AccountManager.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/OrderAdmissionService.hpp"
#include "trading/PolicyResolver.hpp"
#include "trading/PositionManager.hpp"
#include "trading/ProfileResolver.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/Trade.hpp"
#include "trading/adapter/FrozenSpreadConfig.hpp"
#include "trading/adapter/MarketSnapshot.hpp"
#include "trading/adapter/QuietTickBand.hpp"
#include "trading/adapter/ReplayTradeContext.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/adapter/TradeLifecycleEvent.hpp"
#include "trading/adapter/TradeOperationContext.hpp"
#include "trading/adapter/TradeRuntimeView.hpp"

namespace tav::trading {

//! A listener of lifecycle events. Registered by handle: registering the same
//! handle twice delivers each event to it once.
using TradeLifecycleListener = std::function<void(const TradeLifecycleEvent&)>;
using TradeLifecycleListenerHandle = std::shared_ptr<const TradeLifecycleListener>;

//! Wraps a callable into a handle for `add_listener` / `add_lifecycle_listener`.
[[nodiscard]] inline TradeLifecycleListenerHandle make_lifecycle_listener(TradeLifecycleListener listener) {
    return std::make_shared<const TradeLifecycleListener>(std::move(listener));
}

//! A full listener's current quiet equity range; absent: it needs every valuation.
using QuietEquityRangeProvider = std::function<std::optional<QuietEquityRange>()>;

using MarketSnapshotProvider = std::function<std::optional<MarketSnapshot>()>;
using TradingSymbolProvider = std::function<std::string()>;

//! Converts a source currency into the account currency at a replay time:
//! (source, target, replay time, traded instrument, market price = the raw
//! "BUY" entry price of the snapshot). Throws
//! instruments::CurrencyConversionUnavailable when no rate exists.
using AccountConversionResolver = std::function<instruments::CurrencyConversionResult(
    const std::string& source_currency, const std::string& account_currency, core::UtcTime replay_timestamp,
    const instruments::Instrument& instrument, double market_price)>;

//! The optional collaborators of the adapter; each absent one takes its default.
struct TradeEngineAdapterOptions {
    //! The legacy EURUSD forex instrument when absent.
    std::optional<instruments::Instrument> instrument;
    //! The product resolver's choice for the instrument, with the account's
    //! preferred product as the preference, when absent.
    std::optional<instruments::TradingProduct> trading_product;
    //! Absent: any opening that needs a conversion is rejected.
    AccountConversionResolver currency_conversion_resolver;
    std::optional<instruments::TradingProductResolver> product_resolver;
    std::optional<instruments::TradingPolicyResolver> policy_resolver;
    std::optional<ChargeProfileResolver> charge_profile_resolver;
    std::optional<TaxProfileResolver> tax_profile_resolver;
    std::optional<FinancingProfileResolver> financing_profile_resolver;
    std::optional<ExecutionPolicyResolver> execution_policy_resolver;
    std::optional<PositionLifecyclePolicyResolver> lifecycle_policy_resolver;
    //! A fresh generator when absent; the application passes its shared one.
    std::shared_ptr<TradeIdGenerator> trade_id_generator;
};

//! A quantity as a caller hands it in, before it is known to be valid.
using RequestedQuantity = std::variant<double, core::Decimal, std::string>;

//! The optional terms of a market opening.
struct MarketTradeOptions {
    std::optional<double> lot_size;
    //! Wins over `lot_size`; 0.01 when neither is given.
    std::optional<RequestedQuantity> quantity;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    //! The adapter's current snapshot when absent.
    std::optional<MarketSnapshot> snapshot;
    std::string uuid;
    std::string trade_id;
    //! The generator's next number when empty.
    std::string visible_trade_id;
};

class TradeEngineAdapter {
public:
    //! Book and account must outlive the adapter (or be replaced first).
    //! Throws instruments::TradingProductCompatibilityError "Trading product
    //! {product} is not compatible with instrument {instrument}." and the
    //! product resolver's errors.
    TradeEngineAdapter(PositionManager& position_manager, AccountManager& account_manager,
                       TradeEngineAdapterOptions options = {});

    // ---- wiring ----

    //! Replaces book and account and resets the swap replay gate.
    void set_managers(PositionManager& position_manager, AccountManager& account_manager) noexcept;
    //! A new simulation takes the adapter over: its book and account, the
    //! instrument and product a new adapter starts with (the legacy forex
    //! instrument, the product resolver's choice for it and that account), no
    //! cached spread engines, a reset swap gate and zeroed runtime counters.
    //! Listeners, resolvers, the conversion callback, the generator and the
    //! engines stay (a binding replaces those).
    void begin_session(PositionManager& position_manager, AccountManager& account_manager);
    //! Replaces instrument and product, rebuilds the price presentation and
    //! empties the per-trade spread cache. Throws as the constructor; nothing
    //! changes then.
    void set_trading_context(const instruments::Instrument& instrument,
                             const instruments::TradingProduct& trading_product);
    void set_trading_context(const instruments::Instrument& instrument,
                             const instruments::TradingProductResolution& resolution) {
        set_trading_context(instrument, resolution.product);
    }
    void set_snapshot_provider(MarketSnapshotProvider provider) { snapshot_provider_ = std::move(provider); }
    //! An absent symbol provider replaces the old one too.
    void set_margin_engine(std::shared_ptr<MarginEngine> margin_engine, TradingSymbolProvider symbol_provider = {});
    void set_commission_engine(std::shared_ptr<CommissionEngine> engine) { commission_engine_ = std::move(engine); }
    //! Resets the swap replay gate.
    void set_swap_engine(std::shared_ptr<SwapEngine> engine) {
        swap_engine_ = std::move(engine);
        reset_swap_replay_gate();
    }
    //! Absent: a spread engine without settings. Empties the per-trade spread cache.
    void set_spread_engine(std::shared_ptr<SpreadEngine> engine);
    //! Absent: a disabled one.
    void set_slippage_engine(std::shared_ptr<SlippageEngine> engine);
    void set_currency_conversion_resolver(AccountConversionResolver resolver) {
        conversion_resolver_ = std::move(resolver);
    }
    //! Null keeps the current generator.
    void set_trade_id_generator(std::shared_ptr<TradeIdGenerator> generator) {
        if (generator) trade_id_generator_ = std::move(generator);
    }

    //! Every event, in registration order. False when already registered (or
    //! null). With `quiet_range` the listener tells the tick replay the
    //! equities at which a floating valuation is of no use to it, so that a
    //! run of ticks inside them may be valued once, at its last tick; without
    //! one it hears the valuation of every tick.
    bool add_listener(TradeLifecycleListenerHandle listener, QuietEquityRangeProvider quiet_range = {});
    //! Every event except "FLOATING_PNL", after the full listeners.
    bool add_lifecycle_listener(TradeLifecycleListenerHandle listener);

    [[nodiscard]] std::optional<MarketSnapshot> current_snapshot() const;

    [[nodiscard]] PositionManager& position_manager() const noexcept { return *position_manager_; }
    [[nodiscard]] AccountManager& account_manager() const noexcept { return *account_manager_; }
    [[nodiscard]] const instruments::Instrument& instrument() const noexcept { return instrument_; }
    [[nodiscard]] const instruments::TradingProduct& trading_product() const noexcept { return trading_product_; }
    [[nodiscard]] const instruments::PricePresentation& price_presentation() const noexcept { return presentation_; }
    [[nodiscard]] const std::shared_ptr<MarginEngine>& margin_engine() const noexcept { return margin_engine_; }
    [[nodiscard]] const std::shared_ptr<CommissionEngine>& commission_engine() const noexcept {
        return commission_engine_;
    }
    [[nodiscard]] const std::shared_ptr<SwapEngine>& swap_engine() const noexcept { return swap_engine_; }
    [[nodiscard]] const std::shared_ptr<SpreadEngine>& spread_engine() const noexcept { return spread_engine_; }
    [[nodiscard]] const std::shared_ptr<SlippageEngine>& slippage_engine() const noexcept { return slippage_engine_; }
    [[nodiscard]] TradeIdGenerator& trade_id_generator() const noexcept { return *trade_id_generator_; }
    [[nodiscard]] std::string current_symbol() const;

    // ---- prices ----

    //! The spread engine's entry side, moved against the trader by slippage,
    //! snapped to the tick size. Throws the snapshot's missing-price error.
    [[nodiscard]] double execution_entry_price(std::string_view direction, const MarketSnapshot& snapshot);
    //! The close-side price when given, else the engine's (given, else the
    //! trade's frozen one) exit side; slippage against the trader; snapped.
    [[nodiscard]] double execution_exit_price(const Trade& trade, const MarketSnapshot& snapshot,
                                              std::optional<double> close_side_price = std::nullopt,
                                              const SpreadEngine* engine = nullptr);
    //! The close-side price when given, else the frozen engine's exit side;
    //! no slippage, no snapping.
    [[nodiscard]] double floating_price(const Trade& trade, const MarketSnapshot& snapshot,
                                        std::optional<double> close_side_price = std::nullopt);
    //! The snapshot's time in canonical UTC.
    [[nodiscard]] static core::UtcTime execution_timestamp(const MarketSnapshot& snapshot) noexcept {
        return snapshot.timestamp();
    }
    //! The adapter's spread settings as a trade stores them at opening:
    //! "spread_mode", "fixed_spread", "symbol".
    [[nodiscard]] core::Json capture_spread_snapshot() const;
    //! The engine a trade was opened with: the adapter's for a trade without a
    //! spread snapshot, else a cached engine over the snapshot, rebuilt when
    //! the trade's snapshot changed.
    [[nodiscard]] std::shared_ptr<const SpreadEngine> frozen_spread_engine(const Trade& trade);
    //! The trade with its frozen engine and its floating price (absent when
    //! the snapshot lacks the price).
    [[nodiscard]] TradeRuntimeView runtime_view(const std::shared_ptr<Trade>& trade, const MarketSnapshot& snapshot);
    [[nodiscard]] std::size_t spread_cache_size() const noexcept { return spread_cache_.size(); }

    // ---- operations ----

    //! Resolves everything one opening needs (see TradeOperationContext).
    //! Throws CurrencyConversionUnavailable, core::ValueError with the policy
    //! resolution's diagnostic for an unsupported execution or lifecycle
    //! policy, and the model and snapshot errors. Changes nothing.
    [[nodiscard]] TradeOperationContext prepare_trade_operation(const instruments::TradeRequest& request,
                                                                const MarketSnapshot& snapshot) const;

    //! The account-currency conversion of `currency` at the snapshot: rate 1
    //! ("identity") for equal currencies, else the conversion callback's.
    //! Throws CurrencyConversionUnavailable without a callback.
    [[nodiscard]] instruments::CurrencyConversionResult account_conversion(std::string_view currency,
                                                                           const MarketSnapshot& snapshot) const;

    //! Opens a market position and delivers "OPENED", or delivers "REJECTED"
    //! with the reason. Nothing at all (no event) without a snapshot. Never throws.
    std::optional<TradeLifecycleEvent> open_market_trade(std::string_view direction,
                                                         const MarketTradeOptions& options = {});

    // ---- replay step: swap gate, trade context, tick-batch fast path ----

    //! Whether an overnight rollover may be due at the snapshot's time. Asked
    //! once per replay timestamp: a repeated question for the same timestamp
    //! is answered from the cache. An absent snapshot clears that cache and
    //! answers false. Never true without a swap engine with swaps on.
    bool prepare_swap_replay_step(const std::optional<MarketSnapshot>& snapshot);
    //! Forgets the per-timestamp answer; the last check time stays.
    void clear_swap_replay_context() noexcept;
    //! Forgets the per-timestamp answer and the last check: the next check is due.
    void reset_swap_replay_gate() noexcept;
    void reset_swap_runtime_counters() noexcept;

    //! Everything one replay step evaluates against: the swap gate is asked
    //! for the snapshot (the given one, else the current one), the open
    //! positions are copied in opening order and each gets its runtime view.
    //! Absent (and the per-timestamp swap answer cleared) without a snapshot.
    std::optional<ReplayTradeContext> prepare_replay_trade_context(std::optional<MarketSnapshot> snapshot = std::nullopt);
    //! The same context, kept by the adapter between steps instead of built
    //! for each: its trades, their views (frozen engine and figures), the
    //! instrument and the product are built again only when the book's
    //! revision moved or the wiring changed (managers, instrument, spread or
    //! margin engine); every call renews the snapshot, each view's close-side
    //! price, the symbol and the trace switch. A trade's spread snapshot is
    //! written when it opens or is restored, both of which move the revision.
    //! The reference holds until the next call; a context replaced by a
    //! rebuild lives on until the rebuild after, so that an evaluation
    //! running over it when a listener steps again is not left dangling.
    const std::optional<ReplayTradeContext>& step_replay_trade_context(
        std::optional<MarketSnapshot> snapshot = std::nullopt);
    //! Drops the kept step context; the next step builds its own.
    void forget_replay_context() noexcept;

    //! Whether the tick replay may step a batch of ticks (parallel bid and ask
    //! columns, time order) without per-tick trade evaluation: the floating
    //! profit after the last tick when no trading side effect can happen
    //! inside the batch, absent when it must go tick by tick. Rejects, never
    //! approximates: a listener, swaps, slippage, a conversion, a level within
    //! one tick of the prices, an unknown spread mode or direction, or a
    //! margin threshold the batch reaches all give absent. Columns of
    //! different lengths give absent.
    [[nodiscard]] std::optional<double> safe_tick_batch_final_floating_pnl(std::span<const double> bids,
                                                                           std::span<const double> asks,
                                                                           double margin_call_level,
                                                                           double stop_out_level,
                                                                           bool margin_call_active);

    //! What a tick replay step may compare a tick with instead of doing the
    //! trade work (see QuietTickBand): the open positions' stop losses and
    //! take profits on the side each closes on, the margin-call and stop-out
    //! levels over `used_margin` (the stop-out check's own) with the latch as
    //! it stands, and every full listener's quiet equity range, as bounds of
    //! the floating profit, and the next rollover while swaps are on. Absent
    //! when no tick can be proven quiet: the stop-loss/take-profit trace is
    //! on, slippage is on, a full listener declares no range, a trade has a
    //! direction other than "BUY" or "SELL", or the latch is set where the
    //! next check would clear it.
    [[nodiscard]] std::optional<QuietTickBand> quiet_tick_band(double used_margin, double margin_call_level,
                                                               double stop_out_level, bool margin_call_active);

    //! The account-currency rate of the instrument's currency as a double;
    //! 1.0 without a lookup when the currencies are equal. Throws
    //! CurrencyConversionUnavailable.
    [[nodiscard]] double conversion_rate(const MarketSnapshot& snapshot) const;

    [[nodiscard]] std::uint64_t swap_rollover_due_evaluations() const noexcept { return swap_rollover_due_evaluations_; }
    [[nodiscard]] std::uint64_t swap_application_trade_checks() const noexcept { return swap_application_trade_checks_; }
    [[nodiscard]] std::uint64_t swap_applications_count() const noexcept { return swap_applications_count_; }
    //! How many step contexts were built (not renewed) since the counters were reset.
    [[nodiscard]] std::uint64_t replay_context_allocations() const noexcept { return replay_context_allocations_; }

    // ---- closing, valuation and level exits ----

    //! A triggered pending order opens through the market path with exactly
    //! these terms (`lot_size`, levels, snapshot and identities; any
    //! `quantity` in the options is ignored).
    std::optional<TradeLifecycleEvent> execute_pending_order(std::string_view direction,
                                                             const MarketTradeOptions& options);
    std::optional<TradeLifecycleEvent> execute_pending_buy_order(const MarketTradeOptions& options) {
        return execute_pending_order(BUY, options);
    }

    //! Closes the trade (the book's open position when null) at its execution
    //! exit price at the snapshot (the current one when absent), charging due
    //! swaps first and the exit commission after; the record keeps the reason
    //! in lower case ("manual" for an empty one) and the close event id, and
    //! its margin is released. "CLOSED" with the reason as given, "REJECTED"
    //! when no conversion rate exists or a cost cannot be computed, absent
    //! without a snapshot or trade or when the trade is no longer open.
    std::optional<TradeLifecycleEvent> close_trade(std::shared_ptr<Trade> trade = nullptr,
                                                   std::optional<MarketSnapshot> snapshot = std::nullopt,
                                                   std::string_view close_reason = CLOSE_REASON_MANUAL);

    //! Closes `volume` of the trade. The volume checks are exact: a close
    //! leaving exactly the minimum is accepted. "PARTIAL_CLOSED" while volume
    //! remains, "CLOSED" ("MANUAL") when it took the remainder, "REJECTED"
    //! with the reason otherwise; absent without a snapshot or trade.
    std::optional<TradeLifecycleEvent> partial_close_trade(std::shared_ptr<Trade> trade, double volume,
                                                           std::optional<MarketSnapshot> snapshot = std::nullopt,
                                                           double minimum_lot_size = DEFAULT_LOT_SIZE);

    //! Revalues the open positions (or the context's views) at their floating
    //! prices and books the sum as the account's floating profit. Always one
    //! event: "FLOATING_PNL", or "REJECTED" without a conversion rate (the
    //! account then stays as it was).
    TradeLifecycleEvent update_floating_pnl(std::optional<MarketSnapshot> snapshot = std::nullopt);
    TradeLifecycleEvent update_floating_pnl(const ReplayTradeContext& context);

    //! Closes every open viewed trade whose stop loss or take profit the
    //! snapshot reaches: at the level itself in candle mode (the stop wins
    //! when a candle spans both), at the market exit price in tick mode. One
    //! "CLOSED" event per exit, all carrying the same swap list; a single
    //! "REJECTED" when no conversion rate exists; empty when nothing exits.
    std::vector<TradeLifecycleEvent> evaluate_exit_levels(std::optional<MarketSnapshot> snapshot = std::nullopt);
    std::vector<TradeLifecycleEvent> evaluate_exit_levels(const ReplayTradeContext& context);

    //! "position:{trade id}:close:{reason, lower case}:{ISO time}".
    [[nodiscard]] static std::string close_event_id(const Trade& trade, std::string_view reason, core::UtcTime time);

    //! Hands the event to each full listener in registration order, then,
    //! unless it is "FLOATING_PNL", to each lifecycle-only listener, and
    //! returns it. A listener that throws is logged; the rest still run.
    TradeLifecycleEvent deliver(TradeLifecycleEvent event);

private:
    //! deliver() without handing the event over: the caller keeps it.
    void notify(const TradeLifecycleEvent& event);
    struct SpreadCacheEntry {
        core::Json spread_snapshot;
        std::shared_ptr<const SpreadEngine> engine;
    };

    void check_compatible(const instruments::Instrument& instrument,
                          const instruments::TradingProduct& trading_product) const;
    [[nodiscard]] double normalize_price(double price) const;
    //! Rebuilds what the hot paths keep of instrument and presentation.
    void refresh_instrument_cache();
    [[nodiscard]] bool instrument_in_account_currency() const;
    //! The gate's answer for one replay timestamp (see prepare_swap_replay_step).
    bool swap_gate_due(core::UtcTime timestamp);
    //! The snapshot provider's snapshot; a failing provider counts as none.
    [[nodiscard]] std::optional<MarketSnapshot> provided_snapshot() const;
    //! Charges every rollover due at the snapshot on each trade (nothing when
    //! the gate says none is due); a failing trade is logged and skipped.
    std::vector<SwapApplication> charge_due_swaps(std::span<const std::shared_ptr<Trade>> trades,
                                                  const MarketSnapshot& snapshot);
    std::vector<SwapApplication> charge_due_swaps(std::span<const TradeRuntimeView> views,
                                                  const MarketSnapshot& snapshot);
    //! What a close does after the book closed the trade: reason and close
    //! event id on the record, margin release, exit commission, gross profit
    //! to the account. Logs what fails; never throws.
    void finish_close(Trade& trade, const MarketSnapshot& snapshot, std::string_view reason, double rate);
    //! Whether the context's figures are the book's still (see ReplayTradeContext).
    [[nodiscard]] bool figures_current(const ReplayTradeContext& context) const noexcept;
    //! With `figures` the loops read the views' figures instead of the records.
    std::vector<TradeLifecycleEvent> evaluate_exits(const MarketSnapshot& snapshot,
                                                    std::span<const TradeRuntimeView> views, bool tracing,
                                                    bool figures);
    TradeLifecycleEvent value_views(const MarketSnapshot& snapshot, std::span<const TradeRuntimeView> views,
                                    bool figures);
    [[nodiscard]] std::vector<TradeRuntimeView> plain_views();
    //! The engine's floating price of the trade at the snapshot; absent when
    //! the snapshot lacks the price.
    [[nodiscard]] static std::optional<double> close_side_price_of(const SpreadEngine& engine, const Trade& trade,
                                                                   const MarketSnapshot& snapshot);
    TradeLifecycleEvent reject(std::optional<MarketSnapshot> snapshot, std::string reason,
                               std::optional<MarginSnapshot> margin_snapshot = std::nullopt);

    PositionManager* position_manager_;
    AccountManager* account_manager_;
    MarketSnapshotProvider snapshot_provider_;
    std::shared_ptr<MarginEngine> margin_engine_;
    std::shared_ptr<CommissionEngine> commission_engine_;
    std::shared_ptr<SwapEngine> swap_engine_;
    std::shared_ptr<SpreadEngine> spread_engine_;
    std::shared_ptr<SlippageEngine> slippage_engine_;
    TradingSymbolProvider symbol_provider_;
    instruments::TradingProductResolver product_resolver_;
    instruments::ContractSpecificationResolver contract_resolver_;
    instruments::TradingPolicyResolver policy_resolver_;
    ChargeProfileResolver charge_profile_resolver_;
    TaxProfileResolver tax_profile_resolver_;
    FinancingProfileResolver financing_profile_resolver_;
    ExecutionPolicyResolver execution_policy_resolver_;
    PositionLifecyclePolicyResolver lifecycle_policy_resolver_;
    AccountConversionResolver conversion_resolver_;
    OrderAdmissionService order_admission_service_;
    instruments::Instrument instrument_;
    instruments::TradingProduct trading_product_;
    instruments::PricePresentation presentation_;
    std::shared_ptr<TradeIdGenerator> trade_id_generator_;
    std::vector<TradeLifecycleListenerHandle> full_listeners_;
    //! Beside each full listener, its quiet range (empty: none).
    std::vector<QuietEquityRangeProvider> full_listener_quiet_ranges_;
    std::vector<TradeLifecycleListenerHandle> lifecycle_listeners_;
    std::unordered_map<const Trade*, SpreadCacheEntry> spread_cache_;

    // What the hot paths read per tick, rebuilt with the instrument.
    std::shared_ptr<const instruments::Instrument> shared_instrument_;
    std::shared_ptr<const instruments::TradingProduct> shared_product_;
    //! 1 ÷ tick size when that is a whole number a double holds exactly, else 0.
    double tick_inverse_ = 0.0;

    // Swap replay gate.
    std::optional<core::UtcTime> swap_context_timestamp_;
    std::optional<bool> swap_context_due_;
    std::optional<core::UtcTime> last_swap_check_;
    std::uint64_t swap_rollover_due_evaluations_ = 0;
    std::uint64_t swap_application_trade_checks_ = 0;
    std::uint64_t swap_applications_count_ = 0;
    std::uint64_t replay_context_allocations_ = 0;

    //! The kept step context (see step_replay_trade_context) and the one it
    //! last replaced.
    std::optional<ReplayTradeContext> replay_context_;
    std::optional<ReplayTradeContext> retired_replay_context_;

    //! Per-tick totals of the fast-path check, kept between batches.
    std::vector<double> batch_totals_;
};

}  // namespace tav::trading
