// providers/ui/UniversalImportOperation.hpp
//
// The worker that runs one prepared import on its own QThread (see
// UniversalImportJob). Every returned result, successful or not, arrives as
// finished; a raised failure as failed.
//
// Threads: `run` on the worker's thread; `cancel` from any thread.
#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "providers/market_data_library/UniversalImportJob.hpp"
#include "providers/ui/DownloadOperationTypes.hpp"

namespace tav::providers::ui {

class UniversalImportOperation : public QObject {
    Q_OBJECT

public:
    //! The manager, and the session when given, outlive the worker.
    UniversalImportOperation(HistoricalDataManager& manager, imports::ImportSource source,
                             std::optional<imports::ImportOptions> options = std::nullopt,
                             imports::ImportSession* session = nullptr);

    void run();
    void cancel() noexcept { job_.cancel(); }
    [[nodiscard]] const imports::ImportSource& source() const noexcept { return job_.source(); }

signals:
    void progress(const tav::core::Json& mapping);
    void finished(const tav::providers::imports::ImportResult& result);
    void failed(const QString& message);

private:
    UniversalImportJob job_;
};

}  // namespace tav::providers::ui
