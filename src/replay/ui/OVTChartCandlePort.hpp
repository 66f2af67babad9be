// replay/ui/OVTChartCandlePort.hpp
//
// The candle-replay chart port over the system's own chart widget. Replay
// mutations use the widget's no-frame replay operations; publication goes
// through its batch and replay-frame entry points; the replay state, the
// viewport record's capture and restore go to the widget's own operations
// (the replay engine's speed parser is bound on the first replay state).
// The widget must outlive the port. GUI thread only.
#pragma once

#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "replay/CandleChartPort.hpp"

namespace tav::replay {

class OVTChartCandlePort final : public CandleChartPort {
public:
    explicit OVTChartCandlePort(ovt_engine::OVTChartWidget& chart) : chart_(&chart) {}

    [[nodiscard]] ovt_engine::OVTChartWidget& widget() noexcept { return *chart_; }

    [[nodiscard]] bool is_ovt_engine() const override { return ovt_engine::OVTChartWidget::is_ovt_engine; }
    [[nodiscard]] const ovt_engine::ChartModel& model() const override { return chart_->model; }
    void append_replay_candle(const ovt_engine::Candle& candle) override { chart_->append_replay_candle(candle); }
    void update_latest_replay_candle(const ovt_engine::Candle& candle) override {
        chart_->update_latest_replay_candle(candle);
    }
    void replace_replay_candles(std::span<const ovt_engine::Candle> candles, std::int64_t current_bar,
                                const std::string& symbol, const std::string& timeframe,
                                const std::string& source) override;
    void replace_replay_candle_list(ovt_engine::CandleList candles, std::int64_t current_bar,
                                    const std::string& symbol, const std::string& timeframe,
                                    const std::string& source) override;
    [[nodiscard]] bool offers_clear_candles() const override { return true; }
    void clear_candles() override { chart_->clear_candles(); }

    [[nodiscard]] bool offers_publication_batch() const override { return true; }
    void begin_publication_batch() override { chart_->begin_publication_batch(); }
    void end_publication_batch() override { chart_->end_publication_batch(); }
    bool publish_replay_frame(bool force) override { return chart_->publish_replay_frame(force); }

    [[nodiscard]] bool offers_replay_state() const override { return true; }
    void set_replay_state(const ChartReplayState& state) override;

    [[nodiscard]] bool offers_replay_viewport_capture() const override { return true; }
    [[nodiscard]] std::optional<core::Json> capture_replay_viewport_state() override;
    [[nodiscard]] bool offers_replay_viewport_restore() const override { return true; }
    bool restore_replay_viewport_state(const core::Json& state, bool anchor_to_current_replay) override;

    [[nodiscard]] std::optional<std::pair<double, double>> horizontal_view_range() const override {
        return std::pair{chart_->camera.visible_start, chart_->camera.visible_end};
    }
    [[nodiscard]] bool camera_panning() const override { return chart_->camera.is_panning; }
    [[nodiscard]] ChartViewportParts viewport_parts() override;
    void viewport_restored() override;

    void remember_replay_viewport(std::string_view timeframe, const std::optional<core::Json>& state) override {
        chart_->remember_replay_viewport(timeframe, state);
    }
    [[nodiscard]] std::optional<core::Json> remembered_replay_viewport(std::string_view timeframe) const override {
        return chart_->remembered_replay_viewport(timeframe);
    }
    [[nodiscard]] std::optional<bool> camera_auto_scale() const override { return chart_->camera.auto_scale; }
    void autoscale_visible_prices_now() override { chart_->autoscale_visible_prices_now(); }
    [[nodiscard]] core::Json replay_viewport_diagnostics() const override {
        return chart_->replay_viewport_diagnostics();
    }

private:
    ovt_engine::OVTChartWidget* chart_;
};

}  // namespace tav::replay
