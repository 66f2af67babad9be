// indicator_engine_v2/IndicatorPrimitive.cpp
#include "indicator_engine_v2/IndicatorPrimitive.hpp"

#include <array>

namespace tav::indicator_engine_v2 {

namespace {
constexpr std::array<std::string_view, std::variant_size_v<IndicatorPrimitive>> KIND_NAMES{
    "GenericPrimitive",        "LinePrimitive",       "HistogramPrimitive",        "BandPrimitive",
    "MarkerPrimitive",         "RegionPrimitive",     "BackgroundFillPrimitive",   "SessionBoxPrimitive",
    "VerticalBoundaryPrimitive", "SessionLabelPrimitive"};
}  // namespace

std::string_view primitive_kind_name(const IndicatorPrimitive& primitive) noexcept {
    return KIND_NAMES[primitive.index()];
}

const std::string& primitive_output_key(const IndicatorPrimitive& primitive) noexcept {
    return std::visit([](const auto& kind) -> const std::string& { return kind.output_key; }, primitive);
}

bool primitive_visible(const IndicatorPrimitive& primitive) noexcept {
    return std::visit([](const auto& kind) { return kind.visible; }, primitive);
}

void IndicatorOutputMap::set(std::string key, IndicatorOutputValue value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

const IndicatorOutputValue* IndicatorOutputMap::find(std::string_view key) const noexcept {
    for (const auto& entry : entries_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

const IndicatorPrimitive* IndicatorOutputMap::find_primitive(std::string_view key) const noexcept {
    const IndicatorOutputValue* value = find(key);
    return value == nullptr ? nullptr : std::get_if<IndicatorPrimitive>(value);
}

}  // namespace tav::indicator_engine_v2
