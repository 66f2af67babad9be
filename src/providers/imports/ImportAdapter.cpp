// providers/imports/ImportAdapter.cpp
#include "providers/imports/ImportAdapter.hpp"

#include "providers/imports/ImportErrors.hpp"

namespace tav::providers::imports {

ImportPreview ImportAdapter::preview_with_progress(const ImportSource& source, const ImportOptions& options,
                                                  const ImportProgressCallback& progress,
                                                  const core::CancellationToken* cancellation) const {
    raise_if_import_cancelled(cancellation);
    ImportPreview result = preview(source, options);
    raise_if_import_cancelled(cancellation);
    if (progress) {
        progress(core::Json{{"stage", "previewing"}, {"percent", 100}});
    }
    return result;
}

bool cancellation_requested(const core::CancellationToken* token) noexcept {
    return token != nullptr && token->is_cancelled();
}

void raise_if_import_cancelled(const core::CancellationToken* token) {
    if (cancellation_requested(token)) {
        throw ImportCancelled();
    }
}

}  // namespace tav::providers::imports
