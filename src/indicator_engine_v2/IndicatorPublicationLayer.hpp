// indicator_engine_v2/IndicatorPublicationLayer.hpp
//
// What reaches the chart, read from the output cache only: publishing never
// calls a model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indicator_engine_v2/IndicatorOutputCache.hpp"

namespace tav::indicator_engine_v2 {

struct PublishedIndicatorOutput {
    std::string indicator_id;
    std::vector<IndicatorPrimitive> outputs;
    std::int64_t revision = 0;
    bool operator==(const PublishedIndicatorOutput&) const = default;
};

class IndicatorPublicationLayer {
public:
    explicit IndicatorPublicationLayer(IndicatorOutputCache& output_cache) : output_cache_(&output_cache) {}

    //! For each visible entry in cache order, its visible primitives in output
    //! order; an entry left with none is not published.
    [[nodiscard]] std::vector<PublishedIndicatorOutput> publish_visible() const;
    [[nodiscard]] IndicatorOutputCache& output_cache() const noexcept { return *output_cache_; }

private:
    IndicatorOutputCache* output_cache_;
};

}  // namespace tav::indicator_engine_v2
