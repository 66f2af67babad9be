// trading/execution_vocabulary.hpp
//
// The words orders are described in: order types, times in force, fill
// policies and price sources. Each is a string enumeration stored and compared
// by its value text only (core/EnumText.hpp); reading a text that is no
// member is a ValueError naming the text.
//
// Only market, limit, stop and stop-limit orders are given behaviour; the
// other members exist so that policies and stored requests can name them.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class OrderType {
    MARKET,
    LIMIT,
    STOP,
    STOP_LIMIT,
    MARKET_IF_TOUCHED,
    LIMIT_IF_TOUCHED,
    TRAILING_STOP,
    EXTERNAL,
    CUSTOM,
};

enum class TimeInForce { GTC, DAY, SESSION, GTD, IOC, FOK, IMMEDIATE, EXTERNAL };

//! Every fill is a full fill; a policy only says which values it accepts.
enum class FillPolicy {
    FULL_FILL_ONLY,
    PARTIAL_FILL_ALLOWED,
    FILL_AVAILABLE,
    CANCEL_REMAINDER,
    REJECT_IF_INCOMPLETE,
    SIMULATED_FULL_FILL,
    EXTERNAL,
};

enum class PriceSource { BID, ASK, LAST, MID, BAR_HIGH_LOW, BAR_OPEN, EXTERNAL };

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::OrderType> {
    using E = trading::OrderType;
    static constexpr std::string_view TYPE_NAME = "OrderType";
    static constexpr std::array<std::pair<E, std::string_view>, 9> VALUES{{
        {E::MARKET, "market"},
        {E::LIMIT, "limit"},
        {E::STOP, "stop"},
        {E::STOP_LIMIT, "stop_limit"},
        {E::MARKET_IF_TOUCHED, "market_if_touched"},
        {E::LIMIT_IF_TOUCHED, "limit_if_touched"},
        {E::TRAILING_STOP, "trailing_stop"},
        {E::EXTERNAL, "external"},
        {E::CUSTOM, "custom"},
    }};
};

template <>
struct EnumText<trading::TimeInForce> {
    using E = trading::TimeInForce;
    static constexpr std::string_view TYPE_NAME = "TimeInForce";
    static constexpr std::array<std::pair<E, std::string_view>, 8> VALUES{{
        {E::GTC, "gtc"},
        {E::DAY, "day"},
        {E::SESSION, "session"},
        {E::GTD, "gtd"},
        {E::IOC, "ioc"},
        {E::FOK, "fok"},
        {E::IMMEDIATE, "immediate"},
        {E::EXTERNAL, "external"},
    }};
};

template <>
struct EnumText<trading::FillPolicy> {
    using E = trading::FillPolicy;
    static constexpr std::string_view TYPE_NAME = "FillPolicy";
    static constexpr std::array<std::pair<E, std::string_view>, 7> VALUES{{
        {E::FULL_FILL_ONLY, "full_fill_only"},
        {E::PARTIAL_FILL_ALLOWED, "partial_fill_allowed"},
        {E::FILL_AVAILABLE, "fill_available"},
        {E::CANCEL_REMAINDER, "cancel_remainder"},
        {E::REJECT_IF_INCOMPLETE, "reject_if_incomplete"},
        {E::SIMULATED_FULL_FILL, "simulated_full_fill"},
        {E::EXTERNAL, "external"},
    }};
};

template <>
struct EnumText<trading::PriceSource> {
    using E = trading::PriceSource;
    static constexpr std::string_view TYPE_NAME = "PriceSource";
    static constexpr std::array<std::pair<E, std::string_view>, 7> VALUES{{
        {E::BID, "bid"},
        {E::ASK, "ask"},
        {E::LAST, "last"},
        {E::MID, "mid"},
        {E::BAR_HIGH_LOW, "bar_high_low"},
        {E::BAR_OPEN, "bar_open"},
        {E::EXTERNAL, "external"},
    }};
};

}  // namespace tav::core
