// ovt_engine/indicators/IndicatorData.cpp
#include "ovt_engine/indicators/IndicatorData.hpp"

#include <algorithm>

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

std::optional<std::pair<double, double>> overlay_value_range(const IndicatorDataList& data, std::int64_t start,
                                                             std::int64_t end) {
    std::optional<std::pair<double, double>> range;
    if (!data) {
        return range;
    }
    const auto widen = [&](const IndicatorValues& values, int offset) {
        const std::int64_t first = std::max<std::int64_t>(0, start - offset);
        const std::int64_t last = std::min(static_cast<std::int64_t>(values.size()), end - offset);
        for (std::int64_t i = first; i < last; ++i) {
            if (const std::optional<double> value = values.finite_at(i)) {
                range = range ? std::pair{std::min(range->first, *value), std::max(range->second, *value)}
                              : std::pair{*value, *value};
            }
        }
    };
    for (const IndicatorData& record : *data) {
        if (!record.is_overlay() || !record.visible) {
            continue;
        }
        if (record.series.empty()) {
            widen(record.values, 0);
        }
        for (const IndicatorSeriesData& series : record.series) {
            if (series.visible && series.primitive == "line") {
                widen(series.values, series.logical_offset);
            }
        }
        for (const IndicatorBandData& band : record.bands) {
            if (band.visible) {
                widen(band.upper, band.logical_offset);
                widen(band.lower, band.logical_offset);
            }
        }
    }
    return range;
}

}  // namespace tav::ovt_engine
