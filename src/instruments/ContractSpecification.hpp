// instruments/ContractSpecification.hpp
//
// What one unit of position quantity of an instrument stands for: how many
// base units, shares, contracts, coins or plain units (the multiplier), with
// how many decimals exposure amounts are kept, and which contract facts are
// declared. The margin, cost and financing models multiply by the multiplier;
// the position record stores the specification's identity with every trade.
//
// An immutable value. Equality compares id, version, unit, multiplier
// (numerically), precision and the supported capabilities; the six metadata
// maps are annotations and take no part.
#pragma once

#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "instruments/ContractCapabilities.hpp"
#include "instruments/ContractUnit.hpp"

namespace tav::instruments {

//! The contract size of one forex lot when the instrument declares none.
inline constexpr core::Decimal LEGACY_FOREX_CONTRACT_MULTIPLIER{100000};

//! Everything a specification is made of, in its field order. Each metadata
//! map is a JSON object; null counts as empty.
struct ContractSpecificationFields {
    std::string specification_id;  //!< empty: "UNKNOWN"
    std::string version;           //!< empty: "1.0"
    ContractUnit contract_unit = ContractUnit::UNITS;
    core::Decimal contract_multiplier{1};
    int contract_precision = 0;
    core::Json price_increment_metadata = core::Json::object();
    core::Json tick_value_metadata = core::Json::object();
    core::Json multiplier_metadata = core::Json::object();
    core::Json underlying_metadata = core::Json::object();
    core::Json currency_metadata = core::Json::object();
    ContractCapabilities capabilities;
    core::Json display_metadata = core::Json::object();
};

class ContractSpecification {
public:
    //! Throws core::ValueError "Contract multiplier must be positive." or
    //! "Contract precision cannot be negative." (checked in that order).
    explicit ContractSpecification(ContractSpecificationFields fields);

    [[nodiscard]] const ContractSpecificationFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& specification_id() const noexcept { return fields_.specification_id; }
    [[nodiscard]] const std::string& version() const noexcept { return fields_.version; }
    [[nodiscard]] ContractUnit contract_unit() const noexcept { return fields_.contract_unit; }
    [[nodiscard]] const core::Decimal& contract_multiplier() const noexcept { return fields_.contract_multiplier; }
    [[nodiscard]] int contract_precision() const noexcept { return fields_.contract_precision; }
    [[nodiscard]] const core::Json& price_increment_metadata() const noexcept {
        return fields_.price_increment_metadata;
    }
    [[nodiscard]] const core::Json& tick_value_metadata() const noexcept { return fields_.tick_value_metadata; }
    [[nodiscard]] const core::Json& multiplier_metadata() const noexcept { return fields_.multiplier_metadata; }
    [[nodiscard]] const core::Json& underlying_metadata() const noexcept { return fields_.underlying_metadata; }
    [[nodiscard]] const core::Json& currency_metadata() const noexcept { return fields_.currency_metadata; }
    [[nodiscard]] const ContractCapabilities& capabilities() const noexcept { return fields_.capabilities; }
    [[nodiscard]] const core::Json& display_metadata() const noexcept { return fields_.display_metadata; }

    [[nodiscard]] bool supports(ContractCapability capability) const noexcept {
        return fields_.capabilities.supports(capability);
    }
    //! A text that names no capability is not supported. Never fails.
    [[nodiscard]] bool supports(std::string_view capability) const noexcept {
        return fields_.capabilities.supports(capability);
    }

    //! The multiplier as plain decimal text without exponent or trailing zeros ("100000", "0.5").
    [[nodiscard]] std::string multiplier_text() const { return fields_.contract_multiplier.normalized_string(); }

    //! "specification_id", "version", "contract_unit", "contract_multiplier"
    //! (`multiplier_text`), "contract_precision", the five metadata objects,
    //! "capabilities" (its dictionary form), "display_metadata".
    [[nodiscard]] core::Json to_dict() const;
    //! Reads the `to_dict` form leniently: an empty or missing id is "UNKNOWN",
    //! version "1.0", unit "units"; a missing multiplier is 1, a missing or empty
    //! precision 0; capabilities that are no object support nothing. Throws
    //! core::ValueError for a multiplier that is no decimal number (null
    //! included), an unknown unit or capability, and the construction errors.
    [[nodiscard]] static ContractSpecification from_dict(const core::Json& payload);

    friend bool operator==(const ContractSpecification& a, const ContractSpecification& b) noexcept;

private:
    ContractSpecificationFields fields_;
};

//! The exact decimal of a stored value's text, as a multiplier or market price
//! is read: numbers through their text, texts as decimal numbers. Throws
//! core::ValueError "Invalid decimal value: '{text}'" for anything else (null,
//! flags and containers included).
[[nodiscard]] core::Decimal decimal_of_stored_value(const core::Json& value);

}  // namespace tav::instruments
