// instruments/ReplayInstrumentContext.hpp
//
// The one record that says, for one dataset of the library, what instrument it
// holds, on which market and exchange, in which zone and under which calendar,
// on which price grid, and what kind of replay its data can feed. Every replay
// runs under exactly one context. Its dictionary form (version 2) lives in each
// dataset metadata file and in saved simulations.
//
// A context is an immutable value: callers make changed copies from `fields()`
// (the calendar is carried over). Equality ignores calendar and metadata. The
// zone is looked up once when a context is built, and times in zones that keep
// one offset convert without a database lookup, because loaders convert every
// row of a file through `canonical_timestamp`.
//
// Every refusal is a ReplayContextError; calendar refusals carry the calendar
// resolver's message unchanged. An unknown mode, policy text, a malformed
// stored date or time, or a non-numeric tick size or precision is a plain
// core::ValueError instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "core/ObjectSerial.hpp"
#include "core/UtcTime.hpp"
#include "instruments/MarketCalendar.hpp"
#include "instruments/ReplayContextError.hpp"
#include "instruments/ReplayDataCapabilities.hpp"
#include "instruments/SymbolMetadata.hpp"
#include "instruments/ZoneClock.hpp"
#include "instruments/exchange_calendar.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/TimeValue.hpp"
#include "storage/UniversalDataset.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::instruments {

//! Version written into the dictionary form.
inline constexpr int REPLAY_INSTRUMENT_CONTEXT_VERSION = 2;

//! Everything a context is made of, in the context's field order.
struct ReplayInstrumentContextFields {
    std::string instrument_id;
    std::string display_symbol;
    core::MarketId market_id = core::MarketId::UNKNOWN;
    core::ExchangeId exchange_id = core::ExchangeId::UNKNOWN;
    core::InstrumentType instrument_type = core::InstrumentType::UNKNOWN;
    std::string quote_currency;  //!< may be empty
    std::string timezone_name = "UTC";
    std::optional<double> tick_size;
    std::optional<int> price_precision;
    std::string source_timeframe = "M1";  //!< "M1", "Tick" or the dataset's timeframe
    std::string provider_id;
    std::string dataset_id;  //!< in practice the dataset's file path; may be empty
    ReplayDataCapabilities capabilities{ReplayDataMode::OHLCV_BAR, false, true, false, true, false};
    MarketCalendar calendar = always_open_calendar();
    //! A JSON object; keys "calendar_coverage_status", "calendar_compatibility_mode",
    //! "out_of_session_policy", "calendar_coverage_policy", "record_type", "schema_id", ...
    core::Json metadata = core::Json::object();
};

class ReplayInstrumentContext {
public:
    //! Throws core::TypeError when `metadata` is neither null nor an object.
    explicit ReplayInstrumentContext(ReplayInstrumentContextFields fields);

    [[nodiscard]] const ReplayInstrumentContextFields& fields() const noexcept { return fields_; }
    //! Process-unique number of this context object (copies get their own); equal
    //! contexts may have different serials. Caches that must not outlive one
    //! context object key on it.
    [[nodiscard]] std::uint64_t serial() const noexcept { return serial_.value(); }
    [[nodiscard]] const std::string& instrument_id() const noexcept { return fields_.instrument_id; }
    [[nodiscard]] const std::string& display_symbol() const noexcept { return fields_.display_symbol; }
    [[nodiscard]] core::MarketId market_id() const noexcept { return fields_.market_id; }
    [[nodiscard]] core::ExchangeId exchange_id() const noexcept { return fields_.exchange_id; }
    [[nodiscard]] core::InstrumentType instrument_type() const noexcept { return fields_.instrument_type; }
    [[nodiscard]] const std::string& quote_currency() const noexcept { return fields_.quote_currency; }
    [[nodiscard]] const std::string& timezone_name() const noexcept { return fields_.timezone_name; }
    [[nodiscard]] std::optional<double> tick_size() const noexcept { return fields_.tick_size; }
    [[nodiscard]] std::optional<int> price_precision() const noexcept { return fields_.price_precision; }
    [[nodiscard]] const std::string& source_timeframe() const noexcept { return fields_.source_timeframe; }
    [[nodiscard]] const std::string& provider_id() const noexcept { return fields_.provider_id; }
    [[nodiscard]] const std::string& dataset_id() const noexcept { return fields_.dataset_id; }
    [[nodiscard]] const ReplayDataCapabilities& capabilities() const noexcept { return fields_.capabilities; }
    [[nodiscard]] const MarketCalendar& calendar() const noexcept { return fields_.calendar; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return fields_.metadata; }

    [[nodiscard]] const std::string& calendar_id() const noexcept { return fields_.calendar.calendar_id(); }
    [[nodiscard]] const std::string& calendar_version() const noexcept {
        return fields_.calendar.calendar_version();
    }
    //! Metadata "calendar_coverage_status", or "unknown" when absent or empty.
    [[nodiscard]] std::string calendar_coverage_status() const;
    //! Metadata "out_of_session_policy", RETAIN_WITH_MARKER when absent or empty.
    //! Throws core::ValueError for an unknown text.
    [[nodiscard]] OutOfSessionPolicy out_of_session_policy() const;

    //! The zone of `timezone_name`. Throws ReplayContextError "Unknown replay timezone '{name}'.".
    [[nodiscard]] const date::time_zone& timezone() const;

    //! The UTC instant of a date-time: a naive one is wall-clock time in the
    //! context's zone, one with a zone or offset is converted. Throws
    //! ReplayContextError "Replay timestamps must be datetime values." for
    //! nothing, text, a date or a number, and the `timezone()` error for a
    //! naive value in an unknown zone.
    [[nodiscard]] core::UtcTime canonical_timestamp(const storage::TimeValue& value) const;
    [[nodiscard]] core::UtcTime canonical_timestamp(core::LocalTime naive) const;
    [[nodiscard]] core::UtcTime canonical_timestamp(core::UtcTime instant) const noexcept { return instant; }
    [[nodiscard]] core::UtcTime canonical_timestamp(storage::RecordTimestamp value) const;

    //! `canonical_timestamp(value)` shown in the context's zone.
    [[nodiscard]] storage::ReplayDateTime exchange_datetime(const storage::TimeValue& value) const;
    //! The calendar date of `exchange_datetime(value)`.
    [[nodiscard]] Date trading_date(const storage::TimeValue& value) const;
    [[nodiscard]] Date trading_date(core::UtcTime instant) const;
    [[nodiscard]] Date trading_date(core::LocalTime naive) const;
    [[nodiscard]] Date trading_date(storage::RecordTimestamp value) const;

    //! The mode text trimmed and lower-cased: containing "tick" asks for tick
    //! replay, anything else for bar replay.
    [[nodiscard]] bool supports_replay_mode(std::string_view mode) const;
    //! Throws ReplayContextError "{display_symbol} does not provide {mode}." ({mode}:
    //! the text given, or "the requested replay mode" when it is empty).
    void require_replay_mode(std::string_view mode) const;

    //! The version-2 dictionary form.
    [[nodiscard]] core::Json to_dict() const;
    //! Reads any version of the form alike; the calendar is resolved again and the
    //! stored "calendar" object replaces its holidays and early closes.
    [[nodiscard]] static ReplayInstrumentContext from_dict(const core::Json& form);

    //! The context of a universal dataset, checked against the instrument master
    //! record when one is given.
    [[nodiscard]] static ReplayInstrumentContext from_dataset(const storage::UniversalDataset& dataset,
                                                              const SymbolMetadata* symbol_metadata = nullptr,
                                                              std::string dataset_id = {});
    //! The context of a repository dataset record: its stored form
    //! ("replay_instrument_context") when it has one, else a fallback from its flat keys.
    [[nodiscard]] static ReplayInstrumentContext from_repository_metadata(const core::Json& record,
                                                                          std::string_view legacy_symbol = {},
                                                                          std::string_view dataset_id = {});
    //! A forex context for a bare symbol; the zone is not checked.
    [[nodiscard]] static ReplayInstrumentContext legacy_forex(std::string_view symbol,
                                                              std::string_view timezone_name = "UTC",
                                                              std::string_view dataset_id = {});

    //! All fields but calendar and metadata.
    friend bool operator==(const ReplayInstrumentContext& a, const ReplayInstrumentContext& b);

private:
    [[nodiscard]] const ZoneClock& clock() const;

    ReplayInstrumentContextFields fields_;
    ZoneClock clock_;
    core::ObjectSerial serial_;
};

}  // namespace tav::instruments
