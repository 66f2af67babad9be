// app/shell_ports.hpp
//
// The shell's seams to subsystems that are built elsewhere, each a small
// interface with harmless defaults so the program starts whole while they
// are still to come: the replay workspace window (simulation start and the
// restore of a saved simulation), the Historical Data Manager, the
// simulation runtime registry and the prop-firm challenges. The defaults do
// nothing but say so in the process log; they never pretend to have done
// the work.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/Json.hpp"
#include "setup/SimulationConfig.hpp"

class QWidget;

namespace tav::app {

//! The replay workspace window.
class WorkspaceWindowPort {
public:
    virtual ~WorkspaceWindowPort() = default;
    //! Builds the engines and the workspace window from a finished setup.
    virtual void start_simulation(const setup::SimulationConfig& config);
    //! Restores a saved simulation file and opens the workspace window on it.
    virtual void restore_saved_simulation(const std::string& path);
    [[nodiscard]] virtual bool workspace_window_exists() const { return false; }
};

//! The Historical Data Manager controller.
class HistoricalDataManagerPort {
public:
    virtual ~HistoricalDataManagerPort() = default;
    //! Opens the manager with the replay time zone and account currency
    //! providers; `library_changed` (may be empty) runs whenever the window
    //! changed the library while it is open. Returns how the window closed:
    //! QDialog::Accepted when the user asked to go on to the replay wizard.
    virtual int open(QWidget* parent, std::function<QString()> replay_timezone,
                     std::function<QString()> account_currency, std::function<void()> library_changed);
    //! Releases the controller and its dialog (quit, workspace rebuild).
    virtual void dispose() {}
};

//! The simulation runtime registry.
class SimulationRuntimePort {
public:
    virtual ~SimulationRuntimePort() = default;
    //! Hands the registry the current services after a rebuild.
    virtual void sync_references() {}
    //! Ends the runtime's lifecycle and releases every reference.
    virtual void dispose() {}
};

//! The prop-firm challenge stack as the shell sees it.
class ChallengePort {
public:
    virtual ~ChallengePort() = default;
    //! The session the challenge dashboard presents; nothing when there is none.
    [[nodiscard]] virtual std::optional<core::Json> current_challenge_presentation_session() const {
        return std::nullopt;
    }
};

}  // namespace tav::app
