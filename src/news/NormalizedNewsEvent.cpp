#include "news/NormalizedNewsEvent.hpp"

#include "core/IsoTime.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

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
    fields_.title = std::string(core::trim_ascii(fields_.title));
    if (!fields_.normalized_title || fields_.normalized_title->empty()) {
        fields_.normalized_title = normalize_text(fields_.title);
    }
}

}  // namespace tav::news
