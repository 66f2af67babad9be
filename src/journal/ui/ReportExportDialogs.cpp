// journal/ui/ReportExportDialogs.cpp
#include "journal/ui/ReportExportDialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tav::journal::ui {

namespace {

QString report_export_dialogs_qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString qt_path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::optional<std::filesystem::path> chosen_path(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return std::filesystem::path(text.toStdString());
}

}  // namespace

void install_report_export_dialogs(ReportExportPorts& ports, QWidget* parent) {
    const QPointer<QWidget> owner(parent);
    ports.choose_folder = [owner](std::string_view title, const std::filesystem::path& start) {
        return chosen_path(QFileDialog::getExistingDirectory(owner.data(), report_export_dialogs_qt_text(title), qt_path(start)));
    };
    ports.choose_save_file = [owner](std::string_view title, const std::filesystem::path& proposed,
                                     std::string_view filter) {
        return chosen_path(
            QFileDialog::getSaveFileName(owner.data(), report_export_dialogs_qt_text(title), qt_path(proposed), report_export_dialogs_qt_text(filter)));
    };
    ports.confirm_replace = [owner](std::string_view title, std::string_view text) {
        return QMessageBox::question(owner.data(), report_export_dialogs_qt_text(title), report_export_dialogs_qt_text(text),
                                     QMessageBox::Yes | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Yes;
    };
    ports.show_critical = [owner](std::string_view title, std::string_view text) {
        QMessageBox::critical(owner.data(), report_export_dialogs_qt_text(title), report_export_dialogs_qt_text(text));
    };
}

}  // namespace tav::journal::ui
