// providers/historical_data_manager/HistoricalDataImports.cpp
//
// The manager's import side: saved import profiles, import sessions over the
// repository, import runs, and the import history (the conversion follow-up
// of an import is with the rest of the conversion side).
#include <chrono>
#include <string>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/DataRepository.hpp"

namespace tav::providers {

namespace {

using imports::ImportOptions;
using imports::ImportResult;
using imports::ImportSource;

std::string source_paths_text(const ImportSource& source) {
    std::string text;
    for (const auto& path : source.paths) {
        text += (text.empty() ? "" : ";") + path.string();
    }
    return text;
}

}  // namespace

std::shared_ptr<const imports::ImportProfileRegistry> HistoricalDataManager::import_profile_registry() const {
    const std::lock_guard lock(history_mutex_);
    return import_profile_registry_;
}

void HistoricalDataManager::save_import_profile(const imports::ImportProfile& profile) {
    const std::lock_guard lock(history_mutex_);
    auto updated = std::make_shared<imports::ImportProfileRegistry>(*import_profile_registry_);
    updated->register_profile(profile);
    if (import_profile_store_) {
        import_profile_store_->save(*updated);
    }
    import_profile_registry_ = std::move(updated);
}

std::unique_ptr<imports::ImportSession> HistoricalDataManager::create_import_session(
    const ImportSource& source) const {
    if (import_session_factory_) {
        return import_session_factory_(source);
    }
    if (repository_ == nullptr) {
        throw core::ValueError("A repository is required to create ImportSession instances.");
    }
    return std::make_unique<imports::ImportSession>(source, *repository_, import_adapter_registry_,
                                                    import_profile_registry());
}

ImportResult HistoricalDataManager::run_import(const ImportSource& source, const ImportRun& run) {
    std::unique_ptr<imports::ImportSession> owned;
    imports::ImportSession* session = run.session;
    if (session == nullptr) {
        owned = create_import_session(source);
        session = owned.get();
    }
    ImportResult result = session->run(run.options, run.progress_callback, run.cancellation_token,
                                       run.register_dataset);
    if (result.success) {
        prepare_import_conversion(run, result);
    }

    ImportRequestRecord record;
    record.request_id = !run.request_id.empty()
                            ? run.request_id
                            : stable_request_id("import", {source.display_name, source_paths_text(source)});
    record.source = source;
    record.options = run.options.value_or(ImportOptions{});
    record.result = result;
    record.created_at =
        storage::RecordTimestamp::aware(std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now()));
    append_import_record(std::move(record));
    return result;
}

ImportRequestRecord HistoricalDataManager::record_refused_import(const ImportSource& source,
                                                                 const ImportOptions& options,
                                                                 const std::string& reason,
                                                                 const std::string& category) {
    ImportResult result;
    result.status = imports::ImportSessionStatus::FAILED;
    result.source = source;
    result.errors = {reason};
    result.statistics = core::Json{{"error_category", category.empty() ? std::string("validation_failed") : category},
                                   {"refused_before_import", true}};
    ImportRequestRecord record;
    record.request_id = stable_request_id("import", {source.display_name, source_paths_text(source)});
    record.source = source;
    record.options = options;
    record.result = std::move(result);
    record.created_at =
        storage::RecordTimestamp::aware(std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now()));
    append_import_record(record);
    return record;
}

void HistoricalDataManager::append_import_record(ImportRequestRecord record) {
    const std::lock_guard lock(history_mutex_);
    import_history_.push_back(std::move(record));
    if (import_history_.size() > ImportHistoryStore::MAX_RECORDS) {
        import_history_.erase(import_history_.begin(), import_history_.end() - ImportHistoryStore::MAX_RECORDS);
    }
    if (!import_history_store_) {
        return;
    }
    try {
        import_history_store_->save(import_history_);
    } catch (const std::exception& failure) {
        core::get_logger("ovt.historical_data_manager")
            ->warn("Import history was not saved path={} error={}", import_history_store_->path().string(),
                   failure.what());
    }
}

ImportResult HistoricalDataManager::run_import_path(const std::filesystem::path& path, const ImportRun& run) {
    return run_import(ImportSource::from_path(path), run);
}

std::vector<ImportRequestRecord> HistoricalDataManager::import_history() const {
    const std::lock_guard lock(history_mutex_);
    return import_history_;
}

}  // namespace tav::providers
