// storage/VAZADatasetCapability.hpp
//
// The bounded replay-health result of a VAZA container, as
// inspect_vaza_replay_capability returns it. The value fields are filled only
// when the file opened and both coverage times were present and valid;
// otherwise they keep their defaults. Consumers grade a result as "Error",
// "Warning", "Notice" or "Passed" by the first non-empty list (grade()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::storage {

struct VAZADatasetCapability {
    //! No error was found.
    bool readable = false;
    //! Readable and the header's tick count is above 0.
    bool replayable = false;
    std::optional<int> version;
    //! Metadata symbol, trimmed, upper case.
    std::string symbol;
    //! Metadata provider, trimmed.
    std::string provider;
    //! First non-empty of "semantic_resolution", "timeframe", "data_type".
    std::string resolution;
    std::string schema;
    //! The metadata coverage envelope as ISO 8601 text ("+00:00").
    std::string start_timestamp;
    std::string end_timestamp;
    std::int64_t tick_count = 0;
    std::int64_t chunk_count = 0;
    //! Each without duplicates, in the order first found.
    std::vector<std::string> notices;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    //! "Error", "Warning", "Notice" or "Passed".
    [[nodiscard]] std::string_view grade() const noexcept {
        if (!errors.empty()) {
            return "Error";
        }
        if (!warnings.empty()) {
            return "Warning";
        }
        return notices.empty() ? "Passed" : "Notice";
    }

    friend bool operator==(const VAZADatasetCapability&, const VAZADatasetCapability&) = default;
};

}  // namespace tav::storage
