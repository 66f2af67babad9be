// indicator_engine_v2/LegacyIndicatorAdapters.hpp
//
// Version-2 models over the chart indicator calculators. Each adapter owns one
// calculator and delegates every number to it: it keeps the calculator's
// settings and visibility in step with the configuration, calls its full or
// incremental calculation and turns the series into render primitives. Finite
// values and NaN pass bit for bit; only infinities become absent.
//
// Nothing registers itself: a registry holds a member only after its
// registration function was called on it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "indicator_engine_v2/IndicatorBaseModel.hpp"
#include "indicator_engine_v2/IndicatorRegistry.hpp"
#include "indicator_engine_v2/SharedDataProviderCache.hpp"
#include "indicators/BaseIndicator.hpp"

namespace tav::indicator_engine_v2 {

//! The shared true range the ATR adapter asks for when a provider is registered.
inline const SharedDataKey TRUE_RANGE_KEY{"TRUE_RANGE", {}};

//! A calculator series as primitive values: infinities become absent, every
//! other number (NaN included) passes unchanged.
[[nodiscard]] PrimitiveValues values_tuple(const indicators::IndicatorSeries& values);

//! How the calculator's settings follow the configuration before each calculation.
enum class LegacySettingsMode {
    //! The configuration's settings written over the calculator's (defaults survive).
    OVERLAY,
    //! A copy of the configuration's settings alone (accessors fall back to defaults).
    REPLACE,
};

//! The shape of an adapter's output map.
enum class LegacyOutputLayout { SINGLE, MACD, STOCHASTIC, ADX, BANDS, ICHIMOKU };

//! How an adapter answers an incremental request.
enum class LegacyIncremental {
    //! Not overridden: absent, so the engine calculates in full.
    NONE,
    //! The calculator's ordinary calculation on the whole frame (EMA).
    RECALCULATE,
    //! The calculator's own incremental update from the first changed row.
    DELEGATE,
};

class LegacyIndicatorV2 : public IndicatorBaseModel {
public:
    struct Traits {
        LegacySettingsMode settings_mode = LegacySettingsMode::OVERLAY;
        LegacyOutputLayout layout = LegacyOutputLayout::SINGLE;
        LegacyIncremental incremental = LegacyIncremental::DELEGATE;
        //! Warms the context's shared true range before calculating (ATR).
        bool shares_true_range = false;
    };

    //! Reads "dataframe" (KeyError "'dataframe'" when missing, TypeError when not a table).
    [[nodiscard]] IndicatorOutputMap calculate_full(const IndicatorRuntimeContext& context) override;
    [[nodiscard]] std::optional<IndicatorOutputMap> update_incremental(const IndicatorRuntimeContext& context,
                                                                       const IndicatorOutputMap& previous_outputs,
                                                                       std::int64_t changed_from) override;
    //! Empties the state and the calculator's memo.
    void reset_state() override;

    [[nodiscard]] const indicators::BaseIndicator& calculator() const noexcept { return *calculator_; }
    [[nodiscard]] indicators::BaseIndicator& calculator() noexcept { return *calculator_; }
    [[nodiscard]] const Traits& traits() const noexcept { return traits_; }

protected:
    //! `calculator` must have been built from a copy of the configuration's
    //! settings, its visibility flag and its indicator id.
    LegacyIndicatorV2(IndicatorDefinition definition, IndicatorConfig config,
                      std::unique_ptr<indicators::BaseIndicator> calculator, Traits traits);

    //! The calculator of class `Calculator` for `config`.
    template <typename Calculator>
    [[nodiscard]] static std::unique_ptr<indicators::BaseIndicator> make_calculator(const IndicatorConfig& config) {
        return std::make_unique<Calculator>(config.settings, config.visible, config.indicator_id);
    }

private:
    void sync_legacy();
    [[nodiscard]] IndicatorOutputMap build_outputs(const indicators::IndicatorResult& result) const;

    std::unique_ptr<indicators::BaseIndicator> calculator_;
    Traits traits_;
};

//! Moving averages over a price source: SMA, WMA, VWMA.
class LegacyMovingAverageV2 : public LegacyIndicatorV2 {
protected:
    LegacyMovingAverageV2(IndicatorDefinition definition, IndicatorConfig config,
                          std::unique_ptr<indicators::BaseIndicator> calculator);
};
//! Three-band channels: Bollinger Bands, Donchian Channel, Keltner Channel.
class LegacyVolatilityV2 : public LegacyIndicatorV2 {
protected:
    LegacyVolatilityV2(IndicatorDefinition definition, IndicatorConfig config,
                       std::unique_ptr<indicators::BaseIndicator> calculator);
};
//! Volume-based single lines: VWAP, OBV, MFI.
class LegacyVolumeV2 : public LegacyIndicatorV2 {
protected:
    LegacyVolumeV2(IndicatorDefinition definition, IndicatorConfig config,
                   std::unique_ptr<indicators::BaseIndicator> calculator);
};

#define TAV_LEGACY_V2_MEMBER(Class, Base)                              \
    class Class final : public Base {                                  \
    public:                                                            \
        Class(IndicatorDefinition definition, IndicatorConfig config); \
    }

TAV_LEGACY_V2_MEMBER(EMAV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(ATRV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(RSIV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(CCIV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(MACDV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(StochasticV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(WilliamsRV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(SMAV2Indicator, LegacyMovingAverageV2);
TAV_LEGACY_V2_MEMBER(WMAV2Indicator, LegacyMovingAverageV2);
TAV_LEGACY_V2_MEMBER(VWMAV2Indicator, LegacyMovingAverageV2);
TAV_LEGACY_V2_MEMBER(BollingerBandsV2Indicator, LegacyVolatilityV2);
TAV_LEGACY_V2_MEMBER(DonchianChannelV2Indicator, LegacyVolatilityV2);
TAV_LEGACY_V2_MEMBER(KeltnerChannelV2Indicator, LegacyVolatilityV2);
TAV_LEGACY_V2_MEMBER(VWAPV2Indicator, LegacyVolumeV2);
TAV_LEGACY_V2_MEMBER(OBVV2Indicator, LegacyVolumeV2);
TAV_LEGACY_V2_MEMBER(MFIV2Indicator, LegacyVolumeV2);
TAV_LEGACY_V2_MEMBER(ADXV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(SupertrendV2Indicator, LegacyIndicatorV2);
TAV_LEGACY_V2_MEMBER(IchimokuV2Indicator, LegacyIndicatorV2);

#undef TAV_LEGACY_V2_MEMBER

// Definition builders (a new record on each call) and registrations (which
// fail with "Indicator already registered: ovt:<TYPE>" on a taken key).
#define TAV_LEGACY_V2_DEFINITION(name)                  \
    [[nodiscard]] IndicatorDefinition name##_v2_definition(); \
    IndicatorDefinition register_##name##_v2(IndicatorRegistry& registry)

TAV_LEGACY_V2_DEFINITION(ema);
TAV_LEGACY_V2_DEFINITION(atr);
TAV_LEGACY_V2_DEFINITION(rsi);
TAV_LEGACY_V2_DEFINITION(cci);
TAV_LEGACY_V2_DEFINITION(macd);
TAV_LEGACY_V2_DEFINITION(stochastic);
TAV_LEGACY_V2_DEFINITION(williams_r);
TAV_LEGACY_V2_DEFINITION(sma);
TAV_LEGACY_V2_DEFINITION(wma);
TAV_LEGACY_V2_DEFINITION(vwma);
TAV_LEGACY_V2_DEFINITION(bollinger_bands);
TAV_LEGACY_V2_DEFINITION(donchian_channel);
TAV_LEGACY_V2_DEFINITION(keltner_channel);
TAV_LEGACY_V2_DEFINITION(vwap);
TAV_LEGACY_V2_DEFINITION(obv);
TAV_LEGACY_V2_DEFINITION(mfi);
TAV_LEGACY_V2_DEFINITION(adx);
TAV_LEGACY_V2_DEFINITION(supertrend);
TAV_LEGACY_V2_DEFINITION(ichimoku);

#undef TAV_LEGACY_V2_DEFINITION

}  // namespace tav::indicator_engine_v2
