#include "news/ForexFactoryProvider.hpp"

#include <fstream>

#include "core/AsciiText.hpp"
#include "core/TimeZones.hpp"
#include "news/FixtureNewsNormalizer.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NewsManagerSettings.hpp"
#include "news/NewsText.hpp"
#include "providers/http/HttpsSession.hpp"

namespace tav::news {

namespace {

using std::chrono::minutes;

// ---- small readers -------------------------------------------------------------

// A run of 1..max digits as a number; nullopt otherwise.
std::optional<int> small_number(std::string_view digits, std::size_t max_digits) {
    if (digits.empty() || digits.size() > max_digits) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Three numbers separated by `separator`, read as (month, day, year) or (year, month, day).
std::optional<LocalDate> three_part_date(std::string_view text, char separator, bool year_first) {
    const auto first = text.find(separator);
    const auto second = first == std::string_view::npos ? first : text.find(separator, first + 1);
    if (second == std::string_view::npos || text.find(separator, second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view a = text.substr(0, first);
    const std::string_view b = text.substr(first + 1, second - first - 1);
    const std::string_view c = text.substr(second + 1);
    const auto year = small_number(year_first ? a : c, 4);
    const auto month = small_number(year_first ? b : a, 2);
    const auto day = small_number(year_first ? c : b, 2);
    if (!year || !month || !day || (year_first ? a : c).size() != 4) {
        return std::nullopt;
    }
    const LocalDate date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                         std::chrono::day{static_cast<unsigned>(*day)}};
    return date.ok() ? std::optional<LocalDate>(date) : std::nullopt;
}

LocalDate parse_local_date(std::string_view raw_text) {
    const std::string_view text = core::trim_ascii(raw_text);
    if (auto date = three_part_date(text, '-', false)) {
        return *date;
    }
    if (auto date = three_part_date(text, '-', true)) {
        return *date;
    }
    if (auto date = three_part_date(text, '/', false)) {
        return *date;
    }
    if (const auto iso = core::parse_iso_datetime(text)) {
        return LocalDate{iso->day};
    }
    throw ForexFactoryParseError("Unsupported Forex Factory date: " + std::string(raw_text));
}

std::string hh_mm(int hour, int minute) {
    std::string out = "00:00";
    out[0] = static_cast<char>('0' + hour / 10);
    out[1] = static_cast<char>('0' + hour % 10);
    out[3] = static_cast<char>('0' + minute / 10);
    out[4] = static_cast<char>('0' + minute % 10);
    return out;
}

// "8:30am", "12:00 PM", "8am" or "13:30", as 24-hour "HH:MM".
std::string parse_local_time(std::string_view raw_text) {
    std::string text;
    for (const char c : lower_ascii(core::trim_ascii(raw_text))) {
        if (c != ' ') {
            text.push_back(c);
        }
    }
    const bool am = text.ends_with("am");
    const bool pm = text.ends_with("pm");
    std::string_view clock = text;
    if (am || pm) {
        clock.remove_suffix(2);
    }
    const auto colon = clock.find(':');
    const auto hour = small_number(clock.substr(0, colon), 2);
    const auto minute = colon == std::string_view::npos ? std::optional<int>(0) : small_number(clock.substr(colon + 1), 2);
    if (hour && minute && *minute < 60) {
        if (am || pm) {
            if (*hour >= 1 && *hour <= 12) {
                return hh_mm(*hour % 12 + (pm ? 12 : 0), *minute);
            }
        } else if (colon != std::string_view::npos && *hour < 24) {
            return hh_mm(*hour, *minute);
        }
    }
    throw ForexFactoryParseError("Unsupported Forex Factory time: " + std::string(raw_text));
}

NewsTimeStatus time_status_of(const ForexFactoryRawEvent& raw) {
    std::string text = lower_ascii(core::trim_ascii(raw.time_text.value_or("")));
    for (char& c : text) {
        if (c == ' ') {
            c = '_';
        }
    }
    if (text == "tent" || text == "tentative") {
        return NewsTimeStatus::TENTATIVE;
    }
    if (text == "allday" || text == "all_day" || text == "all-day") {
        return NewsTimeStatus::ALL_DAY;
    }
    if (!raw.time_text && !raw.parsed_datetime) {
        return NewsTimeStatus::UNKNOWN;
    }
    return NewsTimeStatus::SCHEDULED;
}

NormalizedImpact impact_of(std::string_view impact_text) {
    std::string text = lower_ascii(core::trim_ascii(impact_text));
    for (char& c : text) {
        if (c == ' ' || c == '-') {
            c = '_';
        }
    }
    if (text == "high") {
        return NormalizedImpact::HIGH;
    }
    if (text == "medium" || text == "med") {
        return NormalizedImpact::MEDIUM;
    }
    if (text == "low") {
        return NormalizedImpact::LOW;
    }
    if (text == "holiday") {
        return NormalizedImpact::HOLIDAY;
    }
    if (text == "non_economic" || text == "none") {
        return NormalizedImpact::NON_ECONOMIC;
    }
    return NormalizedImpact::UNKNOWN;
}

// The last path segment of a detail address: ".../123-us-cpi/" gives "123-us-cpi".
std::string last_path_segment(std::string_view url) {
    while (url.ends_with('/')) {
        url.remove_suffix(1);
    }
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

core::Json optional_text_json(const std::optional<std::string>& text) {
    return text ? core::Json(*text) : core::Json(nullptr);
}

std::string read_export_file(const std::filesystem::path& path, std::string_view encoding_name) {
    const std::string name = path.filename().string();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw ForexFactoryParseError("Unable to read news export file " + name + ": " + error.message());
    }
    if (size > MAX_NEWS_EXPORT_BYTES) {
        throw ForexFactoryParseError("Unable to read news export file " + name + ": file exceeds 16 MiB");
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw ForexFactoryParseError("Unable to read news export file " + name + ".");
    }
    const std::string encoding = lower_ascii(core::trim_ascii(encoding_name));
    if (encoding == "latin-1" || encoding == "latin1" || encoding == "iso-8859-1") {
        std::string text;
        text.reserve(bytes.size());
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                text.push_back(c);
            } else {
                text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
                text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
            }
        }
        return text;
    }
    if (encoding != "utf-8" && encoding != "utf8" && encoding != "utf-8-sig") {
        throw ForexFactoryParseError("Unsupported news export file encoding: " + std::string(encoding_name));
    }
    const auto text = utf8_sig_text(bytes);
    if (!text) {
        throw ForexFactoryParseError("News export file " + name + " is not valid UTF-8 text.");
    }
    return std::string(*text);
}

}  // namespace

std::string default_forex_factory_export_host() { return std::string(DEFAULT_NEWS_EXPORT_HOST); }

std::map<std::string, std::string, std::less<>> forex_factory_export_endpoints(std::string_view host_setting) {
    std::string base(core::trim_ascii(host_setting));
    while (base.ends_with('/')) {
        base.pop_back();
    }
    if (base.empty()) {
        return {};
    }
    if (base.find("://") == std::string::npos) {
        base = "https://" + base;
    }
    if (!providers::http::https_endpoint(base + "/")) {
        return {};
    }
    return {{"csv", base + "/ff_calendar_thisweek.csv"},
            {"json", base + "/ff_calendar_thisweek.json"},
            {"xml", base + "/ff_calendar_thisweek.xml"}};
}

// ---- normaliser ------------------------------------------------------------------

NormalizedNewsEvent ForexFactoryNormalizer::normalize(const ForexFactoryRawEvent& raw,
                                                      const ProviderNormalizationContext& context) const {
    NormalizedNewsEventFields event;
    event.provider_key = std::string(FOREX_FACTORY_PROVIDER_KEY);
    event.title = raw.title;
    const std::string country = upper_ascii(raw.country);
    event.currency = country.empty() ? "GLOBAL" : country;
    event.impact = impact_of(raw.impact);
    event.event_type = event.impact == NormalizedImpact::HOLIDAY ? NewsEventType::HOLIDAY : NewsEventType::ECONOMIC;
    event.time_status = time_status_of(raw);
    event.source_timezone = raw.source_timezone.empty() ? std::string(DEFAULT_FOREX_FACTORY_TIMEZONE)
                                                        : raw.source_timezone;
    const bool scheduled = event.time_status == NewsTimeStatus::SCHEDULED;

    if (raw.parsed_datetime) {
        event.local_date = LocalDate{raw.parsed_datetime->day};
    } else if (!raw.date_text) {
        throw ForexFactoryParseError("Forex Factory event is missing date: " + raw.title);
    } else {
        event.local_date = parse_local_date(*raw.date_text);
    }

    if (!scheduled) {
        event.local_time = raw.time_text;
        event.timezone_confidence = "unknown";
    } else if (raw.parsed_datetime) {
        const auto minute_of_day = std::chrono::floor<minutes>(raw.parsed_datetime->time_of_day).count();
        event.local_time = hh_mm(static_cast<int>(minute_of_day / 60), static_cast<int>(minute_of_day % 60));
        event.scheduled_utc = core::UtcTime{raw.parsed_datetime->instant()};
        event.utc_offset_minutes =
            static_cast<int>(std::chrono::floor<minutes>(raw.parsed_datetime->utc_offset).count());
        event.timezone_confidence = "exact";
    } else if (!raw.time_text) {
        event.timezone_confidence = "unknown";
    } else {
        event.local_time = parse_local_time(*raw.time_text);
        const date::time_zone* zone =
            is_malformed_zone_name(event.source_timezone) ? nullptr : core::find_zone(event.source_timezone);
        event.timezone_confidence = zone != nullptr ? "provider_default" : "unknown";
        if (zone == nullptr) {
            zone = &core::utc_zone();
        }
        const auto [hour, minute] = parse_time(*event.local_time);
        const auto local = std::chrono::local_days{event.local_date} + std::chrono::hours{hour} + minutes{minute};
        // A repeated autumn time reads as its first (daylight) occurrence, a missing spring
        // time with the offset before the change: both are the offset in force before.
        const std::chrono::seconds offset = *core::local_offset(local, *zone, core::LocalTimePolicy::EARLIER);
        event.scheduled_utc = core::UtcTime{local.time_since_epoch() - offset};
        event.utc_offset_minutes = static_cast<int>(std::chrono::floor<minutes>(offset).count());
    }

    std::string title_key = normalize_text(raw.title);
    const std::string date = format_date(event.local_date);
    const std::string_view time_or_status =
        event.local_time ? std::string_view(*event.local_time) : core::enum_text(event.time_status);
    const auto as_view = [](const std::optional<std::string>& text) {
        return text ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    event.provider_event_id = raw.url ? last_path_segment(*raw.url)
                                      : stable_hash({FOREX_FACTORY_PROVIDER_KEY, title_key, country});
    event.provider_release_id = stable_hash(
        {event.provider_event_id, date, time_or_status, as_view(raw.forecast), as_view(raw.previous)});
    constexpr std::string_view EVENT_ID_PREFIX = "doza:event:v1:";
    constexpr std::string_view RELEASE_ID_PREFIX = "doza:release:v1:";
    event.internal_event_id.reserve(EVENT_ID_PREFIX.size() + 16);
    event.internal_event_id = EVENT_ID_PREFIX;
    append_stable_hash(event.internal_event_id,
                       {title_key, country, core::enum_text(event.event_type), date, time_or_status});
    event.release_id.reserve(RELEASE_ID_PREFIX.size() + 16);
    event.release_id = RELEASE_ID_PREFIX;
    append_stable_hash(event.release_id, {event.internal_event_id, event.provider_release_id});

    event.values.emplace("actual", NormalizedNewsValue::from_raw(as_view(raw.actual), true));
    event.values.emplace("forecast", NormalizedNewsValue::from_raw(as_view(raw.forecast)));
    event.values.emplace("previous", NormalizedNewsValue::from_raw(as_view(raw.previous)));
    event.values.emplace("revised", NormalizedNewsValue::from_raw(std::nullopt));

    if (!raw.impact.empty()) {
        event.source.provider_label = raw.impact;
    }
    event.source.detail_url = raw.url;
    const std::string_view record = raw.raw_record_text.empty() ? std::string_view("{}") : raw.raw_record_text;
    event.source.raw_payload_hash = stable_hash({record});
    constexpr std::string_view RAW_REF_PREFIX = "raw:sha256:";
    std::string& ref = event.source.raw_payload_ref.emplace();
    ref.reserve(RAW_REF_PREFIX.size() + 16);
    ref = RAW_REF_PREFIX;
    ref += *event.source.raw_payload_hash;
    // The provider's fields in the order the feed's tooling wrote them, put straight into
    // the object (its list constructor builds and copies a pair for each member).
    core::Json provider_raw(core::Json::value_t::object);
    auto& members = provider_raw.get_ref<core::Json::object_t&>();
    members.reserve(9);
    members.emplace_back("format", raw.source_format);
    members.emplace_back("title", raw.title);
    members.emplace_back("country", raw.country);
    members.emplace_back("date", optional_text_json(raw.date_text));
    members.emplace_back("time", optional_text_json(raw.time_text));
    members.emplace_back("impact", raw.impact);
    members.emplace_back("forecast", optional_text_json(raw.forecast));
    members.emplace_back("previous", optional_text_json(raw.previous));
    members.emplace_back("url", optional_text_json(raw.url));
    event.source.provider_raw = std::move(provider_raw);

    event.created_utc = context.generated_utc;
    event.updated_utc = context.generated_utc;
    event.normalized_title = std::move(title_key);
    event.schema_version = std::string(DOZA_SCHEMA_VERSION);
    return NormalizedNewsEvent(std::move(event));
}

std::vector<NormalizedNewsEvent> ForexFactoryNormalizer::normalize_many(
    std::span<const ForexFactoryRawEvent> raw_events, const ProviderNormalizationContext& context) const {
    std::vector<NormalizedNewsEvent> events;
    events.reserve(raw_events.size());
    for (const ForexFactoryRawEvent& raw : raw_events) {
        events.push_back(normalize(raw, context));
    }
    return events;
}

// ---- fixture normaliser ------------------------------------------------------------

ForexFactoryFixtureNormalizer::ForexFactoryFixtureNormalizer(std::shared_ptr<const ForexFactoryExportParser> parser,
                                                             std::shared_ptr<const ForexFactoryNormalizer> normalizer)
    : parser_(parser ? std::move(parser) : std::make_shared<ForexFactoryExportParser>()),
      normalizer_(normalizer ? std::move(normalizer) : std::make_shared<ForexFactoryNormalizer>()) {}

NormalizedNewsEvent ForexFactoryFixtureNormalizer::normalize(const core::Json& raw_event,
                                                             const ProviderNormalizationContext& context) const {
    if (!raw_event.is_object()) {
        throw core::TypeError("A Forex Factory fixture must be a JSON object.");
    }
    const auto records = parser_->parse_payload(raw_field_text(raw_event, "payload").value_or(""),
                                                raw_field_text(raw_event, "source_format").value_or(""),
                                                raw_field_text(raw_event, "source_timezone")
                                                    .value_or(std::string(DEFAULT_FOREX_FACTORY_TIMEZONE)));
    if (records.size() != 1) {
        throw ForexFactoryParseError("Forex Factory fixture must contain exactly one event, got " +
                                     std::to_string(records.size()) + ".");
    }
    return normalizer_->normalize(records.front(), context);
}

// ---- provider -----------------------------------------------------------------------

ForexFactoryProvider::ForexFactoryProvider(std::shared_ptr<const ForexFactoryExportParser> parser,
                                           std::shared_ptr<const ForexFactoryNormalizer> normalizer,
                                           std::shared_ptr<const NormalizedNewsEventValidator> validator,
                                           std::string export_host)
    : parser_(parser ? std::move(parser) : std::make_shared<ForexFactoryExportParser>()),
      normalizer_(normalizer ? std::move(normalizer) : std::make_shared<ForexFactoryNormalizer>()),
      validator_(validator ? std::move(validator) : std::make_shared<NormalizedNewsEventValidator>()),
      export_host_(std::move(export_host)),
      endpoints_(forex_factory_export_endpoints(export_host_)) {}

void ForexFactoryProvider::set_export_host(std::string export_host) {
    export_host_ = std::move(export_host);
    endpoints_ = forex_factory_export_endpoints(export_host_);
}

ProviderInfo ForexFactoryProvider::provider_info() const {
    ProviderInfo info;
    info.name = std::string(FOREX_FACTORY_PROVIDER_NAME);
    info.version = std::string(FOREX_FACTORY_PROVIDER_VERSION);
    info.capabilities = {"official-weekly-export", "json-export",           "csv-export",
                         "xml-export",             "normalization-fixture", "offline-file"};
    info.supports_verification = true;
    return info;
}

std::vector<ForexFactoryRawEvent> ForexFactoryProvider::parse_request(const DownloadRequest& request) const {
    const core::Json& settings = request.settings;
    const std::string zone =
        raw_field_text(settings, "source_timezone").value_or(std::string(DEFAULT_FOREX_FACTORY_TIMEZONE));
    if (const auto payload = raw_field_text(settings, "payload")) {
        return parser_->parse_payload(*payload, raw_field_text(settings, "source_format").value_or(""), zone);
    }
    const auto source_path = raw_field_text(settings, "source_path");
    if (!source_path) {
        throw ForexFactoryParseError(
            "ForexFactoryProvider requires request.settings['payload'] or ['source_path']; no network download is "
            "implemented.");
    }
    const std::filesystem::path path(*source_path);
    std::string format = raw_field_text(settings, "source_format").value_or("");
    if (format.empty()) {
        format = path.extension().string();
        if (format.starts_with('.')) {
            format.erase(0, 1);
        }
    }
    const std::string text = read_export_file(path, raw_field_text(settings, "encoding").value_or("utf-8-sig"));
    return parser_->parse_payload(text, format, zone);
}

std::vector<NormalizedNewsEvent> ForexFactoryProvider::normalize_and_validate(
    std::span<const ForexFactoryRawEvent> raw_events) const {
    ProviderNormalizationContext context;
    context.provider_key = std::string(FOREX_FACTORY_PROVIDER_KEY);
    context.provider_version = std::string(FOREX_FACTORY_PROVIDER_VERSION);
    std::vector<NormalizedNewsEvent> events = normalizer_->normalize_many(raw_events, context);
    const ValidationReport report = validator_->validate_many(events);
    if (!report.passed) {
        std::string codes;
        for (const std::string& code : report.error_codes()) {
            codes += (codes.empty() ? "" : ", ") + code;
        }
        throw ForexFactoryParseError("Forex Factory normalized events failed validation: " + codes);
    }
    return events;
}

HarnessReport ForexFactoryProvider::validate_fixtures(const std::vector<NormalizationFixture>& fixtures) const {
    const NormalizationHarness harness(std::make_shared<ForexFactoryFixtureNormalizer>(parser_, normalizer_));
    return harness.run(fixtures, FOREX_FACTORY_PROVIDER_KEY, FOREX_FACTORY_PROVIDER_VERSION);
}

DownloadResult ForexFactoryProvider::download(const DownloadRequest& request, const ProgressCallback&) {
    DownloadResult result;
    result.provider = std::string(FOREX_FACTORY_PROVIDER_NAME);
    try {
        const std::vector<ForexFactoryRawEvent> raw_events = parse_request(request);
        result.normalized_events = normalize_and_validate(raw_events);
        result.normalized_events_validated = true;
        result.success = true;
        result.message = "Parsed " + std::to_string(result.normalized_events.size()) + " Forex Factory export events.";
    } catch (const core::Error& error) {
        // Content faults, unreadable files and values the shared routines refuse alike:
        // the whole export fails and no event is returned.
        result.normalized_events.clear();
        result.message = error.what();
    }
    return result;
}

ProviderConfiguration register_forex_factory_provider(ProviderRegistry& registry,
                                                      std::shared_ptr<ForexFactoryProvider> provider) {
    if (!provider) {
        provider = std::make_shared<ForexFactoryProvider>();
    }
    const core::Json settings = {{"export_host", provider->export_host()}};
    auto configuration = ProviderConfiguration::from_provider_info(provider->provider_info(), true, 100, false, settings);
    return registry.register_provider(std::move(provider), std::move(configuration));
}

}  // namespace tav::news
