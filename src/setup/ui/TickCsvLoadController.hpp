// setup/ui/TickCsvLoadController.hpp
//
// Runs at most one background tick-CSV load for the setup window and delivers
// its outcome to the data loader on the GUI thread. A new request while a load
// runs is dropped; a new load is accepted only once the previous thread has
// ended.
//
// The load thread must never be destroyed while it runs (that aborts the
// process, for example when the window closes or the program quits during a
// load). The controller is a child of the window and parents the thread, and
// both its destructor and the application's aboutToQuit stop the thread and
// wait for it; an outcome arriving after that is dropped.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <filesystem>

#include "setup/ReplayDataLoader.hpp"
#include "setup/ui/TickCsvLoadWorker.hpp"

namespace tav::setup_ui {

class TickCsvLoadController : public QObject {
    Q_OBJECT
public:
    //! `window` owns the controller; `loader` must outlive it.
    TickCsvLoadController(setup::ReplayDataLoader& loader, QObject* window);
    ~TickCsvLoadController() override;

    //! Does nothing while a load runs; otherwise switches the window to loading and starts.
    void start_tick_csv_load(const std::filesystem::path& path);
    //! Stops accepting outcomes, quits the thread and waits for it. Idempotent.
    void shutdown();

    [[nodiscard]] bool is_loading() const noexcept { return !thread_.isNull(); }
    [[nodiscard]] QThread* tick_csv_load_thread() const noexcept { return thread_; }
    [[nodiscard]] TickCsvLoadWorker* tick_csv_load_worker() const noexcept { return worker_; }

    //! Forgets the finished thread and worker.
    void clear_tick_csv_worker_refs();

signals:
    //! After an outcome was handed to the loader (for hosts and tests).
    void load_settled();

private:
    void on_finished(const TickCsvLoadResultPtr& result);
    void on_error(const QString& message);

    setup::ReplayDataLoader& loader_;
    QPointer<QThread> thread_;
    QPointer<TickCsvLoadWorker> worker_;
    bool accepting_ = true;
};

}  // namespace tav::setup_ui
