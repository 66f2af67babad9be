// trading_ui/TradingWorkspaceChartIdentity.cpp — the chart price input
// adapter of the active instrument and the identities of chart trade levels.
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

trading::ChartPriceInputAdapter TradingWorkspace::chart_price_input_adapter() const {
    return trading::ChartPriceInputAdapter(current_price_presentation());
}

trading::ChartTradeObjectIdentity TradingWorkspace::chart_trade_identity(trading::ChartTradeObjectType object_type,
                                                                         const std::string& object_id,
                                                                         trading::ChartTradeLevelType level_type) const {
    const auto context = current_chart_interaction_context();
    return trading::ChartTradeObjectIdentity(object_type, object_id, level_type, context.symbol, context.market);
}

}  // namespace tav::trading_ui
