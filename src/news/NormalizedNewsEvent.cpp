#include "news/NormalizedNewsEvent.hpp"

#include <algorithm>

#include "core/IsoTime.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

bool same_mapping(const core::Json& a, const core::Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a.items()) {
            const core::Json* other = core::find_key(b, key);
            if (other == nullptr || !same_mapping(value, *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_mapping);
    }
    return a == b;
}

}  // namespace

bool operator==(const NormalizedNewsSource& a, const NormalizedNewsSource& b) {
    return a.provider_label == b.provider_label && a.detail_url == b.detail_url && a.export_url == b.export_url &&
           a.raw_payload_ref == b.raw_payload_ref && a.raw_payload_hash == b.raw_payload_hash &&
           same_mapping(a.provider_raw, b.provider_raw);
}

NormalizedNewsValue NormalizedNewsValue::from_raw(std::optional<std::string_view> value, bool pending) {
    NormalizedNewsValue slot;
    if (!value) {
        slot.value_status = pending ? NewsValueStatus::PENDING : NewsValueStatus::MISSING;
        return slot;
    }
    const std::string_view text = core::trim_ascii(*value);
    slot.raw = std::string(text);
    if (text.empty()) {
        slot.value_status = NewsValueStatus::MISSING;
        return slot;
    }
    slot.normalized_text = slot.raw;
    ParsedNewsNumber number = parse_numeric_value(text);
    slot.numeric_value = number.value;
    slot.unit = std::move(number.unit);
    slot.scale = number.scale;
    slot.value_status = NewsValueStatus::AVAILABLE;
    return slot;
}

NormalizedNewsEvent::NormalizedNewsEvent(NormalizedNewsEventFields fields) : fields_(std::move(fields)) {
    fields_.provider_key = canonical_key(fields_.provider_key);
    fields_.currency = upper_ascii(core::trim_ascii(fields_.currency));
    fields_.country = upper_ascii(core::trim_ascii(fields_.country));
    if (const std::string_view title = core::trim_ascii(fields_.title); title.size() != fields_.title.size()) {
        fields_.title = std::string(title);
    }
    if (!fields_.normalized_title || fields_.normalized_title->empty()) {
        fields_.normalized_title = normalize_text(fields_.title);
    }
}

}  // namespace tav::news
