// providers/ui/ImportPreviewOperation.cpp
#include "providers/ui/ImportPreviewOperation.hpp"

#include <utility>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "core/EnumText.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportSession.hpp"
#include "providers/market_data_library/ImportFlowText.hpp"

namespace tav::providers::ui {

ImportPreviewOperation::ImportPreviewOperation(const HistoricalDataManager& manager, imports::ImportSource source,
                                               imports::ImportOptions options)
    : manager_(manager), source_(std::move(source)), options_(std::move(options)) {}

ImportPreviewOperation::~ImportPreviewOperation() = default;

std::unique_ptr<imports::ImportSession> ImportPreviewOperation::take_session() { return std::move(session_); }

void ImportPreviewOperation::run() {
    const auto report = [this](const core::Json& mapping) { emit progress(mapping); };
    try {
        session_ = manager_.create_import_session(source_);
        imports::ImportPreview look = session_->preview(options_, report, &cancellation_);
        if (const auto profile_id = reusable_import_profile(look, *manager_.import_profile_registry())) {
            options_.profile_id = *profile_id;
            session_ = manager_.create_import_session(source_);
            look = session_->preview(options_, report, &cancellation_);
        }
        imports::raise_if_import_cancelled(&cancellation_);
        preview_ = std::move(look);
        outcome_ = Outcome::READY;
    } catch (const imports::ImportCancelled&) {
        session_.reset();
        outcome_ = Outcome::STOPPED;
    } catch (const imports::ImportWorkflowError& failure) {
        session_.reset();
        outcome_ = cancellation_.is_cancelled() ? Outcome::STOPPED : Outcome::FAILED;
        failure_ = QString::fromStdString(failure.what());
        failure_category_ = std::string(core::enum_text(failure.category()));
    } catch (const std::exception& failure) {
        session_.reset();
        outcome_ = cancellation_.is_cancelled() ? Outcome::STOPPED : Outcome::FAILED;
        failure_ = QString::fromStdString(failure.what());
    } catch (...) {
        session_.reset();
        outcome_ = Outcome::FAILED;
        failure_ = QStringLiteral("The import source could not be read.");
    }
    emit done();
}

}  // namespace tav::providers::ui
