// news/NewsNormalization.hpp
//
// The parsing routines every news normaliser shares: numbers with units,
// impact, time status, event type and revision status, local time to UTC,
// canonical keys, normalised titles and the stable hash that identifiers are
// made from. Identifiers made from these routines are stored in the news
// database and merged by, so their results must never drift.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "news/NormalizedNewsEvent.hpp"

namespace tav::news {

//! A number read from a provider's value text, with its unit.
struct ParsedNewsNumber {
    std::optional<core::Decimal> value;  //!< already multiplied by the scale
    std::optional<std::string> unit;     //!< "%", "K", "M" or "B"
    std::optional<long long> scale;      //!< 1, 1000, 1000000 or 1000000000

    friend bool operator==(const ParsedNewsNumber&, const ParsedNewsNumber&) = default;
};

//! Commas removed, a final "%", K, M or B (either case) taken as the unit, the rest read
//! as an exact decimal and scaled: "150K" gives 150000, "1.25M" 1250000.00, "x%" no
//! number but unit "%", "n/a" nothing. Never throws.
[[nodiscard]] ParsedNewsNumber parse_numeric_value(std::string_view text);

//! HOLIDAY for any impact when the event type is "holiday"; else red/orange/yellow and the
//! impact words; UNKNOWN for anything else, the empty text included.
[[nodiscard]] NormalizedImpact normalize_impact(std::optional<std::string_view> impact,
                                                std::optional<std::string_view> event_type = std::nullopt);
//! Empty or absent counts as "scheduled"; unrecognised text is UNKNOWN.
[[nodiscard]] NewsTimeStatus normalize_time_status(std::optional<std::string_view> value);
//! Empty or absent counts as "economic"; unrecognised text is UNKNOWN.
[[nodiscard]] NewsEventType normalize_event_type(std::optional<std::string_view> value);
//! Empty or absent counts as "original"; unrecognised text is UNKNOWN.
[[nodiscard]] RevisionStatus normalize_revision_status(std::optional<std::string_view> value);

//! The release instant of a local date and time in a source zone.
struct ScheduledTime {
    std::optional<core::UtcTime> instant;
    std::optional<int> utc_offset_minutes;
    std::string confidence;  //!< "exact", "provider_default" or "unknown"

    friend bool operator==(const ScheduledTime&, const ScheduledTime&) = default;
};

//! No instant ("unknown") unless the event is SCHEDULED with a local time. A zone the
//! database does not know counts as UTC ("provider_default"). A local time in a
//! daylight-saving gap or overlap takes the offset in force before the change.
//! Throws ValueError for a malformed local time or a malformed zone name.
[[nodiscard]] ScheduledTime normalize_scheduled_time(LocalDate local_date, std::optional<std::string_view> local_time,
                                                     std::string_view zone_name, NewsTimeStatus time_status);

//! An ISO calendar date "YYYY-MM-DD"; throws ValueError "Invalid local date: {text}" otherwise.
[[nodiscard]] LocalDate parse_date(std::string_view text);
//! Hour and minute of "HH:MM" (further pieces such as seconds are ignored); throws
//! ValueError "Invalid local time: {text}" when malformed or out of range.
[[nodiscard]] std::pair<int, int> parse_time(std::string_view text);

//! Whether a zone name could never be a zone database key (empty, absolute, with
//! "." or ".." pieces or doubled slashes). Such a name is an error, unlike an unknown one.
[[nodiscard]] bool is_malformed_zone_name(std::string_view name) noexcept;

//! "YYYY-MM-DD".
[[nodiscard]] std::string format_date(LocalDate date);
//! As `format_date`, appending to `out`.
void append_date(std::string& out, LocalDate date);

//! Trimmed, lower-cased, blanks and hyphens to underscores: "Forex Factory" gives "forex_factory".
[[nodiscard]] std::string canonical_key(std::string_view text);
//! Trimmed, lower-cased, hyphens to blanks, runs of white space to one blank:
//! "Non-Farm  Employment Change" gives "non farm employment change".
[[nodiscard]] std::string normalize_text(std::string_view text);

//! The first 16 lower-case hexadecimal digits of the SHA-256 of the parts joined by
//! U+001F. An absent part counts as the text "None".
[[nodiscard]] std::string stable_hash(std::initializer_list<std::optional<std::string_view>> parts);
//! As `stable_hash`, appending the 16 digits to `out` (an identifier's prefix, say).
void append_stable_hash(std::string& out, std::initializer_list<std::optional<std::string_view>> parts);

}  // namespace tav::news
