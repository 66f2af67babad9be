// providers/ui/ForexConversionPreparationOperation.hpp
//
// The worker that prepares one dataset's forex conversion packs on its own
// QThread (see ForexConversionPreparationJob), and the GUI-side receiver of
// its outcome. Connected with queued connections, the receiver makes the
// window's callables run on the GUI thread; callables connected straight to
// the worker's signals would run on the worker's thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <QObject>
#include <QString>

#include "providers/market_data_library/ForexConversionPreparationJob.hpp"
#include "providers/ui/DownloadOperationTypes.hpp"

namespace tav::providers::ui {

class ForexConversionPreparationOperation : public QObject {
    Q_OBJECT

public:
    //! The service outlives the worker.
    ForexConversionPreparationOperation(ForexConversionCoverageService& service, HistoricalDatasetMetadata dataset,
                                        std::string_view account_currency = "USD",
                                        std::optional<std::filesystem::path> trace_directory = std::nullopt);

    void run();
    [[nodiscard]] QString account_currency() const { return QString::fromStdString(job_.account_currency()); }
    [[nodiscard]] const HistoricalDatasetMetadata& dataset() const noexcept { return job_.dataset(); }

signals:
    void finished(const tav::instruments::FxcpPreparationResult& result);
    void failed(const QString& message);

private:
    ForexConversionPreparationJob job_;
};

class ForexConversionPreparationCompletion : public QObject {
    Q_OBJECT

public:
    using Complete = std::function<void(const instruments::FxcpPreparationResult&)>;
    using Failed = std::function<void(const QString&)>;
    using Cleanup = std::function<void()>;

    ForexConversionPreparationCompletion(Complete complete, Failed failed, Cleanup cleanup, QObject* parent);

    void complete(const tav::instruments::FxcpPreparationResult& result);
    void failed(const QString& message);
    //! Schedules the receiver's own deletion, then calls the cleanup callable.
    void cleanup();

private:
    Complete complete_;
    Failed failed_;
    Cleanup cleanup_;
};

}  // namespace tav::providers::ui
