// instruments/replay_setup_product_context.cpp
#include "instruments/replay_setup_product_context.hpp"

#include <algorithm>
#include <cctype>

#include "core/IsoTime.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/default_trading_products.hpp"

namespace tav::instruments {

using core::InstrumentType;
using core::MarketId;

namespace {

struct MarketChoices {
    std::string_view market;
    std::vector<std::pair<std::string, std::string>> choices;
};

const std::vector<MarketChoices>& product_choice_table() {
    static const std::vector<MarketChoices> TABLE{
        {"Forex", {{"FOREX_STANDARD", "Forex Standard"}, {"FOREX_MICRO", "Forex Micro"}, {"FOREX_ECN", "Forex ECN"}}},
        {"Indian Stocks", {{"NSE_DELIVERY", "NSE Delivery"}, {"NSE_MIS", "NSE MIS"}, {"NSE_MTF", "NSE MTF"}}},
        {"US Stocks", {{"US_STOCKS_CFD", "US Stocks CFD"}}},
    };
    return TABLE;
}

struct MarketDefault {
    std::string product_id;
    std::string currency;
};

MarketDefault market_default(std::string_view market) {
    if (market == "Forex") {
        return {"FOREX_STANDARD", "USD"};
    }
    if (market == "Indian Stocks") {
        return {"NSE_DELIVERY", "INR"};
    }
    if (market == "US Stocks") {
        return {"US_STOCKS_CFD", "USD"};
    }
    return {"", "USD"};
}

const TradingProductRegistry& product_registry() {
    static const TradingProductRegistry REGISTRY = default_trading_product_registry();
    return REGISTRY;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return out;
}

std::string title_case(std::string_view text) {
    std::string out(text);
    bool word_start = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalpha(u)) {
            word_start = true;
            continue;
        }
        c = static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
        word_start = false;
    }
    return out;
}

//! The letters of a symbol, in upper case, without any other character.
std::string symbol_letters(std::string_view symbol) {
    std::string letters;
    for (const char c : symbol) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return letters;
}

bool accepts(const TradingProduct& product, MarketId market, InstrumentType type) {
    const auto& markets = product.market_ids();
    const auto& types = product.instrument_types();
    return (markets.empty() || std::find(markets.begin(), markets.end(), market) != markets.end()) &&
           (types.empty() || std::find(types.begin(), types.end(), type) != types.end());
}

bool is_trusted_forex_profile(const ReplayAccountProfile* profile) {
    if (profile == nullptr) {
        return false;
    }
    const TradingProductRegistry& registry = product_registry();
    return std::any_of(profile->supported_trading_product_ids.begin(), profile->supported_trading_product_ids.end(),
                       [&](const std::string& id) {
                           return registry.contains(id) &&
                                  accepts(registry.get(id), MarketId::FOREX, InstrumentType::CURRENCY_PAIR);
                       });
}

ReplaySetupCompatibilityResult incompatible(std::string message, std::string profile_id) {
    ReplaySetupCompatibilityResult result;
    result.compatible = false;
    result.message = std::move(message);
    result.account_profile_id = std::move(profile_id);
    return result;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> trading_product_choices(std::string_view market) {
    for (const auto& entry : product_choice_table()) {
        if (entry.market == market) {
            return entry.choices;
        }
    }
    return {};
}

std::string trading_product_display_name(std::string_view product_id) {
    const std::string id = upper_ascii(core::trim_ascii(product_id));
    if (id.empty()) {
        return {};
    }
    for (const auto& entry : product_choice_table()) {
        for (const auto& [choice_id, name] : entry.choices) {
            if (choice_id == id) {
                return name;
            }
        }
    }
    std::string spaced = id;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    return title_case(spaced);
}

const std::vector<ReplayAccountProfile>& replay_account_profiles() noexcept {
    static const std::vector<ReplayAccountProfile> PROFILES{
        {"FOREX_STANDARD", "Forex Standard", {"FOREX_STANDARD", "CFD_STANDARD"}},
        {"FOREX_MICRO", "Forex Micro", {"FOREX_MICRO"}},
        {"FOREX_ECN", "Forex ECN", {"FOREX_ECN", "CFD_STANDARD"}},
        {"NSE_DELIVERY", "NSE Delivery", {"NSE_DELIVERY"}},
        {"NSE_MIS", "NSE MIS", {"NSE_MIS"}},
        {"NSE_MTF", "NSE MTF", {"NSE_MTF"}},
        {"US_STOCKS_CFD", "US Stocks CFD", {"US_STOCKS_CFD"}},
    };
    return PROFILES;
}

const ReplayAccountProfile* replay_account_profile(std::string_view profile_id) noexcept {
    for (const auto& profile : replay_account_profiles()) {
        if (profile.profile_id == profile_id) {
            return &profile;
        }
    }
    return nullptr;
}

std::string replay_setup_profile_id(const ReplaySetupSelection& selection) {
    const std::string& chosen =
        !selection.account_profile_id.empty() ? selection.account_profile_id : selection.trading_product_id;
    return upper_ascii(core::trim_ascii(chosen));
}

void apply_replay_market_defaults(ReplaySetupSelection& selection, std::string_view market, bool market_changed) {
    const MarketDefault defaults = market_default(market);
    const auto offered = trading_product_choices(market);
    std::string choice = upper_ascii(!selection.account_profile_id.empty() ? selection.account_profile_id
                                                                           : selection.trading_product_id);
    const bool is_offered =
        std::any_of(offered.begin(), offered.end(), [&](const auto& entry) { return entry.first == choice; });
    if (!is_offered) {
        choice = offered.empty() ? std::string() : defaults.product_id;
    }
    selection.account_profile_id = choice;
    selection.trading_product_id = choice;
    if (market_changed) {
        selection.account_currency = defaults.currency;
    }
}

std::string validate_replay_setup_product(const ReplaySetupSelection& selection) {
    const std::string profile_id = replay_setup_profile_id(selection);
    if (profile_id.empty()) {
        return "Select an Account Profile before launching replay.";
    }
    const ReplayAccountProfile* profile = replay_account_profile(profile_id);
    if (profile == nullptr) {
        return "Account Profile '" + profile_id + "' is not available.";
    }
    for (const auto& product_id : profile->supported_trading_product_ids) {
        if (!product_registry().contains(product_id)) {
            return "Account Profile '" + profile_id + "' references unavailable product '" + product_id + "'.";
        }
    }
    return {};
}

ReplaySetupCompatibilityResult validate_replay_setup_compatibility(const ReplayInstrumentContext& replay_context,
                                                                   const ReplaySetupSelection& selection) {
    const std::string profile_id = replay_setup_profile_id(selection);
    if (std::string message = validate_replay_setup_product(selection); !message.empty()) {
        return incompatible(std::move(message), profile_id);
    }
    const ReplayAccountProfile& profile = *replay_account_profile(profile_id);
    const Instrument instrument = Instrument::from_replay_context(replay_context);
    const TradingProduct* chosen = nullptr;
    for (const auto& product_id : profile.supported_trading_product_ids) {
        const TradingProduct& product = product_registry().get(product_id);
        if (product.is_compatible(instrument)) {
            chosen = &product;
            break;
        }
    }
    if (chosen == nullptr) {
        return incompatible(profile.display_name + " does not support a trading product for " +
                                std::string(core::enum_text(instrument.market_id())) + "/" +
                                std::string(core::enum_text(instrument.instrument_type())) + ".",
                            profile_id);
    }

    ReplayInstrumentContextFields fields = replay_context.fields();
    if (!fields.metadata.is_object()) {
        fields.metadata = core::Json::object();
    }
    fields.metadata["account_profile_id"] = profile_id;
    fields.metadata["trading_product_id"] = chosen->product_id();
    fields.metadata["trading_product_source"] = "replay_setup_account_profile";

    ReplaySetupCompatibilityResult result;
    result.compatible = true;
    result.account_profile_id = profile_id;
    result.trading_product_id = chosen->product_id();
    result.replay_context.emplace(std::move(fields));
    return result;
}

ReplayInstrumentContext apply_replay_setup_product(const ReplayInstrumentContext& replay_context,
                                                   ReplaySetupSelection& selection) {
    ReplayInstrumentContextFields fields = replay_context.fields();
    const std::string& market = selection.selected_market;
    if (market == "Indian Stocks") {
        if (fields.instrument_type == InstrumentType::UNKNOWN) {
            fields.instrument_type = InstrumentType::EQUITY;
        }
        if (fields.quote_currency.empty()) {
            fields.quote_currency = "INR";
        }
        if (!fields.tick_size || *fields.tick_size == 0.0) {
            fields.tick_size = 0.05;
        }
        if (!fields.price_precision) {
            fields.price_precision = 2;
        }
    } else if (market == "US Stocks") {
        // A US dataset imported without its kind is a stock quoted in dollars.
        if (fields.instrument_type == InstrumentType::UNKNOWN) {
            fields.instrument_type = InstrumentType::EQUITY;
        }
        if (fields.quote_currency.empty()) {
            fields.quote_currency = "USD";
        }
        if (!fields.tick_size || *fields.tick_size == 0.0) {
            fields.tick_size = 0.01;
        }
        if (!fields.price_precision) {
            fields.price_precision = 2;
        }
    } else if (market == "Forex") {
        const bool trusted = is_trusted_forex_profile(replay_account_profile(replay_setup_profile_id(selection)));
        const std::string letters = symbol_letters(fields.display_symbol);
        const bool looks_like_pair = letters.size() == 6;
        if (fields.instrument_type == InstrumentType::UNKNOWN && trusted && looks_like_pair) {
            fields.instrument_type = InstrumentType::CURRENCY_PAIR;
        }
        if (fields.market_id == MarketId::UNKNOWN && fields.instrument_type == InstrumentType::CURRENCY_PAIR &&
            trusted && looks_like_pair) {
            fields.market_id = MarketId::FOREX;
        }
        if (fields.exchange_id == core::ExchangeId::UNKNOWN && fields.market_id == MarketId::FOREX) {
            fields.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
        }
        if (fields.quote_currency.empty() && looks_like_pair) {
            fields.quote_currency = letters.substr(3);
        }
    }

    const ReplayInstrumentContext completed(std::move(fields));
    ReplaySetupCompatibilityResult result = validate_replay_setup_compatibility(completed, selection);
    if (!result.compatible) {
        throw ReplaySetupProductError(result.message);
    }
    selection.account_profile_id = result.account_profile_id;
    selection.trading_product_id = result.trading_product_id;
    return std::move(*result.replay_context);
}

}  // namespace tav::instruments
