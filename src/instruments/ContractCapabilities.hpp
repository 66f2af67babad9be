// instruments/ContractCapabilities.hpp
//
// What a contract specification declares beyond its unit and multiplier. The
// value texts are stored in the capability lists of contract forms.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "instruments/CapabilitySet.hpp"

namespace tav::instruments {

enum class ContractCapability {
    MULTIPLIER,
    TICK_VALUE,
    POINT_VALUE,
    CONTRACT_EXPIRY,
    UNDERLYING,
    FINANCING,
    SETTLEMENT,
    CURRENCY_CONVERSION,
};

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::ContractCapability> {
    using C = instruments::ContractCapability;
    static constexpr std::string_view TYPE_NAME = "ContractCapability";
    static constexpr std::array<std::pair<C, std::string_view>, 8> VALUES{{
        {C::MULTIPLIER, "multiplier"},
        {C::TICK_VALUE, "tick_value"},
        {C::POINT_VALUE, "point_value"},
        {C::CONTRACT_EXPIRY, "contract_expiry"},
        {C::UNDERLYING, "underlying"},
        {C::FINANCING, "financing"},
        {C::SETTLEMENT, "settlement"},
        {C::CURRENCY_CONVERSION, "currency_conversion"},
    }};
};

}  // namespace tav::core

namespace tav::instruments {

//! The capability set of a contract specification; its metadata is ignored by equality.
using ContractCapabilities = CapabilitySet<ContractCapability>;

}  // namespace tav::instruments
