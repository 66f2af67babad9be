// journal/ui/AIExportDialog.hpp
//
// "Export Trades For AI Analysis": the modal dialog that collects the
// choices of an AI analysis package, runs the export on the GUI thread with
// its progress shown, and reports the outcome. While an export runs the
// dialog cannot be closed: Cancel is disabled and Escape and the title-bar
// close are ignored, since the export goes on whatever the window does.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>

#include "journal/AIExportManager.hpp"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace tav::journal::ui {

//! The dialog's modal questions and notices; every empty member falls back
//! to the standard Qt box or chooser parented to the dialog.
struct AIExportDialogPorts {
    std::function<void(const QString& title, const QString& text)> warning;
    std::function<void(const QString& title, const QString& text)> critical;
    std::function<void(const QString& title, const QString& text)> information;
    //! A folder chooser starting at the given folder; nothing when cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& start)> choose_folder;
};

class AIExportDialog : public QDialog {
    Q_OBJECT
public:
    //! `codec`: the image codec to use (the Qt codec when none is given).
    AIExportDialog(const std::filesystem::path& journal_path, QWidget* parent = nullptr,
                   AIExportDialogPorts ports = {}, ImageCodec* codec = nullptr,
                   std::string application_version = {});
    ~AIExportDialog() override;

    //! The options the controls describe now.
    [[nodiscard]] AIExportOptions options() const;
    [[nodiscard]] bool is_busy() const noexcept { return busy_; }
    [[nodiscard]] AIExportManager& manager() noexcept { return *manager_; }

    //! "Export": validates the folder, runs the export and reports it.
    void run_export();
    //! "Browse".
    void browse_folder();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void set_busy(bool busy);
    void show_progress(const std::string& text);

    std::filesystem::path journal_path_;
    AIExportDialogPorts ports_;
    std::unique_ptr<ImageCodec> own_codec_;
    std::unique_ptr<AIExportManager> manager_;
    bool busy_ = false;

    QButtonGroup* count_group_ = nullptr;
    QAbstractButton* custom_ = nullptr;
    QSpinBox* custom_count_ = nullptr;
    QCheckBox* include_[8] = {};
    QAbstractButton* maximum_ = nullptr;
    QAbstractButton* balanced_ = nullptr;
    QAbstractButton* small_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLabel* progress_text_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace tav::journal::ui
