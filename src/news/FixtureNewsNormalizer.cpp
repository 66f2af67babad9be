#include "news/FixtureNewsNormalizer.hpp"

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

const std::string_view ACTUAL = "actual";

std::optional<std::string> text_of(const core::Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return std::string(value.get<bool>() ? "True" : "False");
    }
    return core::dump_json(value);
}

// The text of a field that is present and not empty.
std::optional<std::string> non_empty(const core::Json& raw, std::string_view key) {
    auto text = raw_field_text(raw, key);
    if (text && text->empty()) {
        return std::nullopt;
    }
    return text;
}

bool is_true(const core::Json* value) {
    if (value == nullptr) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    return value->is_number() && value->get<double>() != 0.0;
}

std::vector<std::string> text_list(const core::Json& raw, std::string_view key) {
    std::vector<std::string> texts;
    const core::Json* list = core::find_key(raw, key);
    if (list == nullptr || list->is_null()) {
        return texts;
    }
    if (!list->is_array()) {
        throw core::TypeError("Raw news field '" + std::string(key) + "' must be a list.");
    }
    for (const core::Json& item : *list) {
        if (auto text = text_of(item)) {
            texts.push_back(std::move(*text));
        }
    }
    return texts;
}

}  // namespace

std::optional<std::string> raw_field_text(const core::Json& raw_event, std::string_view key) {
    const core::Json* value = core::find_key(raw_event, key);
    return value == nullptr ? std::nullopt : text_of(*value);
}

NormalizedNewsEvent FixtureNewsNormalizer::normalize(const core::Json& raw,
                                                     const ProviderNormalizationContext& context) const {
    if (!raw.is_object()) {
        throw core::TypeError("A raw news event must be a JSON object.");
    }
    NormalizedNewsEventFields event;
    event.provider_key = canonical_key(non_empty(raw, "provider_key").value_or(context.provider_key));
    event.title = std::string(core::trim_ascii(raw_field_text(raw, "title").value_or("")));
    event.currency = upper_ascii(core::trim_ascii(raw_field_text(raw, "currency").value_or("")));
    if (event.currency.empty()) {
        event.currency = "GLOBAL";
    }
    event.country = upper_ascii(core::trim_ascii(raw_field_text(raw, "country").value_or("")));
    const auto event_type_text = raw_field_text(raw, "event_type");
    event.impact = normalize_impact(raw_field_text(raw, "impact"), event_type_text);
    event.event_type = normalize_event_type(event_type_text);
    event.time_status = normalize_time_status(raw_field_text(raw, "time_status"));
    event.revision_status = normalize_revision_status(raw_field_text(raw, "revision_status"));

    const auto date_text = raw_field_text(raw, "local_date");
    if (!date_text) {
        throw core::ValueError("local_date is required.");
    }
    event.local_date = parse_date(*date_text);
    if (auto time_text = raw_field_text(raw, "local_time")) {
        event.local_time = std::string(core::trim_ascii(*time_text));
    }
    event.source_timezone = std::string(core::trim_ascii(raw_field_text(raw, "source_timezone").value_or("")));
    if (event.source_timezone.empty()) {
        event.source_timezone = "UTC";
    }
    event.normalized_title = normalize_text(event.title);

    const std::string date = format_date(event.local_date);
    event.provider_event_id = non_empty(raw, "provider_event_id")
                                  .value_or(stable_hash({event.provider_key, *event.normalized_title, event.currency,
                                                         event.country}));
    const std::string_view release_time = event.local_time && !event.local_time->empty()
                                              ? std::string_view(*event.local_time)
                                              : core::enum_text(event.time_status);
    event.provider_release_id =
        non_empty(raw, "provider_release_id").value_or(stable_hash({event.provider_event_id, date, release_time}));
    event.internal_event_id = non_empty(raw, "internal_event_id")
                                  .value_or("doza:event:v1:" + stable_hash({*event.normalized_title, event.currency,
                                                                            event.country,
                                                                            core::enum_text(event.event_type), date}));
    event.release_id = non_empty(raw, "release_id")
                           .value_or("doza:release:v1:" + stable_hash({event.internal_event_id,
                                                                       event.provider_release_id,
                                                                       core::enum_text(event.revision_status)}));

    ScheduledTime scheduled =
        normalize_scheduled_time(event.local_date, event.local_time, event.source_timezone, event.time_status);
    event.scheduled_utc = scheduled.instant;
    event.utc_offset_minutes = scheduled.utc_offset_minutes;
    event.timezone_confidence = std::move(scheduled.confidence);

    event.values.emplace(ACTUAL, NormalizedNewsValue::from_raw(raw_field_text(raw, ACTUAL),
                                                               is_true(core::find_key(raw, "actual_pending"))));
    for (const std::string_view slot : {"forecast", "previous", "revised"}) {
        event.values.emplace(slot, NormalizedNewsValue::from_raw(raw_field_text(raw, slot)));
    }

    event.source.provider_label = raw_field_text(raw, "provider_label");
    event.source.detail_url = raw_field_text(raw, "detail_url");
    event.source.export_url = raw_field_text(raw, "export_url");
    event.source.raw_payload_hash = stable_hash({core::dump_json(raw, core::JsonStyle::compact_sorted())});
    event.source.raw_payload_ref = "raw:sha256:" + *event.source.raw_payload_hash;
    event.source.provider_raw = raw;

    event.category = raw_field_text(raw, "category");
    event.tags = text_list(raw, "tags");
    event.provider_revision = raw_field_text(raw, "provider_revision");
    event.schema_version = non_empty(raw, "schema_version").value_or(context.schema_version);
    event.created_utc = context.generated_utc;
    event.updated_utc = context.generated_utc;
    return NormalizedNewsEvent(std::move(event));
}

}  // namespace tav::news
