// ui/window_status_bar.hpp
//
// A transient message in the status bar of the main window a widget sits in:
// the way a field or a table cell says why it did not take what was typed.
#pragma once

#include <QString>

class QWidget;

namespace tav::ui {

//! As long as the workspace shows its status messages.
inline constexpr int WINDOW_STATUS_MESSAGE_MS = 3500;

//! Shows `message` for `timeout_ms` in the status bar of the nearest main
//! window above `widget`. A window without a status bar gets none: nothing is
//! shown then, and false comes back.
bool show_in_window_status_bar(const QWidget& widget, const QString& message,
                               int timeout_ms = WINDOW_STATUS_MESSAGE_MS);

}  // namespace tav::ui
