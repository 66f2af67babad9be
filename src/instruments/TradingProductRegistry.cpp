// instruments/TradingProductRegistry.cpp
#include "instruments/TradingProductRegistry.hpp"

#include "instruments/registry_ids.hpp"

namespace tav::instruments {

TradingProductRegistry::TradingProductRegistry(std::vector<TradingProduct> products) {
    for (auto& product : products) {
        register_product(std::move(product));
    }
}

const TradingProduct& TradingProductRegistry::register_product(TradingProduct product) {
    const std::string id = product.product_id();
    if (products_.contains(id)) {
        throw TradingProductError("Trading product '" + id + "' is already registered.");
    }
    return products_.emplace(id, std::move(product)).first->second;
}

const TradingProduct& TradingProductRegistry::get(std::string_view product_id) const& {
    const auto found = products_.find(normalize_registry_id(product_id));
    if (found == products_.end()) {
        throw UnknownTradingProductError("Trading product '" + std::string(product_id) + "' is not registered.");
    }
    return found->second;
}

bool TradingProductRegistry::contains(std::string_view product_id) const {
    return products_.contains(normalize_registry_id(product_id));
}

std::vector<TradingProduct> TradingProductRegistry::all() const {
    std::vector<TradingProduct> products;
    products.reserve(products_.size());
    for (const auto& [id, product] : products_) {
        products.push_back(product);
    }
    return products;
}

}  // namespace tav::instruments
