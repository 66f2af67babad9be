// providers/market_data_library/DataCoverageGrid.hpp
//
// Which calendar months a set of datasets covers, by year row, as the
// coverage grid of the dataset browser shows them. A dataset covers every
// month from its start's month through its end's month; one whose start or
// end does not read as an ISO date or date-time is skipped, one that ends
// before it starts covers nothing. Rows run newest first: from the latest year
// read down to the earliest, at least 8 and at most the 18 newest; without a
// readable date, the current year and the seven before it.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "storage/MarketDatasetInfo.hpp"

namespace tav::providers {

struct DataCoverageGrid {
    static constexpr int MIN_ROWS = 8;
    static constexpr int MAX_ROWS = 18;

    struct Row {
        int year = 0;
        //! January first.
        std::array<bool, 12> covered{};
    };
    //! Newest year first.
    std::vector<Row> rows;

    [[nodiscard]] static DataCoverageGrid of(const std::vector<storage::MarketDatasetInfo>& datasets,
                                             int current_year);
};

}  // namespace tav::providers
