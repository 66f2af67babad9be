// indicators/OBVIndicator.hpp
//
// On-balance volume: a running total that adds a row's volume when its close
// rises, subtracts it when the close falls and adds 0 * volume otherwise, so a
// missing (NaN) volume makes that row and every later one NaN, even on an
// unchanged close. Reads the "volume" column; the owner gates it on the
// dataset's volume capability first.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class OBVIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"OBV", 20, "#A78BFA", "pane"};

    //! Copies `settings`, seeding the base keys when absent ("period" plays no part).
    explicit OBVIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

    //! Empty for an empty table; 0 on row 0. Throws KeyError "'volume'" for a table without volume.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives a SeriesHandle, stored with this table's signature; continues the total from row changed_from - 1.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    [[nodiscard]] static IndicatorCacheKey signature(const core::CandleSeries& table);
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table, std::size_t from,
                                                           const IndicatorSeries* stored);
};

}  // namespace tav::indicators
