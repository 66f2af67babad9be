// indicators/IndicatorLibraryRegistry.cpp
#include "indicators/IndicatorLibraryRegistry.hpp"

#include <algorithm>
#include <utility>

#include "core/Errors.hpp"

namespace tav::indicators {

namespace {

bool listed_before(const IndicatorLibraryEntry* a, const IndicatorLibraryEntry* b) noexcept {
    if (a->order() != b->order()) return a->order() < b->order();
    return a->folded_name() < b->folded_name();
}

bool known_family(std::string_view family) noexcept {
    return std::find(KNOWN_FAMILIES.begin(), KNOWN_FAMILIES.end(), family) != KNOWN_FAMILIES.end();
}

}  // namespace

IndicatorLibraryRegistry::IndicatorLibraryRegistry(std::vector<IndicatorLibraryEntry> entries) {
    for (IndicatorLibraryEntry& entry : entries) register_entry(std::move(entry));
}

void IndicatorLibraryRegistry::register_entry(IndicatorLibraryEntry entry) {
    if (by_type_.contains(entry.indicator_type())) {
        throw core::ValueError("Indicator library entry already registered: " + entry.indicator_type());
    }
    std::vector<std::string> unknown;
    for (const std::string& family : entry.families()) {
        if (!known_family(family) && std::find(unknown.begin(), unknown.end(), family) == unknown.end()) {
            unknown.push_back(family);
        }
    }
    if (!unknown.empty()) {
        std::sort(unknown.begin(), unknown.end());
        std::string names = "[";
        for (std::size_t i = 0; i < unknown.size(); ++i) {
            if (i > 0) names += ", ";
            names += "'" + unknown[i] + "'";
        }
        names += "]";
        throw core::ValueError("Unknown indicator family: " + names);
    }
    auto owned = std::make_unique<const IndicatorLibraryEntry>(std::move(entry));
    const IndicatorLibraryEntry* stored = owned.get();
    entries_.push_back(std::move(owned));
    by_type_.emplace(stored->indicator_type(), stored);
    if (stored->visible()) {
        listing_.insert(std::upper_bound(listing_.begin(), listing_.end(), stored, listed_before), stored);
    }
}

const IndicatorLibraryEntry* IndicatorLibraryRegistry::find(std::string_view indicator_type) const noexcept {
    const auto found = by_type_.find(indicator_type);
    return found == by_type_.end() ? nullptr : found->second;
}

const IndicatorLibraryEntry* IndicatorLibraryRegistry::find_visible(std::string_view indicator_type) const noexcept {
    const IndicatorLibraryEntry* found = find(indicator_type);
    return found != nullptr && found->visible() ? found : nullptr;
}

const IndicatorLibraryEntry& IndicatorLibraryRegistry::entry(std::string_view indicator_type) const {
    const IndicatorLibraryEntry* found = find(indicator_type);
    if (found == nullptr) throw core::KeyError("'" + std::string(indicator_type) + "'");
    return *found;
}

std::vector<const IndicatorLibraryEntry*> IndicatorLibraryRegistry::entries(
    std::optional<std::string_view> family) const {
    if (!family) return listing_;
    std::vector<const IndicatorLibraryEntry*> result;
    for (const IndicatorLibraryEntry* entry : listing_) {
        if (entry->in_family(*family)) result.push_back(entry);
    }
    return result;
}

std::vector<const IndicatorLibraryEntry*> IndicatorLibraryRegistry::search(std::string_view query) const {
    std::vector<const IndicatorLibraryEntry*> result;
    search_into(query, result);
    return result;
}

void IndicatorLibraryRegistry::search_into(std::string_view query,
                                           std::vector<const IndicatorLibraryEntry*>& out) const {
    out.clear();
    const std::string folded = case_fold(trim_text(query));
    for (const IndicatorLibraryEntry* entry : listing_) {
        if (entry->matches_folded(folded)) out.push_back(entry);
    }
    // The listing is already by order and name, so a stable partition by the
    // prefix test gives the full ranking.
    std::stable_partition(out.begin(), out.end(), [&folded](const IndicatorLibraryEntry* entry) {
        return entry->starts_with_folded(folded);
    });
}

std::vector<IndicatorLibraryEntry> builtin_indicator_library_entries() {
    using K = std::vector<std::string>;
    const std::string indicator(SELECTION_INDICATOR);
    const std::string session(SELECTION_SESSION);
    std::vector<IndicatorLibraryEntry> entries;
    const auto add = [&entries](std::string type, std::string name, K families, K keywords, std::string icon,
                                int order, const std::string& kind) {
        entries.emplace_back(std::move(type), std::move(name), std::move(families), std::move(keywords),
                             std::move(icon), order, true, kind);
    };
    add("EMA", "EMA", {"Trend"}, {"exponential moving average"}, "E", 10, indicator);
    add("SMA", "SMA", {"Trend"}, {"simple moving average"}, "S", 20, indicator);
    add("WMA", "WMA", {"Trend"}, {"weighted moving average"}, "W", 30, indicator);
    add("VWMA", "VWMA", {"Trend"}, {"volume weighted moving average"}, "V", 40, indicator);
    add("VWAP", "VWAP", {"Trend", "Volume"}, {"volume weighted average price"}, "V", 50, indicator);
    add("ADX", "ADX", {"Trend"}, {"average directional index", "di directional"}, "A", 60, indicator);
    add("SUPERTREND", "Supertrend", {"Trend"}, {"super trend", "atr trend"}, "S", 70, indicator);
    add("ICHIMOKU", "Ichimoku Cloud", {"Trend"}, {"tenkan kijun senkou chikou cloud"}, "I", 80, indicator);
    add("RSI", "RSI", {"Momentum"}, {"relative strength index"}, "R", 110, indicator);
    add("MACD", "MACD", {"Momentum"}, {"moving average convergence divergence"}, "M", 120, indicator);
    add("STOCHASTIC", "Stochastic", {"Momentum"}, {"stoch oscillator"}, "S", 130, indicator);
    add("WILLIAMS_R", "Williams %R", {"Momentum"}, {"williams r percent range"}, "W", 140, indicator);
    add("CCI", "CCI", {"Momentum"}, {"commodity channel index"}, "C", 150, indicator);
    add("ATR", "ATR", {"Volatility"}, {"average true range"}, "A", 210, indicator);
    add("BOLLINGER_BANDS", "Bollinger Bands", {"Volatility"}, {"bb bands boll"}, "B", 220, indicator);
    add("DONCHIAN_CHANNEL", "Donchian Channel", {"Volatility"}, {"price channel"}, "D", 230, indicator);
    add("KELTNER_CHANNEL", "Keltner Channel", {"Volatility"}, {"atr channel"}, "K", 240, indicator);
    add("OBV", "On Balance Volume", {"Volume"}, {"obv cumulative volume"}, "O", 310, indicator);
    add("MFI", "Money Flow Index", {"Volume"}, {"mfi money flow"}, "M", 320, indicator);
    add("SESSION_LONDON", "London Session", {"Sessions"}, {"london market hours"}, "L", 410, session);
    add("SESSION_NEW_YORK", "New York Session", {"Sessions"}, {"ny new york market hours"}, "N", 420, session);
    add("SESSION_TOKYO", "Asia Session", {"Sessions"}, {"tokyo asian asia market hours"}, "A", 430, session);
    add("CUSTOM_SESSION", "Custom Session", {"Sessions"}, {"manage session hours"}, "+", 440,
        std::string(SELECTION_SESSION_MANAGER));
    add("REMOVE_SESSION_OVERLAY", "✕ Remove Session Overlay", {"Sessions"},
        {"clear active session shading labels overlay"}, "✕", 450, std::string(SELECTION_SESSION_REMOVE));
    return entries;
}

const IndicatorLibraryRegistry& indicator_library_registry() {
    static const IndicatorLibraryRegistry registry(builtin_indicator_library_entries());
    return registry;
}

}  // namespace tav::indicators
