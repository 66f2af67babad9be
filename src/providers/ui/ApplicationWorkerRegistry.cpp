// providers/ui/ApplicationWorkerRegistry.cpp
#include "providers/ui/ApplicationWorkerRegistry.hpp"

#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

namespace tav::providers::ui {

ApplicationWorkerRegistry::ApplicationWorkerRegistry(QObject* parent) : QObject(parent) {}

void ApplicationWorkerRegistry::track(QThread* thread, std::function<void()> request_cancel, std::string name) {
    if (thread == nullptr) {
        return;
    }
    QPointer<QThread> guarded_thread(thread);
    WorkerRegistry::Worker worker;
    worker.name = name.empty() ? std::string("worker thread") : std::move(name);
    // The thread is asked to quit as well: a terminal signal connected to its
    // quit is queued to the GUI thread, which is busy draining, so the thread
    // would otherwise keep its event loop running until the deadline. A quit
    // asked while the worker still runs ends the loop as soon as it starts.
    worker.request_cancel = [guarded_thread, cancel = std::move(request_cancel)] {
        if (cancel) {
            cancel();
        }
        if (!guarded_thread.isNull()) {
            guarded_thread->quit();
        }
    };
    worker.wait_for = [guarded_thread](std::chrono::milliseconds left) {
        // A deleted thread had finished: its deletion is only ever scheduled then.
        return guarded_thread.isNull() || guarded_thread->wait(QDeadlineTimer(left.count()));
    };
    worker.release = [guarded_thread] {
        if (!guarded_thread.isNull() && guarded_thread->isRunning()) {
            // No parent can destroy it now; a finished signal connected to
            // deleteLater still collects it if the event loop outlives it.
            guarded_thread->setParent(nullptr);
        }
    };
    const auto id = workers_.add(std::move(worker));
    // Direct: the thread forgets itself the moment it finishes, also while the
    // GUI thread is busy draining.
    connect(thread, &QThread::finished, this, [this, id] { workers_.remove(id); }, Qt::DirectConnection);
    if (thread->isFinished()) {
        workers_.remove(id);
    }
}

WorkerRegistry::DrainReport ApplicationWorkerRegistry::drain(std::chrono::milliseconds deadline) {
    return workers_.drain(deadline);
}

void ApplicationWorkerRegistry::drain_on_quit(QCoreApplication* application) {
    if (application != nullptr) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { drain(); });
    }
}

ApplicationWorkerRegistry& application_worker_registry() {
    // Dies with the application object, which outlives every window and worker owner.
    static QPointer<ApplicationWorkerRegistry> instance;
    if (instance.isNull()) {
        instance = new ApplicationWorkerRegistry(QCoreApplication::instance());
        instance->drain_on_quit(QCoreApplication::instance());
    }
    return *instance;
}

}  // namespace tav::providers::ui
