// providers/imports/ImportReviewText.hpp
//
// The texts the import confirmation dialog and the mapping wizard show for a
// preview and its preflight: badges, the details card, the file analysis and
// the sample table. Qt-free, so every text is tested without widgets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

//! One caption and its value.
struct ReviewField {
    std::string label;
    std::string value;

    bool operator==(const ReviewField&) const = default;
};

//! Underscores as blanks, each word capitalised: "us_stocks" -> "Us Stocks".
[[nodiscard]] std::string title_words(std::string_view text);

//! "HD" for the HistData adapter, else "CSV".
[[nodiscard]] std::string provider_badge_text(std::string_view adapter_id);
//! The preview metadata's "data_shape" (else "Market data"), blanks for underscores, upper-cased.
[[nodiscard]] std::string shape_badge_text(const core::Json& preview_metadata);
//! The "detected_source", else the imported symbol, else "Historical Data".
[[nodiscard]] std::string source_title_text(const ImportPreview& preview);
//! "India" for an Indian-market import, else the market's proper name ("US Stocks", "NSE").
[[nodiscard]] std::string market_display_text(const ImportOptions& options);
//! An exchange's proper name upper-cased: "NSE", "DUKASCOPY CFD"; "" for none.
[[nodiscard]] std::string exchange_display_text(std::string_view exchange);
//! What a detected data shape holds, in words: "tick_bid_ask" is "Ticks (bid and ask)".
[[nodiscard]] std::string data_shape_text(std::string_view shape);
//! "M15" -> "15 Minutes", "M1" -> "1 Minute"; other codes unchanged.
[[nodiscard]] std::string timeframe_display_text(std::string_view timeframe);
//! "total_row_count", else the preview's rows, else 0, with "," between thousands;
//! with rows the import will skip "6 of 7 (1 skipped)", or "1,200 (3 of the first
//! 250 skipped)" when only a sample was read.
[[nodiscard]] std::string row_count_text(const ImportPreview& preview);
//! "05 Mar 2024", "05 Mar 2024 - 07 Mar 2024", or "Unavailable".
[[nodiscard]] std::string date_range_text(const std::optional<ImportDateTime>& first,
                                          const std::optional<ImportDateTime>& last);
//! The preview's range as the import will store and list it: naive times read
//! in the options' zone, daily and longer bars dated by their market's trading
//! day (a bar of an exchange east of UTC opens the evening before in UTC),
//! shorter ones by their UTC day.
[[nodiscard]] std::string stored_date_range_text(const ImportPreview& preview, const ImportOptions& options);
//! The "delimiter" between single quotes, a tab as '\t', '' when absent.
[[nodiscard]] std::string delimiter_text(const core::Json& detection_metadata);
//! "None (headerless)" for a file without header, else the header's line from 1.
[[nodiscard]] std::string header_row_text(const core::Json& detection_metadata);
//! The mapped roles as title words, or "Automatic schema".
[[nodiscard]] std::string detected_fields_text(const ImportColumnMapping& mapping);

//! The column the records take their volume from, as the preview found it:
//! "<VOL>", "<TICKVOL> (tick counts; <VOL> holds no volume)", "AskVolume +
//! BidVolume (ask and bid volume added)", "None"; "" when the preview does not say.
[[nodiscard]] std::string volume_field_text(const core::Json& preview_metadata);

//! The ten values of the confirmation card, in display order, then "Volume"
//! when the preview says where the volume comes from; "Unresolved" for an empty one.
[[nodiscard]] std::vector<ReviewField> confirmation_details(const ImportPreview& preview,
                                                            const ImportPreflight& preflight);

//! "Required: " and the fields joined by ", ".
[[nodiscard]] std::string required_fields_text(const std::vector<std::string>& missing_fields);

//! What the confirmation's validation panel shows.
struct ConfirmationValidation {
    bool ready = false;
    std::string icon;
    std::string text;
    //! The dialog's "validationState": "ready", "missing" or "storage".
    std::string state;
};
//! `storage_message` is the workspace check's message (storage/UserDataManager.hpp),
//! empty while the workspace can be written: an import that could not be stored is
//! never ready, whatever the file holds.
[[nodiscard]] ConfirmationValidation confirmation_validation(const ImportPreflight& preflight,
                                                             std::string_view storage_message = {});

//! The preflight again with an exchange picked in the confirmation dialog:
//! "" clears exchange and market, "nse" also chooses the NSE market, any other the BSE market.
[[nodiscard]] ImportPreflight preflight_with_exchange(const ImportPreview& preview, const ImportOptions& options,
                                                      std::string_view exchange);

//! The markets the confirmation offers when an import names none, in the
//! wizard's order (every market but "unknown").
[[nodiscard]] std::vector<core::MarketId> confirmation_markets();
//! The exchanges a market's instruments trade on, in the wizard's order; every
//! exchange but "unknown" for the unknown market.
[[nodiscard]] std::vector<core::ExchangeId> exchanges_of_market(core::MarketId market);
//! The market an exchange alone stands for: Nasdaq and NYSE are US Stocks, CME
//! Futures, Dukascopy CFD Forex; unknown for "unknown".
[[nodiscard]] core::MarketId market_of_exchange(core::ExchangeId exchange) noexcept;
//! Whether the confirmation must ask for the market and exchange: the import
//! names no market or no exchange (a Yahoo export without a suffix), which
//! would otherwise be filed under a market nobody chose.
[[nodiscard]] bool confirmation_asks_market(const ImportPreflight& preflight);
//! The preflight again with a market and exchange picked in the confirmation
//! ("unknown" for not yet picked): each unknown one is required ("Market",
//! "Exchange"), so the import waits for both.
[[nodiscard]] ImportPreflight preflight_with_market(const ImportPreview& preview, const ImportOptions& options,
                                                    core::MarketId market, core::ExchangeId exchange);

//! The eighteen rows of the wizard's file analysis page. Size and modification
//! time are read from the source's first path (the display name without one).
[[nodiscard]] std::vector<ReviewField> file_analysis_rows(const ImportSource& source, const ImportPreview& preview);

//! The preview's sample with the parsed time twice at the end of each row.
struct SampleTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};
[[nodiscard]] SampleTable preview_sample_table(const ImportPreview& preview);

}  // namespace tav::providers::imports
