// replay/CandleReplayContext.hpp
//
// The candle-replay state the shell shares between the step, the chart
// publication and the Next Candle navigation: the loaded one-minute source
// and its identity texts, the current causal projection (`active_df`), the
// chart and the long-lived services. The shell owns one and fills it when a
// simulation starts; the services must outlive it. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "core/CandleSeries.hpp"
#include "replay/CandleChartPort.hpp"
#include "replay/CandleReplayDiagnostics.hpp"
#include "replay/CausalProjection.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/TimeframeManager.hpp"
#include "replay/replay_timeframe_projection.hpp"

namespace tav::replay {

struct CandleReplayContext {
    CandleReplayContext(TimeframeManager& timeframes, ReplayManager& replay)
        : timeframe_manager(&timeframes), replay_manager(&replay) {}

    TimeframeManager* timeframe_manager;
    ReplayManager* replay_manager;
    //! Null: no gate, every generation is current.
    TimeframePublicationGate* publication_gate = nullptr;
    //! Null: no chart.
    CandleChartPort* chart = nullptr;

    //! The data manager's source table (one-minute rows); null: none loaded.
    std::shared_ptr<const core::CandleSeries> source;
    std::string symbol;
    //! The market's display name.
    std::string market;
    //! The selected candle file; empty when the data came from the library.
    std::string selected_csv_path;
    bool tick_replay = false;
    //! Identity of the workspace window object (null: none); only compared.
    const void* workspace_window = nullptr;

    //! The opt-in timing diagnostics; null while every one of them is off, so
    //! the replay's hooks cost one pointer test each.
    CandleReplayDiagnostics* diagnostics = nullptr;
    //! The current causal projection; the timeframe manager's own table, changed in place.
    std::shared_ptr<const CausalProjection> active_df;

    [[nodiscard]] std::size_t source_length() const noexcept { return source ? source->size() : 0; }
};

}  // namespace tav::replay
