// indicator_engine_v2/IndicatorOutputCache.cpp
#include "indicator_engine_v2/IndicatorOutputCache.hpp"

#include <algorithm>
#include <utility>

namespace tav::indicator_engine_v2 {

CachedIndicatorOutput* IndicatorOutputCache::find(std::string_view indicator_id) noexcept {
    for (auto& entry : entries_) {
        if (entry.indicator_id == indicator_id) return &entry;
    }
    return nullptr;
}

const CachedIndicatorOutput& IndicatorOutputCache::set(std::string_view indicator_id, IndicatorOutputMap outputs,
                                                       bool visible) {
    ++revision_;
    if (CachedIndicatorOutput* entry = find(indicator_id)) {
        entry->outputs = std::move(outputs);
        entry->revision = revision_;
        entry->visible = visible;
        return *entry;
    }
    entries_.push_back(CachedIndicatorOutput{std::string(indicator_id), std::move(outputs), revision_, visible});
    return entries_.back();
}

const CachedIndicatorOutput* IndicatorOutputCache::get(std::string_view indicator_id) const noexcept {
    return const_cast<IndicatorOutputCache*>(this)->find(indicator_id);
}

void IndicatorOutputCache::remove(std::string_view indicator_id) {
    std::erase_if(entries_, [&](const CachedIndicatorOutput& entry) { return entry.indicator_id == indicator_id; });
}

void IndicatorOutputCache::set_visible(std::string_view indicator_id, bool visible) {
    if (CachedIndicatorOutput* entry = find(indicator_id)) entry->visible = visible;
}

void IndicatorOutputCache::clear() noexcept { entries_.clear(); }

}  // namespace tav::indicator_engine_v2
