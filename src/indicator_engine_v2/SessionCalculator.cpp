// indicator_engine_v2/SessionCalculator.cpp
#include "indicator_engine_v2/SessionCalculator.hpp"

namespace tav::indicator_engine_v2 {

int coerce_session_alpha(const core::Json& value) { return indicators::SessionIndicator::_coerce_alpha(value); }

std::string session_time_text_or(const core::Json& value, const std::string& fallback) {
    return indicators::SessionIndicator::_normalize_time_text(value, fallback);
}

std::optional<SessionOverlayData> UtcSessionCalculator::build_data(const core::CandleSeries* table,
                                                                   std::int64_t current_bar) const {
    const auto record = overlay_.build_data(table, current_bar);
    if (!record) return std::nullopt;
    SessionOverlayData overlay;
    overlay.name = record->name;
    overlay.color = record->color;
    overlay.alpha = record->alpha;
    overlay.ranges.assign(record->ranges.begin(), record->ranges.end());
    overlay.background_visible = record->background_visible;
    overlay.border_visible = record->border_visible;
    overlay.label_visible = record->label_visible;
    return overlay;
}

}  // namespace tav::indicator_engine_v2
