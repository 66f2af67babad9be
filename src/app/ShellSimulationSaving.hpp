// app/ShellSimulationSaving.hpp
//
// Saving the running simulation from the workspace window: "Save Simulation"
// (Ctrl+S) and save-as over `setup::SimulationSaver`, with the document built
// from what the shell runs (the workspace window's configuration, the data
// selection, the candle replay, the simulation's trading workspace, the
// chart, the drawings, the indicators, the journal, the window's layout and,
// in "Prop Firm Challenge" mode, the running challenge). A section whose
// owner has nothing to give writes its "nothing there" value.
//
// The saver, and with it the current simulation path, lives as long as this
// object; the shell clears the path when a new simulation starts and sets it
// after a successful load. The content of the last state saved or opened is
// kept, so that closing the window can tell whether anything would be lost.
// GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Json.hpp"
#include "setup/SimulationCapture.hpp"
#include "setup/SimulationSaver.hpp"

class QWidget;

namespace tav::app {

class ShellState;

class ShellSimulationSaving final : public setup::SimulationSaveFeedback {
public:
    //! Shows one modal critical box (title, text) over the workspace window.
    using CriticalPresenter = std::function<void(const QString& title, const QString& text)>;

    ShellSimulationSaving(ShellState& shell, CriticalPresenter critical);
    ShellSimulationSaving(const ShellSimulationSaving&) = delete;
    ShellSimulationSaving& operator=(const ShellSimulationSaving&) = delete;

    [[nodiscard]] setup::SimulationSaver& saver() noexcept { return *saver_; }
    //! Ctrl+S at the current wall-clock time; true when the file was written.
    bool save_simulation_shortcut();
    bool save_simulation_as();

    //! Takes the running simulation as the state last saved or opened; the
    //! start, a restore and every successful save call it.
    void mark_saved_state();
    //! True when the running simulation differs from that state in anything
    //! but the view (always true when it cannot be read); false without one.
    [[nodiscard]] bool has_unsaved_changes() const;

    //! The capture inputs of the running simulation (the caller keeps `config`
    //! and `selection` alive while the inputs are used).
    [[nodiscard]] setup::SimulationCaptureInputs capture_inputs() const;
    //! The document of the running simulation.
    [[nodiscard]] core::Json collect_document() const;

    // --- SimulationSaveFeedback ---------------------------------------------------
    [[nodiscard]] bool has_window() const override;
    void end_chart_trade_interaction(std::string_view reason) override;
    [[nodiscard]] std::optional<std::filesystem::path> choose_save_path(const std::filesystem::path& proposed,
                                                                        std::string_view title,
                                                                        std::string_view filter) override;
    void record_telemetry(std::string_view event, const core::Json& fields) override;
    void show_critical(std::string_view title, const std::string& text) override;
    void show_status_message(const std::string& text, int timeout_ms) override;
    void log_journal(std::string_view line) override;

private:
    ShellState* shell_;
    CriticalPresenter critical_;
    std::unique_ptr<setup::SimulationSaver> saver_;
    //! The digest of the state last saved or opened.
    std::optional<setup::SimulationContentDigest> saved_content_;
};

}  // namespace tav::app
