// providers/imports/ImportAdapter.hpp
//
// The contract every import adapter implements, and the cancellation helpers
// adapters call between their steps.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "providers/imports/ImportEnums.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

//! Receives one progress mapping ("stage", "percent", "rows", ...). May be empty.
using ImportProgressCallback = std::function<void(const core::Json&)>;

class ImportAdapter {
public:
    virtual ~ImportAdapter() = default;

    //! Unique among adapters (compared trimmed and lower-cased by the registry).
    [[nodiscard]] virtual std::string adapter_id() const = 0;
    [[nodiscard]] virtual std::string display_name() const = 0;
    [[nodiscard]] virtual std::vector<ImportFormat> supported_formats() const = 0;

    //! The adapter's claim on `source`, or nothing for every source that is not
    //! its own; never fails on foreign input. May throw ImportWorkflowError for
    //! a source of its own kind that it cannot use, which ends detection.
    [[nodiscard]] virtual std::optional<ImportFormatDetection> detect(const ImportSource& source) const = 0;
    //! A look at `source` from a bounded sample, honouring the explicit choices of `options`.
    [[nodiscard]] virtual ImportPreview preview(const ImportSource& source, const ImportOptions& options) const = 0;
    //! The same look, reporting progress ("stage" "previewing", "percent",
    //! "member", "member_count") and throwing ImportCancelled once `cancellation`
    //! is set. Adapters that read many files check it between them; by default
    //! it is checked before and after `preview`.
    [[nodiscard]] virtual ImportPreview preview_with_progress(const ImportSource& source, const ImportOptions& options,
                                                              const ImportProgressCallback& progress,
                                                              const core::CancellationToken* cancellation) const;
    //! Reads the whole source. Checks `cancellation` between steps (null: never
    //! cancelled) and reports problems as ImportWorkflowError.
    [[nodiscard]] virtual ImportAdapterResult import_data(const ImportSource& source, const ImportOptions& options,
                                                          const ImportProgressCallback& progress,
                                                          const core::CancellationToken* cancellation) const = 0;
};

//! True exactly when a token is present and reports cancellation.
[[nodiscard]] bool cancellation_requested(const core::CancellationToken* token) noexcept;

//! Throws ImportCancelled ("Import cancelled.") when cancellation_requested(token).
void raise_if_import_cancelled(const core::CancellationToken* token);

}  // namespace tav::providers::imports
