// indicators/session_manager_values.hpp
//
// The values the market-session manager shows and stores: session times are
// kept in UTC and shown in the replay time zone, both anchored on the date of
// a reference instant, so the stored times follow that date's daylight-saving
// offset. Colours reach style sheets only as strict "#RRGGBB" texts.
#pragma once

#include <string>
#include <string_view>

#include "core/UtcTime.hpp"

namespace tav::indicators {

//! A stored UTC "HH:MM" shown in `zone`: the reference instant's UTC date with
//! that time, expressed in the zone. A zone the database does not know counts
//! as UTC; an unreadable time is returned as it is.
[[nodiscard]] std::string session_time_to_display(std::string_view utc_time, std::string_view zone,
                                                  core::UtcTime reference);

//! An entered "HH:MM" in `zone` as UTC: the reference instant's date as seen in
//! the zone with that wall-clock time (a time in a daylight-saving gap or
//! overlap takes the offset in force before the change), expressed in UTC.
[[nodiscard]] std::string session_time_to_utc(std::string_view display_time, std::string_view zone,
                                              core::UtcTime reference);

//! The UTC time to store after an edit. The two conversions use different
//! dates, so converting a time back that the user left alone could move it by
//! an hour around a daylight-saving change: an editor value equal to the value
//! that was loaded keeps the stored text; only a changed value is converted.
[[nodiscard]] std::string edited_session_time(std::string_view editor_time, std::string_view loaded_display_time,
                                              std::string_view stored_utc_time, std::string_view zone,
                                              core::UtcTime reference);

//! `color` when it is exactly "#" and six hex digits, else `fallback`; only such
//! a text is ever spliced into a style sheet.
[[nodiscard]] std::string style_sheet_color(std::string_view color, std::string_view fallback = "#3B82F6");

}  // namespace tav::indicators
