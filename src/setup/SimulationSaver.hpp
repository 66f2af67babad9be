// setup/SimulationSaver.hpp
//
// The workspace's save commands: "Save Simulation" (Ctrl+S) and save-as. The
// document is built by the given builder, validated and written through
// SessionManager; a failure changes no running state and no current path and
// is shown with the fixed save text, the details going to the log only.
//
// The current simulation path lives here: set by a successful save or load,
// cleared when a new simulation starts; while it is set, Ctrl+S saves to it
// without a dialog. Qt-free; the dialogs and messages go through the
// feedback port. GUI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "setup/SessionManager.hpp"

namespace tav::setup {

inline constexpr std::string_view SAVE_SIMULATION_TITLE = "Save Simulation";
inline constexpr std::string_view SAVE_SIMULATION_FILTER =
    "Simulation Files (*.simulation.json *.session.json *.json);;JSON Files (*.json);;All Files (*)";
inline constexpr std::string_view SIMULATION_SAVED_MESSAGE = "Simulation Saved Successfully";
inline constexpr std::string_view SIMULATION_SAVE_FAILED_TITLE = "Save Simulation Failed";
inline constexpr std::string_view SIMULATION_SAVE_FAILED_STATUS =
    "Simulation save failed; running state was not changed";
inline constexpr std::string_view SIMULATION_SAVED_JOURNAL_LINE = "Simulation saved";
inline constexpr std::string_view SESSION_SAVE_EVENT = "SESSION_SAVE";
inline constexpr std::string_view SAVE_INTERACTION_REASON = "workspace_save";
inline constexpr int SAVE_STATUS_MS = 3500;

//! What a save shows and records around itself.
class SimulationSaveFeedback {
public:
    virtual ~SimulationSaveFeedback() = default;
    //! False without a workspace window.
    [[nodiscard]] virtual bool has_window() const = 0;
    //! Cancels pending-order drags, modification sessions and live level edits.
    virtual void end_chart_trade_interaction(std::string_view reason) = 0;
    //! The save dialog; none when cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_save_path(const std::filesystem::path& proposed,
                                                                                std::string_view title,
                                                                                std::string_view filter) = 0;
    virtual void record_telemetry(std::string_view event, const core::Json& fields) = 0;
    virtual void show_critical(std::string_view title, const std::string& text) = 0;
    virtual void show_status_message(const std::string& text, int timeout_ms) = 0;
    //! A "HH:MM:SS <line>" journal line on the replay clock.
    virtual void log_journal(std::string_view line) = 0;
};

class SimulationSaver {
public:
    using DocumentBuilder = std::function<core::Json()>;
    using SymbolReader = std::function<std::string()>;

    SimulationSaver(const SessionManager& sessions, SimulationSaveFeedback& feedback, DocumentBuilder build,
                    SymbolReader symbol = {});

    //! Ctrl+S: to the current path when known, else `save_simulation_as`.
    //! True when the file was written.
    bool save_simulation_shortcut(core::UtcTime now);
    //! Proposes the default path for the loaded symbol at `now`; true when written.
    bool save_simulation_as(core::UtcTime now);
    //! The path written, or none after a failure.
    std::optional<std::filesystem::path> save_simulation(const std::filesystem::path& path);

    [[nodiscard]] const std::optional<std::filesystem::path>& current_simulation_path() const noexcept {
        return current_path_;
    }
    void set_current_simulation_path(std::filesystem::path path) { current_path_ = std::move(path); }
    void clear_current_simulation_path() noexcept { current_path_.reset(); }

private:
    const SessionManager* sessions_;
    SimulationSaveFeedback* feedback_;
    DocumentBuilder build_;
    SymbolReader symbol_;
    std::optional<std::filesystem::path> current_path_;
};

}  // namespace tav::setup
