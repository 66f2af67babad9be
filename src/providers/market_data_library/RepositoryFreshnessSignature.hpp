// providers/market_data_library/RepositoryFreshnessSignature.hpp
//
// What the library's files look like on disk, from file-system metadata
// alone (never a dataset payload): the manager window compares two of them
// to know whether a reopening must rebuild its catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tav::storage {
class DataRepository;
}

namespace tav::providers {

struct FreshnessEntry {
    //! "storage", "candle", "tick", "metadata" or "symbols".
    std::string kind;
    std::string path;
    //! -1 when the file's status cannot be read; unused for "storage".
    std::int64_t size_bytes = -1;
    std::int64_t modified_ns = -1;

    bool operator==(const FreshnessEntry&) const = default;
};

using RepositoryFreshnessSignature = std::vector<FreshnessEntry>;

//! ("storage", data path), the candle then tick dataset files sorted by name,
//! the ".metadata.json" files sorted by path, then the symbols file.
[[nodiscard]] RepositoryFreshnessSignature repository_freshness_signature(const storage::DataRepository& repository);

}  // namespace tav::providers
