// providers/ui/ApplicationWorkerRegistry.hpp
//
// The QThreads of the Historical Data Manager's workers, tracked for the
// application's shut-down (see WorkerRegistry). A tracked thread is forgotten
// when it finishes. Draining sets every worker's token and asks each thread to
// quit (its event loop ends once the worker's run returns), waits for the threads
// (plain threads it started are owned and waited for alike)
// within one total deadline (10 s at shut-down) and, for a thread still
// running at the deadline, takes it away from its QObject parent so that no
// parent's destruction destroys it while it runs: it is left to the process.
//
// Threads: track, drain and the QThread calls run on the GUI thread; a
// finishing thread removes itself from its own thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "providers/market_data_library/WorkerRegistry.hpp"
#include "providers/market_data_library/WorkerThread.hpp"

class QCoreApplication;
class QThread;

namespace tav::providers::ui {

class ApplicationWorkerRegistry : public QObject {
    Q_OBJECT

public:
    explicit ApplicationWorkerRegistry(QObject* parent = nullptr);

    //! Tracks `thread` until it finishes. `request_cancel` sets the worker's
    //! token; it is called from the GUI thread and must not block.
    void track(QThread* thread, std::function<void()> request_cancel, std::string name = {});

    //! Starts a plain, non-daemon thread that runs `body` once; the registry
    //! owns it and tracks it until it has ended. `request_cancel` (thread-safe,
    //! non-blocking) is what a drain calls. The caller may wait on the handle.
    std::shared_ptr<WorkerThread> start_thread(std::string name, std::function<void()> body,
                                               std::function<void()> request_cancel);

    //! Sets every token, waits at most `deadline` in all, and releases the
    //! threads still running. Never throws.
    WorkerRegistry::DrainReport drain(std::chrono::milliseconds deadline = WorkerRegistry::SHUTDOWN_DEADLINE);

    //! Drains with the shut-down deadline when `application` is about to quit.
    void drain_on_quit(QCoreApplication* application);

    //! How many tracked threads have not finished.
    [[nodiscard]] std::size_t size() const;

private:
    //! Joins and forgets the owned threads that have ended.
    void forget_finished_threads();

    WorkerRegistry workers_;
    std::vector<std::pair<WorkerRegistry::WorkerId, std::shared_ptr<WorkerThread>>> threads_;
};

//! The registry of the process, made on first use and parented to the
//! application object (so it goes with the application); it drains when the
//! application is about to quit. Needs a QCoreApplication.
[[nodiscard]] ApplicationWorkerRegistry& application_worker_registry();

}  // namespace tav::providers::ui
