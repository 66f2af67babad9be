// news/ForexFactoryExport.hpp
//
// Reading one ForexFactory weekly calendar export (JSON, CSV or XML) into raw
// records, in document order. Field names are folded (trimmed, lower case) and
// values trimmed; nothing is interpreted beyond that, except the JSON form's
// ISO "date" member, which is parsed here because it carries its own offset.
// The XML and CSV forms give the day and the clock time in GMT (a New York
// release at 8:30 reads "12:30pm" in summer, "1:30pm" in winter), so their
// times are read in UTC unless the caller names the zone a file was made in.
// Every fault in the content is a ForexFactoryParseError whose text is the
// message the user sees; one bad record fails the whole export.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"

namespace tav::news {

inline constexpr std::string_view FOREX_FACTORY_PROVIDER_KEY = "forex_factory";
inline constexpr std::string_view FOREX_FACTORY_PROVIDER_NAME = "ForexFactory";
inline constexpr std::string_view DEFAULT_FOREX_FACTORY_TIMEZONE = "UTC";
inline constexpr std::string_view FOREX_FACTORY_PROVIDER_VERSION = "1.0";

//! The largest export accepted, downloaded or read from a file.
inline constexpr std::size_t MAX_NEWS_EXPORT_BYTES = 16U * 1024U * 1024U;

class ForexFactoryParseError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! A date-time read from a JSON record, with the offset it was placed at.
struct ForexFactoryDateTime {
    std::chrono::local_days day{};
    std::chrono::seconds time_of_day{0};
    std::chrono::seconds utc_offset{0};

    [[nodiscard]] std::chrono::sys_seconds instant() const noexcept {
        return std::chrono::sys_seconds{day.time_since_epoch() + time_of_day - utc_offset};
    }
    friend bool operator==(const ForexFactoryDateTime&, const ForexFactoryDateTime&) = default;
};

struct ForexFactoryRawEvent {
    std::string title;
    std::string country;
    std::string impact;
    std::optional<std::string> forecast;
    std::optional<std::string> previous;
    std::optional<std::string> actual;
    std::optional<std::string> url;
    std::optional<std::string> date_text;
    std::optional<std::string> time_text;
    std::string source_format = "unknown";
    //! A zone name, or an offset label such as "UTC-05:00" (JSON form).
    std::string source_timezone{DEFAULT_FOREX_FACTORY_TIMEZONE};
    //! The whole record with lower-case keys, as canonical JSON text (compact, keys in
    //! code-point order: what dump_json writes in the compact sorted style); empty for no
    //! record, which counts as "{}".
    std::string raw_record_text;
    std::optional<ForexFactoryDateTime> parsed_datetime;
};

//! "UTC" and the signed offset: "UTC-05:00", "UTC+00:00", "UTC+05:30".
[[nodiscard]] std::string utc_offset_label(std::chrono::seconds offset);

class ForexFactoryExportParser {
public:
    [[nodiscard]] std::vector<ForexFactoryRawEvent> parse_json(
        std::string_view payload, std::string_view source_timezone = DEFAULT_FOREX_FACTORY_TIMEZONE) const;
    [[nodiscard]] std::vector<ForexFactoryRawEvent> parse_csv(
        std::string_view payload, std::string_view source_timezone = DEFAULT_FOREX_FACTORY_TIMEZONE) const;
    [[nodiscard]] std::vector<ForexFactoryRawEvent> parse_xml(
        std::string_view payload, std::string_view source_timezone = DEFAULT_FOREX_FACTORY_TIMEZONE) const;
    //! The form named by `source_format`, trimmed and lower-cased; any other name fails with
    //! "Unsupported Forex Factory export format: {format}".
    [[nodiscard]] std::vector<ForexFactoryRawEvent> parse_payload(
        std::string_view payload, std::string_view source_format,
        std::string_view source_timezone = DEFAULT_FOREX_FACTORY_TIMEZONE) const;
};

}  // namespace tav::news
