// ovt_engine/playback/TimestampSequence.hpp
//
// Candle times by index, viewed, never copied: either a span the owner keeps
// alive, or the live candle list of a chart model, whose growth the view sees
// at once. The viewed object must outlive the view.
#pragma once

#include <cstddef>
#include <span>
#include <variant>

#include "core/UtcTime.hpp"
#include "ovt_engine/core/CandleList.hpp"

namespace tav::ovt_engine {

class TimestampSequence {
public:
    TimestampSequence() noexcept = default;
    TimestampSequence(std::span<const core::UtcTime> times) noexcept : source_(times) {}
    TimestampSequence(const CandleList& candles) noexcept : source_(&candles) {}

    [[nodiscard]] std::size_t size() const noexcept {
        if (const auto* list = std::get_if<const CandleList*>(&source_)) {
            return (*list)->size();
        }
        return std::get<std::span<const core::UtcTime>>(source_).size();
    }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    //! Unchecked; `index` < size().
    [[nodiscard]] core::UtcTime operator[](std::size_t index) const noexcept {
        if (const auto* list = std::get_if<const CandleList*>(&source_)) {
            return (**list)[index].timestamp;
        }
        return std::get<std::span<const core::UtcTime>>(source_)[index];
    }

private:
    std::variant<std::span<const core::UtcTime>, const CandleList*> source_;
};

}  // namespace tav::ovt_engine
