// indicators/result_storage.hpp
//
// Result storage shared by the calculators' full calculations and tail updates.
// A replay appends one row at a time, so a fresh result keeps room for more
// rows and a tail update that owns the memo outright extends it where it lies:
// one appended row then costs the changed rows and the window, not a copy of
// every stored row. Reserved room is only address space until rows land in it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "indicators/IndicatorOutputs.hpp"

namespace tav::indicators {

//! The capacity a result series of `rows` values is given: an eighth more, at least 64 more.
[[nodiscard]] std::size_t reserved_rows(std::size_t rows) noexcept;

//! A new series of `rows` values: the first `keep` taken from `previous` (none when null), NaN after.
[[nodiscard]] IndicatorSeries continued_series(const IndicatorSeries* previous, std::size_t keep, std::size_t rows);

//! Makes `series` `rows` long in place, its first `keep` values unchanged and NaN after them.
//! `keep` must not exceed its size. Strong guarantee: on bad_alloc nothing changed.
void continue_series(IndicatorSeries& series, std::size_t keep, std::size_t rows);

//! The outputs a calculation from row `keep` writes into, every series `rows` long with its first
//! `keep` values kept and NaN after: `exclusive` itself when given (the memo's sole object, reshaped
//! in place; on bad_alloc it is left unchanged), else a new map over `keys` copied from `previous`.
[[nodiscard]] std::shared_ptr<IndicatorOutputs> continued_outputs(std::shared_ptr<IndicatorOutputs> exclusive,
                                                                  const IndicatorOutputs* previous,
                                                                  std::initializer_list<std::string_view> keys,
                                                                  std::size_t keep, std::size_t rows);

}  // namespace tav::indicators
