#include "news/ForexFactoryExport.hpp"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include "core/CsvReader.hpp"
#include "core/TimeZones.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

std::string trimmed(std::string_view text) { return std::string(core::trim_ascii(text)); }

// The text of a JSON value as a record field: null is absent, numbers keep their JSON text.
std::optional<std::string> json_value_text(const core::Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return std::string(value.get<bool>() ? "true" : "false");
    }
    return core::dump_json(value);
}

// The canonical text of a record of texts: keys in code-point (byte) order, a repeated key
// with the value given last, absent values null. The text dump_json writes for the same
// object in the compact sorted style, without building the object.
using RecordMember = std::pair<std::string_view, std::optional<std::string_view>>;

std::string canonical_record_text(std::vector<RecordMember> members) {
    std::stable_sort(members.begin(), members.end(),
                     [](const RecordMember& a, const RecordMember& b) { return a.first < b.first; });
    static const core::JsonStyle style = core::JsonStyle::compact_sorted();
    std::size_t size = 2;
    for (const auto& [key, value] : members) {
        size += key.size() + (value ? value->size() : 4) + 6;
    }
    std::string out;
    out.reserve(size);
    out.push_back('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) {
            continue;
        }
        if (out.size() > 1) {
            out.push_back(',');
        }
        core::append_json_string(out, members[i].first, style);
        out.push_back(':');
        if (members[i].second) {
            core::append_json_string(out, *members[i].second, style);
        } else {
            out.append("null");
        }
    }
    out.push_back('}');
    return out;
}

// A record under construction: folded keys mapping to trimmed texts (absent when null), in
// the order the keys first came; a repeated key keeps its place and takes the new value.
class FieldSet {
public:
    void set(std::string_view key, std::optional<std::string> value) {
        if (value && core::trim_ascii(*value).size() != value->size()) {
            *value = trimmed(*value);
        }
        std::string folded = lower_ascii(core::trim_ascii(key));
        for (Field& field : fields_) {
            if (field.key == folded) {
                field.value = std::move(value);
                return;
            }
        }
        fields_.push_back({std::move(folded), std::move(value)});
    }
    //! The value of `key` when it is a text that is not empty.
    [[nodiscard]] const std::string* text(std::string_view key) const {
        for (const Field& field : fields_) {
            if (field.key == key) {
                return field.value && !field.value->empty() ? &*field.value : nullptr;
            }
        }
        return nullptr;
    }
    //! The value of `key` when it is a text that is not empty, moved out of the set.
    [[nodiscard]] std::optional<std::string> take_text(std::string_view key) {
        for (Field& field : fields_) {
            if (field.key == key) {
                return field.value && !field.value->empty() ? std::exchange(field.value, std::nullopt) : std::nullopt;
            }
        }
        return std::nullopt;
    }
    //! The fields as canonical JSON text.
    [[nodiscard]] std::string canonical_text() const {
        std::vector<RecordMember> members;
        members.reserve(fields_.size());
        for (const Field& field : fields_) {
            members.emplace_back(field.key, field.value ? std::optional<std::string_view>(*field.value) : std::nullopt);
        }
        return canonical_record_text(std::move(members));
    }

private:
    struct Field {
        std::string key;
        std::optional<std::string> value;
    };
    std::vector<Field> fields_;
};

// The set's texts move into the record: it is used up.
ForexFactoryRawEvent make_record(std::size_t index, FieldSet& fields, std::string raw_record_text,
                                 std::string_view source_format, std::string_view source_timezone) {
    ForexFactoryRawEvent event;
    for (const std::string_view key : {"title", "country"}) {
        if (fields.text(key) == nullptr) {
            throw ForexFactoryParseError("Forex Factory record " + std::to_string(index) +
                                         " is missing required field: " + std::string(key));
        }
    }
    event.title = *fields.take_text("title");
    event.country = *fields.take_text("country");
    event.impact = fields.take_text("impact").value_or("");
    event.date_text = fields.take_text("date");
    event.time_text = fields.take_text("time");
    event.forecast = fields.take_text("forecast");
    event.previous = fields.take_text("previous");
    event.actual = fields.take_text("actual");
    event.url = fields.take_text("url");
    event.source_format = std::string(source_format);
    event.source_timezone = std::string(source_timezone);
    event.raw_record_text = std::move(raw_record_text);
    return event;
}

// The offset of a wall-clock time in a zone; UTC for a zone the database does not know.
std::chrono::seconds offset_in_zone(std::chrono::local_seconds local, std::string_view zone_name) {
    const date::time_zone* zone = is_malformed_zone_name(zone_name) ? nullptr : core::find_zone(zone_name);
    if (zone == nullptr) {
        return std::chrono::seconds{0};
    }
    return *core::local_offset(local, *zone, core::LocalTimePolicy::EARLIER);
}

ForexFactoryDateTime parse_json_date(std::size_t index, const std::string& text, std::string_view source_timezone) {
    std::string iso = text;
    for (std::size_t at = iso.find('Z'); at != std::string::npos; at = iso.find('Z', at)) {
        iso.replace(at, 1, "+00:00");
    }
    const auto parsed = core::parse_iso_datetime(iso);
    if (!parsed) {
        throw ForexFactoryParseError("JSON record " + std::to_string(index) + " has invalid date: " + text);
    }
    ForexFactoryDateTime value;
    value.day = parsed->day;
    value.time_of_day = std::chrono::floor<std::chrono::seconds>(parsed->time_of_day);
    value.utc_offset = parsed->utc_offset ? *parsed->utc_offset
                                          : offset_in_zone(value.day + value.time_of_day, source_timezone);
    return value;
}

std::string two_digits(long long value) {
    std::string out = std::to_string(value);
    return out.size() < 2 ? "0" + out : out;
}

// ---- XML -----------------------------------------------------------------

struct XmlFrame {
    std::string name;
    //! Index into the records of the event this element is a field of, else -1.
    long long field_of = -1;
    //! Index of the event this element is, else -1.
    long long event = -1;
    std::string text;
};

struct XmlState {
    XML_Parser parser = nullptr;
    std::vector<XmlFrame> stack;
    std::vector<FieldSet> records;
    bool doctype_seen = false;
};

// A calendar export never declares a document type; one that does could define entities whose
// expansion multiplies the input many times over, so the parse stops at the declaration.
void XMLCALL on_calendar_doctype(void* user, const XML_Char* /*name*/, const XML_Char* /*system_id*/,
                                 const XML_Char* /*public_id*/, int /*has_internal_subset*/) {
    auto& state = *static_cast<XmlState*>(user);
    state.doctype_seen = true;
    XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** /*attributes*/) {
    auto& state = *static_cast<XmlState*>(user);
    XmlFrame frame;
    frame.name = name;
    if (!state.stack.empty() && state.stack.back().event >= 0) {
        frame.field_of = state.stack.back().event;
    }
    const bool is_root = state.stack.empty();
    if ((is_root && lower_ascii(frame.name) == "event") || (!is_root && frame.name == "event" &&
                                                            state.stack.front().event < 0)) {
        frame.event = static_cast<long long>(state.records.size());
        state.records.emplace_back();
    }
    state.stack.push_back(std::move(frame));
}

void XMLCALL on_end(void* user, const XML_Char* /*name*/) {
    auto& state = *static_cast<XmlState*>(user);
    XmlFrame frame = std::move(state.stack.back());
    state.stack.pop_back();
    if (frame.field_of >= 0) {
        state.records[static_cast<std::size_t>(frame.field_of)].set(frame.name, std::move(frame.text));
    }
}

void XMLCALL on_text(void* user, const XML_Char* text, int length) {
    auto& state = *static_cast<XmlState*>(user);
    // Only a field's own text is kept: the blanks between the fields of an event are not.
    if (!state.stack.empty() && state.stack.back().field_of >= 0) {
        state.stack.back().text.append(text, static_cast<std::size_t>(length));
    }
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

}  // namespace

std::string utc_offset_label(std::chrono::seconds offset) {
    const long long total = std::chrono::floor<std::chrono::minutes>(offset).count();
    const long long magnitude = std::llabs(total);
    return std::string("UTC") + (total < 0 ? "-" : "+") + two_digits(magnitude / 60) + ":" + two_digits(magnitude % 60);
}

std::vector<ForexFactoryRawEvent> ForexFactoryExportParser::parse_json(std::string_view payload,
                                                                      std::string_view source_timezone) const {
    core::Json document;
    try {
        document = core::parse_json(payload);
    } catch (const core::Error& error) {
        throw ForexFactoryParseError("Invalid Forex Factory JSON export: " + std::string(error.what()));
    }
    if (!document.is_array()) {
        throw ForexFactoryParseError("Forex Factory JSON export must be a list of event objects.");
    }
    std::vector<ForexFactoryRawEvent> events;
    events.reserve(document.size());
    for (std::size_t index = 0; index < document.size(); ++index) {
        const core::Json& item = document[index];
        if (!item.is_object()) {
            throw ForexFactoryParseError("JSON record " + std::to_string(index) + " is not an object.");
        }
        FieldSet fields;
        core::Json raw = core::Json::object();
        for (const auto& [key, value] : item.items()) {
            fields.set(key, json_value_text(value));
            raw[lower_ascii(core::trim_ascii(key))] = value;
        }
        ForexFactoryRawEvent event = make_record(index, fields, core::dump_json(raw, core::JsonStyle::compact_sorted()),
                                                 "json", source_timezone);
        // Only the member spelled exactly "date" carries the ISO date-time with its offset.
        const auto date_member = item.find("date");
        const std::optional<std::string> date_text =
            date_member == item.end() ? std::nullopt : json_value_text(*date_member);
        if (date_text && !core::trim_ascii(*date_text).empty()) {
            const std::string text = trimmed(*date_text);
            ForexFactoryDateTime parsed = parse_json_date(index, text, source_timezone);
            const auto minutes = std::chrono::floor<std::chrono::minutes>(parsed.time_of_day).count();
            event.date_text = text;
            event.time_text = two_digits(minutes / 60) + ":" + two_digits(minutes % 60);
            event.source_timezone = utc_offset_label(parsed.utc_offset);
            event.parsed_datetime = parsed;
        }
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<ForexFactoryRawEvent> ForexFactoryExportParser::parse_csv(std::string_view payload,
                                                                     std::string_view source_timezone) const {
    std::vector<ForexFactoryRawEvent> events;
    try {
        core::CsvReader reader(payload);
        if (!reader.next()) {
            throw ForexFactoryParseError("Forex Factory CSV export is missing a header row.");
        }
        std::vector<std::string> header;
        header.reserve(reader.size());
        for (std::size_t column = 0; column < reader.size(); ++column) {
            header.push_back(lower_ascii(core::trim_ascii(reader[column])));
        }
        for (std::size_t index = 0; reader.next(); ++index) {
            FieldSet fields;
            // The raw record keeps the cells as they stand, untrimmed.
            std::vector<RecordMember> raw;
            raw.reserve(header.size());
            for (std::size_t column = 0; column < header.size(); ++column) {
                fields.set(header[column], std::string(reader[column]));
                raw.emplace_back(header[column], reader[column]);
            }
            events.push_back(
                make_record(index, fields, canonical_record_text(std::move(raw)), "csv", source_timezone));
        }
    } catch (const ForexFactoryParseError&) {
        throw;
    } catch (const core::ValueError& error) {
        throw ForexFactoryParseError("Invalid Forex Factory CSV export: " + std::string(error.what()));
    }
    return events;
}

std::vector<ForexFactoryRawEvent> ForexFactoryExportParser::parse_xml(std::string_view payload,
                                                                     std::string_view source_timezone) const {
    // The text is already decoded: the document's own encoding declaration is overridden.
    // No external-entity handler is installed, and a document type declaration (the only place
    // entities are defined) ends the parse.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        throw std::bad_alloc();
    }
    XmlState state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), &on_start, &on_end);
    XML_SetCharacterDataHandler(parser.get(), &on_text);
    XML_SetStartDoctypeDeclHandler(parser.get(), &on_calendar_doctype);
    const bool parsed =
        payload.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
        XML_Parse(parser.get(), payload.data(), static_cast<int>(payload.size()), XML_TRUE) == XML_STATUS_OK;
    if (state.doctype_seen) {
        throw ForexFactoryParseError("Invalid Forex Factory XML export: document type declarations are not accepted");
    }
    if (!parsed) {
        const XML_Error code = XML_GetErrorCode(parser.get());
        throw ForexFactoryParseError("Invalid Forex Factory XML export: " + std::string(XML_ErrorString(code)) +
                                     ": line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                                     ", column " + std::to_string(XML_GetCurrentColumnNumber(parser.get())));
    }
    if (state.records.empty()) {
        throw ForexFactoryParseError("Forex Factory XML export contains no event nodes.");
    }
    std::vector<ForexFactoryRawEvent> events;
    events.reserve(state.records.size());
    for (std::size_t index = 0; index < state.records.size(); ++index) {
        // The element texts are the record as it stands: its fields become the raw record.
        FieldSet& fields = state.records[index];
        std::string raw_text = fields.canonical_text();
        events.push_back(make_record(index, fields, std::move(raw_text), "xml", source_timezone));
    }
    return events;
}

std::vector<ForexFactoryRawEvent> ForexFactoryExportParser::parse_payload(std::string_view payload,
                                                                         std::string_view source_format,
                                                                         std::string_view source_timezone) const {
    const std::string format = lower_ascii(core::trim_ascii(source_format));
    if (format == "json") {
        return parse_json(payload, source_timezone);
    }
    if (format == "csv") {
        return parse_csv(payload, source_timezone);
    }
    if (format == "xml") {
        return parse_xml(payload, source_timezone);
    }
    throw ForexFactoryParseError("Unsupported Forex Factory export format: " + std::string(source_format));
}

}  // namespace tav::news
