// trading/orders/ChartTradeObjectIdentity.hpp
//
// The identity of every draggable trading level on the chart: which object
// (a position, a pending order or the one order draft), which of its levels,
// and on which symbol and market. A drag applies only while the chart still
// shows the context it began in.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class ChartTradeObjectType { POSITION, PENDING_ORDER, DRAFT };
enum class ChartTradeLevelType { ENTRY, STOP_LOSS, TAKE_PROFIT };

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::ChartTradeObjectType> {
    using E = trading::ChartTradeObjectType;
    static constexpr std::string_view TYPE_NAME = "ChartTradeObjectType";
    static constexpr std::array<std::pair<E, std::string_view>, 3> VALUES{{
        {E::POSITION, "position"},
        {E::PENDING_ORDER, "pending_order"},
        {E::DRAFT, "draft"},
    }};
};

template <>
struct EnumText<trading::ChartTradeLevelType> {
    using E = trading::ChartTradeLevelType;
    static constexpr std::string_view TYPE_NAME = "ChartTradeLevelType";
    static constexpr std::array<std::pair<E, std::string_view>, 3> VALUES{{
        {E::ENTRY, "entry"},
        {E::STOP_LOSS, "sl"},
        {E::TAKE_PROFIT, "tp"},
    }};
};

}  // namespace tav::core

namespace tav::trading {

//! The chart's instrument context; the workspace builds `revision` from the
//! instrument, market, exchange, product and product version.
struct ChartInteractionContext {
    std::string symbol;
    std::string market;
    std::string revision;

    bool operator==(const ChartInteractionContext&) const = default;
};

class ChartTradeObjectIdentity {
public:
    //! Throws core::ValueError "Chart trade object identity requires an
    //! object ID." and "Chart trade object identity requires a symbol.".
    ChartTradeObjectIdentity(ChartTradeObjectType object_type, std::string object_id, ChartTradeLevelType level_type,
                             std::string symbol, std::string market = {});

    [[nodiscard]] ChartTradeObjectType object_type() const noexcept { return object_type_; }
    [[nodiscard]] const std::string& object_id() const noexcept { return object_id_; }
    [[nodiscard]] ChartTradeLevelType level_type() const noexcept { return level_type_; }
    [[nodiscard]] const std::string& symbol() const noexcept { return symbol_; }
    [[nodiscard]] const std::string& market() const noexcept { return market_; }

    bool operator==(const ChartTradeObjectIdentity&) const = default;

private:
    ChartTradeObjectType object_type_;
    std::string object_id_;
    ChartTradeLevelType level_type_;
    std::string symbol_;
    std::string market_;
};

}  // namespace tav::trading
