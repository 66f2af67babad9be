// app/SimulationChartSections.hpp
//
// The chart's sections of a saved simulation: the capture contributor that
// reads the chart's workspace state (ranges, viewport record and memory; the
// appearance is not stored) and the restore port that hands the document
// back to the chart. GUI thread only.
#pragma once

#include <functional>
#include <optional>

#include "core/Json.hpp"
#include "setup/SimulationCapture.hpp"
#include "setup/SimulationEngineRestore.hpp"

namespace tav::ovt_engine {
class OVTChartWidget;
}

namespace tav::app {

//! The capture's chart values from a chart workspace state (`save_workspace`).
[[nodiscard]] setup::ChartWorkspaceCapture chart_capture_from_workspace_state(const core::Json& state);

[[nodiscard]] setup::ChartWorkspaceCapture capture_chart_workspace(ovt_engine::OVTChartWidget& chart);

class OVTChartRestore final : public setup::ChartRestorePort {
public:
    //! `validate` checks and corrects the camera when a non-empty projected frame exists.
    OVTChartRestore(ovt_engine::OVTChartWidget& chart, std::function<void()> validate = {})
        : chart_(&chart), validate_(std::move(validate)) {}

    void restore_workspace_view(const core::Json& document) override;
    void validate_chart_visible_state() override;

private:
    ovt_engine::OVTChartWidget* chart_;
    std::function<void()> validate_;
};

}  // namespace tav::app
