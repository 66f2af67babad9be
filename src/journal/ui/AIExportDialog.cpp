// journal/ui/AIExportDialog.cpp
#include "journal/ui/AIExportDialog.hpp"

#include <array>
#include <exception>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "journal/UniversalReport.hpp"
#include "journal/ui/QtImageCodec.hpp"
#include "ui/qt_text.hpp"

namespace tav::journal::ui {

namespace {

constexpr std::array<int, 4> COUNTS{10, 25, 50, 100};
constexpr std::array<const char*, 8> INCLUDE_LABELS{
    "HTF Screenshot", "MTF Screenshot", "Entry Screenshot", "Result Screenshot",
    "Strategy",       "Mistake",        "Remarks",          "Trade Statistics",
};
constexpr std::array<const char*, 4> ROLE_KEYS{"htf", "mtf", "entry", "result"};
constexpr const char* TITLE = "Export Trades For AI Analysis";

using tav::ui::qs;

// Processing events inside the export lets Escape and the close button
// through; the busy guards turn them away.
void repaint_now() { QApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace

AIExportDialog::AIExportDialog(const std::filesystem::path& journal_path, QWidget* parent, AIExportDialogPorts ports,
                               ImageCodec* codec, std::string application_version)
    : QDialog(parent), journal_path_(journal_path), ports_(std::move(ports)) {
    if (codec == nullptr) {
        own_codec_ = std::make_unique<QtImageCodec>();
        codec = own_codec_.get();
    }
    if (application_version.empty()) application_version = std::string(REPORT_DEFAULT_APPLICATION_VERSION);
    manager_ = std::make_unique<AIExportManager>(journal_path_, *codec, std::move(application_version));
    if (!ports_.warning) {
        ports_.warning = [this](const QString& title, const QString& text) { QMessageBox::warning(this, title, text); };
    }
    if (!ports_.critical) {
        ports_.critical = [this](const QString& title, const QString& text) {
            QMessageBox::critical(this, title, text);
        };
    }
    if (!ports_.information) {
        ports_.information = [this](const QString& title, const QString& text) {
            QMessageBox::information(this, title, text);
        };
    }
    if (!ports_.choose_folder) {
        ports_.choose_folder = [this](const QString& title, const QString& start) -> std::optional<QString> {
            const QString chosen = QFileDialog::getExistingDirectory(this, title, start);
            if (chosen.isEmpty()) return std::nullopt;
            return chosen;
        };
    }
    build();
}

AIExportDialog::~AIExportDialog() = default;

void AIExportDialog::build() {
    setWindowTitle(TITLE);
    setModal(true);
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto* title = new QLabel(TITLE, this);
    title->setObjectName("AIExportTitle");
    title->setStyleSheet("font-size: 16px; font-weight: 700;");
    layout->addWidget(title);

    auto* trades = new QGroupBox("Number of trades", this);
    auto* trades_layout = new QVBoxLayout(trades);
    trades_layout->setSpacing(5);
    count_group_ = new QButtonGroup(this);
    count_group_->setExclusive(true);
    for (const int count : COUNTS) {
        auto* button = new QRadioButton("Last " + QString::number(count), trades);
        count_group_->addButton(button, count);
        trades_layout->addWidget(button);
        if (count == 100) button->setChecked(true);
    }
    auto* custom_row = new QHBoxLayout;
    custom_ = new QRadioButton("Custom", trades);
    count_group_->addButton(custom_, 0);
    custom_count_ = new QSpinBox(trades);
    custom_count_->setObjectName("AIExportCustomCount");
    custom_count_->setRange(1, 10000);
    custom_count_->setValue(100);
    custom_count_->setEnabled(false);
    custom_row->addWidget(custom_);
    custom_row->addWidget(custom_count_);
    custom_row->addStretch(1);
    trades_layout->addLayout(custom_row);
    connect(custom_, &QAbstractButton::toggled, custom_count_, &QWidget::setEnabled);
    layout->addWidget(trades);

    auto* include = new QGroupBox("Include", this);
    auto* include_layout = new QVBoxLayout(include);
    include_layout->setSpacing(4);
    for (std::size_t i = 0; i < INCLUDE_LABELS.size(); ++i) {
        include_[i] = new QCheckBox(INCLUDE_LABELS[i], include);
        include_[i]->setChecked(true);
        include_layout->addWidget(include_[i]);
    }
    layout->addWidget(include);

    auto* quality = new QGroupBox("Image Quality", this);
    auto* quality_layout = new QVBoxLayout(quality);
    quality_layout->setSpacing(5);
    auto* quality_group = new QButtonGroup(this);
    quality_group->setExclusive(true);
    maximum_ = new QRadioButton("Maximum", quality);
    balanced_ = new QRadioButton("Balanced (Recommended)", quality);
    small_ = new QRadioButton("Small Size", quality);
    for (QAbstractButton* button : {maximum_, balanced_, small_}) {
        quality_group->addButton(button);
        quality_layout->addWidget(button);
    }
    balanced_->setChecked(true);
    layout->addWidget(quality);

    auto* form = new QFormLayout;
    auto* folder_row = new QHBoxLayout;
    folder_ = new QLineEdit(QString::fromStdString(journal_path_.parent_path().string()), this);
    folder_->setObjectName("AIExportFolder");
    browse_ = new QPushButton("Browse", this);
    folder_row->addWidget(folder_, 1);
    folder_row->addWidget(browse_);
    form->addRow("Export Folder", folder_row);
    layout->addLayout(form);
    connect(browse_, &QPushButton::clicked, this, [this] {
        try {
            browse_folder();
        } catch (const std::exception& error) {
            spdlog::error("AI export folder chooser failed: {}", error.what());
        }
    });

    progress_text_ = new QLabel(this);
    progress_text_->setObjectName("AIExportProgressText");
    progress_text_->hide();
    progress_bar_ = new QProgressBar(this);
    progress_bar_->setRange(0, 1);
    progress_bar_->setValue(0);
    progress_bar_->hide();
    layout->addWidget(progress_text_);
    layout->addWidget(progress_bar_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    export_ = new QPushButton("Export", this);
    cancel_ = new QPushButton("Cancel", this);
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(export_, &QPushButton::clicked, this, [this] {
        try {
            run_export();
        } catch (const std::exception& error) {
            if (busy_) set_busy(false);
            spdlog::error("AI export dialog failed: {}", error.what());
        }
    });
    connect(cancel_, &QPushButton::clicked, this, &AIExportDialog::reject);
}

AIExportOptions AIExportDialog::options() const {
    AIExportOptions options;
    const int checked = count_group_->checkedId();
    options.trade_limit = checked > 0 ? checked : custom_count_->value();
    options.include_screenshots.clear();
    for (std::size_t i = 0; i < ROLE_KEYS.size(); ++i) {
        options.include_screenshots[ROLE_KEYS[i]] = include_[i]->isChecked();
    }
    options.include_strategy = include_[4]->isChecked();
    options.include_mistake = include_[5]->isChecked();
    options.include_remarks = include_[6]->isChecked();
    options.include_trade_statistics = include_[7]->isChecked();
    options.image_quality = maximum_->isChecked() ? "maximum" : small_->isChecked() ? "small" : "balanced";
    return options;
}

void AIExportDialog::browse_folder() {
    const QString current = folder_->text().trimmed();
    const QString start = current.isEmpty() ? QString::fromStdString(journal_path_.parent_path().string()) : current;
    if (const std::optional<QString> chosen = ports_.choose_folder("Select Export Folder", start)) {
        folder_->setText(*chosen);
    }
}

void AIExportDialog::set_busy(bool busy) {
    busy_ = busy;
    export_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    progress_text_->setVisible(busy);
    progress_bar_->setVisible(busy);
    if (busy) {
        progress_bar_->setRange(0, 0);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        progress_bar_->setRange(0, 1);
        QApplication::restoreOverrideCursor();
    }
    repaint_now();
}

void AIExportDialog::show_progress(const std::string& text) {
    progress_text_->setText(qs(text));
    repaint_now();
}

void AIExportDialog::run_export() {
    if (busy_) return;
    const QString folder = folder_->text().trimmed();
    if (folder.isEmpty()) {
        ports_.warning("Export Folder Required", "Choose an export folder.");
        return;
    }
    const AIExportOptions chosen = options();
    set_busy(true);
    std::optional<AIExportResult> result;
    QString failure;
    try {
        result = manager_->export_package(std::filesystem::path(folder.toStdString()), chosen,
                                          [this](const std::string& text) { show_progress(text); });
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
        spdlog::error("AI export failed: {}", error.what());
    } catch (...) {
        failure = "AI export failed.";
        spdlog::error("AI export failed with an unknown error");
    }
    set_busy(false);
    if (!result) {
        ports_.critical("AI Export Failed", failure);
        return;
    }
    ports_.information("AI Export Complete", qs(ai_export_complete_text(*result)));
    accept();
}

void AIExportDialog::reject() {
    if (busy_) return;
    QDialog::reject();
}

void AIExportDialog::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void AIExportDialog::keyPressEvent(QKeyEvent* event) {
    if (busy_ && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tav::journal::ui
