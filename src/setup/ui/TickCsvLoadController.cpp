// setup/ui/TickCsvLoadController.cpp
#include "setup/ui/TickCsvLoadController.hpp"

#include <QCoreApplication>

namespace tav::setup_ui {

TickCsvLoadController::TickCsvLoadController(setup::ReplayDataLoader& loader, QObject* window)
    : QObject(window), loader_(loader) {
    qRegisterMetaType<TickCsvLoadResultPtr>();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &TickCsvLoadController::shutdown);
    }
    loader_.set_tick_csv_load_starter([this](const std::filesystem::path& path) { start_tick_csv_load(path); });
}

TickCsvLoadController::~TickCsvLoadController() {
    shutdown();
    loader_.set_tick_csv_load_starter({});
}

void TickCsvLoadController::start_tick_csv_load(const std::filesystem::path& path) {
    if (!thread_.isNull() || !accepting_) {
        return;
    }
    loader_.set_tick_csv_loading_state(true);

    auto* thread = new QThread(this);
    auto* worker = new TickCsvLoadWorker(QString::fromStdString(path.string()));
    thread_ = thread;
    worker_ = worker;
    worker->moveToThread(thread);

    connect(thread, &QThread::started, worker, &TickCsvLoadWorker::run);
    // The controller is the context: outcomes queue onto the GUI thread and
    // are dropped once the controller is gone.
    connect(worker, &TickCsvLoadWorker::finished, this, &TickCsvLoadController::on_finished, Qt::QueuedConnection);
    connect(worker, &TickCsvLoadWorker::error, this, &TickCsvLoadController::on_error, Qt::QueuedConnection);
    connect(worker, &TickCsvLoadWorker::finished, thread, &QThread::quit);
    connect(worker, &TickCsvLoadWorker::error, thread, &QThread::quit);
    connect(worker, &TickCsvLoadWorker::finished, worker, &QObject::deleteLater);
    connect(worker, &TickCsvLoadWorker::error, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, &TickCsvLoadController::clear_tick_csv_worker_refs);
    thread->start();
}

void TickCsvLoadController::on_finished(const TickCsvLoadResultPtr& result) {
    if (!accepting_ || !result) {
        return;
    }
    loader_.on_tick_csv_load_finished(std::move(*result));
    emit load_settled();
}

void TickCsvLoadController::on_error(const QString& message) {
    if (!accepting_) {
        return;
    }
    loader_.on_tick_csv_load_error(message.toStdString());
    emit load_settled();
}

void TickCsvLoadController::clear_tick_csv_worker_refs() {
    thread_.clear();
    worker_.clear();
}

void TickCsvLoadController::shutdown() {
    accepting_ = false;
    QThread* thread = thread_;
    if (thread == nullptr) {
        return;
    }
    thread->quit();
    thread->wait();
    // The thread ended before it could run the worker's deferred deletion.
    delete worker_.data();
    delete thread;
    clear_tick_csv_worker_refs();
}

}  // namespace tav::setup_ui
