// trading_ui/PendingLevelLineManager.hpp
//
// The order draft's stop-loss and take-profit lines before an order exists.
// On the system's own chart engine (the only chart this workspace runs on)
// the manager works in native mode: it stores the draft levels in the chart
// (`set_draft_stop_loss`, `set_draft_take_profit`), which draws them, and
// hit-tests and drags them itself. Prices given to and reported by the
// manager are chart prices; the manager does not normalise them.
//
// GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "trading_ui/TradingWorkspacePorts.hpp"

namespace tav::trading_ui {

class PendingLevelLineManager {
public:
    //! (level, price) while a level is dragged.
    using LevelChanged = std::function<void(const std::string& level, double price)>;
    //! A right press on a level.
    using ContextRequested = std::function<void(const std::string& level)>;
    //! The draft's price of a level, or none.
    using LevelProvider = std::function<std::optional<double>(const std::string& level)>;

    //! `chart` may be null (nothing is stored then); the callbacks may be empty.
    explicit PendingLevelLineManager(TradingChartPort* chart, LevelChanged level_changed = {},
                                     ContextRequested context_requested = {}, LevelProvider level_provider = {});

    void set_level_changed(LevelChanged callback) { level_changed_ = std::move(callback); }
    void set_context_requested(ContextRequested callback) { context_requested_ = std::move(callback); }
    void set_level_provider(LevelProvider callback) { level_provider_ = std::move(callback); }

    //! The chart carries the own-engine mark.
    [[nodiscard]] bool native() const;

    //! "sl" or "tp" only: the chart's draft level becomes `price`.
    void set_level(std::string_view level, double price);
    //! Clears the chart's draft level; a drag of that level ends.
    void clear_level(std::string_view level);
    //! Ends any drag and clears both chart levels.
    void clear();

    //! `button` is "left" or "right"; `y` a chart price. True when the press was used.
    bool handle_press(double x, double y, std::string_view button);
    bool handle_move(double x, double y);
    bool handle_release();
    //! Nothing to place in native mode: the chart draws the labels.
    void update_label_positions() {}

    //! "sl", "tp" or none: the nearest draft level at `y` within the tolerance.
    [[nodiscard]] std::optional<std::string> _hit_test(double y) const;
    [[nodiscard]] const std::optional<std::string>& dragged_level() const noexcept { return dragged_level_; }
    //! Forgets the dragged level.
    void cancel_drag() noexcept { dragged_level_.reset(); }

private:
    [[nodiscard]] std::optional<double> draft_price(const std::string& level) const;
    void store(const std::string& level, std::optional<double> price);

    TradingChartPort* chart_;
    LevelChanged level_changed_;
    ContextRequested context_requested_;
    LevelProvider level_provider_;
    //! The levels last stored in the chart (read when no provider is given).
    std::optional<double> stop_loss_;
    std::optional<double> take_profit_;
    std::optional<std::string> dragged_level_;
};

}  // namespace tav::trading_ui
