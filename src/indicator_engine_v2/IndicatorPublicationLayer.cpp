// indicator_engine_v2/IndicatorPublicationLayer.cpp
#include "indicator_engine_v2/IndicatorPublicationLayer.hpp"

namespace tav::indicator_engine_v2 {

std::vector<PublishedIndicatorOutput> IndicatorPublicationLayer::publish_visible() const {
    std::vector<PublishedIndicatorOutput> published;
    for (const CachedIndicatorOutput& entry : output_cache_->values()) {
        if (!entry.visible) continue;
        PublishedIndicatorOutput publication{entry.indicator_id, {}, entry.revision};
        for (const auto& [key, value] : entry.outputs) {
            const auto* primitive = std::get_if<IndicatorPrimitive>(&value);
            if (primitive != nullptr && primitive_visible(*primitive)) publication.outputs.push_back(*primitive);
        }
        if (!publication.outputs.empty()) published.push_back(std::move(publication));
    }
    return published;
}

}  // namespace tav::indicator_engine_v2
