// providers/data_providers/DataProviderRegistry.hpp
//
// The first-generation provider registry: each provider is filed under the
// normalised forms (trimmed, lower case) of its id, its display name and its
// metadata's id, so "Dukascopy", " DUKASCOPY " and ProviderId::DUKASCOPY all
// find the same provider. A key filed again is taken over by the newer
// provider. The process-wide default registry holds one BI5DataProvider.
//
// Threads: a registry is built before use and only read afterwards; the
// default registry is never changed after it is made.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "providers/data_providers/BI5DataProvider.hpp"
#include "providers/data_providers/IDataProvider.hpp"

namespace tav::providers::data_providers {

class DataProviderRegistry {
public:
    DataProviderRegistry() = default;

    //! Files `provider` under its keys (a null provider is ignored).
    void register_provider(std::shared_ptr<IDataProvider> provider);
    //! The provider filed under the normalised id; core::ValueError
    //! "Unsupported data provider: {id as passed}" otherwise.
    [[nodiscard]] std::shared_ptr<IDataProvider> get(std::string_view provider_id) const;
    [[nodiscard]] std::shared_ptr<IDataProvider> get(ProviderId provider_id) const;
    //! The distinct providers, in the order in which their keys were first filed.
    [[nodiscard]] std::vector<std::shared_ptr<IDataProvider>> all() const;

    //! Trimmed and lower-cased.
    [[nodiscard]] static std::string normalize(std::string_view provider_id);

private:
    void file(std::string key, const std::shared_ptr<IDataProvider>& provider);

    // Key order is filing order; taking a key over keeps its place.
    std::vector<std::pair<std::string, std::shared_ptr<IDataProvider>>> entries_;
};

//! The process-wide registry: one BI5DataProvider with backend "REZIR", under "dukascopy".
[[nodiscard]] const DataProviderRegistry& default_provider_registry();

//! The provider of that id from the default registry; fails as `get` does.
[[nodiscard]] std::shared_ptr<IDataProvider> get_data_provider(std::string_view provider_id = "Dukascopy");

//! The default Dukascopy provider's estimates, whichever provider the user chose.
[[nodiscard]] std::int64_t estimate_download_bytes(storage::RecordTimestamp start, storage::RecordTimestamp end);
[[nodiscard]] std::int64_t estimate_download_minutes(storage::RecordTimestamp start, storage::RecordTimestamp end);

}  // namespace tav::providers::data_providers
