// providers/ui/ProviderRuntimeDownloadOperation.cpp
#include "providers/ui/ProviderRuntimeDownloadOperation.hpp"

#include <utility>

namespace tav::providers::ui {

ProviderRuntimeDownloadOperation::ProviderRuntimeDownloadOperation(
    HistoricalDataManager& manager, PlannedDownload planned,
    std::shared_ptr<const ProviderCredentialResolver> credential_resolver,
    std::shared_ptr<ProviderRateLimitManager> rate_limiter)
    : job_(manager, std::move(planned), std::move(credential_resolver), std::move(rate_limiter)) {}

void ProviderRuntimeDownloadOperation::run() {
    ProviderRuntimeDownloadJob::Events events;
    events.progress = [this](const core::Json& mapping) { emit progress(mapping); };
    events.finished = [this](const std::string& symbol) { emit finished(QString::fromStdString(symbol)); };
    events.cancelled = [this](const std::string& symbol) { emit cancelled(QString::fromStdString(symbol)); };
    events.failed = [this](const std::string& message) { emit failed(QString::fromStdString(message)); };
    events.reauthentication_required = [this](const std::string& provider_id, ReauthenticationRequestPtr request) {
        emit reauthentication_required(QString::fromStdString(provider_id), request);
    };
    job_.run(events);
}

void ProviderRuntimeDownloadOperation::cancel() {
    job_.cancel([this](const core::Json& mapping) { emit progress(mapping); });
}

}  // namespace tav::providers::ui
