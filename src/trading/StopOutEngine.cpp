// trading/StopOutEngine.cpp
#include "trading/StopOutEngine.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/NumberText.hpp"

namespace tav::trading {

namespace {

double level_or(const core::Json& value, double fallback) {
    std::optional<double> level;
    if (value.is_number()) {
        level = value.get<double>();
    } else if (value.is_string()) {
        level = core::parse_double(value.get_ref<const std::string&>());
    }
    // A level that is not finite would make every comparison false (NaN) or
    // true (infinity) forever; neither is a setting anyone means.
    if (!level || !std::isfinite(*level) || *level < 0.0) return fallback;
    return *level;
}

}  // namespace

StopOutEngine::StopOutEngine(const MarginEngine& margin_engine, const core::Json& margin_call_level,
                             const core::Json& stop_out_level)
    : margin_engine_(&margin_engine) {
    configure(margin_call_level, stop_out_level);
}

void StopOutEngine::configure(const core::Json& margin_call_level, const core::Json& stop_out_level) {
    margin_call_level_ = level_or(margin_call_level, DEFAULT_MARGIN_CALL_LEVEL);
    stop_out_level_ = level_or(stop_out_level, DEFAULT_STOP_OUT_LEVEL);
    margin_call_active_ = false;
}

StopOutResult StopOutEngine::evaluate(const AccountManager& account, TradeList open_trades, std::string_view symbol,
                                      const StopOutCloseCallback& close_trade,
                                      std::optional<std::uint64_t> book_revision) {
    // The used margin skips empty slots, so the first reading needs no copy
    // of the list; only a stop-out, which closes, takes one.
    StopOutResult result;
    MarginSnapshot snapshot = book_revision ? margin_engine_->account_snapshot_at(account, open_trades, *book_revision)
                                            : margin_engine_->account_snapshot(account, open_trades, symbol);
    const bool any_position =
        std::any_of(open_trades.begin(), open_trades.end(), [](const std::shared_ptr<Trade>& t) { return t != nullptr; });

    if (snapshot.margin_level <= margin_call_level_ && !margin_call_active_) {
        margin_call_active_ = true;
        result.margin_call_triggered = true;
    } else if (snapshot.margin_level > margin_call_level_ && margin_call_active_) {
        margin_call_active_ = false;
        result.margin_call_recovered = true;
    }
    if (snapshot.margin_level > stop_out_level_ || !any_position) {
        result.final_snapshot = snapshot;
        return result;
    }

    std::vector<std::shared_ptr<Trade>> positions;
    positions.reserve(open_trades.size());
    for (const auto& trade : open_trades) {
        if (trade) positions.push_back(trade);
    }
    while (!positions.empty() && snapshot.margin_level <= stop_out_level_) {
        auto worst = positions.begin();
        for (auto it = positions.begin() + 1; it != positions.end(); ++it) {
            if ((*it)->profit < (*worst)->profit) worst = it;
        }
        std::shared_ptr<Trade> closed = close_trade ? close_trade(*worst) : nullptr;
        if (!closed) break;
        result.closed_trades.push_back(std::move(closed));
        positions.erase(worst);
        snapshot = margin_engine_->account_snapshot(account, positions, symbol);
    }

    if (snapshot.margin_level > margin_call_level_ && margin_call_active_) {
        margin_call_active_ = false;
        result.margin_call_recovered = true;
    }
    result.stop_out_triggered = !result.closed_trades.empty();
    result.final_snapshot = snapshot;
    return result;
}

}  // namespace tav::trading
