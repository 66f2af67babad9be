// providers/ui/ProviderConnectionWorkers.hpp
//
// The workers that keep slow provider calls off the GUI thread. The session
// check is moved to a QThread by its caller; the login and instrument-master
// workers stay GUI-thread objects whose `run` is executed by a plain thread,
// so their signals reach GUI-thread receivers as queued calls. Each worker
// runs once and emits exactly one finished signal. Make them with
// `make_worker`: the last owner may be the worker thread, and the object is
// then deleted on the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "core/Cancellation.hpp"
#include "providers/market_data_library/ProviderConnectionTasks.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"

Q_DECLARE_METATYPE(tav::providers::AuthenticatedSessionResult)
Q_DECLARE_METATYPE(tav::providers::InstrumentMasterRefreshOutcome)

namespace tav::providers::ui {

//! A shared worker whose deletion is handed to the event loop of its thread.
template <class Worker, class... Args>
std::shared_ptr<Worker> make_worker(Args&&... args) {
    return std::shared_ptr<Worker>(new Worker(std::forward<Args>(args)...), [](Worker* worker) {
        worker->deleteLater();
    });
}

class SessionValidationWorker : public QObject {
    Q_OBJECT
public:
    SessionValidationWorker(std::shared_ptr<HistoricalDataProvider> provider, SecretMap credential_values);
    void run();
signals:
    void finished(bool valid);

private:
    std::shared_ptr<HistoricalDataProvider> provider_;
    SecretMap values_;
};

class InteractiveAuthenticationWorker : public QObject {
    Q_OBJECT
public:
    InteractiveAuthenticationWorker(std::shared_ptr<HistoricalDataProvider> provider, SecretMap credential_values);
    void run();
    //! Thread-safe: ends the wait for the browser.
    void cancel() noexcept { token_.set(); }
signals:
    void stage_changed(const QString& stage);
    void finished(const tav::providers::AuthenticatedSessionResult& result);

private:
    std::shared_ptr<HistoricalDataProvider> provider_;
    SecretMap values_;
    ProviderRuntimeCancellationToken token_;
};

class InstrumentMasterRefreshWorker : public QObject {
    Q_OBJECT
public:
    InstrumentMasterRefreshWorker(std::shared_ptr<HistoricalDataProvider> provider,
                                  std::optional<ProviderCredential> credential);
    void run();
signals:
    void finished(const tav::providers::InstrumentMasterRefreshOutcome& outcome);

private:
    std::shared_ptr<HistoricalDataProvider> provider_;
    std::optional<ProviderCredential> credential_;
};

}  // namespace tav::providers::ui
