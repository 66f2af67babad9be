// trading/orders/LiveTradeEditSession.hpp
//
// The preview of an open position's stop loss or take profit while it is
// placed or dragged. Created active; once cancelled it never becomes active
// again. The workspace applies `committed_price()` (falling back to the
// level's price at the start) through its level-modification operation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tav::trading {

class LiveTradeEditSession {
public:
    //! The level is lower-cased. Throws core::ValueError "editing_level must
    //! be 'sl' or 'tp'" and "trade_id is required".
    LiveTradeEditSession(std::string trade_id, std::string_view editing_level,
                         std::optional<double> preview_price = std::nullopt);

    [[nodiscard]] const std::string& trade_id() const noexcept { return trade_id_; }
    //! "sl" or "tp".
    [[nodiscard]] const std::string& editing_level() const noexcept { return editing_level_; }
    [[nodiscard]] std::optional<double> preview_price() const noexcept { return preview_price_; }
    [[nodiscard]] bool active() const noexcept { return active_; }

    //! While active, the preview becomes `price`; otherwise nothing.
    void update_preview(double price) noexcept;
    void cancel() noexcept { active_ = false; }
    //! The preview while active, else nothing.
    [[nodiscard]] std::optional<double> committed_price() const noexcept;

private:
    std::string trade_id_;
    std::string editing_level_;
    std::optional<double> preview_price_;
    bool active_ = true;
};

}  // namespace tav::trading
