// providers/yahoo_finance_provider/YahooChartTable.hpp
//
// The columnar table a Yahoo transport hands to the provider, and the
// transport contract itself.
//
// The table is indexed by bar time (or carries its times in a "Date" column)
// and names its columns Open, High, Low, Close, Volume and optionally Adj
// Close, Dividends and Stock Splits, each label possibly of two levels
// (field, ticker). Cells are JSON values: numbers, texts or null.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers::yahoo {

struct YahooChartTable {
    //! One label per column, of one or two levels.
    std::vector<std::vector<std::string>> column_labels{};
    //! One value list per column, each as long as the table.
    std::vector<std::vector<core::Json>> columns{};
    //! Bar times, one per row (a missing one is nothing); absent when the rows
    //! are not indexed by time and a date column holds the times.
    std::optional<std::vector<std::optional<storage::RecordTimestamp>>> index{};

    [[nodiscard]] std::size_t row_count() const noexcept {
        if (index) {
            return index->size();
        }
        return columns.empty() ? 0 : columns.front().size();
    }
};

class YahooFinanceTransport {
public:
    virtual ~YahooFinanceTransport() = default;
    //! The bars of `symbol` (a Yahoo ticker) from `start` to `end`, both
    //! included, at the Yahoo interval code; nothing when there are none.
    [[nodiscard]] virtual std::optional<YahooChartTable> download(const std::string& symbol,
                                                                  storage::RecordTimestamp start,
                                                                  storage::RecordTimestamp end,
                                                                  const std::string& interval, bool auto_adjust,
                                                                  bool actions, double timeout_seconds) = 0;
};

}  // namespace tav::providers::yahoo
