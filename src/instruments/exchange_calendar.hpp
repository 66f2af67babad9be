// instruments/exchange_calendar.hpp
//
// Exchange calendars shipped as JSON resources, and the choice of the one
// calendar that applies to a dataset: the forex week for forex data, the
// installed NSE or BSE calendar for Indian equity data, an always-open
// calendar for everything else.
//
// The reader is strict: any repeated key, unknown session type, bad date or
// overlapping segment refuses the whole file with one fixed message, because a
// calendar that is silently half-read would mark real data out of session.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "instruments/CalendarErrors.hpp"
#include "instruments/MarketCalendar.hpp"

namespace tav::instruments {

//! What to do when a dataset's dates reach beyond a calendar's coverage.
enum class CalendarCoveragePolicy { STRICT, LEGACY_COMPATIBILITY, EXPLICIT_REGULAR_FALLBACK };

//! What the replay does with a record outside every replay-event segment.
enum class OutOfSessionPolicy { RETAIN_WITH_MARKER, REJECT };

//! The special-session types a resource may use.
inline constexpr std::array<std::string_view, 8> SUPPORTED_SESSION_TYPES{
    "closed", "holiday", "muhurat", "regular", "special", "late_open", "early_close", "exceptional"};

//! The calendar chosen for a dataset, with how well it covers the dates and why it was chosen.
struct CalendarResolution {
    MarketCalendar calendar;
    //! "covered", "partial", "outside", "unbounded" or "unknown".
    std::string coverage_status;
    //! "legacy_forex", "legacy_non_exchange", "explicit_regular_fallback" or the policy's value.
    std::string compatibility_mode = "strict";
};

//! Reads one resource file (cached per path, 32 paths, least recently used dropped;
//! failures are not cached). Throws CalendarResourceError.
[[nodiscard]] MarketCalendar load_calendar_resource(const std::filesystem::path& path);

//! Builds the calendar of an already parsed document; `source_path` is the
//! source when the document names none. Throws CalendarResourceError.
[[nodiscard]] MarketCalendar calendar_from_mapping(const core::Json& document,
                                                   const std::optional<std::filesystem::path>& source_path = std::nullopt);

//! Loads a file and summarises it: "calendar_id", "version", "timezone",
//! "coverage_start", "coverage_end", "holidays", "special_sessions",
//! "regular_dates", "early_closes", "late_opens", "unexpected_gaps",
//! "unsupported_fields", "source".
[[nodiscard]] core::Json validate_calendar_resource(const std::filesystem::path& path);

//! The program's resource folder: "resources" in the folder holding the program's modules.
[[nodiscard]] std::filesystem::path default_resources_folder();
//! "<resources>/exchange_calendars/nse_eq_2026.json", then the BSE file.
[[nodiscard]] std::vector<std::filesystem::path> default_calendar_resource_paths(
    const std::filesystem::path& resources_folder = default_resources_folder());

//! The exchange of an alias ("NSE-EQ", "National Stock Exchange", "otc", ...); never fails.
[[nodiscard]] core::ExchangeId normalize_exchange_alias(const core::EnumOrText<core::ExchangeId>& value);
//! "NSE_EQ", "BSE_EQ" or the forex calendar id. Throws CalendarResolutionError.
[[nodiscard]] std::string calendar_identity_for_exchange(const core::EnumOrText<core::ExchangeId>& exchange);

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::CalendarCoveragePolicy> {
    static constexpr std::string_view TYPE_NAME = "CalendarCoveragePolicy";
    static constexpr std::array<std::pair<instruments::CalendarCoveragePolicy, std::string_view>, 3> VALUES{{
        {instruments::CalendarCoveragePolicy::STRICT, "strict"},
        {instruments::CalendarCoveragePolicy::LEGACY_COMPATIBILITY, "legacy_compatibility"},
        {instruments::CalendarCoveragePolicy::EXPLICIT_REGULAR_FALLBACK, "explicit_regular_fallback"},
    }};
};

template <>
struct EnumText<instruments::OutOfSessionPolicy> {
    static constexpr std::string_view TYPE_NAME = "OutOfSessionPolicy";
    static constexpr std::array<std::pair<instruments::OutOfSessionPolicy, std::string_view>, 2> VALUES{{
        {instruments::OutOfSessionPolicy::RETAIN_WITH_MARKER, "retain_with_marker"},
        {instruments::OutOfSessionPolicy::REJECT, "reject"},
    }};
};

}  // namespace tav::core
