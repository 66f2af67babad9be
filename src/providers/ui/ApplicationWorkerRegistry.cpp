// providers/ui/ApplicationWorkerRegistry.cpp
#include "providers/ui/ApplicationWorkerRegistry.hpp"

#include <algorithm>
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

std::shared_ptr<WorkerThread> ApplicationWorkerRegistry::start_thread(std::string name, std::function<void()> body,
                                                                      std::function<void()> request_cancel) {
    forget_finished_threads();
    auto thread = std::make_shared<WorkerThread>(name, std::move(body));
    WorkerRegistry::Worker worker;
    worker.name = std::move(name);
    worker.request_cancel = std::move(request_cancel);
    worker.wait_for = [thread](std::chrono::milliseconds left) { return thread->wait_for(left); };
    worker.release = [thread] { thread->release(); };
    threads_.emplace_back(workers_.add(std::move(worker)), thread);
    return thread;
}

void ApplicationWorkerRegistry::forget_finished_threads() {
    std::erase_if(threads_, [this](const auto& entry) {
        if (!entry.second->finished()) {
            return false;
        }
        (void)entry.second->wait_for(std::chrono::milliseconds{0});
        workers_.remove(entry.first);
        return true;
    });
}

std::size_t ApplicationWorkerRegistry::size() const {
    std::size_t ended = 0;
    for (const auto& entry : threads_) {
        ended += entry.second->finished() ? 1 : 0;
    }
    return workers_.size() - std::min(ended, workers_.size());
}

WorkerRegistry::DrainReport ApplicationWorkerRegistry::drain(std::chrono::milliseconds deadline) {
    forget_finished_threads();
    auto report = workers_.drain(deadline);
    // Drained threads have ended or been released; either way they are not joined later.
    threads_.clear();
    return report;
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
