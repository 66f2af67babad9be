// indicator_engine_v2/IndicatorOutputCache.hpp
//
// Calculation results by indicator, kept apart from what is published. One
// revision counter runs over the whole cache, so revisions rise strictly
// across all entries; an entry stored again keeps its place, one removed and
// stored again goes to the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "indicator_engine_v2/IndicatorPrimitive.hpp"

namespace tav::indicator_engine_v2 {

struct CachedIndicatorOutput {
    std::string indicator_id;
    IndicatorOutputMap outputs;
    std::int64_t revision = 0;
    bool visible = true;
    bool operator==(const CachedIndicatorOutput&) const = default;
};

class IndicatorOutputCache {
public:
    const CachedIndicatorOutput& set(std::string_view indicator_id, IndicatorOutputMap outputs, bool visible);
    [[nodiscard]] const CachedIndicatorOutput* get(std::string_view indicator_id) const noexcept;
    void remove(std::string_view indicator_id);
    //! Keeps outputs and revision; nothing happens without an entry.
    void set_visible(std::string_view indicator_id, bool visible);
    //! Drops every entry; the revision counter goes on.
    void clear() noexcept;
    //! The entries in insertion order.
    [[nodiscard]] const std::vector<CachedIndicatorOutput>& values() const noexcept { return entries_; }
    [[nodiscard]] std::int64_t revision() const noexcept { return revision_; }

private:
    [[nodiscard]] CachedIndicatorOutput* find(std::string_view indicator_id) noexcept;

    std::vector<CachedIndicatorOutput> entries_;
    std::int64_t revision_ = 0;
};

}  // namespace tav::indicator_engine_v2
