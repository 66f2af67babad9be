// app/help_actions.cpp
#include "app/help_actions.hpp"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "app/AboutDialog.hpp"
#include "app/UpdateCheckDialog.hpp"
#include "app/desktop_applications.hpp"
#include "app/manual_resources.hpp"
#include "app/shell_constants.hpp"

#ifndef TAVRELLO_BUILD_ID
#define TAVRELLO_BUILD_ID ""
#endif

namespace tav::app {
namespace {

QString product_title() { return QString::fromUtf8(PRODUCT_NAME.data(), static_cast<qsizetype>(PRODUCT_NAME.size())); }

template <class Dialog>
void run_modal(Dialog* dialog) {
    // The parent may go away while the dialog runs; only a live dialog is deleted.
    QPointer<Dialog> guard(dialog);
    dialog->exec();
    if (guard) {
        guard->deleteLater();
    }
}

}  // namespace

QString build_identifier() {
    const QString id = QStringLiteral(TAVRELLO_BUILD_ID);
    return id.isEmpty() ? QStringLiteral("development") : id;
}

ResourceOpener desktop_browser_opener() {
    return [](const std::string& url) {
        const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        return parsed.isValid() && QDesktopServices::openUrl(parsed);
    };
}

ResourceOpener desktop_file_opener(std::string mime_type) {
    return [mime_type = std::move(mime_type)](const std::string& path) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // The desktop's launcher starts, and so reports success, whether or
        // not any application opens the file: without one, nothing would happen.
        if (!desktop_application_opens(mime_type, xdg_directories())) {
            return false;
        }
#endif
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
}

WarningPort message_box_warning() {
    return [](QWidget* parent, const QString& title, const QString& text) { QMessageBox::warning(parent, title, text); };
}

QString browser_failure_text(const QString& label) {
    return QStringLiteral("Unable to open %1 in your default browser. Please check your browser settings and internet "
                          "connection.")
        .arg(label);
}

bool open_help_url(QWidget* parent, const std::string& url, const QString& label, const HelpPorts& ports) {
    if (open_public_url(url, ports.browser)) {
        return true;
    }
    if (ports.warn) {
        ports.warn(parent, product_title(), browser_failure_text(label));
    }
    return false;
}

bool open_help_manual(QWidget* parent, const HelpPorts& ports) {
    if (open_user_manual(ports.file)) {
        return true;
    }
    if (ports.warn) {
        ports.warn(parent, product_title(), QString::fromStdString(manual_failure_text()));
    }
    return false;
}

void run_update_check_dialog(QWidget* parent) { run_modal(new UpdateCheckDialog(parent)); }

void run_about_dialog(QWidget* parent, const HelpPorts& ports) { run_modal(new AboutDialog(parent, ports)); }

}  // namespace tav::app
