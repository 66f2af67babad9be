// providers/imports/ImportMappingChoices.hpp
//
// What the user settles in the CSV mapping wizard, as a plain value, and the
// rules over it: the options it resolves to, the checks that keep the user on
// a page, the live validation text and the import profile it can save. The
// wizard only moves these values between its controls and here.
//
// Files that keep the date and the time in two columns (Date,Time,Open,...)
// have no single timestamp column; the wizard then offers the Timestamp entry
// "Date + Time columns", which maps the preview's custom "date" and "time"
// fields, so every row keeps its own time.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "providers/imports/ImportEnums.hpp"
#include "providers/imports/ImportProfile.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

struct MappingRoleLabel {
    ImportColumnRole role;
    std::string_view label;
};

//! The roles the wizard maps, in its order.
inline constexpr std::array<MappingRoleLabel, 11> ROLE_LABELS{{
    {ImportColumnRole::TIMESTAMP, "Timestamp / Date"},
    {ImportColumnRole::OPEN, "Open"},
    {ImportColumnRole::HIGH, "High"},
    {ImportColumnRole::LOW, "Low"},
    {ImportColumnRole::CLOSE, "Close"},
    {ImportColumnRole::VOLUME, "Volume"},
    {ImportColumnRole::BID, "Bid"},
    {ImportColumnRole::ASK, "Ask"},
    {ImportColumnRole::LAST, "Last / Price"},
    {ImportColumnRole::SYMBOL, "Symbol"},
    {ImportColumnRole::EXCHANGE, "Exchange"},
}};

inline constexpr std::string_view DATE_TIME_COLUMNS_ENTRY = "Date + Time columns";
inline constexpr std::array<std::string_view, 3> DATE_ORDER_ENTRIES{"Unambiguous / ISO", "Day-Month-Year",
                                                                    "Month-Day-Year"};
inline constexpr std::array<std::string_view, 4> UNIX_UNIT_ENTRIES{"Automatic", "Seconds", "Milliseconds",
                                                                   "Microseconds"};

//! The date and time columns of a preview that splits its timestamp over two
//! columns (both among its columns); nothing otherwise.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> date_time_columns(const ImportPreview& preview);

struct ImportMappingChoices {
    //! The chosen column of each role; "" leaves the role unmapped.
    std::array<std::string, ROLE_LABELS.size()> columns;
    //! The timestamp is the preview's date and time columns (its column is then unused).
    bool timestamp_from_date_time = false;
    std::string timestamp_format;
    std::string timezone_text;
    std::string date_order{DATE_ORDER_ENTRIES[0]};
    std::string unix_unit{UNIX_UNIT_ENTRIES[0]};
    std::string symbol;
    std::string source_symbol;
    core::MarketId market = core::MarketId::FOREX;
    core::ExchangeId exchange = core::ExchangeId::FOREX_VIRTUAL;
    std::string timeframe;

    //! The controls' starting values for a preview.
    [[nodiscard]] static ImportMappingChoices from_preview(const ImportPreview& preview);
    //! The same, with what `options` already decided (a symbol, a zone, an
    //! instrument, columns of the preview, timestamp settings) in place of
    //! the preview's guesses: a wizard opened again shows the earlier choices.
    [[nodiscard]] static ImportMappingChoices from_preview(const ImportPreview& preview, const ImportOptions& options);
};

//! A warning that keeps the user on a page.
struct MappingMessage {
    std::string title;
    std::string text;

    bool operator==(const MappingMessage&) const = default;
};

//! The base options with everything the wizard decides.
[[nodiscard]] ImportOptions resolve_mapping_choices(const ImportOptions& base, const ImportPreview& preview,
                                                    const ImportMappingChoices& choices);

//! No column twice, then every role the preview's data shape requires.
[[nodiscard]] std::optional<MappingMessage> check_column_mapping(const ImportPreview& preview,
                                                                 const ImportMappingChoices& choices);
//! A zone for naive intraday timestamps.
[[nodiscard]] std::optional<MappingMessage> check_timestamp_settings(const ImportOptions& base,
                                                                     const ImportPreview& preview,
                                                                     const ImportMappingChoices& choices);
//! Symbol and timeframe, then a known market and exchange.
[[nodiscard]] std::optional<MappingMessage> check_instrument_settings(const ImportMappingChoices& choices);

struct MappingValidation {
    bool ready = false;
    //! "Ready" or "Required: Timezone, ...".
    std::string text;
};
//! The preflight over the resolved options.
[[nodiscard]] MappingValidation validate_mapping_choices(const ImportOptions& base, const ImportPreview& preview,
                                                         const ImportMappingChoices& choices);

//! The trimmed, lower-cased name with every inner run of white space one "_".
[[nodiscard]] std::string profile_id_from_name(std::string_view name);

//! The profile to save, or nothing when not asked for or unnamed.
[[nodiscard]] std::optional<ImportProfile> mapping_profile(const ImportOptions& base, const ImportPreview& preview,
                                                           const ImportMappingChoices& choices, bool save,
                                                           std::string_view name, std::string_view filename_pattern);

//! "UTC−12:00 (fixed, no daylight saving)" ... "UTC+14:00 (fixed, no daylight saving)", whole hours but zero.
[[nodiscard]] std::vector<std::string> fixed_offset_zone_choices();
//! The zones a source's times can be declared in, as the wizard and the quick
//! time-zone question offer them: "UTC", "Asia/Kolkata", "Europe/London",
//! "America/New_York", then the fixed offsets (a broker's server time, such
//! as UTC+02:00). zone_of_choice reads the one chosen.
[[nodiscard]] std::vector<std::string> timezone_choices();
//! The zone a chosen text names: a fixed-offset choice as its "Etc/GMT±N" zone, anything else trimmed.
[[nodiscard]] std::string zone_of_choice(std::string_view text);
//! How a zone is shown back: an "Etc/GMT±N" zone as the fixed-offset choice it
//! stands for ("Etc/GMT-2" is "UTC+02:00 (fixed, no daylight saving)": the
//! database's fixed zones count the other way), anything else as it is.
[[nodiscard]] std::string zone_choice_text(std::string_view zone);

//! The proper name of a market or exchange id for the lists: "nse" is "NSE", "us_stocks" "US Stocks".
[[nodiscard]] std::string market_choice_label(std::string_view id);

//! The wizard's last page: "Symbol: ...\nMarket: ...\nExchange: ...\nTimeframe: ...\nRows: ...\nDates: ... to ...".
[[nodiscard]] std::string mapping_summary_text(const ImportPreview& preview, const ImportMappingChoices& choices);

}  // namespace tav::providers::imports
