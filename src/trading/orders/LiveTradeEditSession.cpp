// trading/orders/LiveTradeEditSession.cpp
#include "trading/orders/LiveTradeEditSession.hpp"

#include "core/Errors.hpp"
#include "trading/orders/order_values.hpp"

namespace tav::trading {

LiveTradeEditSession::LiveTradeEditSession(std::string trade_id, std::string_view editing_level,
                                           std::optional<double> preview_price)
    : trade_id_(std::move(trade_id)), editing_level_(order_values::lower(editing_level)), preview_price_(preview_price) {
    if (editing_level_ != "sl" && editing_level_ != "tp") {
        throw core::ValueError("editing_level must be 'sl' or 'tp'");
    }
    if (trade_id_.empty()) {
        throw core::ValueError("trade_id is required");
    }
}

void LiveTradeEditSession::update_preview(double price) noexcept {
    if (active_) {
        preview_price_ = price;
    }
}

std::optional<double> LiveTradeEditSession::committed_price() const noexcept {
    return active_ ? preview_price_ : std::nullopt;
}

}  // namespace tav::trading
