// providers/ui/ProviderRuntimeDownloadOperation.hpp
//
// The worker that runs one planned download on its own QThread (see
// ProviderRuntimeDownloadJob): made without a parent, moved to its thread,
// `run` connected to the thread's start. It reports only through signals and
// ends with exactly one of finished, cancelled or failed. A lapsed provider
// session arrives as reauthentication_required; the GUI answers the request
// with complete(accepted) while the worker waits.
//
// Threads: `run` on the worker's thread; `request_cancel` and `cancel` are
// called directly from any thread (a queued call would wait for `run`).
#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "providers/market_data_library/ProviderRuntimeDownloadJob.hpp"
#include "providers/ui/DownloadOperationTypes.hpp"

namespace tav::providers::ui {

class ProviderRuntimeDownloadOperation : public QObject {
    Q_OBJECT

public:
    //! The manager outlives the worker.
    ProviderRuntimeDownloadOperation(HistoricalDataManager& manager, PlannedDownload planned,
                                     std::shared_ptr<const ProviderCredentialResolver> credential_resolver = nullptr,
                                     std::shared_ptr<ProviderRateLimitManager> rate_limiter = nullptr);

    //! Runs the download once.
    void run();
    //! Sets the token; emits nothing.
    void request_cancel() noexcept { job_.request_cancel(); }
    //! Sets the token and emits the "cancelling" mapping from the caller's thread.
    void cancel();

    [[nodiscard]] QString symbol() const { return QString::fromStdString(job_.symbol()); }
    [[nodiscard]] const PlannedDownload& planned() const noexcept { return job_.planned(); }
    //! Read after a terminal signal.
    [[nodiscard]] QString authoritative_status() const { return QString::fromStdString(job_.authoritative_status()); }
    [[nodiscard]] const core::Json& partial_metrics() const noexcept { return job_.partial_metrics(); }
    [[nodiscard]] QString failure_category() const { return QString::fromStdString(job_.failure_category()); }
    //! True once the downloaded data is in the library (a later cancellation left it there).
    [[nodiscard]] bool primary_registered() const { return job_.primary_registered(); }

signals:
    void progress(const tav::core::Json& mapping);
    void finished(const QString& symbol);
    void cancelled(const QString& symbol);
    void failed(const QString& message);
    void reauthentication_required(const QString& provider_id,
                                   const tav::providers::ui::ReauthenticationRequestPtr& request);

private:
    ProviderRuntimeDownloadJob job_;
};

}  // namespace tav::providers::ui
