#include "app/GuardedApplication.hpp"

#include <QMessageBox>
#include <QTimer>
#include <exception>

#include "app/shell_constants.hpp"
#include "ui/guarded.hpp"
#include "ui/production_ux.hpp"

namespace tav::app {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report_unhandled(error.what());
    } catch (...) {
        report_unhandled("unknown error");
    }
    return false;
}

void GuardedApplication::report_unhandled(const char* message) {
    tav::ui::log_boundary_failure("QApplication.notify", message);
    ++unhandled_errors_;
    const QString text = tav::ui::safe_ui_error("The last action");
    QTimer::singleShot(0, this, [this, text] {
        tav::ui::run_guarded("QApplication.notify.presenter", [&] {
            if (presenter_) {
                presenter_(text);
            } else {
                QMessageBox::warning(nullptr, QString::fromUtf8(PRODUCT_NAME.data(),
                                                                static_cast<int>(PRODUCT_NAME.size())),
                                     text);
            }
        });
    });
}

}  // namespace tav::app
