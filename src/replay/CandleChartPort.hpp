// replay/CandleChartPort.hpp
//
// What candle replay needs of a chart, as a port: the replay library knows no
// widget. The system's own chart is reached through an adapter in
// replay/ui over OVTChartWidget; tests, benchmarks and headless runs use
// ChartModelCandlePort over a bare chart model.
//
// Replay mutations (append_replay_candle, update_latest_replay_candle) never
// ask for a frame: candle replay mutates inside a publication batch and
// publishes once, after the batch is closed. Operations a chart may lack are
// announced by the `offers_*` queries and do nothing by default, so callers
// branch on the query, never on the chart's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/Json.hpp"
#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/Candle.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/core/Viewport.hpp"
#include "ovt_engine/playback/ReplaySession.hpp"
#include "ovt_engine/viewport/ViewportController.hpp"
#include "replay/ReplaySpeedPreset.hpp"

namespace tav::replay {

//! The replay cursor as the chart takes it: a one-based bar of the chart model.
struct ChartReplayState {
    std::int64_t current_bar = 0;
    std::int64_t total_bars = 0;
    bool replay_active = true;
    bool playing = false;
    ReplaySpeedValue speed = std::int64_t{1};
    bool follow = false;
    bool initialize_view = false;
};

//! The engine parts a plain viewport snapshot reads and writes (all owned by the chart).
struct ChartViewportParts {
    ovt_engine::Camera* camera = nullptr;
    ovt_engine::ViewportController* viewport_controller = nullptr;
    const ovt_engine::ReplaySession* playback_controller = nullptr;
    const ovt_engine::Viewport* viewport_state = nullptr;
};

class CandleChartPort {
public:
    virtual ~CandleChartPort() = default;

    //! The system's own engine; candle publication, viewport capture and restore
    //! happen only on such a chart.
    [[nodiscard]] virtual bool is_ovt_engine() const { return true; }
    [[nodiscard]] virtual const ovt_engine::ChartModel& model() const = 0;
    [[nodiscard]] std::size_t candle_count() const { return model().candle_count(); }
    [[nodiscard]] std::optional<ovt_engine::Candle> latest_candle() const { return model().latest_candle(); }

    virtual void append_replay_candle(const ovt_engine::Candle& candle) = 0;
    virtual void update_latest_replay_candle(const ovt_engine::Candle& candle) = 0;

    [[nodiscard]] virtual bool offers_replace_replay_candles() const { return true; }
    //! The whole series under the identity given; empty texts keep the model's.
    virtual void replace_replay_candles(std::span<const ovt_engine::Candle> candles, std::int64_t current_bar,
                                        const std::string& symbol, const std::string& timeframe,
                                        const std::string& source) = 0;
    //! As above from a candle list; a chart that keeps the list itself keeps reading
    //! the shared table such a list may read in place. By default its candles are
    //! handed to replace_replay_candles.
    virtual void replace_replay_candle_list(ovt_engine::CandleList candles, std::int64_t current_bar,
                                            const std::string& symbol, const std::string& timeframe,
                                            const std::string& source);
    [[nodiscard]] virtual bool offers_clear_candles() const { return false; }
    virtual void clear_candles() {}
    //! A seed candle for a chart without replace_replay_candles.
    virtual void append_seed_candle(const ovt_engine::Candle& candle) { append_replay_candle(candle); }

    [[nodiscard]] virtual bool offers_publication_batch() const { return false; }
    virtual void begin_publication_batch() {}
    virtual void end_publication_batch() {}
    //! True when a frame was requested.
    virtual bool publish_replay_frame(bool /*force*/) { return false; }

    [[nodiscard]] virtual bool offers_replay_state() const { return false; }
    virtual void set_replay_state(const ChartReplayState& /*state*/) {}

    //! The horizontal view range, for traces.
    [[nodiscard]] virtual std::optional<std::pair<double, double>> horizontal_view_range() const {
        return std::nullopt;
    }
    [[nodiscard]] virtual bool camera_panning() const { return false; }

    //! The chart's own version-1 snapshot, when it can take one.
    [[nodiscard]] virtual bool offers_replay_viewport_capture() const { return false; }
    [[nodiscard]] virtual std::optional<core::Json> capture_replay_viewport_state() { return std::nullopt; }
    [[nodiscard]] virtual bool offers_replay_viewport_restore() const { return false; }
    virtual bool restore_replay_viewport_state(const core::Json& /*state*/, bool /*anchor_to_current_replay*/) {
        return false;
    }
    //! For charts without the two operations above; missing parts are null.
    [[nodiscard]] virtual ChartViewportParts viewport_parts() { return {}; }
    //! After a plain restore changed the camera: re-synchronise the chart space and repaint.
    virtual void viewport_restored() {}

    //! The per-timeframe viewport memory: a snapshot kept only when the user shaped the view.
    virtual void remember_replay_viewport(std::string_view /*timeframe*/, const std::optional<core::Json>& /*state*/) {}
    [[nodiscard]] virtual std::optional<core::Json> remembered_replay_viewport(std::string_view /*timeframe*/) const {
        return std::nullopt;
    }
    //! The camera's auto-scale switch; none for a chart without a camera.
    [[nodiscard]] virtual std::optional<bool> camera_auto_scale() const { return std::nullopt; }
    virtual void autoscale_visible_prices_now() {}
    //! The viewport's diagnostics record (an object; empty when the chart has none).
    [[nodiscard]] virtual core::Json replay_viewport_diagnostics() const { return core::Json::object(); }
};

//! A chart that is only a chart model: no batch, no frames, no viewport.
class ChartModelCandlePort final : public CandleChartPort {
public:
    ChartModelCandlePort() = default;

    [[nodiscard]] const ovt_engine::ChartModel& model() const override { return model_; }
    [[nodiscard]] ovt_engine::ChartModel& mutable_model() noexcept { return model_; }

    void append_replay_candle(const ovt_engine::Candle& candle) override { model_.append_candle(candle); }
    void update_latest_replay_candle(const ovt_engine::Candle& candle) override { model_.update_latest_candle(candle); }
    void replace_replay_candles(std::span<const ovt_engine::Candle> candles, std::int64_t current_bar,
                                const std::string& symbol, const std::string& timeframe,
                                const std::string& source) override;
    void replace_replay_candle_list(ovt_engine::CandleList candles, std::int64_t current_bar,
                                    const std::string& symbol, const std::string& timeframe,
                                    const std::string& source) override;

private:
    ovt_engine::ChartModel model_;
};

}  // namespace tav::replay
