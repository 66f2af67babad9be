// providers/ui/DownloadProgressDialog.hpp
//
// The first-generation modal progress dialog: the plan's existing and missing
// coverage, the download's status and eight figures, and Cancel. It runs one
// DownloadOperation on a QThread of its own; an up-to-date plan closes it
// without downloading.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "core/Json.hpp"
#include "providers/market_data_library/FirstGenerationDownloadJob.hpp"
#include "storage/DownloadPlan.hpp"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace tav::providers::ui {

class DownloadOperation;

class DownloadProgressDialog : public QDialog {
    Q_OBJECT

public:
    using TimezoneProvider = std::function<std::string()>;

    //! Without a plan, the data provider is asked for one (none when it fails).
    //! The time zone provider answers "UTC" when absent.
    DownloadProgressDialog(FirstGenerationDownloadRequest request, QWidget* parent = nullptr,
                           std::optional<storage::DownloadPlan> plan = std::nullopt,
                           TimezoneProvider timezone_provider = {});

    void start();
    void update_progress(const core::Json& progress);
    void cancel_download();
    void download_finished();
    void download_cancelled();
    void download_failed(const QString& message);

    [[nodiscard]] const std::optional<storage::DownloadPlan>& plan() const noexcept { return plan_; }
    [[nodiscard]] QLabel* status_label() const noexcept { return status_; }
    [[nodiscard]] QPushButton* cancel_button() const noexcept { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* build_plan_card();
    QLabel* metric(QGridLayout* grid, int index, const QString& caption, const QString& value);

    FirstGenerationDownloadRequest request_;
    std::optional<storage::DownloadPlan> plan_;
    TimezoneProvider timezone_provider_;
    QPointer<QThread> thread_;
    QPointer<DownloadOperation> worker_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* downloaded_ = nullptr;
    QLabel* remaining_ = nullptr;
    QLabel* eta_ = nullptr;
    QLabel* speed_ = nullptr;
    QLabel* workers_ = nullptr;
    QLabel* server_ = nullptr;
    QLabel* retries_ = nullptr;
    QLabel* timeouts_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString failure_message_;
};

}  // namespace tav::providers::ui
