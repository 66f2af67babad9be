#include "news/DOZAFormat.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <type_traits>
#include <span>
#include <vector>

#include "core/IsoTime.hpp"
#include "core/JsonFragments.hpp"
#include "news/NewsJson.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NormalizedNewsEventValidator.hpp"

namespace tav::news {

namespace {

using core::Json;

// The nesting the JSON writer accepts; deeper values are left to it and its refusal.
constexpr int DOZA_RAW_MAX_DEPTH = 1000;

bool holds_fraction(const Json& value) {
    if (value.is_number_float()) {
        return true;
    }
    if (value.is_structured()) {
        for (const Json& item : value) {
            if (holds_fraction(item)) {
                return true;
            }
        }
    }
    return false;
}

Json value_record(const NormalizedNewsValue& value) {
    return {{"raw", optional_json(value.raw)},
            {"normalized_text", optional_json(value.normalized_text)},
            {"numeric_value", value.numeric_value ? Json(value.numeric_value->to_sci_string()) : Json(nullptr)},
            {"unit", optional_json(value.unit)},
            {"scale", optional_json(value.scale)},
            {"value_status", enum_json(value.value_status)}};
}

Json source_record(const NormalizedNewsSource& source) {
    if (holds_fraction(source.provider_raw)) {
        throw DOZADatabaseError("DOZA records cannot hold fractional numbers: provider_raw.");
    }
    return {{"provider_label", optional_json(source.provider_label)},
            {"detail_url", optional_json(source.detail_url)},
            {"export_url", optional_json(source.export_url)},
            {"raw_payload_ref", optional_json(source.raw_payload_ref)},
            {"raw_payload_hash", optional_json(source.raw_payload_hash)},
            {"provider_raw", source.provider_raw}};
}

// ---- writing a record as text -------------------------------------------------------------
// The record's members in code-point order of their keys, each written with the JSON
// writer's own pieces, so the text is that of the tree doza_event_record builds.

const core::JsonStyle& doza_record_text_style() {
    static const core::JsonStyle style = core::JsonStyle::compact_sorted();
    return style;
}

void doza_record_text(std::string& out, std::string_view text) {
    core::append_json_string(out, text, doza_record_text_style());
}

template <typename T>
void doza_record_optional(std::string& out, const std::optional<T>& value) {
    if (!value) {
        out += "null";
    } else if constexpr (std::is_same_v<T, std::string>) {
        doza_record_text(out, *value);
    } else {
        out += std::to_string(*value);
    }
}

void doza_record_texts(std::string& out, const std::vector<std::string>& texts) {
    out.push_back('[');
    for (const std::string& text : texts) {
        if (&text != texts.data()) {
            out.push_back(',');
        }
        doza_record_text(out, text);
    }
    out.push_back(']');
}

void doza_record_utc(std::string& out, core::UtcTime instant) {
    out.push_back('"');
    out += doza_utc_text(instant);
    out.push_back('"');
}

template <core::TextEnum E>
void doza_record_enum(std::string& out, E value) {
    doza_record_text(out, core::enum_text(value));
}

void doza_record_value(std::string& out, const NormalizedNewsValue& value) {
    out += "{\"normalized_text\":";
    doza_record_optional(out, value.normalized_text);
    out += ",\"numeric_value\":";
    if (value.numeric_value) {
        doza_record_text(out, value.numeric_value->to_sci_string());
    } else {
        out += "null";
    }
    out += ",\"raw\":";
    doza_record_optional(out, value.raw);
    out += ",\"scale\":";
    doza_record_optional(out, value.scale);
    out += ",\"unit\":";
    doza_record_optional(out, value.unit);
    out += ",\"value_status\":";
    doza_record_enum(out, value.value_status);
    out.push_back('}');
}

void doza_record_values(std::string& out, const NewsValueSlots& values) {
    // The slots' map orders its names by bytes, the code-point order of UTF-8.
    out.push_back('{');
    bool first = true;
    for (const auto& [slot, value] : values) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        doza_record_text(out, slot);
        out.push_back(':');
        doza_record_value(out, value);
    }
    out.push_back('}');
}

// The canonical text of a value without fractional numbers, the bytes dump_json writes
// in the compact sorted style, in one walk: members already in key order (the common case)
// are written as they stand, others through a sorted list of them. False, with `out` partly
// written, for anything this walk leaves to the general writer: a fractional number, a
// binary or discarded value, nesting as deep as the writer's limit.
bool doza_raw_value(std::string& out, const Json& value, int level) {
    switch (value.type()) {
        case Json::value_t::null: out += "null"; return true;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return true;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: {
            char digits[24];
            const auto end = value.is_number_unsigned()
                                 ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr
                                 : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr;
            out.append(digits, end);
            return true;
        }
        case Json::value_t::string: doza_record_text(out, value.get_ref<const std::string&>()); return true;
        case Json::value_t::array: {
            if (level >= DOZA_RAW_MAX_DEPTH) {
                return false;
            }
            out.push_back('[');
            bool first = true;
            for (const Json& item : value) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                if (!doza_raw_value(out, item, level + 1)) {
                    return false;
                }
            }
            out.push_back(']');
            return true;
        }
        case Json::value_t::object: {
            if (level >= DOZA_RAW_MAX_DEPTH) {
                return false;
            }
            // A provider row has a dozen members or so: they are ordered on the stack.
            constexpr std::size_t SMALL_OBJECT = 16;
            std::array<Json::const_iterator, SMALL_OBJECT> small_members;
            std::vector<Json::const_iterator> large_members;
            if (value.size() > SMALL_OBJECT) {
                large_members.resize(value.size());
            }
            const std::span<Json::const_iterator> members =
                value.size() > SMALL_OBJECT ? std::span<Json::const_iterator>(large_members)
                                            : std::span<Json::const_iterator>(small_members).first(value.size());
            bool sorted = true;
            std::size_t count = 0;
            for (auto it = value.cbegin(); it != value.cend(); ++it, ++count) {
                sorted = sorted && (count == 0 || members[count - 1].key() < it.key());
                members[count] = it;
            }
            if (!sorted) {
                std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
            }
            out.push_back('{');
            for (const Json::const_iterator& member : members) {
                if (&member != members.data()) {
                    out.push_back(',');
                }
                doza_record_text(out, member.key());
                out.push_back(':');
                if (!doza_raw_value(out, member.value(), level + 1)) {
                    return false;
                }
            }
            out.push_back('}');
            return true;
        }
        default: return false;
    }
}

void doza_record_raw(std::string& out, const Json& raw) {
    const std::size_t start = out.size();
    try {
        if (doza_raw_value(out, raw, 0)) {
            return;
        }
    } catch (const core::ValueError&) {
        // Text that is not UTF-8: answered below, as the general writer answers it.
    }
    // What the walk declined is refused as before: a fraction first, then whatever the
    // general writer refuses.
    out.resize(start);
    if (holds_fraction(raw)) {
        throw DOZADatabaseError("DOZA records cannot hold fractional numbers: provider_raw.");
    }
    core::append_json(out, raw, doza_record_text_style());
}

void doza_record_source(std::string& out, const NormalizedNewsSource& source) {
    out += "{\"detail_url\":";
    doza_record_optional(out, source.detail_url);
    out += ",\"export_url\":";
    doza_record_optional(out, source.export_url);
    out += ",\"provider_label\":";
    doza_record_optional(out, source.provider_label);
    out += ",\"provider_raw\":";
    doza_record_raw(out, source.provider_raw);
    out += ",\"raw_payload_hash\":";
    doza_record_optional(out, source.raw_payload_hash);
    out += ",\"raw_payload_ref\":";
    doza_record_optional(out, source.raw_payload_ref);
    out.push_back('}');
}

using DozaRecordMemberWriter = void (*)(std::string&, const NormalizedNewsEventFields&);

struct DozaRecordMember {
    std::string_view key;
    DozaRecordMemberWriter write;
};

// One writer per field, sorted once by key; the keys need no escaping.
const std::vector<DozaRecordMember>& doza_record_members() {
    using F = NormalizedNewsEventFields;
    using S = std::string;
    static const std::vector<DozaRecordMember> members = [] {
        std::vector<DozaRecordMember> list = {
            {"internal_event_id", [](S& o, const F& e) { doza_record_text(o, e.internal_event_id); }},
            {"release_id", [](S& o, const F& e) { doza_record_text(o, e.release_id); }},
            {"provider_key", [](S& o, const F& e) { doza_record_text(o, e.provider_key); }},
            {"provider_event_id", [](S& o, const F& e) { doza_record_text(o, e.provider_event_id); }},
            {"provider_release_id", [](S& o, const F& e) { doza_record_text(o, e.provider_release_id); }},
            {"title", [](S& o, const F& e) { doza_record_text(o, e.title); }},
            {"currency", [](S& o, const F& e) { doza_record_text(o, e.currency); }},
            {"country", [](S& o, const F& e) { doza_record_text(o, e.country); }},
            {"impact", [](S& o, const F& e) { doza_record_enum(o, e.impact); }},
            {"event_type", [](S& o, const F& e) { doza_record_enum(o, e.event_type); }},
            {"time_status", [](S& o, const F& e) { doza_record_enum(o, e.time_status); }},
            {"local_date", [](S& o, const F& e) { doza_record_text(o, format_date(e.local_date)); }},
            {"source_timezone", [](S& o, const F& e) { doza_record_text(o, e.source_timezone); }},
            {"revision_status", [](S& o, const F& e) { doza_record_enum(o, e.revision_status); }},
            {"values", [](S& o, const F& e) { doza_record_values(o, e.values); }},
            {"source", [](S& o, const F& e) { doza_record_source(o, e.source); }},
            {"created_utc", [](S& o, const F& e) { doza_record_utc(o, e.created_utc); }},
            {"updated_utc", [](S& o, const F& e) { doza_record_utc(o, e.updated_utc); }},
            {"scheduled_utc",
             [](S& o, const F& e) {
                 if (e.scheduled_utc) {
                     doza_record_utc(o, *e.scheduled_utc);
                 } else {
                     o += "null";
                 }
             }},
            {"local_time", [](S& o, const F& e) { doza_record_optional(o, e.local_time); }},
            {"utc_offset_minutes", [](S& o, const F& e) { doza_record_optional(o, e.utc_offset_minutes); }},
            {"timezone_confidence", [](S& o, const F& e) { doza_record_optional(o, e.timezone_confidence); }},
            {"normalized_title", [](S& o, const F& e) { doza_record_optional(o, e.normalized_title); }},
            {"category", [](S& o, const F& e) { doza_record_optional(o, e.category); }},
            {"subcategory", [](S& o, const F& e) { doza_record_optional(o, e.subcategory); }},
            {"importance_rank", [](S& o, const F& e) { doza_record_optional(o, e.importance_rank); }},
            {"affected_symbols", [](S& o, const F& e) { doza_record_texts(o, e.affected_symbols); }},
            {"related_event_ids", [](S& o, const F& e) { doza_record_texts(o, e.related_event_ids); }},
            {"tags", [](S& o, const F& e) { doza_record_texts(o, e.tags); }},
            {"notes", [](S& o, const F& e) { doza_record_optional(o, e.notes); }},
            {"provider_revision", [](S& o, const F& e) { doza_record_optional(o, e.provider_revision); }},
            {"deleted_reason", [](S& o, const F& e) { doza_record_optional(o, e.deleted_reason); }},
            {"schema_version", [](S& o, const F& e) { doza_record_text(o, e.schema_version); }},
        };
        std::sort(list.begin(), list.end(),
                  [](const DozaRecordMember& a, const DozaRecordMember& b) { return a.key < b.key; });
        return list;
    }();
    return members;
}

// Reading a record: every fault names the key it was found at.
[[noreturn]] void invalid(std::string_view key) {
    throw DOZADatabaseError("DOZA event record is invalid: " + std::string(key) + ".");
}

const Json* member(const Json& object, std::string_view key) {
    const Json* found = core::find_key(object, key);
    return found == nullptr || found->is_null() ? nullptr : found;
}

std::string required_text(const Json& record, std::string_view key) {
    const Json* found = member(record, key);
    if (found == nullptr || !found->is_string()) {
        invalid(key);
    }
    return found->get<std::string>();
}

std::optional<std::string> optional_text(const Json& record, std::string_view key) {
    const Json* found = member(record, key);
    if (found == nullptr) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        invalid(key);
    }
    return found->get<std::string>();
}

template <typename T>
std::optional<T> optional_integer(const Json& record, std::string_view key) {
    const Json* found = member(record, key);
    if (found == nullptr) {
        return std::nullopt;
    }
    if (!found->is_number_integer()) {
        invalid(key);
    }
    const auto value = found->get<std::int64_t>();
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        invalid(key);
    }
    return static_cast<T>(value);
}

std::vector<std::string> text_list_of(const Json& record, std::string_view key) {
    std::vector<std::string> texts;
    const Json* found = member(record, key);
    if (found == nullptr) {
        return texts;
    }
    if (!found->is_array()) {
        invalid(key);
    }
    for (const Json& item : *found) {
        if (!item.is_string()) {
            invalid(key);
        }
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

template <typename E>
E enum_of(const Json& record, std::string_view key) {
    const auto member = core::try_parse_enum<E>(required_text(record, key));
    if (!member) {
        invalid(key);
    }
    return *member;
}

core::UtcTime utc_of(std::string_view key, const std::string& text) {
    try {
        return parse_utc_timestamp(text);
    } catch (const core::ValueError&) {
        invalid(key);
    }
}

NormalizedNewsValue value_of(const Json& record, std::string_view slot) {
    if (!record.is_object()) {
        throw DOZADatabaseError("DOZA value record is invalid.");
    }
    NormalizedNewsValue value;
    value.raw = optional_text(record, "raw");
    value.normalized_text = optional_text(record, "normalized_text");
    if (const auto number = optional_text(record, "numeric_value")) {
        value.numeric_value = core::Decimal::try_parse(*number);
        if (!value.numeric_value) {
            invalid(std::string(slot) + ".numeric_value");
        }
    }
    value.unit = optional_text(record, "unit");
    value.scale = optional_integer<long long>(record, "scale");
    value.value_status = member(record, "value_status") ? enum_of<NewsValueStatus>(record, "value_status")
                                                        : NewsValueStatus::UNKNOWN;
    return value;
}

NewsImpact runtime_impact(NormalizedImpact impact) noexcept {
    switch (impact) {
        case NormalizedImpact::HIGH: return NewsImpact::HIGH;
        case NormalizedImpact::MEDIUM: return NewsImpact::MEDIUM;
        case NormalizedImpact::LOW: return NewsImpact::LOW;
        case NormalizedImpact::HOLIDAY: return NewsImpact::HOLIDAY;
        case NormalizedImpact::NON_ECONOMIC: return NewsImpact::NON_ECONOMIC;
        case NormalizedImpact::UNKNOWN: return NewsImpact::UNKNOWN;
    }
    return NewsImpact::UNKNOWN;
}

}  // namespace

std::string doza_canonical_json(const Json& value) {
    return core::dump_json(value, core::JsonStyle::compact_sorted());
}

std::string doza_object_text(std::span<const std::pair<std::string_view, std::string_view>> members) {
    std::size_t size = 2;
    for (const auto& [key, text] : members) {
        size += key.size() + text.size() + 4;
    }
    std::string out;
    out.reserve(size);
    out.push_back('{');
    for (const auto& [key, text] : members) {
        if (out.size() > 1) {
            out.push_back(',');
        }
        out.push_back('"');
        out.append(key);
        out.append("\":");
        out.append(text);
    }
    out.push_back('}');
    return out;
}

std::string doza_utc_text(core::UtcTime instant) {
    char text[core::ISO_TEXT_CAPACITY];
    std::size_t length = core::write_iso_utc(text, instant, core::IsoPrecision::MILLISECONDS);
    length -= 6;  // "+00:00"
    text[length++] = 'Z';
    return std::string(text, length);
}

Json doza_event_record(const NormalizedNewsEvent& built) {
    const NormalizedNewsEventFields& e = built.fields();
    Json values = Json::object();
    for (const auto& [slot, value] : e.values) {
        values[slot] = value_record(value);
    }
    return {{"internal_event_id", e.internal_event_id},
            {"release_id", e.release_id},
            {"provider_key", e.provider_key},
            {"provider_event_id", e.provider_event_id},
            {"provider_release_id", e.provider_release_id},
            {"title", e.title},
            {"currency", e.currency},
            {"country", e.country},
            {"impact", enum_json(e.impact)},
            {"event_type", enum_json(e.event_type)},
            {"time_status", enum_json(e.time_status)},
            {"local_date", format_date(e.local_date)},
            {"source_timezone", e.source_timezone},
            {"revision_status", enum_json(e.revision_status)},
            {"values", std::move(values)},
            {"source", source_record(e.source)},
            {"created_utc", doza_utc_text(e.created_utc)},
            {"updated_utc", doza_utc_text(e.updated_utc)},
            {"scheduled_utc", e.scheduled_utc ? Json(doza_utc_text(*e.scheduled_utc)) : Json(nullptr)},
            {"local_time", optional_json(e.local_time)},
            {"utc_offset_minutes", optional_json(e.utc_offset_minutes)},
            {"timezone_confidence", optional_json(e.timezone_confidence)},
            {"normalized_title", optional_json(e.normalized_title)},
            {"category", optional_json(e.category)},
            {"subcategory", optional_json(e.subcategory)},
            {"importance_rank", optional_json(e.importance_rank)},
            {"affected_symbols", Json(e.affected_symbols)},
            {"related_event_ids", Json(e.related_event_ids)},
            {"tags", Json(e.tags)},
            {"notes", optional_json(e.notes)},
            {"provider_revision", optional_json(e.provider_revision)},
            {"deleted_reason", optional_json(e.deleted_reason)},
            {"schema_version", e.schema_version}};
}

void append_doza_event_record(std::string& out, const NormalizedNewsEvent& event) {
    const NormalizedNewsEventFields& fields = event.fields();
    out.push_back('{');
    bool first = true;
    for (const DozaRecordMember& member : doza_record_members()) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out.push_back('"');
        out += member.key;
        out += "\":";
        member.write(out, fields);
    }
    out.push_back('}');
}

NormalizedNewsEvent doza_event_from_record(const Json& record) {
    if (!record.is_object()) {
        throw DOZADatabaseError("DOZA event record is invalid.");
    }
    NormalizedNewsEventFields e;
    e.internal_event_id = required_text(record, "internal_event_id");
    e.release_id = required_text(record, "release_id");
    e.provider_key = required_text(record, "provider_key");
    e.provider_event_id = required_text(record, "provider_event_id");
    e.provider_release_id = required_text(record, "provider_release_id");
    e.title = required_text(record, "title");
    e.currency = required_text(record, "currency");
    e.country = optional_text(record, "country").value_or("");
    e.impact = enum_of<NormalizedImpact>(record, "impact");
    e.event_type = enum_of<NewsEventType>(record, "event_type");
    e.time_status = enum_of<NewsTimeStatus>(record, "time_status");
    try {
        e.local_date = parse_date(required_text(record, "local_date"));
    } catch (const DOZADatabaseError&) {
        throw;
    } catch (const core::ValueError&) {
        invalid("local_date");
    }
    e.source_timezone = required_text(record, "source_timezone");
    e.revision_status = enum_of<RevisionStatus>(record, "revision_status");
    e.created_utc = utc_of("created_utc", required_text(record, "created_utc"));
    e.updated_utc = utc_of("updated_utc", required_text(record, "updated_utc"));

    const Json* values = member(record, "values");
    const Json* source = member(record, "source");
    if (values == nullptr || source == nullptr || !values->is_object() || !source->is_object()) {
        throw DOZADatabaseError("DOZA event record is missing values or source.");
    }
    for (const auto& [slot, value] : values->items()) {
        e.values.insert_or_assign(slot, value_of(value, slot));
    }
    e.source.provider_label = optional_text(*source, "provider_label");
    e.source.detail_url = optional_text(*source, "detail_url");
    e.source.export_url = optional_text(*source, "export_url");
    e.source.raw_payload_ref = optional_text(*source, "raw_payload_ref");
    e.source.raw_payload_hash = optional_text(*source, "raw_payload_hash");
    if (const Json* raw = member(*source, "provider_raw"); raw != nullptr && raw->is_object()) {
        e.source.provider_raw = *raw;
    }

    if (const auto scheduled = optional_text(record, "scheduled_utc")) {
        e.scheduled_utc = utc_of("scheduled_utc", *scheduled);
    }
    e.local_time = optional_text(record, "local_time");
    e.utc_offset_minutes = optional_integer<int>(record, "utc_offset_minutes");
    e.timezone_confidence = optional_text(record, "timezone_confidence");
    e.normalized_title = optional_text(record, "normalized_title");
    e.category = optional_text(record, "category");
    e.subcategory = optional_text(record, "subcategory");
    e.importance_rank = optional_integer<int>(record, "importance_rank");
    e.affected_symbols = text_list_of(record, "affected_symbols");
    e.related_event_ids = text_list_of(record, "related_event_ids");
    e.tags = text_list_of(record, "tags");
    e.notes = optional_text(record, "notes");
    e.provider_revision = optional_text(record, "provider_revision");
    e.deleted_reason = optional_text(record, "deleted_reason");
    e.schema_version = optional_text(record, "schema_version").value_or("");
    if (e.schema_version.empty()) {
        e.schema_version = std::string(DOZA_SCHEMA_VERSION);
    }
    return NormalizedNewsEvent(std::move(e));
}

void require_valid_batch(std::span<const NormalizedNewsEvent> events, std::string_view context) {
    const ValidationReport report = NormalizedNewsEventValidator().validate_many(events);
    if (report.passed) {
        return;
    }
    std::string message = std::string(context) + ": ";
    for (const ValidationIssue& issue : report.errors) {
        message += issue.code;
        message += &issue == &report.errors.back() ? "" : ", ";
    }
    throw DOZADatabaseError(message);
}

std::optional<NewsEvent> normalized_event_to_runtime_event(const NormalizedNewsEvent& built) {
    const NormalizedNewsEventFields& e = built.fields();
    if (e.time_status != NewsTimeStatus::SCHEDULED || !e.scheduled_utc || !is_supported_news_currency(e.currency)) {
        return std::nullopt;
    }
    const auto shown = [&](std::string_view slot) -> std::string {
        const auto found = e.values.find(slot);
        if (found == e.values.end()) {
            return {};
        }
        return found->second.normalized_text.value_or(found->second.raw.value_or(""));
    };
    return NewsEvent(*e.scheduled_utc, e.currency, runtime_impact(e.impact), e.title, shown("actual"), shown("forecast"),
                     shown("previous"));
}

}  // namespace tav::news
