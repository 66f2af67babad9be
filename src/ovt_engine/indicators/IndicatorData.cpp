// ovt_engine/indicators/IndicatorData.cpp
#include "ovt_engine/indicators/IndicatorData.hpp"

namespace tav::ovt_engine {

IndicatorSeriesData IndicatorData::main_series() const {
    IndicatorSeriesData main;
    main.output_key = "main";
    main.primitive = "line";
    main.values = values;
    main.color = color;
    main.width = width;
    main.style = style;
    return main;
}

bool same_indicator_data(const IndicatorDataList& a, const IndicatorDataList& b) noexcept {
    if (a == b) {
        return true;
    }
    const bool a_empty = !a || a->empty();
    const bool b_empty = !b || b->empty();
    if (a_empty || b_empty) {
        return a_empty && b_empty;
    }
    return *a == *b;
}

std::vector<OverlayCompositionEntry> overlay_composition_signature(const IndicatorDataList& data) {
    std::vector<OverlayCompositionEntry> out;
    if (!data) {
        return out;
    }
    for (const IndicatorData& record : *data) {
        if (record.is_overlay()) {
            out.push_back({record.indicator_id, record.indicator_type, record.visible});
        }
    }
    return out;
}

std::vector<std::string> pane_indicator_ids(const IndicatorDataList& data) {
    std::vector<std::string> out;
    if (!data) {
        return out;
    }
    for (const IndicatorData& record : *data) {
        if (record.visible && !record.is_overlay()) {
            out.push_back(record.indicator_id);
        }
    }
    return out;
}

}  // namespace tav::ovt_engine
