// providers/ui/ForexConversionPreparationOperation.cpp
#include "providers/ui/ForexConversionPreparationOperation.hpp"

#include <utility>

#include "ui/guarded.hpp"

namespace tav::providers::ui {

ForexConversionPreparationOperation::ForexConversionPreparationOperation(
    ForexConversionCoverageService& service, HistoricalDatasetMetadata dataset, std::string_view account_currency,
    std::optional<std::filesystem::path> trace_directory)
    : job_(service, std::move(dataset), account_currency, std::move(trace_directory)) {}

void ForexConversionPreparationOperation::run() {
    job_.run({[this](const instruments::FxcpPreparationResult& result) { emit finished(result); },
              [this](const std::string& message) { emit failed(QString::fromStdString(message)); }});
}

ForexConversionPreparationCompletion::ForexConversionPreparationCompletion(Complete complete, Failed failed,
                                                                           Cleanup cleanup, QObject* parent)
    : QObject(parent), complete_(std::move(complete)), failed_(std::move(failed)), cleanup_(std::move(cleanup)) {}

void ForexConversionPreparationCompletion::complete(const instruments::FxcpPreparationResult& result) {
    tav::ui::run_guarded("ForexConversionPreparationCompletion.complete", [&] {
        if (complete_) {
            complete_(result);
        }
    });
}

void ForexConversionPreparationCompletion::failed(const QString& message) {
    tav::ui::run_guarded("ForexConversionPreparationCompletion.failed", [&] {
        if (failed_) {
            failed_(message);
        }
    });
}

void ForexConversionPreparationCompletion::cleanup() {
    deleteLater();
    tav::ui::run_guarded("ForexConversionPreparationCompletion.cleanup", [&] {
        if (cleanup_) {
            cleanup_();
        }
    });
}

}  // namespace tav::providers::ui
