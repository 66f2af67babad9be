// providers/imports/ImportPreflight.hpp
//
// The preflight: an adapter's preview and the current options become the
// final options of an import, the list of what is still missing, and the
// decision whether the one-click confirmation may stand in for the mapping
// wizard. The import session runs the same function as its gate before the
// acquisition pipeline. Pure: it reads its arguments only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

struct ImportPreflight {
    //! The resolved options to import with.
    ImportOptions options;
    //! What still has to be supplied ("Symbol", "Timeframe", "Timezone", "Bid mapping", ...,
    //! "Readable timestamps", "Valid rows"), in order, no repeats.
    std::vector<std::string> missing_fields;
    //! The preview's warnings.
    std::vector<std::string> warnings;
    bool use_fast_path = false;
    //! Exchanges the user must choose between; this preflight leaves it empty.
    std::vector<core::ExchangeId> exchange_choices;

    [[nodiscard]] bool ready() const noexcept { return missing_fields.empty(); }
};

inline constexpr double FAST_PATH_CONFIDENCE = 0.85;
//! Missing when the preview read no time from its rows.
inline constexpr const char* READABLE_TIMESTAMPS_FIELD = "Readable timestamps";
//! Missing under the "reject" row policy when a sampled row would be rejected.
inline constexpr const char* VALID_ROWS_FIELD = "Valid rows";

//! Throws core::ValueError for a "mapped_columns" key that is not a role text.
[[nodiscard]] ImportPreflight build_import_preflight(const ImportPreview& preview, const ImportOptions& options = {},
                                                     double confidence_threshold = FAST_PATH_CONFIDENCE);

//! "+05:30", "GMT+05:30" or "UTC+05:30", blanks and case ignored.
[[nodiscard]] bool is_indian_offset_text(std::string_view zone_name);

//! True for daily and longer timeframes ("1D", "D1", "W1", "1MO", "1WK", "MN1", any case).
[[nodiscard]] bool is_daily_or_longer_timeframe(std::string_view timeframe);

//! For the Indian market, "+05:30", "GMT+05:30" or "UTC+05:30" (blanks ignored)
//! becomes exchange time "Asia/Kolkata", with "normalized_from" naming the old
//! text; anything else is returned as it is.
[[nodiscard]] ImportTimezoneResolution normalize_import_timezone(const ImportTimezoneResolution& resolution,
                                                                 std::string_view market_identity = {});

//! True for daily and longer timeframes, else when the zone is decided and
//! names a zone of the time-zone database.
[[nodiscard]] bool timezone_valid_for_timeframe(const ImportTimezoneResolution& zone, std::string_view timeframe);

}  // namespace tav::providers::imports
