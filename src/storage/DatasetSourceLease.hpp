// storage/DatasetSourceLease.hpp
#pragma once

#include <cstdint>
#include <string>

namespace tav::storage {

//! What a reader was granted: the counters current at that moment. Readers
//! keep the two generations with their results so that work done against an
//! older version of the file, or in an older replay session, can be dropped.
struct DatasetSourceLease {
    std::string dataset_key;
    std::int64_t source_generation = 0;
    std::int64_t session_generation = 0;
    std::int64_t cancellation_generation = 0;

    bool operator==(const DatasetSourceLease&) const = default;
};

}  // namespace tav::storage
