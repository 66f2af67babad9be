// trading/adapter/TradeEngineAdapter.cpp
#include "trading/adapter/TradeEngineAdapter.hpp"

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/QuantityNormalizer.hpp"
#include "instruments/TradingProductErrors.hpp"
#include "instruments/default_trading_products.hpp"
#include "trading/ChargeTiming.hpp"
#include "trading/order_admission_inputs.hpp"
#include "trading/trading_trace.hpp"

namespace tav::trading {

namespace {

const std::shared_ptr<spdlog::logger>& trade_engine_adapter_logger() {
    static const auto log = core::get_logger("trading.trade_engine_adapter");
    return log;
}

std::string trade_engine_adapter_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

instruments::TradingProduct default_product(const instruments::TradingProductResolver& resolver,
                                            const instruments::Instrument& instrument,
                                            const AccountManager& account) {
    core::Json preferences = core::Json::object();
    if (!account.preferred_trading_product_id().empty()) {
        preferences["preferred_trading_product_id"] = account.preferred_trading_product_id();
    }
    instruments::ProductResolutionSources sources;
    sources.account = &preferences;
    return resolver.resolve(instrument, sources).product;
}

instruments::QuantityInput as_input(const RequestedQuantity& quantity) {
    return std::visit([](const auto& value) { return instruments::QuantityInput(value); }, quantity);
}

double json_number(const core::Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? number : 0.0;
    }
    if (value.is_string()) {
        const auto parsed = core::parse_double(value.get<std::string>());
        return parsed && std::isfinite(*parsed) ? *parsed : 0.0;
    }
    return 0.0;
}

core::Json snapshot_trace(const MarketSnapshot& snapshot) {
    auto price = [](std::optional<double> value) { return value ? core::Json(*value) : core::Json(); };
    return {{"mode", std::string(snapshot.mode())},
            {"timestamp", core::format_iso_utc(snapshot.timestamp(), core::IsoPrecision::AUTO)},
            {"close", price(snapshot.close())},
            {"bid", price(snapshot.bid())},
            {"ask", price(snapshot.ask())},
            {"last", price(snapshot.last())}};
}

// The margin figures a rejection shows, from the exact evaluation.
MarginSnapshot margin_snapshot_of(const MarginEvaluation& evaluation) {
    const AccountMarginState& state = evaluation.account_state;
    MarginSnapshot snapshot;
    snapshot.required_margin = evaluation.requirement->initial_margin().to_double();
    snapshot.used_margin = state.used_initial_margin.to_double();
    snapshot.free_margin = state.free_margin.to_double();
    snapshot.equity = state.equity_reference.to_double();
    snapshot.margin_level =
        state.margin_level ? state.margin_level->to_double() : std::numeric_limits<double>::infinity();
    return snapshot;
}

std::string margin_rejection_reason(const MarginAdmissionDecision& decision) {
    if (decision.rejection_code == MarginRejectionCode::INSUFFICIENT_FREE_MARGIN) return "Insufficient margin.";
    const std::string_view code = decision.rejection_code ? core::enum_text(*decision.rejection_code)
                                                          : core::enum_text(MarginRejectionCode::INVALID_MARGIN_REQUIREMENT);
    return "Margin admission rejected: " + std::string(code) + ".";
}

std::string message_of(const std::exception& error) {
    const char* text = error.what();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("Trade operation failed.");
}

}  // namespace

TradeEngineAdapter::TradeEngineAdapter(PositionManager& position_manager, AccountManager& account_manager,
                                       TradeEngineAdapterOptions options)
    : position_manager_(&position_manager),
      account_manager_(&account_manager),
      spread_engine_(std::make_shared<SpreadEngine>()),
      slippage_engine_(std::make_shared<SlippageEngine>()),
      product_resolver_(options.product_resolver ? std::move(*options.product_resolver)
                                                 : instruments::TradingProductResolver()),
      policy_resolver_(options.policy_resolver ? std::move(*options.policy_resolver)
                                               : instruments::TradingPolicyResolver()),
      charge_profile_resolver_(options.charge_profile_resolver ? std::move(*options.charge_profile_resolver)
                                                               : ChargeProfileResolver()),
      tax_profile_resolver_(options.tax_profile_resolver ? std::move(*options.tax_profile_resolver)
                                                         : TaxProfileResolver()),
      financing_profile_resolver_(options.financing_profile_resolver
                                      ? std::move(*options.financing_profile_resolver)
                                      : FinancingProfileResolver()),
      execution_policy_resolver_(options.execution_policy_resolver ? std::move(*options.execution_policy_resolver)
                                                                   : ExecutionPolicyResolver()),
      lifecycle_policy_resolver_(options.lifecycle_policy_resolver ? std::move(*options.lifecycle_policy_resolver)
                                                                   : PositionLifecyclePolicyResolver()),
      conversion_resolver_(std::move(options.currency_conversion_resolver)),
      instrument_(options.instrument ? std::move(*options.instrument) : instruments::legacy_forex_instrument()),
      trading_product_(options.trading_product ? std::move(*options.trading_product)
                                               : default_product(product_resolver_, instrument_, account_manager)),
      presentation_(instruments::PricePresentation::from_metadata(instrument_)),
      trade_id_generator_(options.trade_id_generator ? std::move(options.trade_id_generator)
                                                     : std::make_shared<TradeIdGenerator>()) {
    check_compatible(instrument_, trading_product_);
    refresh_instrument_cache();
}

void TradeEngineAdapter::refresh_instrument_cache() {
    shared_instrument_ = std::make_shared<const instruments::Instrument>(instrument_);
    shared_product_ = std::make_shared<const instruments::TradingProduct>(trading_product_);
    // Snapping on a grid of 1/k for a whole k runs in doubles (see
    // normalize_price); any other grid takes the exact decimal path.
    tick_inverse_ = 0.0;
    if (const auto& tick = presentation_.tick_size()) {
        try {
            const core::Decimal inverse = core::Decimal(1) / *tick;
            const double k = inverse.to_double();
            if (inverse == inverse.quantize(0, core::Rounding::DOWN) && k >= 1.0 && k <= 1e15 &&
                core::Decimal::from_double(k) == inverse) {
                tick_inverse_ = k;
            }
        } catch (const core::Error&) {
            tick_inverse_ = 0.0;
        }
    }
}

void TradeEngineAdapter::check_compatible(const instruments::Instrument& instrument,
                                          const instruments::TradingProduct& trading_product) const {
    if (!trading_product.is_compatible(instrument)) {
        throw instruments::TradingProductCompatibilityError("Trading product " + trading_product.product_id() +
                                                            " is not compatible with instrument " +
                                                            instrument.instrument_id() + ".");
    }
}

void TradeEngineAdapter::set_managers(PositionManager& position_manager, AccountManager& account_manager) noexcept {
    position_manager_ = &position_manager;
    account_manager_ = &account_manager;
    reset_swap_replay_gate();
    forget_replay_context();
}

void TradeEngineAdapter::forget_replay_context() noexcept {
    replay_context_.reset();
    retired_replay_context_.reset();
}

void TradeEngineAdapter::set_trading_context(const instruments::Instrument& instrument,
                                             const instruments::TradingProduct& trading_product) {
    check_compatible(instrument, trading_product);
    auto presentation = instruments::PricePresentation::from_metadata(instrument);
    instrument_ = instrument;
    trading_product_ = trading_product;
    presentation_ = std::move(presentation);
    spread_cache_.clear();
    forget_replay_context();
    refresh_instrument_cache();
}

void TradeEngineAdapter::begin_session(PositionManager& position_manager, AccountManager& account_manager) {
    set_managers(position_manager, account_manager);
    const instruments::Instrument instrument = instruments::legacy_forex_instrument();
    set_trading_context(instrument, default_product(product_resolver_, instrument, account_manager));
    reset_swap_runtime_counters();
}

void TradeEngineAdapter::set_margin_engine(std::shared_ptr<MarginEngine> margin_engine,
                                           TradingSymbolProvider symbol_provider) {
    margin_engine_ = std::move(margin_engine);
    symbol_provider_ = std::move(symbol_provider);
    forget_replay_context();
}

void TradeEngineAdapter::set_spread_engine(std::shared_ptr<SpreadEngine> engine) {
    spread_engine_ = engine ? std::move(engine) : std::make_shared<SpreadEngine>();
    spread_cache_.clear();
    forget_replay_context();
}

void TradeEngineAdapter::set_slippage_engine(std::shared_ptr<SlippageEngine> engine) {
    slippage_engine_ = engine ? std::move(engine) : std::make_shared<SlippageEngine>();
}

bool TradeEngineAdapter::add_listener(TradeLifecycleListenerHandle listener, QuietEquityRangeProvider quiet_range) {
    if (!listener) return false;
    for (const auto& known : full_listeners_) {
        if (known == listener) return false;
    }
    full_listeners_.push_back(std::move(listener));
    full_listener_quiet_ranges_.push_back(std::move(quiet_range));
    return true;
}

bool TradeEngineAdapter::add_lifecycle_listener(TradeLifecycleListenerHandle listener) {
    if (!listener) return false;
    for (const auto& known : lifecycle_listeners_) {
        if (known == listener) return false;
    }
    lifecycle_listeners_.push_back(std::move(listener));
    return true;
}

std::optional<MarketSnapshot> TradeEngineAdapter::current_snapshot() const {
    if (!snapshot_provider_) return std::nullopt;
    return snapshot_provider_();
}

std::string TradeEngineAdapter::current_symbol() const {
    if (symbol_provider_) return symbol_provider_();
    return instrument_.symbol();
}

// ---- event delivery ----

TradeLifecycleEvent TradeEngineAdapter::deliver(TradeLifecycleEvent event) {
    notify(event);
    return event;
}

void TradeEngineAdapter::notify(const TradeLifecycleEvent& event) {
    // A listener (the journal queue, the challenge hook) that fails must not
    // keep the others from hearing of a change the book has already made, nor
    // unwind into the trading flow: each call is isolated and logged. Indices,
    // not iterators, because a listener may register another one while it runs.
    // Listeners are never removed, so each one lives as long as the adapter:
    // it is called through its address, without taking a share of it per event.
    auto call = [&](const std::vector<TradeLifecycleListenerHandle>& listeners, std::string_view kind) {
        const std::size_t count = listeners.size();
        for (std::size_t i = 0; i < count; ++i) {
            const TradeLifecycleListener* listener = listeners[i].get();
            if (listener == nullptr || !*listener) continue;
            try {
                (*listener)(event);
            } catch (const std::exception& error) {
                trade_engine_adapter_logger()->error("Trade lifecycle {} listener failed on {}: {}", kind, event.type_text(),
                                error.what());
            } catch (...) {
                trade_engine_adapter_logger()->error("Trade lifecycle {} listener failed on {}: unknown error", kind, event.type_text());
            }
        }
    };
    call(full_listeners_, "full");
    if (event.event_type != LifecycleEventType::FLOATING_PNL) call(lifecycle_listeners_, "lifecycle");
}

TradeLifecycleEvent TradeEngineAdapter::reject(std::optional<MarketSnapshot> snapshot, std::string reason,
                                               std::optional<MarginSnapshot> margin_snapshot) {
    TradeLifecycleEvent event;
    event.event_type = LifecycleEventType::REJECTED;
    event.snapshot = std::move(snapshot);
    event.rejection_reason = std::move(reason);
    event.margin_snapshot = margin_snapshot;
    return deliver(std::move(event));
}

// ---- prices ----

double TradeEngineAdapter::normalize_price(double price) const {
    if (!presentation_.tick_size()) return price;
    // Exit checks snap every tick's price, so the common grids (0.00001,
    // 0.01, 0.25 ...) are snapped in doubles. q = price × k carries an error
    // of a few ulps at most; unless q lies near a half (where that error
    // could pick the other neighbour) rounding it picks the grid point the
    // exact decimal rounding picks, and r ÷ k, one correctly rounded
    // division, is the double nearest that exact point, as to_double gives.
    if (tick_inverse_ > 0.0 && std::isfinite(price)) {
        const double q = price * tick_inverse_;
        if (std::fabs(q) < 1e12) {
            const double r = std::round(q);
            if (std::fabs(q - r) < 0.49) return r / tick_inverse_;
        }
    }
    return presentation_.normalize(price).to_double();
}

double TradeEngineAdapter::execution_entry_price(std::string_view direction, const MarketSnapshot& snapshot) {
    const std::string side = trade_engine_adapter_upper(direction);
    const double quoted = spread_engine_->entry_price(side, snapshot.prices());
    return normalize_price(slippage_engine_->execution_price(quoted, side, ENTRY));
}

double TradeEngineAdapter::execution_exit_price(const Trade& trade, const MarketSnapshot& snapshot,
                                                std::optional<double> close_side_price, const SpreadEngine* engine) {
    double quoted = 0.0;
    if (close_side_price) {
        quoted = *close_side_price;
    } else if (engine != nullptr) {
        quoted = engine->exit_price(trade.direction, snapshot.prices());
    } else {
        quoted = frozen_spread_engine(trade)->exit_price(trade.direction, snapshot.prices());
    }
    return normalize_price(slippage_engine_->execution_price(quoted, trade.direction, EXIT));
}

double TradeEngineAdapter::floating_price(const Trade& trade, const MarketSnapshot& snapshot,
                                          std::optional<double> close_side_price) {
    if (close_side_price) return *close_side_price;
    return frozen_spread_engine(trade)->floating_price(trade.direction, snapshot.prices());
}

core::Json TradeEngineAdapter::capture_spread_snapshot() const {
    const std::optional<SpreadConfig>& config = spread_engine_->config();
    core::Json snapshot = core::Json::object();
    snapshot["spread_mode"] = config && config->spread_mode ? *config->spread_mode : std::string("Variable");
    snapshot["fixed_spread"] = config ? json_number(config->fixed_spread) : 0.0;
    snapshot["symbol"] = config && config->symbol ? *config->symbol : std::string();
    return snapshot;
}

std::shared_ptr<const SpreadEngine> TradeEngineAdapter::frozen_spread_engine(const Trade& trade) {
    if (!trade.spread_snapshot->is_object() || trade.spread_snapshot->empty()) return spread_engine_;
    auto found = spread_cache_.find(&trade);
    if (found != spread_cache_.end() && found->second.spread_snapshot == trade.spread_snapshot) {
        return found->second.engine;
    }
    auto engine =
        std::make_shared<const SpreadEngine>(FrozenSpreadConfig::from_snapshot(trade.spread_snapshot).spread_config());
    spread_cache_.insert_or_assign(&trade, SpreadCacheEntry{trade.spread_snapshot, engine});
    return engine;
}

TradeRuntimeView TradeEngineAdapter::runtime_view(const std::shared_ptr<Trade>& trade,
                                                  const MarketSnapshot& snapshot) {
    std::shared_ptr<const SpreadEngine> engine = frozen_spread_engine(*trade);
    const std::optional<double> close_side_price = close_side_price_of(*engine, *trade, snapshot);
    // Built whole: a default view first would be cleared only to be overwritten.
    return TradeRuntimeView{trade, std::move(engine), close_side_price, tick_figures_of(*trade)};
}

std::optional<double> TradeEngineAdapter::close_side_price_of(const SpreadEngine& engine, const Trade& trade,
                                                              const MarketSnapshot& snapshot) {
    try {
        return engine.floating_price(trade.direction, snapshot.prices());
    } catch (const core::ValueError&) {
        // A snapshot without the price leaves the view without one; whoever
        // needs the price then reports it.
        return std::nullopt;
    }
}

// ---- preparation ----

instruments::CurrencyConversionResult TradeEngineAdapter::account_conversion(std::string_view currency,
                                                                             const MarketSnapshot& snapshot) const {
    const std::string source = trade_engine_adapter_upper(currency);
    const std::optional<std::string>& account_currency = account_manager_->account_currency();
    const std::string target =
        account_currency && !account_currency->empty() ? trade_engine_adapter_upper(*account_currency) : source;
    const core::UtcTime at = snapshot.timestamp();
    if (source == target) {
        return instruments::CurrencyConversionResult(source, target, core::Decimal(1), std::string(), "identity",
                                                     core::UtcTimeNs(at));
    }
    if (!conversion_resolver_) {
        throw instruments::CurrencyConversionUnavailable(source, target, core::UtcTimeNs(at), instrument_.symbol());
    }
    return conversion_resolver_(source, target, at, instrument_, snapshot.entry_price(BUY));
}

TradeOperationContext TradeEngineAdapter::prepare_trade_operation(const instruments::TradeRequest& request,
                                                                  const MarketSnapshot& snapshot) const {
    const instruments::QuantitySpecification& specification =
        trading_product_.quantity_specification_for(instrument_);
    const instruments::PositionQuantity quantity =
        instruments::QuantityNormalizer(specification).normalize(request.quantity());

    instruments::TradingPolicy policy = policy_resolver_.resolve(instrument_, trading_product_).policy;
    instruments::ContractSpecification contract =
        contract_resolver_.resolve(instrument_, trading_product_, &specification);
    instruments::PositionValueModel value_model = contract_resolver_.value_model(
        instrument_, trading_product_, quantity, snapshot.entry_price(request.direction()), &specification);

    instruments::CurrencyConversionResult conversion = account_conversion(value_model.currency(), snapshot);

    auto charge_profile = charge_profile_resolver_.resolve(&instrument_, trading_product_, &policy);
    auto tax_profile = tax_profile_resolver_.resolve(&instrument_, trading_product_, &policy);
    auto financing_profile = financing_profile_resolver_.resolve(&instrument_, trading_product_, &policy);

    PolicyDeclarationSources sources;
    sources.trading_policy = &policy;
    auto execution = execution_policy_resolver_.resolve(trading_product_, sources);
    auto lifecycle = lifecycle_policy_resolver_.resolve(trading_product_, sources);
    if (!execution.supported || !execution.policy) throw core::ValueError(execution.diagnostic);
    if (!lifecycle.supported || !lifecycle.policy) throw core::ValueError(lifecycle.diagnostic);

    return TradeOperationContext{instrument_,
                                 trading_product_,
                                 std::move(policy),
                                 specification,
                                 std::move(contract),
                                 std::move(value_model),
                                 snapshot,
                                 request,
                                 std::nullopt,
                                 std::nullopt,
                                 std::move(charge_profile),
                                 std::move(tax_profile),
                                 std::move(financing_profile),
                                 std::move(execution.policy),
                                 std::move(lifecycle.policy),
                                 std::move(conversion)};
}

// ---- opening ----

std::optional<TradeLifecycleEvent> TradeEngineAdapter::open_market_trade(std::string_view direction,
                                                                         const MarketTradeOptions& options) {
    const RequestedQuantity requested = options.quantity ? *options.quantity
                                        : options.lot_size ? RequestedQuantity(*options.lot_size)
                                                           : RequestedQuantity(DEFAULT_LOT_SIZE);
    std::optional<MarketSnapshot> snapshot = options.snapshot;
    if (!snapshot) {
        try {
            snapshot = current_snapshot();
        } catch (const std::exception& error) {
            trade_engine_adapter_logger()->error("Market snapshot provider failed: {}", error.what());
            snapshot = std::nullopt;
        }
    }

    std::optional<instruments::TradeRequest> request;
    try {
        request.emplace(direction, as_input(requested), "market", options.stop_loss, options.take_profit,
                        core::Json{{"legacy_quantity_name", "lot_size"}});
    } catch (const core::ValueError& error) {
        return reject(snapshot, "Invalid quantity: " + message_of(error));
    } catch (const core::TypeError& error) {
        return reject(snapshot, "Invalid quantity: " + message_of(error));
    }

    if (!snapshot) {
        trace_event("TradeEngineAdapter.open_market_trade.no_snapshot");
        return std::nullopt;
    }

    // Everything up to the book's opening only reads: any model error here
    // (an unavailable conversion, an unsupported policy, a snapshot without
    // the price, a commission that cannot be computed) is a rejection with
    // book and account as they were.
    std::optional<TradeOperationContext> context;
    std::string side;
    instruments::PositionQuantity quantity;
    double volume = 0.0;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    double entry_price = 0.0;
    double rate = 1.0;
    std::optional<MarginEvaluation> evaluation;
    OpenPositionOptions open;
    try {
        context.emplace(prepare_trade_operation(*request, *snapshot));
        side = request->direction();
        quantity = instruments::QuantityNormalizer(context->quantity_specification).normalize(request->quantity());
        volume = quantity.to_float();
        if (options.stop_loss) stop_loss = normalize_price(*options.stop_loss);
        if (options.take_profit) take_profit = normalize_price(*options.take_profit);

        const UniversalOrderRequest order =
            market_order_request(!options.uuid.empty() ? options.uuid : options.trade_id, side, quantity,
                                 context->quantity_specification, snapshot->timestamp());
        const OrderValidationDecision admission = order_admission_service_.validate(
            order, *context->execution_policy, *context->lifecycle_policy, context->quantity_specification);
        if (!admission.accepted) return reject(snapshot, admission.message);

        if (trace_enabled()) {
            trace_event("TradeEngineAdapter.open_market_trade.received",
                        {{"direction", side},
                         {"quantity", quantity.to_persistence_value()},
                         {"snapshot", snapshot_trace(*snapshot)}});
        }
        entry_price = execution_entry_price(side, *snapshot);
        if (context->account_conversion) rate = context->account_conversion->rate().to_double();

        if (margin_engine_) {
            const core::Decimal exact_rate =
                context->account_conversion ? context->account_conversion->rate() : core::Decimal(1);
            evaluation.emplace(margin_engine_->evaluate_trade_operation(context->margin_operation(),
                                                                        *account_manager_,
                                                                        position_manager_->open_positions_view(),
                                                                        nullptr, exact_rate));
            context->margin_profile = evaluation->profile_resolution.profile;
            context->margin_requirement = evaluation->requirement;
            if (!evaluation->decision.accepted) {
                std::optional<MarginSnapshot> margin;
                if (evaluation->requirement) margin = margin_snapshot_of(*evaluation);
                std::string reason = margin_rejection_reason(evaluation->decision);
                if (trace_enabled()) {
                    trace_event("TradeEngineAdapter.open_market_trade.margin_rejected",
                                {{"direction", side}, {"reason", reason}});
                }
                return reject(snapshot, std::move(reason), margin);
            }
        }

        const instruments::ContractSpecification& contract = context->contract_specification;
        const instruments::PositionValueModel& value_model = context->position_value_model;
        open.lot_size = volume;
        open.quantity = quantity;
        open.stop_loss = stop_loss;
        open.take_profit = take_profit;
        open.uuid = options.uuid;
        open.trade_id = options.trade_id;
        open.instrument_id = instrument_.instrument_id();
        open.trading_product_id = context->trading_product.product_id();
        open.trading_product_version = context->trading_product.version();
        open.trading_product_capabilities = context->trading_product.capabilities().values();
        open.trading_policy_id = context->trading_policy.policy_id();
        open.trading_policy_version = context->trading_policy.version();
        open.trading_policy_capabilities = context->trading_policy.capabilities().values();
        open.quantity_unit = instrument_.quantity_unit();
        open.quantity_precision = context->quantity_specification.decimal_precision();
        open.quantity_display_value = instruments::QuantityNormalizer(context->quantity_specification).display(quantity);
        open.contract_specification = contract;
        open.position_value_model = value_model;
        open.charge_profile_id = context->charge_profile->profile_id();
        open.charge_profile_version = context->charge_profile->version;
        open.tax_profile_id = context->tax_profile->profile_id();
        open.tax_profile_version = context->tax_profile->version;
        open.financing_profile_id = context->financing_profile->profile_id();
        open.financing_profile_version = context->financing_profile->version;
        std::string cost_currency = context->charge_profile->currency;
        if (cost_currency.empty()) cost_currency = context->tax_profile->currency;
        if (cost_currency.empty()) cost_currency = context->financing_profile->currency;
        if (cost_currency.empty() && account_manager_->account_currency()) {
            cost_currency = trade_engine_adapter_upper(*account_manager_->account_currency());
        }
        if (cost_currency.empty()) cost_currency = value_model.currency();
        open.cost_currency = cost_currency;
        open.execution_policy_id = context->execution_policy->execution_policy_id();
        open.execution_policy_version = context->execution_policy->version();
        open.lifecycle_policy_id = context->lifecycle_policy->lifecycle_policy_id();
        open.lifecycle_policy_version = context->lifecycle_policy->version();
        open.account_conversion_rate = rate;

        if (commission_engine_) {
            // A dry run of the entry commission on the record the book is
            // about to create: a commission that cannot be computed refuses
            // the opening here instead of leaving a position without its costs.
            Trade probe;
            probe.trade_id = !options.uuid.empty() ? options.uuid : options.trade_id;
            probe.direction = side;
            probe.entry_price = entry_price;
            probe.lot_size = volume;
            probe.quantity = quantity;
            probe.instrument_id = open.instrument_id;
            probe.trading_product_id = open.trading_product_id;
            probe.trading_policy_id = open.trading_policy_id;
            probe.contract_multiplier = contract.contract_multiplier().to_double();
            probe.exposure_currency = !value_model.exposure().exposure_currency.empty()
                                          ? value_model.exposure().exposure_currency
                                          : value_model.currency();
            probe.cost_currency = cost_currency;
            (void)commission_engine_->breakdown_for_volume(probe, entry_price, volume, ChargeTiming::ON_POSITION_OPEN,
                                                           rate);
        }
    } catch (const std::exception& error) {
        return reject(snapshot, message_of(error));
    }

    // The first state change: the number is drawn only now, so a refused
    // opening never uses one up.
    open.visible_trade_id = !options.visible_trade_id.empty() ? options.visible_trade_id : trade_id_generator_->next();
    std::shared_ptr<Trade> trade;
    try {
        trade = position_manager_->open_position(side, snapshot->timestamp(), entry_price, open);
    } catch (const std::exception& error) {
        return reject(snapshot, message_of(error));
    }

    // The position is in the book now: whatever still fails is logged and the
    // opening is reported, so that the journal and challenge hear of it.
    try {
        if (context->account_conversion) {
            const instruments::CurrencyConversionResult& conversion = *context->account_conversion;
            trade->initial_risk_amount *= rate;
            core::Json& metadata = trade->exposure_metadata.edit();
            if (!metadata.is_object()) metadata = core::Json::object();
            metadata["account_conversion_rate"] = conversion.rate().to_string();
            metadata["account_conversion_pair"] = conversion.conversion_pair_used();
            metadata["account_conversion_orientation"] = conversion.orientation();
            metadata["account_conversion_timestamp"] =
                conversion.source_timestamp()
                    ? core::format_iso_utc(
                          std::chrono::floor<std::chrono::microseconds>(*conversion.source_timestamp()),
                          core::IsoPrecision::AUTO)
                    : std::string();
        }
        if (margin_engine_ && evaluation && evaluation->requirement) {
            const MarginRequirement& requirement = *evaluation->requirement;
            const TradeMarginAllocation& allocation = margin_engine_->allocate(*trade, requirement);
            // The margin in use now is the evaluated state plus this trade's
            // allocation: the same exact sum a rebuild over the book gives,
            // without walking every open position a second time.
            const AccountMarginState& before = evaluation->account_state;
            if (before.margin_currency == allocation.margin_currency() &&
                !allocation.remaining_quantity().is_zero()) {
                trade->used_margin_at_entry =
                    (before.used_initial_margin + allocation.active_initial_margin()).to_double();
            } else {
                trade->used_margin_at_entry =
                    margin_engine_
                        ->account_state(*account_manager_, position_manager_->open_positions_view(),
                                        requirement.margin_currency())
                        .used_initial_margin.to_double();
            }
            trade->equity_at_entry = margin_engine_->equity(*account_manager_);
        }
        if (commission_engine_) (void)commission_engine_->apply_entry(*trade, *account_manager_, rate);
    } catch (const std::exception& error) {
        trade_engine_adapter_logger()->error("Opening {} completed with an error after the position was booked: {}", trade->trade_id,
                        error.what());
    }
    trade->spread_snapshot = capture_spread_snapshot();

    if (trace_enabled()) {
        trace_event("TradeEngineAdapter.open_market_trade.created",
                    {{"trade_id", trade->trade_id},
                     {"visible_trade_id", trade->visible_trade_id},
                     {"direction", trade->direction},
                     {"entry_price", trade->entry_price}});
    }
    TradeLifecycleEvent event;
    event.event_type = LifecycleEventType::OPENED;
    event.trade = trade;
    event.snapshot = snapshot;
    return deliver(std::move(event));
}

}  // namespace tav::trading
