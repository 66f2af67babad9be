// instruments/replay_setup_product_context.hpp
//
// Connects the replay set-up with the trading-product model: the products a
// market offers, the defaults a market sets, the check of the chosen account
// profile, the choice of the profile's product that can trade the dataset,
// and attaching that product to the dataset's replay context. The product
// written here ("trading_product_id" with the source
// "replay_setup_account_profile" in the context's metadata) is what the
// product resolver later finds under "replay_context".
//
// The set-up context is any record with the text fields `selected_market`
// (the market's display name, "Forex", "Indian Stocks", ...),
// `account_profile_id`, `trading_product_id` and `account_currency` (the
// wizard's setup::ReplaySetupContext is one); only the last three are written.
// Replay contexts are immutable and only ever copied. A failure leaves both
// contexts unchanged.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "instruments/ReplayInstrumentContext.hpp"

namespace tav::instruments {

//! A set-up cannot produce a valid product for its dataset.
class ReplaySetupProductError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

struct ReplayAccountProfile {
    std::string profile_id;
    std::string display_name;
    //! In order: the first that can trade the dataset is chosen.
    std::vector<std::string> supported_trading_product_ids;

    bool operator==(const ReplayAccountProfile&) const = default;
};

struct ReplaySetupCompatibilityResult {
    bool compatible = false;
    std::string message;  //!< empty when compatible
    std::string account_profile_id;
    std::string trading_product_id;
    //! The enriched replay context when compatible.
    std::optional<ReplayInstrumentContext> replay_context;
};

//! The set-up fields this module reads and writes, detached from any set-up record.
struct ReplaySetupSelection {
    std::string selected_market;
    std::string account_profile_id;
    std::string trading_product_id;
    std::string account_currency;
};

template <typename T>
concept ReplaySetupFields = requires(T& context) {
    { context.selected_market } -> std::convertible_to<std::string>;
    { context.account_profile_id } -> std::convertible_to<std::string>;
    { context.trading_product_id } -> std::convertible_to<std::string>;
    { context.account_currency } -> std::convertible_to<std::string>;
    context.account_profile_id = std::string();
    context.trading_product_id = std::string();
    context.account_currency = std::string();
};

//! (product id, shown name) pairs offered for a market display name, compared
//! exactly; empty for any market without choices.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> trading_product_choices(std::string_view market);

//! The shown name of the first choice with the trimmed, upper-cased id; an id
//! no choice has in title case with blanks for "_" ("CFD_STANDARD" gives "Cfd
//! Standard"); empty text for an empty id.
[[nodiscard]] std::string trading_product_display_name(std::string_view product_id);

//! The account profile of an id as given (profile ids are upper case), or nothing.
[[nodiscard]] const ReplayAccountProfile* replay_account_profile(std::string_view profile_id) noexcept;
//! Every profile, in table order.
[[nodiscard]] const std::vector<ReplayAccountProfile>& replay_account_profiles() noexcept;

//! The set-up's profile id: its `account_profile_id`, else its `trading_product_id`, trimmed and upper-cased.
[[nodiscard]] std::string replay_setup_profile_id(const ReplaySetupSelection& selection);

//! Writes the offered choice (the current one when the market offers it, else
//! the market's default product) into both ids, and the market's default
//! currency only when `market_changed`.
void apply_replay_market_defaults(ReplaySetupSelection& selection, std::string_view market, bool market_changed = true);
//! Empty text when the profile is valid, else the message that says why not.
[[nodiscard]] std::string validate_replay_setup_product(const ReplaySetupSelection& selection);
//! The first product of the profile that can trade the dataset, with the
//! replay context that names it. Never changes the set-up. Errors of the
//! instrument construction pass through.
[[nodiscard]] ReplaySetupCompatibilityResult validate_replay_setup_compatibility(
    const ReplayInstrumentContext& replay_context, const ReplaySetupSelection& selection);
//! The replay context completed with the market's defaults and enriched with
//! the chosen product; writes the chosen ids into the set-up. Throws
//! ReplaySetupProductError with the compatibility message.
[[nodiscard]] ReplayInstrumentContext apply_replay_setup_product(const ReplayInstrumentContext& replay_context,
                                                                 ReplaySetupSelection& selection);

// The same operations on any set-up record.

template <ReplaySetupFields Context>
[[nodiscard]] ReplaySetupSelection replay_setup_selection(const Context& context) {
    return {std::string(context.selected_market), std::string(context.account_profile_id),
            std::string(context.trading_product_id), std::string(context.account_currency)};
}

template <ReplaySetupFields Context>
void apply_replay_market_defaults(Context& context, std::string_view market, bool market_changed = true) {
    ReplaySetupSelection selection = replay_setup_selection(context);
    apply_replay_market_defaults(selection, market, market_changed);
    context.account_profile_id = std::move(selection.account_profile_id);
    context.trading_product_id = std::move(selection.trading_product_id);
    context.account_currency = std::move(selection.account_currency);
}

template <ReplaySetupFields Context>
[[nodiscard]] std::string validate_replay_setup_product(const Context& context) {
    return validate_replay_setup_product(replay_setup_selection(context));
}

template <ReplaySetupFields Context>
[[nodiscard]] ReplaySetupCompatibilityResult validate_replay_setup_compatibility(
    const ReplayInstrumentContext& replay_context, const Context& context) {
    return validate_replay_setup_compatibility(replay_context, replay_setup_selection(context));
}

template <ReplaySetupFields Context>
[[nodiscard]] ReplayInstrumentContext apply_replay_setup_product(const ReplayInstrumentContext& replay_context,
                                                                 Context& context) {
    ReplaySetupSelection selection = replay_setup_selection(context);
    ReplayInstrumentContext enriched = apply_replay_setup_product(replay_context, selection);
    context.account_profile_id = std::move(selection.account_profile_id);
    context.trading_product_id = std::move(selection.trading_product_id);
    return enriched;
}

}  // namespace tav::instruments
