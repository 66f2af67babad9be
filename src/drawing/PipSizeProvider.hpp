// drawing/PipSizeProvider.hpp
//
// Where a new risk/reward drawing gets its pip size and minimum price
// increment. A fixed 0.0001 pip makes a 0.50 move on USD/JPY read as 5,000
// pips and an index point as 10,000, so the creator asks a provider that
// reads the replay's instrument. The fixed provider keeps the old 5-digit
// forex values for charts without an instrument.
#pragma once

#include <functional>

#include "core/Json.hpp"

namespace tav::instruments {
class ReplayInstrumentContext;
}

namespace tav::drawing {

//! The two price units a risk/reward drawing measures with.
struct RRPriceUnits {
    double pip_size = 0.0001;
    double minimum_price_increment = 0.00001;
    bool operator==(const RRPriceUnits&) const = default;
};

//! The price units of an instrument:
//! - pip: the context metadata's "pip_size"; else the pip of the built-in
//!   instrument table for its symbol; else, for a currency pair, 0.01 when
//!   it is quoted in JPY and 0.0001 otherwise; else the tick size; else one
//!   unit of the last price decimal; else 0.0001.
//! - increment: the tick size; else one unit of the last price decimal; else
//!   the pip ÷ 10.
//! Values that are not positive and finite are passed over.
[[nodiscard]] RRPriceUnits rr_price_units_for(const instruments::ReplayInstrumentContext& context);

class PipSizeProvider {
public:
    virtual ~PipSizeProvider() = default;
    [[nodiscard]] virtual RRPriceUnits price_units() const = 0;

    //! Creation values with "pip_size" and "minimum_price_increment" added
    //! where the caller gave none (a caller's own value wins).
    [[nodiscard]] core::Json creation_values(core::Json values = core::Json::object()) const;
};

//! Always the same units; 0.0001 and 0.00001 unless told otherwise.
class FixedPipSizeProvider final : public PipSizeProvider {
public:
    FixedPipSizeProvider() = default;
    explicit FixedPipSizeProvider(RRPriceUnits units) : units_(units) {}
    [[nodiscard]] RRPriceUnits price_units() const override { return units_; }

private:
    RRPriceUnits units_{};
};

//! The units of the replay's current instrument, asked anew on every call so
//! a new replay session is picked up; the fixed units while there is none.
class ReplayContextPipSizeProvider final : public PipSizeProvider {
public:
    using ContextSource = std::function<const instruments::ReplayInstrumentContext*()>;

    explicit ReplayContextPipSizeProvider(ContextSource source) : source_(std::move(source)) {}
    [[nodiscard]] RRPriceUnits price_units() const override;

private:
    ContextSource source_;
};

}  // namespace tav::drawing
