// providers/ui/DownloadOperation.hpp
//
// The first-generation download worker (see FirstGenerationDownloadJob), run
// on its own QThread by the first-generation progress dialog.
// DownloadWorker is the same worker under its other name.
//
// Threads: `run` on the worker's thread; `cancel` from the caller's thread.
#pragma once

#include <QObject>
#include <QString>

#include "providers/market_data_library/FirstGenerationDownloadJob.hpp"
#include "providers/ui/DownloadOperationTypes.hpp"

namespace tav::providers::ui {

class DownloadOperation : public QObject {
    Q_OBJECT

public:
    explicit DownloadOperation(FirstGenerationDownloadRequest request);

    void run();
    //! Only the first call acts; the "cancelling" mapping comes from the caller's thread.
    void cancel();
    [[nodiscard]] QString state() const { return QString::fromStdString(job_.state()); }
    [[nodiscard]] const FirstGenerationDownloadRequest& request() const noexcept { return job_.request(); }

signals:
    void progress(const tav::core::Json& mapping);
    void finished(const QString& symbol);
    void cancelled(const QString& symbol);
    void failed(const QString& message);

private:
    FirstGenerationDownloadJob job_;
};

class DownloadWorker : public DownloadOperation {
    Q_OBJECT

public:
    using DownloadOperation::DownloadOperation;
};

}  // namespace tav::providers::ui
