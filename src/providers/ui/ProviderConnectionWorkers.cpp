// providers/ui/ProviderConnectionWorkers.cpp
#include "providers/ui/ProviderConnectionWorkers.hpp"

#include <utility>

namespace tav::providers::ui {

SessionValidationWorker::SessionValidationWorker(std::shared_ptr<HistoricalDataProvider> provider,
                                                 SecretMap credential_values)
    : provider_(std::move(provider)), values_(std::move(credential_values)) {}

void SessionValidationWorker::run() { emit finished(validate_provider_session(*provider_, values_)); }

InteractiveAuthenticationWorker::InteractiveAuthenticationWorker(std::shared_ptr<HistoricalDataProvider> provider,
                                                                 SecretMap credential_values)
    : provider_(std::move(provider)), values_(std::move(credential_values)) {
    qRegisterMetaType<AuthenticatedSessionResult>();
}

void InteractiveAuthenticationWorker::run() {
    const AuthenticatedSessionResult result = run_broker_login(
        *provider_, values_, &token_, [this](const std::string& stage) { emit stage_changed(QString::fromStdString(stage)); });
    emit finished(result);
}

InstrumentMasterRefreshWorker::InstrumentMasterRefreshWorker(std::shared_ptr<HistoricalDataProvider> provider,
                                                             std::optional<ProviderCredential> credential)
    : provider_(std::move(provider)), credential_(std::move(credential)) {
    qRegisterMetaType<InstrumentMasterRefreshOutcome>();
}

void InstrumentMasterRefreshWorker::run() { emit finished(refresh_instrument_master_now(*provider_, credential_)); }

}  // namespace tav::providers::ui
