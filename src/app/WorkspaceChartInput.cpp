// app/WorkspaceChartInput.cpp
#include "app/WorkspaceChartInput.hpp"

#include <QMessageBox>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "controllers/ChartDrawingSceneAdapter.hpp"
#include "controllers/DrawingControllerChart.hpp"
#include "controllers/drawing_controllers.hpp"
#include "controllers/ui/drawing_controller_qt.hpp"
#include "core/Log.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/PipSizeProvider.hpp"
#include "drawing/ui/DrawingManagerPanel.hpp"
#include "trading_ui/QtUserPrompts.hpp"
#include "ui/performance/TickUiProfiler.hpp"

namespace tav::app {

namespace {

//! Runs one chart callback; a failure is logged and leaves the event unconsumed.
template <class F>
bool guarded(const char* name, F&& work) noexcept {
    try {
        return work();
    } catch (const std::exception& error) {
        core::get_logger("app.chart_input")->error("{} failed: {}", name, error.what());
    } catch (...) {
        core::get_logger("app.chart_input")->error("{} failed", name);
    }
    return false;
}

//! The window's chart as the drawing controllers see it: its visible range and
//! plot size for the region hit tests, the multi-select modifier, repaints and
//! the hover pointer. Held weakly by the controllers; a gone chart answers nothing.
class OVTDrawingControllerChart final : public controllers::DrawingControllerChart {
public:
    explicit OVTDrawingControllerChart(ovt_engine::OVTChartWidget& chart) : chart_(&chart) {}

    [[nodiscard]] std::optional<drawing::DrawingView> drawing_view() const override {
        if (chart_.isNull()) return std::nullopt;
        const ovt_engine::ChartViewRange range = chart_->viewRange();
        const double width = chart_->viewport_state.plot_width();
        const double height = chart_->viewport_state.plot_height();
        if (!(width > 0.0) || !(height > 0.0) || !(range.x.second > range.x.first) ||
            !(range.y.second > range.y.first)) {
            return std::nullopt;
        }
        return drawing::DrawingView{range.x.first, range.x.second, range.y.first, range.y.second, width, height};
    }
    [[nodiscard]] bool drawing_multi_select_modifier() const override {
        return !chart_.isNull() && chart_->drawing_multi_select_modifier();
    }
    void update() override {
        if (!chart_.isNull()) chart_->update();
    }
    void set_cursor(controllers::ChartCursor cursor) override {
        if (!chart_.isNull()) chart_->setCursor(controllers::qt_cursor_shape(cursor));
    }
    void unset_cursor() override {
        if (!chart_.isNull()) chart_->unsetCursor();
    }
    // A drawing still being placed is shown on the chart's preview layer.
    void addItem(const drawing::DrawingObjectPtr& item) override {
        if (chart_.isNull() || item == nullptr) return;
        const auto known = std::find_if(items_.begin(), items_.end(),
                                        [&item](const auto& entry) { return entry.first == item; });
        if (known != items_.end()) return;
        auto shown = std::make_shared<controllers::ChartDrawingObject>(item);
        items_.emplace_back(item, shown);
        chart_->addItem(shown);
        chart_->update();
    }
    void removeItem(const drawing::DrawingObjectPtr& item) override {
        const auto known = std::find_if(items_.begin(), items_.end(),
                                        [&item](const auto& entry) { return entry.first == item; });
        if (known == items_.end()) return;
        if (!chart_.isNull()) {
            chart_->removeItem(known->second);
            chart_->update();
        }
        items_.erase(known);
    }
    bool invalidate_drawing_preview() override {
        if (chart_.isNull()) return false;
        chart_->invalidate_drawing_preview();
        chart_->update();
        return true;
    }
    bool ensure_chart_space_for_x(double logical_x) override {
        if (chart_.isNull()) return false;
        chart_->ensure_chart_space_for_x(logical_x);
        return true;
    }
    [[nodiscard]] const ovt_engine::CandleList* model_candles() const override {
        return chart_.isNull() ? nullptr : &chart_->model.candles();
    }

private:
    QPointer<ovt_engine::OVTChartWidget> chart_;
    std::vector<std::pair<drawing::DrawingObjectPtr, ovt_engine::ChartDrawingItemPtr>> items_;
};

ReplayWorkspaceWindow* window_of(const ShellContext* context) {
    return context != nullptr ? dynamic_cast<ReplayWorkspaceWindow*>(context->workspace_window.data()) : nullptr;
}

}  // namespace

// ---- the trading chart port's mouse-interaction side ----------------------------------------

void OVTTradingChartPort::set_draft_entry(std::optional<double> price) {
    if (chart_) chart_->set_draft_entry(price);
}

std::optional<double> OVTTradingChartPort::draft_entry() const {
    return chart_ ? chart_->draft_entry() : std::nullopt;
}

void OVTTradingChartPort::set_level_resize_cursor(bool resize) {
    if (!chart_ || resize == level_resize_cursor_) return;
    level_resize_cursor_ = resize;
    if (resize) {
        chart_->setCursor(Qt::SizeVerCursor);
    } else {
        chart_->unsetCursor();
    }
}

std::shared_ptr<WorkspaceChartDrawings> shell_chart_drawings(ShellContext& context) {
    ShellContext* shell = &context;
    WorkspaceChartDrawings::Services services;
    services.tools = [shell] { return dynamic_cast<WorkspaceDrawingTools*>(shell->drawing.get()); };
    WorkspaceChartDrawings::WindowActions actions;
    actions.has_window = [shell] { return window_of(shell) != nullptr; };
    actions.run_menu = [shell](const std::vector<trading_ui::MenuEntry>& menu) {
        trading_ui::QtUserPrompts prompts(window_of(shell));
        return prompts.choose_menu_entry(menu);
    };
    actions.ask_yes_no = [shell](const std::string& title, const std::string& text) {
        return QMessageBox::question(window_of(shell), QString::fromStdString(title), QString::fromStdString(text),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    actions.activate_tool = [shell](const std::string& tool_id) {
        ReplayWorkspaceWindow* window = window_of(shell);
        return window != nullptr && window->activate_drawing_workspace_tool(tool_id);
    };
    actions.show_drawing_manager = [shell] {
        if (ReplayWorkspaceWindow* window = window_of(shell)) window->show_drawing_manager();
    };
    actions.open_chart_properties = [shell] {
        if (ReplayWorkspaceWindow* window = window_of(shell)) window->open_chart_properties();
    };
    actions.rename = [shell](const drawing::DrawingObjectPtr& item) {
        return drawing::show_rename_dialog(window_of(shell), item, &drawing::drawing_command_dispatcher());
    };
    actions.drag_profile_running = [] { return tav::ui::tick_ui_profiler().drag_active(); };
    actions.repaint = [shell] {
        if (ReplayWorkspaceWindow* window = window_of(shell)) {
            if (ovt_engine::OVTChartWidget* chart = window->chart()) chart->update();
        }
    };
    return std::make_shared<WorkspaceChartDrawings>(services, std::move(actions));
}

ovt_engine::ChartCallbacks workspace_chart_callbacks(ShellReplayRuntime& runtime_ref,
                                                     std::shared_ptr<WorkspaceChartDrawings> drawings) {
    ShellReplayRuntime* runtime = &runtime_ref;
    // The running simulation's workspace, told where the drawing tools are.
    const auto workspace = [runtime, drawings]() -> trading_ui::TradingWorkspace* {
        ShellTradingWorkspace* trading = runtime->trading();
        if (trading == nullptr) return nullptr;
        trading->workspace().set_drawing_tools(drawings.get());
        return &trading->workspace();
    };
    ovt_engine::ChartCallbacks callbacks;
    callbacks.press_callback = [workspace, drawings](double x, double y, std::string_view button) {
        return guarded("chart press", [&] {
            if (auto* w = workspace()) return w->workspace_chart_pressed(x, y, button);
            drawings->chart_pressed(x, y, button);
            return false;
        });
    };
    callbacks.click_callback = [drawings](double x, double y) {
        return guarded("chart click", [&] {
            drawings->chart_clicked(x, y);
            return true;
        });
    };
    callbacks.move_callback = [workspace, drawings](double x, double y) {
        return guarded("chart move", [&] {
            if (auto* w = workspace()) return w->workspace_chart_moved(x, y);
            drawings->chart_moved(x, y);
            return false;
        });
    };
    callbacks.release_callback = [workspace, drawings]() {
        return guarded("chart release", [&] {
            if (auto* w = workspace()) return w->workspace_chart_released();
            drawings->chart_released();
            return false;
        });
    };
    callbacks.right_click_callback = [workspace, drawings](double x, double y) {
        return guarded("chart right click", [&] {
            // A right click is a right press released without a pan: the drag
            // controller's pan ends here, before a menu opens (the chart reports
            // no release after a click it hands to this callback).
            drawings->end_right_press();
            auto* w = workspace();
            return w != nullptr && w->workspace_chart_right_clicked(x, y);
        });
    };
    callbacks.double_click_callback = [workspace](double x, double y, std::string_view button) {
        return guarded("chart double click", [&] {
            auto* w = workspace();
            return w != nullptr && w->workspace_chart_double_clicked(x, y, button);
        });
    };
    callbacks.price_scale_drag_callback = [workspace] {
        (void)guarded("chart price-scale drag", [&] {
            if (auto* w = workspace()) w->disable_auto_follow_current_candle();
            return true;
        });
    };
    callbacks.follow_state_callback = [workspace](bool following) {
        (void)guarded("chart follow state", [&] {
            if (auto* w = workspace()) w->set_auto_follow_current_candle(following);
            return true;
        });
    };
    return callbacks;
}

void wire_workspace_chart_input(ShellContext& context, ShellReplayRuntime& runtime) {
    // The key callback is bound on its own (the chart keys); it stays.
    auto key_callback = std::move(context.chart_callbacks.key_callback);
    context.chart_callbacks = workspace_chart_callbacks(runtime, shell_chart_drawings(context));
    context.chart_callbacks.key_callback = std::move(key_callback);
    // Each new chart also binds the drawing controllers, which hold it weakly:
    // the binding keeps the newest chart's adapter alive.
    auto bound = std::make_shared<std::shared_ptr<OVTDrawingControllerChart>>();
    auto previous = std::move(context.attach_chart);
    ShellReplayRuntime* shell_runtime = &runtime;
    context.attach_chart = [previous = std::move(previous), bound, shell_runtime](ovt_engine::OVTChartWidget& chart) {
        if (previous) previous(chart);
        *bound = std::make_shared<OVTDrawingControllerChart>(chart);
        controllers::DrawingControllerBinding binding;
        binding.chart = *bound;
        // New and dragged drawings take their time anchors where the timeframe switches read them.
        binding.time_domain_provider = [shell_runtime] { return shell_runtime->drawing_time_source(); };
        // A risk/reward drawing measures in the pips of the instrument being replayed.
        binding.pip_size_provider = std::make_shared<drawing::ReplayContextPipSizeProvider>(
            [shell_runtime] { return shell_runtime->session_instrument_context(); });
        binding.dataframe_provider = [shell_runtime]() -> const core::CandleSeries* {
            const auto& frame = shell_runtime->candle_context->active_df;
            return frame ? &frame->candles() : nullptr;
        };
        binding.manual_view_change_callback = [shell_runtime] {
            if (ShellTradingWorkspace* trading = shell_runtime->trading()) {
                trading->workspace().disable_auto_follow_current_candle();
            }
        };
        controllers::configure_drawing_controllers(binding);
    };
}

}  // namespace tav::app
