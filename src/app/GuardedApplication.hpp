// app/GuardedApplication.hpp
//
// The Qt application with a last-resort exception boundary: an exception
// that escapes an event handler or a slot without its own catch would end
// the process; here it is logged, the event counts as not handled, and the
// user is told once the event loop is back (never from inside the failed
// delivery). Every window still catches at its own slots; this only catches
// what they missed.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace tav::app {

//! Shows the failure text to the user; the default is a modal warning.
using UnhandledErrorPresenter = std::function<void(const QString& text)>;

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    void set_error_presenter(UnhandledErrorPresenter presenter) { presenter_ = std::move(presenter); }
    [[nodiscard]] int unhandled_errors() const noexcept { return unhandled_errors_; }

    //! What notify does with an exception: log it, count it and schedule the message.
    void report_unhandled(const char* message);

private:
    UnhandledErrorPresenter presenter_;
    int unhandled_errors_ = 0;
};

}  // namespace tav::app
