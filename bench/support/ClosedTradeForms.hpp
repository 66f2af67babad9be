// bench/support/ClosedTradeForms.hpp
//
// The closed trades of the large saved simulations the save, load and
// Continue Session benchmarks read: 140,000 short closed-trade forms of some
// 450 bytes each (a 62 MiB file), each with its own uuid and an 80-character
// comment.
#pragma once

#include <fmt/format.h>

#include <string>

#include "core/Json.hpp"

namespace tav::bench {

inline constexpr int LARGE_CLOSED_TRADES = 140'000;

//! The closed-trade form number `i`.
inline core::Json closed_trade_form(int i) {
    return core::Json::object({{"uuid", fmt::format("T{}", i)},
                               {"direction", "BUY"},
                               {"status", "CLOSED"},
                               {"original_quantity_exact", "1.00"},
                               {"remaining_quantity_exact", "0.00"},
                               {"closed_quantity_exact", "1.00"},
                               {"entry_price", 1.0845},
                               {"close_price", 1.0877},
                               {"entry_time", "2024-03-05T14:30:00+00:00"},
                               {"close_time", "2024-03-05T15:30:00+00:00"},
                               {"comment", std::string(80, 'c')}});
}

//! Appends the `LARGE_CLOSED_TRADES` forms to the document's "closed_trades".
inline void add_large_closed_trades(core::Json& document) {
    core::Json& closed = document["closed_trades"];
    closed.get_ref<core::Json::array_t&>().reserve(closed.size() + LARGE_CLOSED_TRADES);
    for (int i = 0; i < LARGE_CLOSED_TRADES; ++i) closed.push_back(closed_trade_form(i));
}

}  // namespace tav::bench
