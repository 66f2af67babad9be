// app/help_actions.hpp
//
// What the Help menu and the About dialog do: open an approved web page, open
// the user manual, run the update check, show the About dialog. Every
// operation reaches the desktop (browser, PDF viewer, message boxes) only
// through the ports in `HelpPorts`, so tests replace them and nothing is
// launched.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "app/manual_resources.hpp"
#include "app/public_resources.hpp"

class QWidget;

namespace tav::app {

//! Shows a warning box (parent, title, text).
using WarningPort = std::function<void(QWidget*, const QString&, const QString&)>;

//! The product build's identifier as built in ("TAVRELLO_BUILD_ID").
[[nodiscard]] QString build_identifier();

//! Opens an http(s) URL in the default browser (Qt's desktop services).
[[nodiscard]] ResourceOpener desktop_browser_opener();
//! Hands a local file of `mime_type` to the desktop as a local-file URL (for
//! the manual, the PDF viewer); false, without asking the desktop, when no
//! application opens that type.
[[nodiscard]] ResourceOpener desktop_file_opener(std::string mime_type);
//! A modal warning QMessageBox.
[[nodiscard]] WarningPort message_box_warning();

struct HelpPorts {
    ResourceOpener browser = desktop_browser_opener();
    ResourceOpener file = desktop_file_opener(std::string(MANUAL_MIME_TYPE));
    WarningPort warn = message_box_warning();
};

//! "Unable to open {label} in your default browser. ..."
[[nodiscard]] QString browser_failure_text(const QString& label);
inline constexpr const char* MANUAL_UNAVAILABLE_TEXT =
    "The Tavrello User Manual is not available in this installation. Please reinstall the documentation "
    "package or use Contact Support.";

//! Opens an approved help address; on failure warns with the entry's label.
bool open_help_url(QWidget* parent, const std::string& url, const QString& label, const HelpPorts& ports = {});
//! Opens the user manual; on failure warns that it is not installed.
bool open_help_manual(QWidget* parent, const HelpPorts& ports = {});

//! The Help menu's "Check for Updates": the modal update check dialog.
void run_update_check_dialog(QWidget* parent);
//! The Help menu's "About Tavrello": the modal About dialog.
void run_about_dialog(QWidget* parent, const HelpPorts& ports = {});

}  // namespace tav::app
