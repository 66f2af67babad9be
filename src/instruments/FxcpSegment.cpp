// instruments/FxcpSegment.cpp
#include "instruments/FxcpSegment.hpp"

#include <cmath>
#include <cstdint>

#include "instruments/ConversionGraphStep.hpp"

namespace tav::instruments {
namespace {

core::Json optional_number(const std::optional<std::int64_t>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

std::optional<std::int64_t> whole_number(const core::Json& mapping, const char* key) {
    const core::Json* value = core::find_key(mapping, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX
                   ? std::nullopt
                   : std::optional<std::int64_t>(value->get<std::int64_t>());
    }
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

}  // namespace

core::Json FxcpSegment::to_json() const {
    core::Json mapping = core::Json::object();
    mapping["segment_id"] = segment_id;
    mapping["pair"] = pair;
    mapping["provider_id"] = provider_id;
    mapping["coverage_start"] = coverage_start;
    mapping["coverage_end"] = coverage_end;
    mapping["observation_start"] = observation_start;
    mapping["observation_end"] = observation_end;
    mapping["observation_count"] = optional_number(observation_count);
    mapping["path"] = path;
    mapping["fingerprint"] = fingerprint;
    mapping["source_kind"] = source_kind;
    mapping["source_fingerprint"] = source_fingerprint;
    mapping["price_semantic"] = price_semantic;
    mapping["format_version"] = optional_number(format_version);
    return mapping;
}

FxcpSegment FxcpSegment::from_json(const core::Json& mapping) {
    FxcpSegment segment;
    segment.segment_id = mapping_text(mapping, "segment_id");
    segment.pair = mapping_text(mapping, "pair");
    segment.provider_id = mapping_text(mapping, "provider_id");
    segment.coverage_start = mapping_text(mapping, "coverage_start");
    segment.coverage_end = mapping_text(mapping, "coverage_end");
    segment.observation_start = mapping_text(mapping, "observation_start");
    segment.observation_end = mapping_text(mapping, "observation_end");
    segment.observation_count = whole_number(mapping, "observation_count");
    segment.path = mapping_text(mapping, "path");
    segment.fingerprint = mapping_text(mapping, "fingerprint");
    segment.source_kind = mapping_text(mapping, "source_kind");
    segment.source_fingerprint = mapping_text(mapping, "source_fingerprint");
    segment.price_semantic = mapping_text(mapping, "price_semantic");
    segment.format_version = whole_number(mapping, "format_version");
    return segment;
}

}  // namespace tav::instruments
