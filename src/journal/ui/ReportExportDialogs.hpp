// journal/ui/ReportExportDialogs.hpp
//
// The Qt dialogs of the report export command: the folder and save-file
// choosers, the "Replace Export?" question (Yes and Cancel, Cancel the
// default) and the critical failure message, all parented to `parent`.
// The workspace adds its dataset builder, filters, status bar and log.
#pragma once

#include "journal/UniversalReportExportCommand.hpp"

class QWidget;

namespace tav::journal::ui {

//! Fills the dialog ports of `ports`; the other members are left as they are.
void install_report_export_dialogs(ReportExportPorts& ports, QWidget* parent);

}  // namespace tav::journal::ui
