// app/ShellSimulationRestore.hpp
//
// Reopening a saved simulation in the running shell, and the teardown every
// new simulation starts with: `setup::SavedSimulationLoader` and
// `setup::restore_loaded_session` over what the shell runs (the data
// selection and candle loader, the session's conversion context, the candle
// replay, the simulation's trading workspace, the workspace window, the
// chart, drawings, indicators and the window layout).
//
// A tick document reopens its tick replay at the saved tick, the forming
// candle rebuilt from the ticks of its period. A "Prop Firm Challenge" document
// reattaches its challenge before the window is built. GUI thread only.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Json.hpp"
#include "setup/SimulationRestore.hpp"

namespace tav::setup_ui {
class SimulationSetupWindow;
}

namespace tav::app {

class ShellState;

class ShellSimulationRestore final : public setup::SimulationLoadFeedback, public setup::SimulationLoadHost {
public:
    explicit ShellSimulationRestore(ShellState& shell);
    ShellSimulationRestore(const ShellSimulationRestore&) = delete;
    ShellSimulationRestore& operator=(const ShellSimulationRestore&) = delete;

    //! The launcher's continue actions (no path: the open dialog asks) and the
    //! setup window's load. True when the restore completed.
    bool load_saved_simulation(const std::optional<std::filesystem::path>& path = std::nullopt);
    //! The teardown before a new simulation.
    void reset_for_new_simulation();
    //! Empties the drawing scene, clears the object selection and tells its listeners.
    void clear_drawings();
    //! Closes the workspace window, if any, and forgets it and its chart.
    void close_workspace_window();
    //! Hides the setup window and the launcher where they exist.
    void hide_setup_and_launcher();
    //! The setup window; null while it was never opened.
    [[nodiscard]] setup_ui::SimulationSetupWindow* setup_window() const;

    // --- SimulationLoadFeedback ----------------------------------------------------------
    [[nodiscard]] std::optional<std::filesystem::path> choose_simulation_file(std::string_view title,
                                                                             std::string_view filter) override;
    void begin_busy(std::string_view status) override;
    void end_busy() override;
    void show_critical(std::string_view title, const std::string& text) override;
    void record_telemetry(std::string_view event, const core::Json& fields) override;
    void debug_path(std::string_view label, const std::string& path) override;

    // --- SimulationLoadHost ----------------------------------------------------------------
    void activate_conversion_context(std::unique_ptr<instruments::AccountConversionContext> context) override;
    void restore_loaded_session(const setup::ValidatedSimulationDocument& document) override;
    void reset_session_state_for_new_simulation() override { reset_for_new_simulation(); }
    void set_current_simulation_path(const std::filesystem::path& path) override;
    void show_launcher() override;

private:
    ShellState* shell_;
};

}  // namespace tav::app
