// Legacy calculators against the version-2 path, bit for bit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "indicator_engine_v2/LegacyParity.hpp"
#include "indicator_engine_v2/RandomCandles.hpp"

namespace tav::indicator_engine_v2 {
namespace {

struct ParityCase {
    std::string name;
    //! Runs the check and answers (passed, the number of outputs compared, every output's length_match).
    std::function<bool(const ShadowTable&, std::size_t& outputs)> run;
};

template <typename Record>
std::size_t output_count(const Record& record) {
    if constexpr (requires { record.outputs; }) {
        return record.outputs.size();
    } else {
        return 1;
    }
}

template <typename Check>
ParityCase parity_case(std::string name, Check check) {
    return ParityCase{std::move(name), [check](const ShadowTable& table, std::size_t& outputs) {
                          const auto record = check(table);
                          outputs = output_count(record);
                          return record.passed();
                      }};
}

std::vector<ParityCase> every_check() {
    return {
        parity_case("EMA", [](const ShadowTable& t) { return compare_ema_legacy_to_v2(t); }),
        parity_case("EMA hidden", [](const ShadowTable& t) { return compare_ema_legacy_to_v2(t, 7, false); }),
        parity_case("RSI", [](const ShadowTable& t) { return compare_rsi_legacy_to_v2(t); }),
        parity_case("ATR", [](const ShadowTable& t) { return compare_atr_legacy_to_v2(t, 5); }),
        parity_case("MACD", [](const ShadowTable& t) { return compare_macd_legacy_to_v2(t); }),
        parity_case("MACD 5/13/4",
                    [](const ShadowTable& t) {
                        return compare_macd_legacy_to_v2(
                            t, core::Json{{"fast_period", 5}, {"slow_period", 13}, {"signal_period", 4}});
                    }),
        parity_case("Stochastic", [](const ShadowTable& t) { return compare_stochastic_legacy_to_v2(t); }),
        parity_case("Stochastic EMA",
                    [](const ShadowTable& t) {
                        return compare_stochastic_legacy_to_v2(t, core::Json{{"smoothing_method", "EMA"}});
                    }),
        parity_case("Williams %R", [](const ShadowTable& t) { return compare_williams_r_legacy_to_v2(t); }),
        parity_case("CCI", [](const ShadowTable& t) { return compare_cci_legacy_to_v2(t); }),
        parity_case("SMA", [](const ShadowTable& t) { return compare_sma_legacy_to_v2(t); }),
        parity_case("SMA hl2", [](const ShadowTable& t) { return compare_sma_legacy_to_v2(t, 9, "hl2"); }),
        parity_case("WMA ohlc4", [](const ShadowTable& t) { return compare_wma_legacy_to_v2(t, 12, "ohlc4"); }),
        parity_case("VWMA", [](const ShadowTable& t) { return compare_vwma_legacy_to_v2(t); }),
        parity_case("Bollinger Bands", [](const ShadowTable& t) { return compare_bollinger_bands_legacy_to_v2(t); }),
        parity_case("Donchian Channel", [](const ShadowTable& t) { return compare_donchian_channel_legacy_to_v2(t); }),
        parity_case("Keltner Channel", [](const ShadowTable& t) { return compare_keltner_channel_legacy_to_v2(t); }),
        parity_case("VWAP", [](const ShadowTable& t) { return compare_vwap_legacy_to_v2(t); }),
        parity_case("OBV", [](const ShadowTable& t) { return compare_obv_legacy_to_v2(t); }),
        parity_case("MFI", [](const ShadowTable& t) { return compare_mfi_legacy_to_v2(t); }),
        parity_case("ADX", [](const ShadowTable& t) { return compare_adx_legacy_to_v2(t); }),
        parity_case("Supertrend", [](const ShadowTable& t) { return compare_supertrend_legacy_to_v2(t); }),
        parity_case("Ichimoku", [](const ShadowTable& t) { return compare_ichimoku_legacy_to_v2(t); }),
        parity_case("Ichimoku offset 0", [](const ShadowTable& t) { return compare_ichimoku_legacy_to_v2(t, 9, 26, 52, 0); }),
        parity_case("Session", [](const ShadowTable& t) { return compare_session_legacy_to_v2(t); }),
        parity_case("Session night",
                    [](const ShadowTable& t) {
                        return compare_session_legacy_to_v2(
                            t, core::Json{{"name", "Tokyo"}, {"start_time", "23:00"}, {"end_time", "08:00"}}, 300);
                    }),
    };
}

TEST(LegacyParity, EveryCheckPassesOnRandomSeries) {
    for (const std::uint32_t seed : {1u, 7u, 42u}) {
        const ShadowTable table = test::random_candles(700, seed);
        for (const ParityCase& check : every_check()) {
            std::size_t outputs = 0;
            EXPECT_TRUE(check.run(table, outputs)) << check.name << " seed " << seed;
            EXPECT_GT(outputs, 0u) << check.name;
        }
    }
}

TEST(LegacyParity, EveryCalculatorCheckPassesOnAnEmptyTable) {
    const ShadowTable empty = test::random_candles(0, 1);
    for (const ParityCase& check : every_check()) {
        if (check.name.rfind("Session", 0) == 0) continue;
        std::size_t outputs = 0;
        EXPECT_TRUE(check.run(empty, outputs)) << check.name;
    }
    const IndicatorShadowComparison ema = compare_ema_legacy_to_v2(empty);
    EXPECT_TRUE(ema.length_match);
    EXPECT_TRUE(ema.bit_identical);
    EXPECT_FALSE(ema.mismatch_index.has_value());
}

TEST(LegacyParity, ComparesBitPatternsNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> legacy;
        PrimitiveValues v2;
        bool length_match;
        bool identical;
        std::optional<std::int64_t> mismatch;
    };
    const std::vector<Case> cases{
        {"equal with NaN warm-up", {nan, 1.5, 2.5}, {nan, 1.5, 2.5}, true, true, std::nullopt},
        {"absent reads as NaN", {nan, 1.0}, {std::nullopt, 1.0}, true, true, std::nullopt},
        {"one row differs", {1.0, 2.0, 3.0, 4.0}, {1.0, 2.0, 3.5, 4.0}, true, false, 2},
        {"minus zero against zero", {1.0, -0.0}, {1.0, 0.0}, true, false, 1},
        {"legacy infinity published as absent", {1.0, inf}, {1.0, std::nullopt}, true, false, 1},
        {"lengths differ", {1.0, 2.0}, {1.0}, false, false, std::nullopt},
        {"both empty", {}, {}, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const IndicatorShadowComparison result = compare_series("T", c.legacy, c.v2);
        EXPECT_EQ(result.length_match, c.length_match) << c.name;
        EXPECT_EQ(result.bit_identical, c.identical) << c.name;
        EXPECT_EQ(result.mismatch_index, c.mismatch) << c.name;
        EXPECT_EQ(result.passed(), c.length_match && c.identical) << c.name;
    }
}

TEST(LegacyParity, ALegacyInfinityIsReportedAsAMismatch) {
    for (const double price : {1.5e308, -1.5e308}) {
        auto table = std::make_shared<core::CandleSeries>();
        const core::UtcTime start = std::chrono::sys_days{std::chrono::year{2024} / std::chrono::May / 6};
        for (int i = 0; i < 6; ++i) table->append(start + std::chrono::minutes(i), price, price, price, price, 1.0);
        const IndicatorShadowComparison result = compare_sma_legacy_to_v2(table, 2);
        EXPECT_TRUE(result.length_match);
        EXPECT_FALSE(result.bit_identical) << "the sum overflows to an infinity the engine publishes as absent";
        EXPECT_EQ(result.mismatch_index, 1);
    }
}

TEST(LegacyParity, MultiOutputRecordsNeedEveryOutputAndAtLeastOne) {
    const IndicatorShadowComparison good{"ADX", true, true, std::nullopt};
    const IndicatorShadowComparison bad{"ADX", false, false, std::nullopt};
    EXPECT_FALSE((TrendShadowComparison{"ADX", {}}.passed()));
    EXPECT_TRUE((TrendShadowComparison{"ADX", {{"adx", good}, {"plus_di", good}}}.passed()));
    EXPECT_FALSE((TrendShadowComparison{"ADX", {{"adx", good}, {"plus_di", bad}}}.passed()));
    EXPECT_FALSE((IchimokuShadowComparison{{{"tenkan", good}}, false}.passed()));
    EXPECT_FALSE((IchimokuShadowComparison{{{"tenkan", bad}}, true}.passed()));
    EXPECT_FALSE((VolumeShadowComparison{"OBV", bad}.passed()));
}

TEST(LegacyParity, IchimokuCloudMustCarryTheProjectionOffset) {
    IndicatorOutputMap outputs;
    const PrimitiveValues a{1.0, std::numeric_limits<double>::quiet_NaN()};
    const PrimitiveValues b{0.5, std::numeric_limits<double>::quiet_NaN()};
    outputs.set("span_a", IndicatorPrimitive{LinePrimitive{"span_a", true, a}});
    outputs.set("span_b", IndicatorPrimitive{LinePrimitive{"span_b", true, b}});
    BandPrimitive cloud{"cloud", true, a, b};
    cloud.logical_offset = 26;
    outputs.set("cloud", IndicatorPrimitive{cloud});
    EXPECT_TRUE(ichimoku_cloud_identical(outputs, 26));
    EXPECT_FALSE(ichimoku_cloud_identical(outputs, 25));
    cloud.lower = a;
    outputs.set("cloud", IndicatorPrimitive{cloud});
    EXPECT_FALSE(ichimoku_cloud_identical(outputs, 26)) << "the lower edge must be span_b";
}

TEST(LegacyParity, SessionAtBarZeroHasNoLegacyOverlay) {
    const SessionShadowComparison result = compare_session_legacy_to_v2(test::random_candles(50, 3), {}, 0);
    EXPECT_TRUE(result.legacy_ranges.empty());
    EXPECT_EQ(result.legacy_label, "London");
    EXPECT_TRUE(result.passed());
}

TEST(LegacyParity, SessionRangesAreCompared) {
    const SessionShadowComparison result = compare_session_legacy_to_v2(test::random_candles(200, 3));
    EXPECT_FALSE(result.legacy_ranges.empty());
    EXPECT_EQ(result.legacy_ranges, result.v2_ranges);
    EXPECT_EQ(result.v2_label, "London");
}

TEST(LegacyParity, VolumeChecksFailLikeTheirCalculatorsWithoutVolume) {
    const ShadowTable table = test::random_candles(40, 5, false);
    EXPECT_ANY_THROW((void)compare_vwma_legacy_to_v2(table));
    EXPECT_ANY_THROW((void)compare_obv_legacy_to_v2(table));
}

}  // namespace
}  // namespace tav::indicator_engine_v2
