// providers/ui/InteractiveAuthenticationDialog.cpp
#include "providers/ui/InteractiveAuthenticationDialog.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "providers/market_data_library/ProviderConnectionTasks.hpp"
#include "providers/market_data_library/WorkerThread.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "providers/ui/ProviderConnectionWorkers.hpp"
#include "ui/guarded.hpp"

namespace tav::providers::ui {

InteractiveAuthenticationDialog::InteractiveAuthenticationDialog(std::shared_ptr<HistoricalDataProvider> provider,
                                                                 SecretMap credential_values, QWidget* parent)
    : QDialog(parent), provider_id_(provider->descriptor().provider_id) {
    const QString display_name = QString::fromStdString(provider->descriptor().display_name);
    setWindowTitle(QStringLiteral("Broker Login"));
    setModal(true);
    setMinimumWidth(440);
    setObjectName(QStringLiteral("InteractiveAuthenticationDialog"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 18);
    root->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Connect to %1").arg(display_name));
    heading->setObjectName(QStringLiteral("StartupSectionTitle"));
    status_label = new QLabel(QStringLiteral("Preparing broker login..."));
    status_label->setObjectName(QStringLiteral("SelectedInfoValue"));
    status_label->setWordWrap(true);
    auto* note = new QLabel(QStringLiteral(
        "Your browser will open for authentication. This window will continue automatically after login."));
    note->setObjectName(QStringLiteral("LibraryMuted"));
    note->setWordWrap(true);
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    root->addWidget(heading);
    root->addWidget(status_label);
    root->addWidget(note);
    root->addLayout(buttons);

    worker_ = make_worker<InteractiveAuthenticationWorker>(std::move(provider), std::move(credential_values));
    connect(worker_.get(), &InteractiveAuthenticationWorker::stage_changed, this,
            tav::ui::guarded("Broker login stage", [this](const QString& stage) { on_stage(stage); }),
            Qt::QueuedConnection);
    connect(worker_.get(), &InteractiveAuthenticationWorker::finished, this,
            tav::ui::guarded("Broker login finished",
                             [this](const AuthenticatedSessionResult& result) { on_finished(result); }),
            Qt::QueuedConnection);
    connect(cancel_button, &QPushButton::clicked, this, tav::ui::guarded("Broker login cancel", [this] { reject(); }));
}

InteractiveAuthenticationDialog::~InteractiveAuthenticationDialog() {
    // A login still running when the window goes is told to stop; the
    // registry owns its thread, which holds the worker it needs.
    if (worker_) {
        worker_->cancel();
    }
}

bool InteractiveAuthenticationDialog::login_running() const { return thread_ != nullptr && !thread_->finished(); }

void InteractiveAuthenticationDialog::start_login() {
    started_ = true;
    auto worker = worker_;
    thread_ = application_worker_registry().start_thread(
        "provider-auth-" + provider_id_, [worker] { worker->run(); }, [worker] { worker->cancel(); });
}

int InteractiveAuthenticationDialog::exec() {
    if (!started_) {
        start_login();
    }
    return QDialog::exec();
}

void InteractiveAuthenticationDialog::reject() {
    if (!login_running()) {
        QDialog::reject();
        return;
    }
    cancel_button->setEnabled(false);
    status_label->setText(QStringLiteral("Cancelling authentication..."));
    worker_->cancel();
}

void InteractiveAuthenticationDialog::on_stage(const QString& stage) {
    status_label->setText(QString::fromStdString(login_stage_text(stage.toStdString())));
}

void InteractiveAuthenticationDialog::on_finished(const AuthenticatedSessionResult& result) {
    authentication_result_ = result;
    if (thread_ != nullptr) {
        (void)thread_->wait_for(std::chrono::milliseconds(JOIN_LIMIT_MS));
    }
    done(result.success ? QDialog::Accepted : QDialog::Rejected);
}

void InteractiveAuthenticationDialog::dispose() {
    if (login_running()) {
        worker_->cancel();
        (void)thread_->wait_for(std::chrono::milliseconds(JOIN_LIMIT_MS));
    }
    setParent(nullptr);
    deleteLater();
}

}  // namespace tav::providers::ui
