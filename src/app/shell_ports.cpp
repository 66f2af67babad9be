// app/shell_ports.cpp
#include "app/shell_ports.hpp"

#include "core/Log.hpp"

namespace tav::app {

void WorkspaceWindowPort::start_simulation(const setup::SimulationConfig& /*config*/) {
    core::get_logger("tavrello")->info("Simulation start requested; the replay workspace window is not available");
}

void WorkspaceWindowPort::restore_saved_simulation(const std::string& path) {
    core::get_logger("tavrello")->info(
        "Restore of saved simulation {} requested; the replay workspace window is not available", path);
}

int HistoricalDataManagerPort::open(QWidget* /*parent*/, std::function<QString()> /*replay_timezone*/,
                                    std::function<QString()> /*account_currency*/,
                                    std::function<void()> /*library_changed*/) {
    core::get_logger("tavrello")->info("Historical Data Manager requested; it is not available");
    return 0;
}

}  // namespace tav::app
