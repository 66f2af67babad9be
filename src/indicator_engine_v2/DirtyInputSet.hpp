// indicator_engine_v2/DirtyInputSet.hpp
//
// What changed since the last calculation: source keys, dependency keys and
// the identifiers and types of indicators, plus the first changed bar.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tav::indicator_engine_v2 {

struct DirtyInputSet {
    std::set<std::string> keys;
    std::optional<std::int64_t> changed_from;
    bool full_rebuild = false;

    //! No keys, no first bar, a full rebuild.
    [[nodiscard]] static DirtyInputSet full() { return DirtyInputSet{{}, std::nullopt, true}; }
    bool operator==(const DirtyInputSet&) const = default;
};

}  // namespace tav::indicator_engine_v2
