// providers/indian_market_provider/IndianExchangeRegistry.hpp
//
// The Indian exchanges the providers serve and where to look them up.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"

namespace tav::providers::indian {

struct IndianExchangeDefinition {
    core::ExchangeId exchange_id;
    std::string display_name;
    core::MarketId market_id;
    std::string timezone_name{INDIAN_TIMEZONE};
    std::string currency = "INR";
    std::map<std::string, std::string> metadata{};

    bool operator==(const IndianExchangeDefinition&) const = default;
};

//! NSE ("National Stock Exchange of India") then BSE ("BSE Limited").
[[nodiscard]] std::vector<IndianExchangeDefinition> default_indian_exchanges();

class IndianExchangeRegistry {
public:
    //! The given definitions; none registers the default exchanges.
    explicit IndianExchangeRegistry(const std::vector<IndianExchangeDefinition>& exchanges = {});

    //! Stores the definition under its id, replacing an earlier one; the id is not checked.
    const IndianExchangeDefinition& register_exchange(IndianExchangeDefinition exchange);
    //! The definition of the normalised exchange. Throws core::KeyError
    //! "Unsupported Indian exchange: {exchange_id}" (also from normalisation).
    [[nodiscard]] const IndianExchangeDefinition& get(const core::EnumOrText<core::ExchangeId>& exchange_id) const;
    //! Every definition, ordered by the text of its exchange id.
    [[nodiscard]] std::vector<IndianExchangeDefinition> all() const;

private:
    //! Keyed by the id's text, so iteration is the listing order.
    std::map<std::string, IndianExchangeDefinition, std::less<>> exchanges_;
};

}  // namespace tav::providers::indian
