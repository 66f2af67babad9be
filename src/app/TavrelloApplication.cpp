// app/TavrelloApplication.cpp
#include "app/TavrelloApplication.hpp"

#include <QApplication>
#include <QSplashScreen>
#include <QTimer>
#include <cstdlib>

#include "app/GuardedApplication.hpp"
#include "app/ShellChallenge.hpp"
#include "app/app_style.hpp"
#include "app/shell_constants.hpp"
#include "app/shell_helpers.hpp"
#include "core/Log.hpp"
#include "ui/DesktopGeometryGuard.hpp"
#include "ui/guarded.hpp"

namespace tav::app {

void apply_environment_defaults() {
    const std::string name(TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE);
    if (std::getenv(name.c_str()) == nullptr) {
        ::setenv(name.c_str(), "1", 0);
    }
}

TavrelloApplication::TavrelloApplication(StartupOptions options) : options_(std::move(options)) {}

TavrelloApplication::~TavrelloApplication() {
    timer_context_.reset();
    splash_.reset();
    shell_.reset();
    owned_application_.reset();
}

void TavrelloApplication::start(int& argc, char** argv) {
    // Services first: no window, no timer and no thread exists while they are built.
    shell_ = std::make_unique<ShellState>(std::move(options_.shell));

    if (qApp == nullptr) {
        QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
        owned_application_ = std::make_unique<GuardedApplication>(argc, argv);
    }
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    tav::ui::install_desktop_geometry_guard(*application);
    shell_->connect_quit_hooks(*application);
    install_application_icon();
    application->setStyleSheet(app_style());

    splash_ = create_startup_splash();
    splash_->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    shell_->initialize_user_data_at_startup();
    shell_->create_telemetry();
    shell_->bind_trade_adapter();
    // The warning is modal: the splash, which stays on top, must not hide it.
    shell_->validate_market_data_storage_at_startup([this] {
        if (splash_) {
            splash_->close();
        }
    });
    StartupWindow& launcher = shell_->create_startup_window();
    launcher.set_first_show_callback([this] {
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - options_.process_start)
                .count();
        core::get_logger("tavrello")->info("Launcher shown {:.1f} ms after process start", milliseconds);
        if (options_.on_launcher_shown) {
            options_.on_launcher_shown(milliseconds);
        }
    });

    timer_context_ = std::make_unique<QObject>();
    QTimer::singleShot(0, timer_context_.get(), tav::ui::guarded("Launcher presentation", [this] { present_launcher(); }));
}

void TavrelloApplication::present_launcher() {
    StartupWindow* launcher = shell_->startup_window;
    if (launcher == nullptr) {
        return;
    }
    // An unreadable challenge file is settled before any simulation can start.
    if (shell_->challenge && shell_->challenge->has_damaged_challenge_files()) {
        if (splash_) {
            splash_->close();
        }
        if (!shell_->challenge->resolve_damaged_challenge_files()) {
            options_.quit ? options_.quit() : QCoreApplication::exit(0);
            return;
        }
    }
    // Shown before the splash is finished: the splash waits (up to a second)
    // for the window it hands over to be on screen.
    launcher->show();
    if (splash_) {
        splash_->finish(launcher);
        splash_.reset();
    }
    launcher_shown_ = true;
    // Told after the splash is gone, so the box is not hidden behind it.
    shell_->report_damaged_state_files();
}

int TavrelloApplication::exec() { return QApplication::exec(); }

}  // namespace tav::app
