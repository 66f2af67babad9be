// app/TavrelloApplication.hpp
//
// The start-up sequence around the composition root: the Qt application
// with its rounding policy, the geometry guard, the quit hooks, the icon and
// the style sheet, the splash painted before the slow steps, the workspace,
// the telemetry, the storage check and the launcher, shown on the first turn
// of the event loop. main() runs it; tests and the start-up benchmark drive
// the same sequence on a temporary application root.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/ShellState.hpp"

class QApplication;
class QSplashScreen;

namespace tav::app {

//! Sets TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE to "1" unless it is set
//! (whatever its value, "" included). Call before anything else runs.
void apply_environment_defaults();

struct StartupOptions {
    ShellOptions shell;
    //! The moment the process started (for the launcher-shown log line).
    std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
    //! Called once when the launcher is first shown, with the milliseconds since process start.
    std::function<void(double milliseconds)> on_launcher_shown;
    //! Ends the program's event loop when the user chooses to quit at start-up
    //! (QCoreApplication::exit(0) when not given).
    std::function<void()> quit;
};

class TavrelloApplication {
public:
    explicit TavrelloApplication(StartupOptions options = {});
    ~TavrelloApplication();
    TavrelloApplication(const TavrelloApplication&) = delete;
    TavrelloApplication& operator=(const TavrelloApplication&) = delete;

    //! Builds the services, the Qt application (an existing one is reused),
    //! shows the splash, initialises the workspace and builds the launcher;
    //! the launcher is shown on the first turn of the event loop.
    void start(int& argc, char** argv);
    //! Runs the event loop; the loop's return code.
    int exec();

    [[nodiscard]] ShellState& shell() { return *shell_; }
    [[nodiscard]] QSplashScreen* splash() const { return splash_.get(); }
    [[nodiscard]] bool launcher_shown() const noexcept { return launcher_shown_; }

private:
    void present_launcher();

    StartupOptions options_;
    std::unique_ptr<ShellState> shell_;
    std::unique_ptr<QApplication> owned_application_;
    std::unique_ptr<QSplashScreen> splash_;
    std::unique_ptr<QObject> timer_context_;
    bool launcher_shown_ = false;
};

}  // namespace tav::app
