// providers/ui/DownloadProgressDialog.cpp
#include "providers/ui/DownloadProgressDialog.hpp"

#include <chrono>
#include <utility>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "providers/data_providers/DataProviderRegistry.hpp"
#include "providers/market_data_library/FirstGenerationProgressText.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "providers/ui/DownloadOperation.hpp"
#include "ui/desktop_geometry.hpp"
#include "ui/guarded.hpp"

namespace tav::providers::ui {
namespace {

QString day_text(std::chrono::sys_days day) { return QString::fromStdString(core::format_iso_date(day)); }

QString day_of(core::UtcTimeNs instant) { return day_text(std::chrono::floor<std::chrono::days>(instant)); }

QString day_of(const storage::RecordTimestamp& value) {
    return day_text(std::chrono::sys_days{std::chrono::floor<std::chrono::days>(value.wall_clock()).time_since_epoch()});
}

QString text_of(const core::Json& mapping, const char* key, const QString& fallback) {
    const auto found = mapping.find(key);
    if (found == mapping.end() || found->is_null()) {
        return fallback;
    }
    return QString::fromStdString(found->is_string() ? found->get<std::string>() : found->dump());
}

bool given(const core::Json& mapping, const char* key) {
    const auto found = mapping.find(key);
    return found != mapping.end() && !found->is_null();
}

QLabel* labelled(const QString& text, const char* object_name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    return label;
}

}  // namespace

DownloadProgressDialog::DownloadProgressDialog(FirstGenerationDownloadRequest request, QWidget* parent,
                                               std::optional<storage::DownloadPlan> plan,
                                               TimezoneProvider timezone_provider)
    : QDialog(parent), timezone_provider_(std::move(timezone_provider)) {
    // The job fills the default range; the dialog shows the same one.
    request_ = FirstGenerationDownloadJob(std::move(request)).request();
    if (!timezone_provider_) {
        timezone_provider_ = [] { return std::string("UTC"); };
    }
    if (plan) {
        plan_ = std::move(plan);
    } else {
        try {
            auto provider = request_.data_provider ? request_.data_provider
                                                   : data_providers::get_data_provider(request_.provider);
            plan_ = provider->plan_download(request_.repository, request_.symbol, *request_.start_datetime,
                                            *request_.end_datetime);
        } catch (const std::exception&) {
            plan_.reset();
        }
    }

    setObjectName("LibraryDialog");
    setWindowTitle("Downloading Historical Data");
    setModal(true);
    setSizeGripEnabled(false);
    setMinimumSize(520, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(labelled(QString::fromStdString(request_.symbol), "LibraryTitle", this));
    const QString kind = core::ascii_lower(request_.dataset_type) == "tick" ? "Tick Data" : "Candle Data";
    layout->addWidget(labelled(kind + "  |  Timeframe: " + QString::fromStdString(request_.timeframe) + "  |  " +
                                   day_of(*request_.start_datetime) + " -> " + day_of(*request_.end_datetime),
                               "LibraryMuted", this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("DownloadProgressScrollArea");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->addWidget(build_plan_card());

    auto* status_card = new QFrame(content);
    status_card->setObjectName("LibraryCard");
    auto* status_layout = new QVBoxLayout(status_card);
    status_layout->addWidget(labelled("Download Status", "SectionLabel", status_card));
    status_ = labelled("Preparing Download...", "LibraryStatus", status_card);
    status_layout->addWidget(status_);
    auto* bar_line = new QHBoxLayout();
    progress_ = new QProgressBar(status_card);
    progress_->setObjectName("DownloadProgress");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    bar_line->addWidget(progress_, 1);
    percent_ = labelled("0%", "LibraryValue", status_card);
    bar_line->addWidget(percent_);
    status_layout->addLayout(bar_line);
    column->addWidget(status_card);

    auto* metrics = new QGridLayout();
    downloaded_ = metric(metrics, 0, "Downloaded Size", "0 MB");
    remaining_ = metric(metrics, 1, "Remaining Size", "Calculating...");
    eta_ = metric(metrics, 2, "Estimated Time Remaining", "Calculating...");
    speed_ = metric(metrics, 3, "Current Download Speed", "Starting...");
    workers_ = metric(metrics, 4, "Workers", "Starting...");
    server_ = metric(metrics, 5, "Server Status", "Connecting...");
    retries_ = metric(metrics, 6, "Retry Count", "0");
    timeouts_ = metric(metrics, 7, "Timeouts", "0");
    column->addLayout(metrics);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto* footer = new QFrame(this);
    footer->setObjectName("DownloadDialogFooter");
    auto* footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(0, 0, 0, 0);
    footer_layout->addStretch(1);
    cancel_ = new QPushButton("Cancel", footer);
    connect(cancel_, &QPushButton::clicked, this,
            tav::ui::guarded("DownloadProgressDialog.cancel", [this] { cancel_download(); }));
    footer_layout->addWidget(cancel_);
    layout->addWidget(footer);
}

QLabel* DownloadProgressDialog::metric(QGridLayout* grid, int index, const QString& caption, const QString& value) {
    auto* card = new QFrame();
    card->setObjectName("LibraryMetric");
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(labelled(caption, "LibraryMetricLabel", card));
    auto* shown = labelled(value, "LibraryMetricValue", card);
    layout->addWidget(shown);
    grid->addWidget(card, index / 2, index % 2);
    return shown;
}

QWidget* DownloadProgressDialog::build_plan_card() {
    auto* card = new QFrame();
    card->setObjectName("LibraryCard");
    auto* grid = new QGridLayout(card);
    QString missing = "Calculating...";
    if (plan_) {
        if (plan_->complete()) {
            missing = "No download required.";
        } else if (plan_->missing.size() == 1) {
            missing = day_of(plan_->missing[0].start()) + " \u2192 " + day_of(plan_->missing[0].end());
        } else {
            QStringList gaps;
            for (std::size_t i = 0; i < plan_->missing.size(); ++i) {
                gaps << QString("Gap %1\n%2 \u2192 %3")
                            .arg(i + 1)
                            .arg(day_of(plan_->missing[i].start()), day_of(plan_->missing[i].end()));
            }
            missing = gaps.join("\n\n");
        }
    }
    const bool complete = plan_ && plan_->complete();
    int row = 0;
    auto* status = labelled(complete ? "History already up to date." : "Downloading only missing history...",
                            "LibraryValue", card);
    auto* status_caption = labelled("Status", "SectionLabel", card);
    if (complete) {
        grid->addWidget(status, row++, 0, 1, 2);
        status_caption->hide();
    }
    if (plan_ && !plan_->existing.empty()) {
        grid->addWidget(labelled("Existing Coverage", "SectionLabel", card), row, 0);
        grid->addWidget(labelled(day_of(plan_->existing.front().start()) + " \u2192 " +
                                     day_of(plan_->existing.back().end()),
                                 "LibraryValue", card),
                        row++, 1);
    }
    auto* missing_caption = labelled("Missing Coverage", "SectionLabel", card);
    auto* missing_value = labelled(missing, "LibraryValue", card);
    if (complete) {
        grid->addWidget(missing_value, row++, 0, 1, 2);
        missing_caption->hide();
    } else {
        grid->addWidget(missing_caption, row, 0, Qt::AlignTop);
        grid->addWidget(missing_value, row++, 1);
        grid->addWidget(status_caption, row, 0);
        grid->addWidget(status, row++, 1);
    }
    return card;
}

void DownloadProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    tav::ui::run_guarded("DownloadProgressDialog.show",
                         [this] { (void)tav::ui::fit_window_to_available(*this, QSize(720, 700), QSize(520, 420)); });
}

void DownloadProgressDialog::start() {
    if (plan_ && plan_->complete()) {
        status_->setText("No download required.");
        progress_->setValue(100);
        percent_->setText("100%");
        downloaded_->setText("0 B");
        remaining_->setText("0 B");
        eta_->setText("0m 0s");
        speed_->setText("Not required");
        workers_->setText("0");
        server_->setText("Not contacted");
        cancel_->setText("Up to date");
        cancel_->setEnabled(false);
        QTimer::singleShot(650, this, tav::ui::guarded("DownloadProgressDialog.accept", [this] { accept(); }));
        return;
    }
    thread_ = new QThread(this);
    worker_ = new DownloadOperation(request_);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::started, worker_, &DownloadOperation::run);
    connect(worker_, &DownloadOperation::progress, this,
            tav::ui::guarded("DownloadProgressDialog.progress", [this](const core::Json& m) { update_progress(m); }));
    connect(worker_, &DownloadOperation::finished, this,
            tav::ui::guarded("DownloadProgressDialog.finished", [this] { download_finished(); }));
    connect(worker_, &DownloadOperation::cancelled, this,
            tav::ui::guarded("DownloadProgressDialog.cancelled", [this] { download_cancelled(); }));
    connect(worker_, &DownloadOperation::failed, this,
            tav::ui::guarded("DownloadProgressDialog.failed", [this](const QString& m) { download_failed(m); }));
    for (auto signal : {&DownloadOperation::finished, &DownloadOperation::cancelled, &DownloadOperation::failed}) {
        connect(worker_, signal, thread_, &QThread::quit);
        connect(worker_, signal, worker_, &QObject::deleteLater);
    }
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
}

void DownloadProgressDialog::update_progress(const core::Json& progress) {
    const core::Json mapping = progress.is_object() ? progress : core::Json::object();
    const std::string stage = text_of(mapping, "stage", "").toStdString();
    status_->setText(QString::fromStdString(first_generation_status_text(mapping, timezone_provider_())));
    const auto found = mapping.find("percent");
    const std::int64_t percent = found == mapping.end() ? 0 : json_whole_number(*found).value_or(0);
    progress_->setValue(static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)));
    percent_->setText(QString::number(percent) + "%");
    downloaded_->setText(text_of(mapping, "downloaded_size", "0 MB"));
    remaining_->setText(text_of(mapping, "remaining_size", "Calculating..."));
    eta_->setText(text_of(mapping, "eta", "Calculating..."));
    const QString network = text_of(mapping, "network_status", "");
    QString speed = text_of(mapping, "speed", "Starting...");
    if (speed == "Starting..." && (network == "Busy" || network == "Degraded")) {
        speed = "Waiting for server";
    } else if (speed == "Starting..." && network == "Slow") {
        speed = "Waiting for response";
    }
    speed_->setText(speed);
    if (given(mapping, "active_workers") && given(mapping, "max_workers")) {
        workers_->setText(text_of(mapping, "active_workers", "") + "/" + text_of(mapping, "max_workers", ""));
    } else if (given(mapping, "active_workers")) {
        workers_->setText(text_of(mapping, "active_workers", ""));
    }
    if (mapping.contains("retry_count")) {
        retries_->setText(text_of(mapping, "retry_count", "0"));
    }
    if (mapping.contains("timeout_count")) {
        timeouts_->setText(text_of(mapping, "timeout_count", "0"));
    }
    if (!network.isEmpty()) {
        server_->setText(network);
    } else if (stage == "partial" || stage == "completed" || stage == "verifying") {
        server_->setText("Available");
    }
}

void DownloadProgressDialog::cancel_download() {
    if (worker_.isNull() || thread_.isNull() || !thread_->isRunning()) {
        return;
    }
    worker_->cancel();
    cancel_->setEnabled(false);
    cancel_->setText("Cancelling...");
    status_->setText("Cancelling...");
}

void DownloadProgressDialog::download_finished() {
    const bool partial = !worker_.isNull() && worker_->state() == "PARTIAL";
    cancel_->setText(partial ? "Close" : "Complete");
    cancel_->setEnabled(false);
    if (partial) {
        status_->setText("Partially completed - valid data saved; retry to resume.");
    }
    cancel_->disconnect();
    connect(cancel_, &QPushButton::clicked, this, &QDialog::accept);
    QTimer::singleShot(650, this, tav::ui::guarded("DownloadProgressDialog.accept", [this] { accept(); }));
}

void DownloadProgressDialog::download_cancelled() {
    cancel_->setText("Close");
    cancel_->setEnabled(false);
    status_->setText("Download cancelled.");
    QTimer::singleShot(650, this, tav::ui::guarded("DownloadProgressDialog.reject", [this] { reject(); }));
}

void DownloadProgressDialog::download_failed(const QString& message) {
    failure_message_ = message;
    cancel_->setText("Close");
    cancel_->setEnabled(true);
    cancel_->disconnect();
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    status_->setText("Download failed.");
    speed_->setText("Failed");
    QMessageBox::critical(this, "Download Failed", message);
}

}  // namespace tav::providers::ui
