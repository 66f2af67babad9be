// instruments/Instrument.hpp
//
// What is traded, apart from how it may be traded: identity, market, exchange,
// kind, price grid, quote currency, calendar, quantity unit and rules, and the
// contract facts (contract size, lot step, tick and pip values, ...) that the
// contract model reads. It says nothing about leverage, order kinds or costs:
// those belong to the trading product and policy.
//
// An instrument is an immutable value. Construction completes what was left
// open: the id and symbol stand in for each other, a "unit" quantity unit is
// replaced by the unit the market and kind imply, and the default whole-unit
// rules are replaced by the rules of that unit. Equality ignores the contract
// metadata.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "instruments/QuantitySpecification.hpp"
#include "instruments/QuantityUnit.hpp"

namespace tav::instruments {

class ReplayInstrumentContext;

//! Version written into the dictionary form of an instrument.
inline constexpr int INSTRUMENT_FORM_VERSION = 1;

//! Everything an instrument is made of, in the instrument's field order.
struct InstrumentFields {
    std::string instrument_id;  //!< empty: the symbol
    std::string symbol;         //!< empty: the id; upper-cased on construction
    core::MarketId market_id = core::MarketId::UNKNOWN;
    core::ExchangeId exchange_id = core::ExchangeId::UNKNOWN;
    core::InstrumentType instrument_type = core::InstrumentType::UNKNOWN;
    std::optional<double> tick_size;
    std::optional<int> price_precision;
    std::string currency;  //!< the quote currency
    std::string calendar_id;
    std::string calendar_version;
    std::string timezone_name = "UTC";
    QuantityUnit quantity_unit = QuantityUnit::UNIT;
    QuantitySpecification quantity_specification = unit_quantity_specification();
    //! A JSON object of contract facts; null counts as empty.
    core::Json contract_metadata = core::Json::object();
};

class Instrument {
public:
    //! Normalises the fields (see above). Throws core::TypeError when the contract
    //! metadata is neither null nor an object, and the quantity errors when lot
    //! rules taken from the contract metadata are malformed.
    explicit Instrument(InstrumentFields fields);

    [[nodiscard]] const InstrumentFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& instrument_id() const noexcept { return fields_.instrument_id; }
    [[nodiscard]] const std::string& symbol() const noexcept { return fields_.symbol; }
    [[nodiscard]] core::MarketId market_id() const noexcept { return fields_.market_id; }
    [[nodiscard]] core::ExchangeId exchange_id() const noexcept { return fields_.exchange_id; }
    [[nodiscard]] core::InstrumentType instrument_type() const noexcept { return fields_.instrument_type; }
    [[nodiscard]] std::optional<double> tick_size() const noexcept { return fields_.tick_size; }
    [[nodiscard]] std::optional<int> price_precision() const noexcept { return fields_.price_precision; }
    [[nodiscard]] const std::string& currency() const noexcept { return fields_.currency; }
    [[nodiscard]] const std::string& calendar_id() const noexcept { return fields_.calendar_id; }
    [[nodiscard]] const std::string& calendar_version() const noexcept { return fields_.calendar_version; }
    [[nodiscard]] const std::string& timezone_name() const noexcept { return fields_.timezone_name; }
    [[nodiscard]] QuantityUnit quantity_unit() const noexcept { return fields_.quantity_unit; }
    [[nodiscard]] const QuantitySpecification& quantity_specification() const noexcept {
        return fields_.quantity_specification;
    }
    [[nodiscard]] const core::Json& contract_metadata() const noexcept { return fields_.contract_metadata; }

    //! "version" 1, then every field in order (enumerations as their values,
    //! absent price fields as null, the specification as its `to_dict`).
    [[nodiscard]] core::Json to_dict() const;
    //! Reads the `to_dict` form leniently; "version" is not checked. Throws
    //! core::ValueError for a tick size or price precision that is no number.
    [[nodiscard]] static Instrument from_dict(const core::Json& payload);
    //! The instrument of a dataset's replay context. Contract metadata missing
    //! from the context is taken from the Dukascopy instrument table for CFD
    //! symbols (`enrich_contract_metadata_from_symbol`). Throws only where
    //! construction throws.
    [[nodiscard]] static Instrument from_replay_context(const ReplayInstrumentContext& context);

    friend bool operator==(const Instrument& a, const Instrument& b) noexcept;

private:
    InstrumentFields fields_;
};

//! The unit a market and kind imply: forex and commodities trade in lots,
//! equities and ETFs in shares, futures in contracts, crypto in coins, the
//! rest in units (first match in that order).
[[nodiscard]] QuantityUnit instrument_quantity_unit(core::MarketId market_id, core::InstrumentType instrument_type) noexcept;

//! The quantity rules of an instrument: lot rules read from the contract
//! metadata when its "quantity_unit" says "lot" ("minimum_quantity",
//! "maximum_quantity", "lot_step", "volume_precision"), else the standard rules
//! of `instrument_quantity_unit` (fractional shares when "fractional_quantity" is
//! true). Throws the quantity errors for malformed lot metadata.
[[nodiscard]] QuantitySpecification instrument_quantity_specification(core::MarketId market_id,
                                                                      core::InstrumentType instrument_type,
                                                                      const core::Json& contract_metadata);

}  // namespace tav::instruments
