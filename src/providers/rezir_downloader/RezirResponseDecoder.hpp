// providers/rezir_downloader/RezirResponseDecoder.hpp
//
// The Rezir service's tick and candle answers carry a base time and base
// prices followed by delta-encoded arrays; this turns them into column tables.
// Every decoded price is rounded to the nearest whole multiple of the answer's
// price step (ties to even), so long delta runs do not drift.
#pragma once

#include <cstddef>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::providers::rezir {

//! Decoded ticks: millisecond UTC times, prices and the two side volumes as sent.
struct RezirTickTable {
    std::vector<core::UtcTime> time;
    std::vector<double> bid;
    std::vector<double> ask;
    std::vector<double> mid;
    std::vector<double> bid_volume;
    std::vector<double> ask_volume;
    std::vector<double> volume;

    [[nodiscard]] std::size_t size() const noexcept { return time.size(); }
    [[nodiscard]] bool empty() const noexcept { return time.empty(); }
    void reserve(std::size_t rows);
};

struct RezirCandleTable {
    std::vector<core::UtcTime> time;
    std::vector<double> open;
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
    std::vector<double> volume;

    [[nodiscard]] std::size_t size() const noexcept { return time.size(); }
    [[nodiscard]] bool empty() const noexcept { return time.empty(); }
};

//! 10^|floor(log10(m))| for a step below 10, else 1 (a missing or zero step counts as 1).
[[nodiscard]] double rounding_factor(double multiplier) noexcept;

//! Both decoders fail with ValueError "REZIR history times are out of range."
//! for a time outside 0001-01-01 to 9999-12-31 (or one that would overflow on
//! the way), "REZIR history prices are out of range." for a price that is
//! not finite, negative or absurd (see AnswerRanges.hpp) and "REZIR history
//! volumes are out of range." for an absurd volume (or a negative candle
//! volume: a tick hour's adapter refuses negative side volumes itself).
class ResponseDecoder {
public:
    //! Fails with ValueError "REZIR tick history arrays are inconsistent." when
    //! a price or volume list differs in length from `times`.
    [[nodiscard]] RezirTickTable decode_ticks(const core::Json& payload) const;
    //! Fails with ValueError "REZIR candle history arrays are inconsistent.".
    //! Volumes are scaled by 1000000.
    [[nodiscard]] RezirCandleTable decode_candles(const core::Json& payload) const;
};

}  // namespace tav::providers::rezir
