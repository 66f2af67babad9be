// indicator_engine_v2/LegacyParity.hpp
//
// Shadow checks of the version-2 path against the chart calculators: each
// runs one calculator and a freshly built engine holding only that type on the
// same candle table and reports, output by output, whether the two agree bit
// for bit and where they first differ. A difference is reported, never thrown;
// whatever either side throws reaches the caller. Nothing live is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "indicator_engine_v2/IndicatorPrimitive.hpp"
#include "indicator_engine_v2/IndicatorRuntimeContext.hpp"

namespace tav::indicator_engine_v2 {

struct IndicatorShadowComparison {
    std::string indicator_type;
    bool length_match = false;
    //! Equal lengths and equal 64-bit patterns row by row (+0.0 and -0.0 differ).
    bool bit_identical = false;
    //! The lowest differing row; none when identical or when the lengths differ.
    std::optional<std::int64_t> mismatch_index;
    [[nodiscard]] bool passed() const noexcept { return length_match && bit_identical; }
    bool operator==(const IndicatorShadowComparison&) const = default;
};

using ShadowOutputs = std::vector<std::pair<std::string, IndicatorShadowComparison>>;

//! Several outputs in the legacy order; passes when there is at least one and every one passes.
struct MultiOutputShadowComparison {
    std::string indicator_type;
    ShadowOutputs outputs;
    [[nodiscard]] bool passed() const noexcept;
    //! The comparison of `key`, or nullptr.
    [[nodiscard]] const IndicatorShadowComparison* output(std::string_view key) const noexcept;
    bool operator==(const MultiOutputShadowComparison&) const = default;
};
using OscillatorShadowComparison = MultiOutputShadowComparison;
using VolatilityShadowComparison = MultiOutputShadowComparison;
using TrendShadowComparison = MultiOutputShadowComparison;

struct VolumeShadowComparison {
    std::string indicator_type;
    IndicatorShadowComparison output;
    [[nodiscard]] bool passed() const noexcept { return output.passed(); }
    bool operator==(const VolumeShadowComparison&) const = default;
};

struct IchimokuShadowComparison {
    ShadowOutputs outputs;
    //! The cloud spans the version-2 span_a and span_b and carries the projection offset.
    bool cloud_identical = false;
    [[nodiscard]] bool passed() const noexcept;
    bool operator==(const IchimokuShadowComparison&) const = default;
};

struct SessionShadowComparison {
    bool length_match = false;
    bool identical = false;
    std::vector<IndexRange> legacy_ranges;
    std::vector<IndexRange> v2_ranges;
    std::string legacy_label;
    std::string v2_label;
    [[nodiscard]] bool passed() const noexcept { return length_match && identical; }
    bool operator==(const SessionShadowComparison&) const = default;
};

using ShadowTable = std::shared_ptr<const core::CandleSeries>;

//! One output: the legacy doubles against the version-2 values (an absent value reads as NaN).
[[nodiscard]] IndicatorShadowComparison compare_series(std::string indicator_type, std::span<const double> legacy,
                                                       const PrimitiveValues& v2);

//! The engine context of a table: "dataframe" and each of its columns by name.
[[nodiscard]] ContextData shadow_context(const ShadowTable& table);

[[nodiscard]] IndicatorShadowComparison compare_ema_legacy_to_v2(const ShadowTable& table, int period = 20,
                                                                 bool visible = true);
[[nodiscard]] IndicatorShadowComparison compare_rsi_legacy_to_v2(const ShadowTable& table, int period = 14,
                                                                 bool visible = true);
[[nodiscard]] IndicatorShadowComparison compare_atr_legacy_to_v2(const ShadowTable& table, int period = 14,
                                                                 bool visible = true);
[[nodiscard]] OscillatorShadowComparison compare_macd_legacy_to_v2(const ShadowTable& table,
                                                                   const core::Json& settings = core::Json::object());
[[nodiscard]] OscillatorShadowComparison compare_stochastic_legacy_to_v2(
    const ShadowTable& table, const core::Json& settings = core::Json::object());
[[nodiscard]] OscillatorShadowComparison compare_williams_r_legacy_to_v2(const ShadowTable& table, int period = 14);
[[nodiscard]] OscillatorShadowComparison compare_cci_legacy_to_v2(const ShadowTable& table, int period = 20);
[[nodiscard]] IndicatorShadowComparison compare_sma_legacy_to_v2(const ShadowTable& table, int period = 20,
                                                                 const std::string& price_source = "close");
[[nodiscard]] IndicatorShadowComparison compare_wma_legacy_to_v2(const ShadowTable& table, int period = 20,
                                                                 const std::string& price_source = "close");
[[nodiscard]] IndicatorShadowComparison compare_vwma_legacy_to_v2(const ShadowTable& table, int period = 20,
                                                                  const std::string& price_source = "close");
[[nodiscard]] VolatilityShadowComparison compare_bollinger_bands_legacy_to_v2(
    const ShadowTable& table, int period = 20, double std_multiplier = 2.0, const std::string& price_source = "close");
[[nodiscard]] VolatilityShadowComparison compare_donchian_channel_legacy_to_v2(const ShadowTable& table,
                                                                               int period = 20);
[[nodiscard]] VolatilityShadowComparison compare_keltner_channel_legacy_to_v2(
    const ShadowTable& table, int ema_period = 20, int atr_period = 10, double atr_multiplier = 2.0,
    const std::string& price_source = "close");
[[nodiscard]] VolumeShadowComparison compare_vwap_legacy_to_v2(const ShadowTable& table,
                                                               const std::string& price_source = "hlc3");
[[nodiscard]] VolumeShadowComparison compare_obv_legacy_to_v2(const ShadowTable& table);
[[nodiscard]] VolumeShadowComparison compare_mfi_legacy_to_v2(const ShadowTable& table, int period = 14);
[[nodiscard]] TrendShadowComparison compare_adx_legacy_to_v2(const ShadowTable& table, int period = 14);
[[nodiscard]] TrendShadowComparison compare_supertrend_legacy_to_v2(const ShadowTable& table, int atr_period = 10,
                                                                    double atr_multiplier = 3.0);
[[nodiscard]] IchimokuShadowComparison compare_ichimoku_legacy_to_v2(const ShadowTable& table,
                                                                     int conversion_period = 9, int base_period = 26,
                                                                     int span_b_period = 52,
                                                                     int projection_offset = 26);
//! `current_bar` defaults to the table's row count.
[[nodiscard]] SessionShadowComparison compare_session_legacy_to_v2(
    const ShadowTable& table, const core::Json& settings = core::Json::object(),
    std::optional<std::int64_t> current_bar = std::nullopt, bool visible = true);

//! The Ichimoku cloud test on given version-2 outputs: "cloud" is a band whose
//! edges equal the span_a and span_b lines (NaN equal to NaN) and whose offset
//! is `projection_offset`.
[[nodiscard]] bool ichimoku_cloud_identical(const IndicatorOutputMap& outputs, std::int64_t projection_offset);

}  // namespace tav::indicator_engine_v2
