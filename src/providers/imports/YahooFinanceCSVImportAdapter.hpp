// providers/imports/YahooFinanceCSVImportAdapter.hpp
//
// Candle histories exported from Yahoo Finance, imported through the generic
// CSV adapter with source-specific options: provider "yahoo_finance", the
// symbol's ".NS"/".BO" suffix naming NSE or BSE, the exchange zone
// "Asia/Kolkata" for Indian data (also when the file only carries +05:30),
// and provenance marking an experimental source with unadjusted prices.
// Priority 100: a file it accepts is always imported by it.
#pragma once

#include <string>
#include <string_view>

#include "providers/imports/CSVImportAdapter.hpp"

namespace tav::providers::imports {

inline constexpr const char* YAHOO_FINANCE_PROVIDER_ID = "yahoo_finance";

class YahooFinanceCSVImportAdapter : public CSVImportAdapter {
public:
    static constexpr const char* ADAPTER_ID = "yahoo_finance_csv";
    static constexpr const char* DISPLAY_NAME = "Yahoo Finance CSV Import Adapter";
    static constexpr int ADAPTER_PRIORITY = 100;

    [[nodiscard]] std::string adapter_id() const override { return ADAPTER_ID; }
    [[nodiscard]] std::string display_name() const override { return DISPLAY_NAME; }

    //! Only files with a date column, open/high/low/close and a Yahoo column
    //! (adjusted close, dividends, splits) or a ".NS"/".BO" file name.
    [[nodiscard]] std::optional<ImportFormatDetection> detect(const ImportSource& source) const override;
    [[nodiscard]] ImportPreview preview(const ImportSource& source, const ImportOptions& options) const override;
    [[nodiscard]] ImportAdapterResult import_data(const ImportSource& source, const ImportOptions& options,
                                                  const ImportProgressCallback& progress,
                                                  const core::CancellationToken* cancellation) const override;

    //! The caller's options with the symbol split, the exchange, market and zone of an Indian suffix,
    //! the provider and the provenance tags.
    [[nodiscard]] static ImportOptions yahoo_options(const ImportSource& source, const ImportOptions& options);
    //! "yahoo_RELIANCE.NS_1d" -> "RELIANCE.NS", "AAPL_1d" -> "AAPL", "BRK-B" -> "BRK".
    [[nodiscard]] static std::string source_symbol_from_filename(const ImportSource& source);
    //! "+05:30", "GMT+05:30" or "UTC+05:30", blanks and case ignored.
    [[nodiscard]] static bool is_indian_offset(std::string_view zone_name);
};

}  // namespace tav::providers::imports
