// instruments/ReplayInstrumentContext.cpp
#include "instruments/ReplayInstrumentContext.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <fmt/format.h>

#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"
#include "instruments/replay_instrument_context.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using namespace std::chrono;

namespace {

constexpr std::string_view FALLBACK_SUFFIX = "+explicit-fallback";

std::string replay_instrument_context_lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool is_legacy_indian_id(std::string_view id) {
    const auto& ids = ExchangeCalendarResolver::LEGACY_INDIAN_IDS;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

//! The resolver's answer, its calendar errors turned into context errors.
CalendarResolution resolve_calendar(const CalendarQuery& query) {
    try {
        return default_exchange_calendar_resolver().resolve(query);
    } catch (const CalendarError& error) {
        throw ReplayContextError(error.what());
    }
}

//! "09:15:00", with microseconds only when the time has them.
std::string iso_time_text(TimeOfDay time) {
    const long long us = time.count();
    const long long total_seconds = us / 1'000'000;
    char buffer[32];
    int length = std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", total_seconds / 3600,
                               (total_seconds / 60) % 60, total_seconds % 60);
    if (us % 1'000'000 != 0) {
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ".%06lld",
                                us % 1'000'000);
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

Date stored_date(const core::Json& value) {
    const std::string text = stored_text(&value);
    if (const auto date = value.is_string() ? parse_iso_date(text) : std::nullopt) {
        return *date;
    }
    throw core::ValueError("Invalid isoformat string: '" + text + "'");
}

TimeOfDay stored_time(const core::Json& value) {
    const std::string text = stored_text(&value);
    if (value.is_string()) {
        if (const auto time = core::parse_iso_time_of_day(text); time && *time < hours{24}) {
            return floor<microseconds>(*time);
        }
    }
    throw core::ValueError("Invalid isoformat string: '" + text + "'");
}

core::Json optional_date_json(std::optional<Date> date) {
    return date ? core::Json(iso_date_text(*date)) : core::Json(nullptr);
}

//! The resolved calendar with the stored holidays and early closes in place of its own.
MarketCalendar with_stored_closures(const MarketCalendar& resolved, const core::Json& stored) {
    std::set<Date> holidays;
    if (const core::Json* list = core::find_key(stored, "holidays"); list != nullptr && list->is_array()) {
        for (const auto& entry : *list) {
            holidays.insert(stored_date(entry));
        }
    }
    std::map<Date, TimeOfDay> early_closes;
    if (const core::Json* map = core::find_key(stored, "early_closes"); map != nullptr && map->is_object()) {
        for (const auto& [key, value] : map->items()) {
            early_closes[stored_date(core::Json(key))] = stored_time(value);
        }
    }
    MarketCalendarFields fields = resolved.fields();
    fields.holidays = std::move(holidays);
    fields.early_closes = std::move(early_closes);
    // A reason for a date that is no longer a holiday would describe a closure that does not exist.
    std::erase_if(fields.holiday_reasons, [&fields](const auto& entry) { return !fields.holidays.contains(entry.first); });
    return MarketCalendar(std::move(fields));
}

std::string metadata_text(const storage::MetadataMap& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string{} : stored_text(&it->second);
}

const core::Json* metadata_value(const storage::MetadataMap& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

core::MarketId dataset_market(const storage::MarketIdValue& value) {
    return value.member().value_or(core::MarketId::UNKNOWN);
}

core::ExchangeId dataset_exchange(const storage::ExchangeIdValue& value) {
    return value.member().value_or(core::ExchangeId::UNKNOWN);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and plain queries

ReplayInstrumentContext::ReplayInstrumentContext(ReplayInstrumentContextFields fields)
    : fields_(std::move(fields)), clock_(core::find_zone(fields_.timezone_name)) {
    if (fields_.metadata.is_null()) {
        fields_.metadata = core::Json::object();
    } else if (!fields_.metadata.is_object()) {
        throw core::TypeError("Replay context metadata must be a JSON object.");
    }
}

std::string ReplayInstrumentContext::calendar_coverage_status() const {
    return stored_text_or(fields_.metadata, "calendar_coverage_status", "unknown");
}

OutOfSessionPolicy ReplayInstrumentContext::out_of_session_policy() const {
    return core::parse_enum_strict<OutOfSessionPolicy>(
        stored_text_or(fields_.metadata, "out_of_session_policy", "retain_with_marker"));
}

const ZoneClock& ReplayInstrumentContext::clock() const {
    if (clock_.zone() == nullptr) {
        throw ReplayContextError(fmt::format("Unknown replay timezone '{}'.", fields_.timezone_name));
    }
    return clock_;
}

const date::time_zone& ReplayInstrumentContext::timezone() const {
    return *clock().zone();
}

bool operator==(const ReplayInstrumentContext& a, const ReplayInstrumentContext& b) {
    const auto& x = a.fields_;
    const auto& y = b.fields_;
    return x.instrument_id == y.instrument_id && x.display_symbol == y.display_symbol && x.market_id == y.market_id &&
           x.exchange_id == y.exchange_id && x.instrument_type == y.instrument_type &&
           x.quote_currency == y.quote_currency && x.timezone_name == y.timezone_name && x.tick_size == y.tick_size &&
           x.price_precision == y.price_precision && x.source_timeframe == y.source_timeframe &&
           x.provider_id == y.provider_id && x.dataset_id == y.dataset_id && x.capabilities == y.capabilities;
}

// ---------------------------------------------------------------------------
// Times

core::UtcTime ReplayInstrumentContext::canonical_timestamp(core::LocalTime naive) const {
    return clock().to_utc(naive);
}

core::UtcTime ReplayInstrumentContext::canonical_timestamp(storage::RecordTimestamp value) const {
    return value.is_aware() ? value.utc() : clock().to_utc(value.wall_clock());
}

core::UtcTime ReplayInstrumentContext::canonical_timestamp(const storage::TimeValue& value) const {
    if (const auto* naive = value.get_if<core::LocalTime>()) {
        return canonical_timestamp(*naive);
    }
    if (const auto* instant = value.get_if<core::UtcTime>()) {
        return *instant;
    }
    if (const auto* instant_ns = value.get_if<core::UtcTimeNs>()) {
        return core::to_utc_time(*instant_ns);
    }
    if (const auto* offset = value.get_if<storage::OffsetDateTime>()) {
        return core::UtcTime{offset->local.time_since_epoch() - offset->utc_offset};
    }
    throw ReplayContextError("Replay timestamps must be datetime values.");
}

storage::ReplayDateTime ReplayInstrumentContext::exchange_datetime(const storage::TimeValue& value) const {
    const core::UtcTime instant = canonical_timestamp(value);
    return storage::ReplayDateTime(&timezone(), instant);
}

Date ReplayInstrumentContext::trading_date(core::UtcTime instant) const {
    return floor<days>(clock().to_local(instant));
}

Date ReplayInstrumentContext::trading_date(core::LocalTime naive) const {
    return trading_date(canonical_timestamp(naive));
}

Date ReplayInstrumentContext::trading_date(storage::RecordTimestamp value) const {
    return trading_date(canonical_timestamp(value));
}

Date ReplayInstrumentContext::trading_date(const storage::TimeValue& value) const {
    return trading_date(canonical_timestamp(value));
}

// ---------------------------------------------------------------------------
// Replay modes

bool ReplayInstrumentContext::supports_replay_mode(std::string_view mode) const {
    const std::string wanted = replay_instrument_context_lower_ascii(core::trim_ascii(mode));
    return wanted.find("tick") != std::string::npos ? fields_.capabilities.tick_replay
                                                    : fields_.capabilities.bar_replay;
}

void ReplayInstrumentContext::require_replay_mode(std::string_view mode) const {
    if (supports_replay_mode(mode)) {
        return;
    }
    throw ReplayContextError(fmt::format("{} does not provide {}.", fields_.display_symbol,
                                         mode.empty() ? std::string_view("the requested replay mode") : mode));
}

// ---------------------------------------------------------------------------
// Dictionary form

core::Json ReplayInstrumentContext::to_dict() const {
    const MarketCalendar& calendar = fields_.calendar;
    core::Json holidays = core::Json::array();
    for (const Date date : calendar.holidays()) {  // a set: already ascending
        holidays.push_back(iso_date_text(date));
    }
    core::Json early_closes = core::Json::object();
    for (const auto& [date, close] : calendar.early_closes()) {
        early_closes[iso_date_text(date)] = iso_time_text(close);
    }

    core::Json out = core::Json::object();
    out["version"] = REPLAY_INSTRUMENT_CONTEXT_VERSION;
    out["instrument_id"] = fields_.instrument_id;
    out["display_symbol"] = fields_.display_symbol;
    out["market_id"] = core::enum_text(fields_.market_id);
    out["exchange_id"] = core::enum_text(fields_.exchange_id);
    out["instrument_type"] = core::enum_text(fields_.instrument_type);
    out["quote_currency"] = fields_.quote_currency;
    out["timezone_name"] = fields_.timezone_name;
    out["tick_size"] = fields_.tick_size ? core::Json(*fields_.tick_size) : core::Json(nullptr);
    out["price_precision"] = fields_.price_precision ? core::Json(*fields_.price_precision) : core::Json(nullptr);
    out["source_timeframe"] = fields_.source_timeframe;
    out["provider_id"] = fields_.provider_id;
    out["dataset_id"] = fields_.dataset_id;
    out["calendar_id"] = calendar.calendar_id();
    out["calendar_version"] = calendar.calendar_version();
    out["calendar_source"] = calendar.source();
    out["calendar_coverage_start"] = optional_date_json(calendar.coverage_start());
    out["calendar_coverage_end"] = optional_date_json(calendar.coverage_end());
    out["calendar"] = core::Json{{"holidays", std::move(holidays)}, {"early_closes", std::move(early_closes)}};
    out["capabilities"] = fields_.capabilities.to_dict();
    out["metadata"] = fields_.metadata;
    return out;
}

ReplayInstrumentContext ReplayInstrumentContext::from_dict(const core::Json& form) {
    static const core::Json EMPTY = core::Json::object();
    const core::Json& f = form.is_object() ? form : EMPTY;

    const std::string stored_instrument = stored_text(core::find_key(f, "instrument_id"));
    const std::string stored_display = stored_text(core::find_key(f, "display_symbol"));
    const auto market = stored_enum<core::MarketId>(core::find_key(f, "market_id"));
    const auto exchange = stored_enum<core::ExchangeId>(core::find_key(f, "exchange_id"));
    const std::string zone = stored_text_or(f, "timezone_name", "UTC");
    const std::string calendar_id = stored_text(core::find_key(f, "calendar_id"));
    std::string calendar_version = stored_text(core::find_key(f, "calendar_version"));

    core::Json metadata = core::Json::object();
    if (const core::Json* stored = core::find_key(f, "metadata"); stored != nullptr && stored->is_object()) {
        metadata = *stored;
    }

    const bool regular_fallback =
        stored_text(core::find_key(metadata, "calendar_compatibility_mode")) == "explicit_regular_fallback" ||
        stored_text(core::find_key(metadata, "calendar_coverage_policy")) == "explicit_regular_fallback";
    if (regular_fallback && calendar_version.ends_with(FALLBACK_SUFFIX)) {
        calendar_version.resize(calendar_version.size() - FALLBACK_SUFFIX.size());
    }
    // Contexts saved under a retired Indian calendar id accept whatever version is installed.
    if (is_legacy_indian_id(calendar_id)) {
        calendar_version.clear();
    }

    CalendarResolution resolution = resolve_calendar(CalendarQuery{
        .market_id = market,
        .exchange_id = exchange,
        .timezone_name = zone,
        .calendar_id = calendar_id,
        .calendar_version = calendar_version,
        .start_date = std::nullopt,
        .end_date = std::nullopt,
        .coverage_policy = CalendarCoveragePolicy::STRICT,
    });
    MarketCalendar calendar = resolution.calendar;
    if (const core::Json* stored = core::find_key(f, "calendar"); stored != nullptr && stored->is_object()) {
        calendar = with_stored_closures(resolution.calendar, *stored);
    }
    if (!metadata.contains("calendar_coverage_status")) {
        metadata["calendar_coverage_status"] = resolution.coverage_status;
    }

    const core::Json* capabilities = core::find_key(f, "capabilities");
    return ReplayInstrumentContext(ReplayInstrumentContextFields{
        .instrument_id = !stored_instrument.empty() ? stored_instrument
                         : !stored_display.empty()  ? stored_display
                                                    : std::string("UNKNOWN"),
        .display_symbol = !stored_display.empty()    ? stored_display
                          : !stored_instrument.empty() ? stored_instrument
                                                       : std::string("UNKNOWN"),
        .market_id = market,
        .exchange_id = exchange,
        .instrument_type = stored_enum<core::InstrumentType>(core::find_key(f, "instrument_type")),
        .quote_currency = stored_text(core::find_key(f, "quote_currency")),
        .timezone_name = zone,
        .tick_size = stored_number(core::find_key(f, "tick_size")),
        .price_precision = stored_whole_number(core::find_key(f, "price_precision")),
        .source_timeframe = stored_text_or(f, "source_timeframe", "M1"),
        .provider_id = stored_text(core::find_key(f, "provider_id")),
        .dataset_id = stored_text(core::find_key(f, "dataset_id")),
        .capabilities = ReplayDataCapabilities::from_dict(capabilities != nullptr ? *capabilities : EMPTY),
        .calendar = std::move(calendar),
        .metadata = std::move(metadata),
    });
}

// ---------------------------------------------------------------------------
// From a universal dataset

ReplayInstrumentContext ReplayInstrumentContext::from_dataset(const storage::UniversalDataset& dataset,
                                                              const SymbolMetadata* symbol_metadata,
                                                              std::string dataset_id) {
    const storage::DatasetMetadata& meta = dataset.metadata();
    const storage::MetadataMap& extra = meta.metadata;

    const core::MarketId market = dataset_market(meta.market_id);
    const core::ExchangeId exchange = dataset_exchange(meta.exchange_id);
    const std::string zone_name(core::trim_ascii(meta.timezone_name));
    if (zone_name.empty()) {
        throw ReplayContextError("Dataset timezone metadata is required for replay.");
    }
    const date::time_zone* zone = core::find_zone(zone_name);
    if (zone == nullptr) {
        throw ReplayContextError(fmt::format("Unknown dataset timezone '{}'.", zone_name));
    }

    ReplayDataCapabilities capabilities = capabilities_for_dataset(dataset);

    core::InstrumentType instrument_type = core::InstrumentType::UNKNOWN;
    std::optional<double> tick_size;
    std::optional<int> price_precision;
    if (symbol_metadata != nullptr) {
        instrument_type = symbol_metadata->instrument_type;
        tick_size = symbol_metadata->tick_size;
        price_precision = symbol_metadata->price_precision;
    } else {
        const core::Json* type = metadata_value(extra, "instrument_type");
        if (type == nullptr || type->is_null()) {
            type = metadata_value(extra, "instrument_category");
        }
        instrument_type = stored_enum<core::InstrumentType>(type);
        tick_size = stored_number(metadata_value(extra, "tick_size"));
        price_precision = stored_whole_number(metadata_value(extra, "price_precision"));
    }

    if (symbol_metadata != nullptr) {
        if (symbol_metadata->exchange_id != core::ExchangeId::UNKNOWN && symbol_metadata->exchange_id != exchange) {
            throw ReplayContextError("Dataset exchange metadata disagrees with Instrument Master metadata.");
        }
        if (symbol_metadata->market_id != core::MarketId::UNKNOWN && symbol_metadata->market_id != market) {
            throw ReplayContextError("Dataset market metadata disagrees with Instrument Master metadata.");
        }
    }

    // The local dates the records span, for the calendar's coverage check.
    const ZoneClock clock(zone);
    std::optional<Date> first_date;
    std::optional<Date> last_date;
    const auto include = [&](storage::RecordTimestamp stamp) {
        const core::LocalTime local = stamp.is_aware() ? clock.to_local(stamp.utc()) : stamp.wall_clock();
        const Date date = floor<days>(local);
        if (!first_date || date < *first_date) {
            first_date = date;
        }
        if (!last_date || date > *last_date) {
            last_date = date;
        }
    };
    dataset.visit_records([&](auto records) {
        for (const auto& record : records) {
            include(record.timestamp);
        }
    });
    if (!first_date) {
        if (meta.start_datetime) {
            include(*meta.start_datetime);
        }
        if (meta.end_datetime) {
            include(*meta.end_datetime);
        }
    }

    std::string calendar_id = metadata_text(extra, "calendar_id");
    if (calendar_id.empty()) {
        calendar_id = metadata_text(extra, "trading_calendar");
    }
    std::string calendar_version = metadata_text(extra, "calendar_version");
    if (calendar_version.empty()) {
        calendar_version = metadata_text(extra, "trading_calendar_version");
    }
    if (symbol_metadata != nullptr && !symbol_metadata->trading_calendar.empty() && !calendar_id.empty() &&
        !is_legacy_indian_id(symbol_metadata->trading_calendar) && !is_legacy_indian_id(calendar_id) &&
        symbol_metadata->trading_calendar != calendar_id) {
        throw ReplayContextError("Dataset calendar metadata disagrees with Instrument Master metadata.");
    }

    std::string policy_text = metadata_text(extra, "calendar_coverage_policy");
    const auto policy = core::parse_enum_strict<CalendarCoveragePolicy>(policy_text.empty() ? "strict" : policy_text);

    CalendarResolution resolution = resolve_calendar(CalendarQuery{
        .market_id = market,
        .exchange_id = exchange,
        .timezone_name = zone_name,
        .calendar_id = calendar_id,
        .calendar_version = calendar_version,
        .start_date = first_date,
        .end_date = last_date,
        .coverage_policy = policy,
    });

    std::string out_of_session = metadata_text(extra, "out_of_session_policy");
    core::Json metadata = core::Json::object();
    metadata["record_type"] = std::string(meta.data_type.text());
    metadata["schema_id"] = dataset.schema().schema_id;
    metadata["calendar_coverage_status"] = resolution.coverage_status;
    metadata["calendar_compatibility_mode"] = resolution.compatibility_mode;
    metadata["out_of_session_policy"] = out_of_session.empty() ? std::string("retain_with_marker") : out_of_session;
    for (const auto& [key, value] : extra) {
        metadata[key] = value;
    }

    std::string quote_currency = symbol_metadata != nullptr ? symbol_metadata->currency : std::string{};
    if (quote_currency.empty()) {
        quote_currency = metadata_text(extra, "currency");
    }
    std::string instrument_id = symbol_metadata != nullptr ? symbol_metadata->internal_identifier : std::string{};
    if (instrument_id.empty()) {
        instrument_id = meta.symbol_id;
    }

    return ReplayInstrumentContext(ReplayInstrumentContextFields{
        .instrument_id = std::move(instrument_id),
        .display_symbol = meta.symbol_id,
        .market_id = market,
        .exchange_id = exchange,
        .instrument_type = instrument_type,
        .quote_currency = std::move(quote_currency),
        .timezone_name = zone_name,
        .tick_size = tick_size,
        .price_precision = price_precision,
        .source_timeframe = meta.timeframe.empty() ? std::string("M1") : meta.timeframe,
        .provider_id = meta.provider_id,
        .dataset_id = std::move(dataset_id),
        .capabilities = std::move(capabilities),
        .calendar = std::move(resolution.calendar),
        .metadata = std::move(metadata),
    });
}

// ---------------------------------------------------------------------------
// From a repository record, and for a bare forex symbol

ReplayInstrumentContext ReplayInstrumentContext::from_repository_metadata(const core::Json& record,
                                                                          std::string_view legacy_symbol,
                                                                          std::string_view dataset_id) {
    if (const core::Json* stored = core::find_key(record, "replay_instrument_context");
        stored != nullptr && stored->is_object()) {
        ReplayInstrumentContext context = from_dict(*stored);
        if (dataset_id.empty() || !context.dataset_id().empty()) {
            return context;
        }
        ReplayInstrumentContextFields fields = context.fields();
        fields.dataset_id = std::string(dataset_id);
        return ReplayInstrumentContext(std::move(fields));
    }

    std::string symbol = stored_text(core::find_key(record, "symbol"));
    if (symbol.empty()) {
        symbol = std::string(legacy_symbol);
    }
    if (symbol.empty()) {
        symbol = "UNKNOWN";
    }
    symbol = upper_ascii(core::trim_ascii(symbol));

    const std::string dataset_type = replay_instrument_context_lower_ascii(stored_text_or(record, "dataset_type", "candle"));
    const bool tick = dataset_type == "tick";
    const auto market = stored_enum<core::MarketId>(core::find_key(record, "market_id"));
    const auto exchange = stored_enum<core::ExchangeId>(core::find_key(record, "exchange_id"));
    std::string zone = stored_text(core::find_key(record, "timezone_name"));
    if (zone.empty()) {
        zone = stored_text_or(record, "timezone", "UTC");
    }
    std::string provider = stored_text(core::find_key(record, "provider"));
    if (provider.empty()) {
        provider = stored_text(core::find_key(record, "provider_id"));
    }
    std::string path = dataset_id.empty() ? stored_text(core::find_key(record, "path")) : std::string(dataset_id);

    const bool declared = record.is_object() && record.contains("volume_semantics");
    storage::VolumeCapability volume = storage::VolumeCapability::from_metadata(record);
    if (!declared && record.is_object() && stored_flag(record, "volume_available", false)) {
        volume = legacy_volume_capability(LEGACY_VOLUME_FLAG_NOTE);
    }

    return ReplayInstrumentContext(ReplayInstrumentContextFields{
        .instrument_id = symbol,
        .display_symbol = symbol,
        .market_id = market,
        .exchange_id = exchange,
        .instrument_type = stored_enum<core::InstrumentType>(core::find_key(record, "instrument_type")),
        .quote_currency = stored_text(core::find_key(record, "currency")),
        .timezone_name = zone,
        .tick_size = stored_number(core::find_key(record, "tick_size")),
        .price_precision = stored_whole_number(core::find_key(record, "price_precision")),
        .source_timeframe = stored_text_or(record, "timeframe", tick ? "Tick" : "M1"),
        .provider_id = std::move(provider),
        .dataset_id = std::move(path),
        .capabilities = ReplayDataCapabilities::with_volume(
            tick ? ReplayDataMode::BID_ASK_TICK : ReplayDataMode::OHLCV_BAR, tick, true, tick, true, volume, declared),
        .calendar = calendar_for_market(market, exchange, zone),
        .metadata = core::Json{{"legacy_metadata_fallback", true}},
    });
}

ReplayInstrumentContext ReplayInstrumentContext::legacy_forex(std::string_view symbol, std::string_view timezone_name,
                                                              std::string_view dataset_id) {
    // The quote currency comes from the symbol as given: "UNKNOWN" names no currency.
    std::string quote = symbol.size() >= 6 ? std::string(symbol.substr(symbol.size() - 3)) : std::string{};
    return ReplayInstrumentContext(ReplayInstrumentContextFields{
        .instrument_id = symbol.empty() ? std::string("UNKNOWN") : std::string(symbol),
        .display_symbol = symbol.empty() ? std::string("UNKNOWN") : std::string(symbol),
        .market_id = core::MarketId::FOREX,
        .exchange_id = core::ExchangeId::FOREX_VIRTUAL,
        .instrument_type = core::InstrumentType::CURRENCY_PAIR,
        .quote_currency = std::move(quote),
        .timezone_name = timezone_name.empty() ? std::string("UTC") : std::string(timezone_name),
        .tick_size = std::nullopt,
        .price_precision = std::nullopt,
        .source_timeframe = "M1",
        .provider_id = {},
        .dataset_id = std::string(dataset_id),
        .capabilities = ReplayDataCapabilities(ReplayDataMode::BID_ASK_TICK, true, true, true, true, false),
        .calendar = forex_calendar(),
        .metadata = core::Json{{"legacy_session_compatibility", true}},
    });
}

}  // namespace tav::instruments
