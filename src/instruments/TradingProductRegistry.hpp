// instruments/TradingProductRegistry.hpp
//
// Trading products by normalised id. Built once and then only read; it has no
// lock and lives on the GUI thread like its callers.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/TradingProduct.hpp"
#include "instruments/TradingProductErrors.hpp"

namespace tav::instruments {

class TradingProductRegistry {
public:
    //! Registers each product in order. Throws TradingProductError for a duplicate id.
    explicit TradingProductRegistry(std::vector<TradingProduct> products = {});

    //! Throws TradingProductError "Trading product '{product_id}' is already
    //! registered." (the normalised id); the registry keeps its content.
    const TradingProduct& register_product(TradingProduct product);
    //! Looked up by normalised id. Throws UnknownTradingProductError "Trading
    //! product '{product_id}' is not registered." (the id as given).
    [[nodiscard]] const TradingProduct& get(std::string_view product_id) const&;
    //! A copy, so that a lookup in a temporary registry leaves nothing dangling.
    [[nodiscard]] TradingProduct get(std::string_view product_id) && {
        return static_cast<const TradingProductRegistry&>(*this).get(product_id);
    }
    [[nodiscard]] bool contains(std::string_view product_id) const;
    //! Every product, ordered by id.
    [[nodiscard]] std::vector<TradingProduct> all() const;
    [[nodiscard]] std::size_t size() const noexcept { return products_.size(); }

private:
    std::map<std::string, TradingProduct, std::less<>> products_;
};

}  // namespace tav::instruments
