// trading/MarginEngine.cpp
#include "trading/MarginEngine.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "core/EnumText.hpp"
#include "trading/MarginErrors.hpp"
#include "trading/margin_decimal.hpp"

namespace tav::trading {

namespace {

std::string margin_engine_upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// A double figure of a record as an exact decimal: its shortest text, 0 for
// one that is not finite (a stored margin that cannot be read counts as none).
core::Decimal stored_decimal(double value) {
    return std::isfinite(value) ? core::Decimal::from_double(value) : core::Decimal();
}

}  // namespace

void copy_allocation_to_trade(Trade& trade, const TradeMarginAllocation& allocation) {
    trade.required_margin = allocation.active_initial_margin().to_double();
    trade.margin_profile_id = allocation.margin_profile_id();
    trade.margin_profile_version = allocation.margin_profile_version();
    trade.margin_model_type = std::string(core::enum_text(allocation.margin_model_type()));
    trade.margin_leverage = allocation.leverage_snapshot() ? allocation.leverage_snapshot()->multiplier().to_double() : 0.0;
    trade.initial_margin = allocation.initial_margin_allocated().to_double();
    trade.maintenance_margin = allocation.active_maintenance_margin().to_double();
    trade.reserved_margin = allocation.active_reserved_margin().to_double();
    trade.released_margin = allocation.released_margin().to_double();
    trade.margin_currency = allocation.margin_currency();
    trade.margin_calculation_precision = allocation.calculation_precision();
    trade.margin_calculation_metadata = allocation.calculation_metadata();
    trade.margin_allocation = core::SharedValue<TradeMarginAllocation>::make(allocation);
}

MarginEngine::MarginEngine(LeverageEngine& leverage_engine, double contract_size,
                           std::optional<MarginProfileResolver> profile_resolver,
                           std::optional<MarginCalculatorRegistry> calculator_registry,
                           std::optional<MarginAdmissionService> admission_service, std::string_view account_currency)
    : leverage_engine_(&leverage_engine),
      contract_size_(contract_size),
      profile_resolver_(profile_resolver ? std::move(*profile_resolver) : MarginProfileResolver()),
      calculators_(calculator_registry ? std::move(*calculator_registry) : MarginCalculatorRegistry()),
      admission_service_(admission_service.value_or(MarginAdmissionService())),
      account_currency_(account_currency.empty() ? std::string("USD") : margin_engine_upper(account_currency)) {}

double MarginEngine::required_margin(std::string_view /*symbol*/, double volume, double entry_price) const {
    if (!std::isfinite(volume) || !std::isfinite(entry_price) || !std::isfinite(contract_size_)) return 0.0;
    const core::Decimal lots = core::Decimal::from_double(volume);
    const core::Decimal price = core::Decimal::from_double(entry_price);
    const core::Decimal size = core::Decimal::from_double(contract_size_);
    if (lots.sign() <= 0 || price.sign() <= 0 || size.sign() <= 0) return 0.0;
    const LeverageRatio leverage{core::Decimal(leverage_engine_->current_leverage())};
    return (lots * size * price * leverage.calculation_factor()).to_double();
}

const TradeMarginAllocation* MarginEngine::allocation_for(const Trade& trade) const {
    if (const auto found = allocations_.find(trade.trade_id); found != allocations_.end()) {
        return &found->second;
    }
    return trade.margin_allocation.get();
}

double MarginEngine::used_margin(TradeList open_trades, std::string_view /*symbol*/) const {
    core::Decimal used;
    for (const auto& trade : open_trades) {
        if (!trade) continue;
        if (const TradeMarginAllocation* allocation = allocation_for(*trade)) {
            used += allocation->active_initial_margin();
        } else if (trade->required_margin > 0.0) {
            used += stored_decimal(trade->required_margin);
        } else {
            used += stored_decimal(required_margin({}, trade->lot_size, trade->entry_price));
        }
    }
    return used.to_double();
}

double MarginEngine::free_margin(const AccountManager& account, TradeList open_trades, std::string_view symbol) const {
    return equity(account) - used_margin(open_trades, symbol);
}

double MarginEngine::margin_level(double equity, double used_margin) noexcept {
    if (used_margin <= 0.0) return std::numeric_limits<double>::infinity();
    return equity / used_margin * 100.0;
}

MarginSnapshot MarginEngine::account_snapshot(const AccountManager& account, TradeList open_trades,
                                              std::string_view symbol, double required_margin) const {
    const double account_equity = equity(account);
    const double used = used_margin(open_trades, symbol);
    return {std::max(0.0, required_margin), used, account_equity - used, account_equity,
            margin_level(account_equity, used)};
}

double MarginEngine::used_margin_at(TradeList open_trades, std::uint64_t book_revision) const {
    const int leverage = leverage_engine_->current_leverage();
    const auto same_trades = [&open_trades](const std::vector<const Trade*>& kept) {
        if (kept.size() != open_trades.size()) return false;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i] != open_trades[i].get()) return false;
        }
        return true;
    };
    if (kept_used_margin_ && kept_used_margin_->book_revision == book_revision &&
        kept_used_margin_->allocations_generation == allocations_generation_ &&
        kept_used_margin_->leverage == leverage && same_trades(kept_used_margin_->trades)) {
        assert(std::bit_cast<std::uint64_t>(kept_used_margin_->used) ==
               std::bit_cast<std::uint64_t>(used_margin(open_trades)));
        return kept_used_margin_->used;
    }
    KeptUsedMargin kept;
    kept.book_revision = book_revision;
    kept.allocations_generation = allocations_generation_;
    kept.leverage = leverage;
    if (kept_used_margin_) kept.trades = std::move(kept_used_margin_->trades);
    kept.trades.clear();
    for (const auto& trade : open_trades) kept.trades.push_back(trade.get());
    kept.used = used_margin(open_trades);
    kept_used_margin_ = std::move(kept);
    return kept_used_margin_->used;
}

MarginSnapshot MarginEngine::account_snapshot_at(const AccountManager& account, TradeList open_trades,
                                                 std::uint64_t book_revision) const {
    const double account_equity = equity(account);
    const double used = used_margin_at(open_trades, book_revision);
    return {0.0, used, account_equity - used, account_equity, margin_level(account_equity, used)};
}

std::pair<bool, MarginSnapshot> MarginEngine::can_open_trade(const AccountManager& account, TradeList open_trades,
                                                             std::string_view symbol, double volume,
                                                             double entry_price) const {
    const double required = required_margin(symbol, volume, entry_price);
    const MarginSnapshot snapshot = account_snapshot(account, open_trades, symbol, required);
    return {required <= snapshot.free_margin, snapshot};
}

MarginEvaluation MarginEngine::evaluate_trade_operation(const MarginOperation& operation,
                                                        const AccountManager& account, TradeList open_trades,
                                                        const core::Json& configuration,
                                                        const MarginValueInput& account_conversion_rate) const {
    if (operation.instrument == nullptr || operation.trading_product == nullptr ||
        operation.trading_policy == nullptr || operation.position_value_model == nullptr) {
        throw MarginError("A margin evaluation needs the instrument, product, policy and value model.");
    }
    // The account carries no margin profile of its own; its keys read as empty.
    core::Json resolver_configuration = core::Json::object();
    resolver_configuration["account_leverage"] = leverage_engine_->current_leverage();
    resolver_configuration["margin_profile_id"] = "";
    resolver_configuration["margin_profile_version"] = "";
    if (configuration.is_object()) {
        for (const auto& [key, value] : configuration.items()) resolver_configuration[key] = value;
    }
    MarginProfileResolution resolution =
        profile_resolver_.resolve(*operation.instrument, *operation.trading_product, *operation.trading_policy,
                                  resolver_configuration, nullptr);

    std::string currency;
    if (account.account_currency() && !account.account_currency()->empty()) {
        currency = *account.account_currency();
    } else if (!resolution.profile.margin_currency().empty()) {
        currency = resolution.profile.margin_currency();
    } else {
        currency = account_currency_;
    }
    currency = margin_engine_upper(currency);

    AccountMarginState state = account_state(account, open_trades, currency);
    const MarginProfile& profile = resolution.profile;

    if (!resolution.available()) {
        MarginAdmissionDecision decision;
        decision.accepted = false;
        decision.rejection_code = resolution.status == MarginPolicyStatus::EXTERNAL_REQUIRED
                                      ? MarginRejectionCode::EXTERNAL_MARGIN_REQUIRED
                                      : MarginRejectionCode::INVALID_MARGIN_PROFILE;
        decision.available_margin = state.free_margin;
        decision.margin_profile_id = profile.margin_profile_id();
        decision.message_metadata = core::Json{{"policy_status", std::string(core::enum_text(resolution.status))},
                                               {"policy_source", resolution.source},
                                               {"technical_code", resolution.technical_code}};
        return {std::move(resolution), std::nullopt, std::move(state), std::move(decision)};
    }

    const instruments::PositionValueModel& value_model = *operation.position_value_model;
    MarginCalculationInputs inputs;
    inputs.instrument = operation.instrument;
    inputs.trading_product = operation.trading_product;
    inputs.trading_policy = operation.trading_policy;
    inputs.contract_specification = operation.contract_specification != nullptr
                                        ? operation.contract_specification
                                        : &value_model.contract_specification();
    inputs.position_value_model = operation.position_value_model;
    const MarginCalculationContext context(inputs, value_model.quantity(), profile, value_model.market_price(),
                                           operation.direction, currency, operation.timestamp, "",
                                           account_conversion_rate);
    std::optional<MarginRequirement> requirement;
    try {
        requirement = calculators_.calculate(context);
    } catch (const UnsupportedMarginModelError&) {
        const bool external = profile.margin_model_type() == MarginModelType::EXTERNAL_RULESET;
        MarginAdmissionDecision decision;
        decision.accepted = false;
        decision.rejection_code =
            external ? MarginRejectionCode::EXTERNAL_MARGIN_REQUIRED : MarginRejectionCode::UNKNOWN_MARGIN_MODEL;
        decision.available_margin = state.free_margin;
        decision.margin_profile_id = profile.margin_profile_id();
        decision.message_metadata = core::Json{{"margin_model_type", std::string(core::enum_text(profile.margin_model_type()))},
                                               {"policy_status", external ? "external_required" : "unavailable"}};
        return {std::move(resolution), std::nullopt, std::move(state), std::move(decision)};
    }
    MarginAdmissionDecision decision = admission_service_.evaluate(*requirement, state, *operation.trading_policy);
    return {std::move(resolution), std::move(requirement), std::move(state), std::move(decision)};
}

const TradeMarginAllocation& MarginEngine::store(Trade& trade, const std::string& trade_id,
                                                 TradeMarginAllocation allocation) {
    auto [slot, inserted] = allocations_.insert_or_assign(trade_id, std::move(allocation));
    ++allocations_generation_;
    copy_allocation_to_trade(trade, slot->second);
    return slot->second;
}

const TradeMarginAllocation& MarginEngine::allocate(Trade& trade, const MarginRequirement& requirement) {
    if (const TradeMarginAllocation* existing = allocation_for(trade)) {
        // Re-registered as it is: the trade already shows these figures.
        if (const auto found = allocations_.find(trade.trade_id); found != allocations_.end()) return found->second;
        ++allocations_generation_;
        return allocations_.insert_or_assign(trade.trade_id, *existing).first->second;
    }
    const instruments::PositionQuantity quantity =
        trade.quantity.is_zero() ? instruments::PositionQuantity(trade.lot_size) : trade.quantity;
    return store(trade, trade.trade_id, TradeMarginAllocation::allocate(trade.trade_id, quantity, requirement));
}

std::optional<TradeMarginAllocation> MarginEngine::release(Trade& trade) {
    const TradeMarginAllocation* allocation = allocation_for(trade);
    if (allocation == nullptr) return std::nullopt;
    const int precision = trade.quantity_precision >= 0 ? trade.quantity_precision : allocation->calculation_precision();
    const core::Decimal open_volume =
        trade.is_open() && std::isfinite(trade.current_volume) ? core::Decimal::from_double(trade.current_volume)
                                                               : core::Decimal();
    TradeMarginAllocation released = allocation->release_to(quantize_half_up(open_volume, precision));
    return store(trade, trade.trade_id, std::move(released));
}

const TradeMarginAllocation& MarginEngine::restore_allocation(Trade& trade, const core::Json& payload) {
    TradeMarginAllocation allocation = TradeMarginAllocation::from_dict(payload);
    (void)profile_resolver_.restore(allocation.margin_profile_id(), allocation.margin_profile_version());
    const std::string trade_id = allocation.trade_id();
    return store(trade, trade_id, std::move(allocation));
}

const TradeMarginAllocation& MarginEngine::migrate_legacy_trade(Trade& trade,
                                                                const std::optional<std::string>& currency) {
    const MarginProfile profile =
        profile_resolver_.registry()
            .get("FOREX_STANDARD_MARGIN")
            .with_leverage(LeverageRatio(core::Decimal(leverage_engine_->current_leverage())), "legacy_save_migration");
    const double opening = trade.initial_volume != 0.0 ? trade.initial_volume : trade.lot_size;
    const instruments::PositionQuantity original(opening);
    const instruments::PositionQuantity remaining(trade.is_open() ? trade.current_volume : 0.0);
    const double multiplier = trade.contract_multiplier != 0.0 ? trade.contract_multiplier : contract_size_;
    const core::Decimal notional =
        original.amount() * decimal_value(multiplier) * decimal_value(trade.entry_price);
    const core::Decimal initial = quantize_half_up(notional * profile.leverage_ratio()->calculation_factor(), 2);

    MarginRequirementFields fields;
    fields.initial_margin = initial;
    fields.maintenance_margin = initial;
    fields.reserved_margin = zero_at(2);
    fields.margin_currency = currency ? *currency : account_currency_;
    fields.calculation_precision = 2;
    fields.margin_model_type = MarginModelType::LEVERAGE_BASED;
    fields.leverage_snapshot = profile.leverage_ratio();
    fields.margin_profile_id = profile.margin_profile_id();
    fields.margin_profile_version = profile.version();
    fields.notional_reference = quantize_half_up(notional, 2);
    fields.calculation_metadata = core::Json{{"migration", "legacy_forex_account_leverage"}};
    const MarginRequirement requirement(std::move(fields));

    TradeMarginAllocation allocation =
        TradeMarginAllocation::allocate(trade.trade_id, original, requirement).release_to(remaining);
    return store(trade, trade.trade_id, std::move(allocation));
}

AccountMarginState MarginEngine::account_state(const AccountManager& account, TradeList open_trades,
                                               const std::optional<std::string>& currency) const {
    const std::string state_currency = margin_engine_upper(currency ? *currency : account_currency_);
    // Every admission rebuilds the state over the whole book: the stored
    // allocations are read in place, and only records without one get a
    // transient allocation (reserved up front, so the pointers stay valid).
    std::vector<const TradeMarginAllocation*> collected;
    collected.reserve(open_trades.size());
    std::vector<TradeMarginAllocation> transient;
    for (const auto& trade : open_trades) {
        if (!trade) continue;
        if (const TradeMarginAllocation* allocation = allocation_for(*trade)) {
            collected.push_back(allocation);
            continue;
        }
        const double volume = trade->current_volume != 0.0 ? trade->current_volume : trade->lot_size;
        if (trade->required_margin > 0.0 && volume > 0.0 && std::isfinite(volume)) {
            // Older records only know their margin as a double: count it as it
            // is, without storing an allocation the record never had.
            MarginRequirementFields fields;
            fields.initial_margin = stored_decimal(trade->required_margin);
            fields.maintenance_margin = fields.initial_margin;
            fields.reserved_margin = core::Decimal();
            fields.margin_currency = state_currency;
            fields.calculation_precision = 2;
            fields.margin_model_type = trade->margin_model_type.empty()
                                           ? MarginModelType::LEVERAGE_BASED
                                           : core::try_parse_enum<MarginModelType>(trade->margin_model_type)
                                                 .value_or(MarginModelType::LEVERAGE_BASED);
            fields.margin_profile_id = trade->margin_profile_id;
            fields.margin_profile_version = trade->margin_profile_version;
            fields.notional_reference = core::Decimal();
            if (transient.capacity() == 0) transient.reserve(open_trades.size());
            transient.push_back(
                TradeMarginAllocation::allocate(trade->trade_id, volume, MarginRequirement(std::move(fields))));
            collected.push_back(&transient.back());
        }
    }
    return AccountMarginState::reconstruct(std::span<const TradeMarginAllocation* const>(collected), equity(account),
                                           account.balance(), state_currency);
}

}  // namespace tav::trading
