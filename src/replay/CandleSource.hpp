// replay/CandleSource.hpp
//
// What indicators read the revealed candles through: one table and the number
// of candles visible to indicator rendering.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/CandleSeries.hpp"

namespace tav::replay {

class CandleSource {
public:
    virtual ~CandleSource() = default;

    //! The candle table; null when the source has none.
    [[nodiscard]] virtual std::shared_ptr<const core::CandleSeries> to_dataframe() = 0;
    //! The number of candles visible to indicator rendering.
    [[nodiscard]] virtual std::int64_t current_bar() const = 0;
};

//! A ready table as a source.
class DataFrameCandleSource final : public CandleSource {
public:
    //! `current_bar` defaults to the table's row count (0 without a table).
    explicit DataFrameCandleSource(std::shared_ptr<const core::CandleSeries> dataframe,
                                   std::optional<std::int64_t> current_bar = std::nullopt)
        : dataframe_(std::move(dataframe)), current_bar_(current_bar) {}

    [[nodiscard]] std::shared_ptr<const core::CandleSeries> to_dataframe() override { return dataframe_; }
    [[nodiscard]] std::int64_t current_bar() const override {
        if (current_bar_) return *current_bar_;
        return dataframe_ ? static_cast<std::int64_t>(dataframe_->size()) : 0;
    }

private:
    std::shared_ptr<const core::CandleSeries> dataframe_;
    std::optional<std::int64_t> current_bar_;
};

}  // namespace tav::replay
