// instruments/ForexCurrencyGraph.hpp
//
// Routes from one currency to another over a set of supported pairs, always
// the same route for the same input. Each pair BASEQUOTE gives two edges:
// base to quote ("direct") and quote to base ("inverse").
//
// Route choice: a one-step route wins, a direct edge before an inverse one,
// then the smaller pair text. Otherwise the fewest hops (up to `max_hops`)
// win, and among equally short routes the smallest sequence of (target
// currency, pair, orientation) of their steps: the first intermediate
// currency alphabetically first, then by pair, and so on.
//
// Immutable after construction; may be shared between threads.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instruments/ConversionPath.hpp"
#include "instruments/forex_conversion.hpp"

namespace tav::instruments {

class ForexCurrencyGraph {
public:
    //! Validates every pair (ConversionContextError "Invalid supported Forex
    //! pair: 'x'."), drops duplicates and sorts; `max_hops` below 1 is a
    //! ConversionContextError.
    explicit ForexCurrencyGraph(const std::vector<std::string>& symbols, int max_hops = MAX_CONVERSION_HOPS);

    [[nodiscard]] const std::vector<std::string>& symbols() const noexcept { return symbols_; }
    [[nodiscard]] int max_hops() const noexcept { return max_hops_; }

    //! ConversionRouteUnavailable when no route of at most `max_hops` steps exists.
    [[nodiscard]] ConversionPath route(std::string_view source_currency, std::string_view target_currency) const;

    //! The sorted codes that have edges.
    [[nodiscard]] std::vector<std::string> currencies() const;

    //! Per graph currency, per distinct account currency (first-seen order),
    //! the route's classification or "unsupported".
    [[nodiscard]] std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> matrix(
        const std::vector<std::string>& account_currencies) const;

private:
    std::vector<std::string> symbols_;
    int max_hops_;
    //! Per currency its edges ordered by (target, pair, orientation).
    std::map<std::string, std::vector<ConversionGraphStep>, std::less<>> edges_;
};

}  // namespace tav::instruments
