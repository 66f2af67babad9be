// instruments/exchange_calendar.cpp
#include "instruments/exchange_calendar.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <numeric>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::instruments {

using core::Json;
using namespace std::chrono;

namespace {

constexpr std::array<std::string_view, 10> ROOT_FIELDS{
    "calendar_id", "version",  "timezone",       "coverage",       "regular_segments",
    "regular_weekdays", "holidays", "special_sessions", "published_date", "source"};

[[noreturn]] void fail(const std::string& message) {
    throw CalendarResourceError(message);
}

//! Text of a value as it appears in messages: strings as they are, others as JSON.
std::string value_text(const Json* value) {
    if (value == nullptr) {
        return "missing";
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return core::dump_json(*value);
}

//! A present, non-null member, else nullptr.
const Json* member(const Json& object, std::string_view key) {
    const Json* value = core::find_key(object, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

//! An optional text member, trimmed; empty when missing.
std::string trimmed_text(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return {};
    }
    return std::string(core::trim_ascii(value_text(value)));
}

std::string required_text(const Json& document, std::string_view key) {
    std::string text = trimmed_text(document, key);
    if (text.empty()) {
        fail(fmt::format("Calendar resource requires '{}'.", key));
    }
    return text;
}

Date required_date(const Json* value, const std::string& field) {
    if (value != nullptr && value->is_string()) {
        if (const auto date = parse_iso_date(core::trim_ascii(value->get_ref<const std::string&>()))) {
            return *date;
        }
    }
    fail(fmt::format("Invalid date in {}: {}.", field, value_text(value)));
}

TimeOfDay required_time(const Json* value, const std::string& field) {
    if (value != nullptr && value->is_string()) {
        if (const auto time = core::parse_iso_time_of_day(core::trim_ascii(value->get_ref<const std::string&>()))) {
            return floor<TimeOfDay>(*time);
        }
    }
    fail(fmt::format("Invalid time in {}: {}.", field, value_text(value)));
}

//! Python's truth value: null, false, 0, "" and empty containers are false.
bool truth(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_null()) {
        return false;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>() != 0;
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        return !value.empty();
    }
    return true;
}

bool flag(const Json& object, std::string_view key) {
    const Json* value = core::find_key(object, key);
    return value == nullptr || truth(*value);
}

//! The members of an optional list of objects; an empty list when missing.
const Json& object_list(const Json& document, std::string_view key, const std::string& field) {
    static const Json EMPTY = Json::array();
    const Json* value = member(document, key);
    if (value == nullptr) {
        return EMPTY;
    }
    if (!value->is_array() || !std::all_of(value->begin(), value->end(), [](const Json& e) { return e.is_object(); })) {
        fail(fmt::format("Calendar resource field '{}' must be an object list.", field));
    }
    return *value;
}

struct ParsedSegment {
    TimeOfDay start;
    TimeOfDay end;
    int end_day_offset;
    std::string label;
    bool is_regular;
    bool allows_replay_events;
};

std::vector<ParsedSegment> parse_segments(const Json& owner, std::string_view key, const std::string& list) {
    const Json& entries = object_list(owner, key, list);
    std::vector<ParsedSegment> segments;
    segments.reserve(entries.size());
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const Json& entry = entries[n];
        const std::string at = fmt::format("{}[{}]", list, n);
        ParsedSegment segment{required_time(member(entry, "start"), at + ".start"),
                              required_time(member(entry, "end"), at + ".end"),
                              0,
                              "regular",
                              flag(entry, "is_regular"),
                              flag(entry, "allows_replay_events")};
        if (const Json* offset = member(entry, "end_day_offset")) {
            if (offset->is_boolean()) {
                segment.end_day_offset = offset->get<bool>() ? 1 : 0;
            } else if (offset->is_number_integer()) {
                segment.end_day_offset = static_cast<int>(offset->get<std::int64_t>());
            } else if (offset->is_number_float()) {
                segment.end_day_offset = static_cast<int>(offset->get<double>());
            } else {
                fail(fmt::format("Calendar resource field '{}.end_day_offset' must be an integer.", at));
            }
        }
        if (std::string label = trimmed_text(entry, "label"); !label.empty()) {
            segment.label = std::move(label);
        }
        if (segment.end_day_offset == 0 && segment.end <= segment.start) {
            fail(fmt::format("{} closes before it opens.", at));
        }
        segments.push_back(std::move(segment));
    }
    // Overlap is judged in time order; the file order is what the calendar keeps.
    std::vector<std::size_t> order(segments.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(segments[a].start, segments[a].end) < std::pair(segments[b].start, segments[b].end);
    });
    for (std::size_t i = 1; i < order.size(); ++i) {
        const auto& earlier = segments[order[i - 1]];
        const auto& later = segments[order[i]];
        if (earlier.end_day_offset != 0 || later.end_day_offset != 0 || later.start < earlier.end) {
            fail(fmt::format("{} contains overlapping segments.", list));
        }
    }
    return segments;
}

SessionTemplate to_template(const ParsedSegment& s, int weekday) {
    return SessionTemplate(weekday, s.start, s.end, s.end_day_offset, s.label, s.is_regular, s.allows_replay_events);
}

std::vector<int> regular_weekdays(const Json& document) {
    const Json* value = member(document, "regular_weekdays");
    if (value == nullptr) {
        return {0, 1, 2, 3, 4};
    }
    std::vector<int> weekdays;
    if (value->is_array()) {
        for (const Json& day : *value) {
            if (!day.is_number_integer()) {
                weekdays.clear();
                break;
            }
            weekdays.push_back(static_cast<int>(day.get<std::int64_t>()));
        }
        if (weekdays.size() == value->size()) {
            return weekdays;
        }
    }
    fail("Calendar resource field 'regular_weekdays' must be a list of weekday numbers.");
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// Least recently used first; at most CACHE_LIMIT entries.
constexpr std::size_t CACHE_LIMIT = 32;
std::mutex cache_mutex;
std::list<std::pair<std::string, MarketCalendar>> cache_entries;

std::string cache_key(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

Json read_document(const std::filesystem::path& path) {
    const auto unreadable = [&](const std::string& reason) {
        fail(fmt::format("Unable to parse calendar resource {}: {}", path.string(), reason));
    };
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        unreadable("No such file or directory");
    }
    if (std::filesystem::is_directory(status)) {
        unreadable("Is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        unreadable("The file cannot be read");
    }
    core::JsonReadOptions options;
    options.refuse_duplicate_keys = true;
    try {
        return core::parse_json(text, options);
    } catch (const core::DuplicateJsonKeyError& e) {
        fail(fmt::format("Duplicate JSON field '{}'.", e.key()));
    } catch (const core::Error& e) {
        unreadable(e.what());
    }
    return {};  // not reached
}

}  // namespace

MarketCalendar calendar_from_mapping(const Json& document, const std::optional<std::filesystem::path>& source_path) {
    if (!document.is_object()) {
        fail("Calendar resource root must be an object.");
    }
    MarketCalendarFields f;
    f.calendar_id = required_text(document, "calendar_id");
    f.calendar_version = required_text(document, "version");
    f.timezone_name = required_text(document, "timezone");
    if (core::find_zone(f.timezone_name) == nullptr) {
        fail(fmt::format("Invalid timezone '{}'.", f.timezone_name));
    }

    const Json* coverage = member(document, "coverage");
    if (coverage == nullptr || !coverage->is_object()) {
        fail("Calendar resource field 'coverage' must be an object.");
    }
    f.coverage_start = required_date(member(*coverage, "start"), "coverage.start");
    f.coverage_end = required_date(member(*coverage, "end"), "coverage.end");
    if (*f.coverage_end < *f.coverage_start) {
        fail("Calendar coverage end precedes coverage start.");
    }

    const auto regular = parse_segments(document, "regular_segments", "regular_segments");
    if (regular.empty()) {
        fail("At least one regular session segment is required.");
    }
    for (const int weekday : regular_weekdays(document)) {
        for (const auto& segment : regular) {
            f.session_templates.push_back(to_template(segment, weekday));
        }
    }

    const Json& holidays = object_list(document, "holidays", "holidays");
    for (std::size_t i = 0; i < holidays.size(); ++i) {
        const Date date = required_date(member(holidays[i], "date"), fmt::format("holidays[{}].date", i));
        if (!f.holidays.insert(date).second) {
            fail(fmt::format("Duplicate holiday date {}.", iso_date_text(date)));
        }
        std::string reason = trimmed_text(holidays[i], "reason");
        f.holiday_reasons.emplace(date, reason.empty() ? "Exchange holiday" : std::move(reason));
    }

    const Json& specials = object_list(document, "special_sessions", "special_sessions");
    for (std::size_t i = 0; i < specials.size(); ++i) {
        const Json& special = specials[i];
        const Date date = required_date(member(special, "date"), fmt::format("special_sessions[{}].date", i));
        if (f.special_sessions.contains(date)) {
            fail(fmt::format("Duplicate special-session date {}.", iso_date_text(date)));
        }
        std::string type = lower_ascii(trimmed_text(special, "session_type"));
        if (type.empty()) {
            type = "special";
        }
        if (std::find(SUPPORTED_SESSION_TYPES.begin(), SUPPORTED_SESSION_TYPES.end(), type) ==
            SUPPORTED_SESSION_TYPES.end()) {
            fail(fmt::format("Unsupported session type '{}'.", type));
        }
        const auto segments = parse_segments(special, "segments", fmt::format("special_sessions[{}].segments", i));
        if (segments.empty()) {
            fail(fmt::format("Special session {} has no segments.", iso_date_text(date)));
        }
        std::vector<SessionTemplate> templates;
        for (const auto& segment : segments) {
            templates.push_back(to_template(segment, weekday_number(date)));
        }
        f.special_sessions.emplace(date, std::move(templates));
        f.special_session_types.emplace(date, std::move(type));
        f.special_session_reasons.emplace(date, trimmed_text(special, "reason"));
    }

    if (const Json* published = member(document, "published_date");
        published != nullptr && !(published->is_string() && core::trim_ascii(published->get<std::string>()).empty())) {
        f.published_date = required_date(published, "published_date");
    }

    f.source = trimmed_text(document, "source");
    if (f.source.empty()) {
        f.source = source_path ? source_path->string() : "packaged resource";
    }
    return MarketCalendar(std::move(f));
}

MarketCalendar load_calendar_resource(const std::filesystem::path& path) {
    const std::string key = cache_key(path);
    {
        std::lock_guard lock(cache_mutex);
        const auto it = std::find_if(cache_entries.begin(), cache_entries.end(),
                                     [&](const auto& entry) { return entry.first == key; });
        if (it != cache_entries.end()) {
            cache_entries.splice(cache_entries.end(), cache_entries, it);
            return it->second;
        }
    }
    // Read outside the lock; two threads racing for one path both read it and
    // the second result is dropped, which costs time but never correctness.
    MarketCalendar calendar = calendar_from_mapping(read_document(path), path);
    std::lock_guard lock(cache_mutex);
    const auto it = std::find_if(cache_entries.begin(), cache_entries.end(),
                                 [&](const auto& entry) { return entry.first == key; });
    if (it != cache_entries.end()) {
        return it->second;
    }
    cache_entries.emplace_back(key, calendar);
    if (cache_entries.size() > CACHE_LIMIT) {
        cache_entries.pop_front();
    }
    return calendar;
}

Json validate_calendar_resource(const std::filesystem::path& path) {
    const MarketCalendar calendar = load_calendar_resource(path);
    const auto optional_date = [](std::optional<Date> date) { return date ? Json(iso_date_text(*date)) : Json(); };
    int early_closes = 0;
    int late_opens = 0;
    for (const auto& [date, type] : calendar.fields().special_session_types) {
        early_closes += type == "early_close" ? 1 : 0;
        late_opens += type == "late_open" ? 1 : 0;
    }
    int regular_dates = 0;
    Json gaps = Json::array();
    if (calendar.coverage_start() && calendar.coverage_end()) {
        std::optional<Date> previous;
        for (Date d = *calendar.coverage_start(); d <= *calendar.coverage_end(); d += days{1}) {
            if (!calendar.is_trading_date(d)) {
                continue;
            }
            ++regular_dates;
            if (previous && d - *previous > days{7}) {
                gaps.push_back(Json::array({iso_date_text(*previous), iso_date_text(d)}));
            }
            previous = d;
        }
    }
    // The document was read (and checked) by the load above; only its keys are wanted here.
    std::set<std::string> unsupported;
    const Json document = read_document(path);
    for (const auto& [key, value] : document.items()) {
        if (std::find(ROOT_FIELDS.begin(), ROOT_FIELDS.end(), key) == ROOT_FIELDS.end()) {
            unsupported.insert(key);
        }
    }
    Json summary = Json::object();
    summary["calendar_id"] = calendar.calendar_id();
    summary["version"] = calendar.calendar_version();
    summary["timezone"] = calendar.timezone_name();
    summary["coverage_start"] = optional_date(calendar.coverage_start());
    summary["coverage_end"] = optional_date(calendar.coverage_end());
    summary["holidays"] = calendar.holidays().size();
    summary["special_sessions"] = calendar.special_sessions().size();
    summary["regular_dates"] = regular_dates;
    summary["early_closes"] = early_closes;
    summary["late_opens"] = late_opens;
    summary["unexpected_gaps"] = std::move(gaps);
    summary["unsupported_fields"] = Json(std::vector<std::string>(unsupported.begin(), unsupported.end()));
    summary["source"] = calendar.source();
    return summary;
}

std::filesystem::path default_resources_folder() {
    return storage::ApplicationLayout::of_running_program().source_directory / "resources";
}

std::vector<std::filesystem::path> default_calendar_resource_paths(const std::filesystem::path& resources_folder) {
    const auto folder = resources_folder / "exchange_calendars";
    return {folder / "nse_eq_2026.json", folder / "bse_eq_2026.json"};
}

core::ExchangeId normalize_exchange_alias(const core::EnumOrText<core::ExchangeId>& value) {
    if (const auto exchange = value.member()) {
        return *exchange;
    }
    std::string text = lower_ascii(core::trim_ascii(value.text()));
    for (char& c : text) {
        if (c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            c = '_';
        }
    }
    static const std::unordered_map<std::string_view, core::ExchangeId> ALIASES{
        {"nse", core::ExchangeId::NSE},
        {"nse_eq", core::ExchangeId::NSE},
        {"nse_equity", core::ExchangeId::NSE},
        {"national_stock_exchange", core::ExchangeId::NSE},
        {"bse", core::ExchangeId::BSE},
        {"bse_eq", core::ExchangeId::BSE},
        {"bse_equity", core::ExchangeId::BSE},
        {"bombay_stock_exchange", core::ExchangeId::BSE},
        {"forex", core::ExchangeId::FOREX_VIRTUAL},
        {"forex_virtual", core::ExchangeId::FOREX_VIRTUAL},
        {"otc", core::ExchangeId::FOREX_VIRTUAL},
    };
    if (const auto it = ALIASES.find(text); it != ALIASES.end()) {
        return it->second;
    }
    return core::try_parse_enum<core::ExchangeId>(text).value_or(core::ExchangeId::UNKNOWN);
}

std::string calendar_identity_for_exchange(const core::EnumOrText<core::ExchangeId>& exchange) {
    switch (normalize_exchange_alias(exchange)) {
        case core::ExchangeId::NSE:
            return "NSE_EQ";
        case core::ExchangeId::BSE:
            return "BSE_EQ";
        case core::ExchangeId::FOREX_VIRTUAL:
            return forex_calendar().calendar_id();
        default:
            throw CalendarResolutionError(
                fmt::format("No exchange calendar is registered for '{}'.", exchange.text()));
    }
}

}  // namespace tav::instruments
