// providers/imports/ImportSession.hpp
//
// One import: a source taken through detection, preview, the mapping and
// preflight gates and then the acquisition pipeline, whose first stage reads
// the whole source through the chosen adapter and whose later stages validate,
// store (ticks as VAZA, candles through the repository) and register the
// dataset. The detection and the preview are made once and reused by later
// calls, whatever options those receive; a caller with new options makes a
// new session. `run` never throws for the import's sake: failures and
// cancellation come back in the result. Meant for one worker thread; only the
// cancellation token is shared with the GUI thread.
#pragma once

#include <memory>
#include <optional>

#include "core/Cancellation.hpp"
#include "providers/data_providers/DataProviderRegistry.hpp"
#include "providers/historical_data_acquisition/AcquisitionContext.hpp"
#include "providers/historical_data_acquisition/AcquisitionStages.hpp"
#include "providers/imports/ImportAdapter.hpp"
#include "providers/imports/ImportAdapterRegistry.hpp"
#include "providers/imports/ImportProfile.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::instruments {
class SymbolRegistry;
}
namespace tav::storage {
class DataRepository;
}

namespace tav::providers::imports {

//! The pipeline stage that reads the source through the adapter. The stored
//! file and the registered dataset take the range of the dataset the adapter
//! produced, not the preview's sample range.
class ImportAdapterAcquisitionStage final : public acquisition::NamedAcquisitionStage {
public:
    ImportAdapterAcquisitionStage(ImportSource source, std::shared_ptr<const ImportAdapter> adapter,
                                  ImportOptions options);
    acquisition::PipelineStageResult execute(acquisition::AcquisitionContext& context) override;

private:
    ImportSource source_;
    std::shared_ptr<const ImportAdapter> adapter_;
    ImportOptions options_;
};

class ImportSession {
public:
    //! Absent registries become the default adapters, no profiles, no symbol
    //! registry and an empty provider registry; a new logger when none.
    //! The repository and the symbol registry must outlive the session.
    ImportSession(ImportSource source, storage::DataRepository& repository,
                  std::shared_ptr<const ImportAdapterRegistry> adapter_registry = nullptr,
                  std::shared_ptr<const ImportProfileRegistry> profile_registry = nullptr,
                  const instruments::SymbolRegistry* symbol_registry = nullptr,
                  std::shared_ptr<const data_providers::DataProviderRegistry> provider_registry = nullptr,
                  std::shared_ptr<acquisition::AcquisitionLogger> logger = nullptr);

    //! Throws the registries' errors ("Unsupported import profile: ...", detection failures).
    ImportFormatDetection detect_format(const std::optional<ImportOptions>& options = std::nullopt);
    //! Reports the adapter's progress and throws ImportCancelled once `cancellation` is set.
    ImportPreview preview(const std::optional<ImportOptions>& options = std::nullopt,
                          const ImportProgressCallback& progress = {},
                          const core::CancellationToken* cancellation = nullptr);
    //! Throws only for an unknown profile id.
    ImportResult run(const std::optional<ImportOptions>& options = std::nullopt,
                     const ImportProgressCallback& progress_callback = {},
                     const core::CancellationToken* cancellation_token = nullptr, bool register_dataset = true);

    [[nodiscard]] ImportSessionStatus status() const noexcept { return status_; }
    [[nodiscard]] const std::optional<ImportFormatDetection>& detection() const noexcept { return detection_; }
    [[nodiscard]] const std::optional<ImportPreview>& preview_result() const noexcept { return preview_; }
    [[nodiscard]] const acquisition::AcquisitionLogger& logger() const noexcept { return *logger_; }

private:
    [[nodiscard]] ImportOptions with_profile(const std::optional<ImportOptions>& options) const;
    ImportResult acquire(const ImportOptions& options, const ImportProgressCallback& progress_callback,
                         const core::CancellationToken* cancellation_token, bool register_dataset);
    [[nodiscard]] std::string canonical_symbol(const ImportOptions& options) const;

    ImportSource source_;
    storage::DataRepository& repository_;
    std::shared_ptr<const ImportAdapterRegistry> adapter_registry_;
    std::shared_ptr<const ImportProfileRegistry> profile_registry_;
    const instruments::SymbolRegistry* symbol_registry_;
    std::shared_ptr<const data_providers::DataProviderRegistry> provider_registry_;
    std::shared_ptr<acquisition::AcquisitionLogger> logger_;
    ImportSessionStatus status_ = ImportSessionStatus::PENDING;
    std::optional<ImportFormatDetection> detection_;
    std::optional<ImportPreview> preview_;
};

//! The options resolved against the preview: the preview fills what the options leave open.
[[nodiscard]] ImportOptions resolve_options_against_preview(const ImportOptions& options,
                                                            const ImportPreview& preview);

//! "Skipped 2 of 2129 rows that could not be read; the first is row 5: ..." from
//! an import's statistics; "" when no row was skipped.
[[nodiscard]] std::string skipped_rows_warning(const core::Json& statistics);

}  // namespace tav::providers::imports
