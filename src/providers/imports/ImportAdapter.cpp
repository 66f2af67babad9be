// providers/imports/ImportAdapter.cpp
#include "providers/imports/ImportAdapter.hpp"

#include "providers/imports/ImportErrors.hpp"

namespace tav::providers::imports {

bool cancellation_requested(const core::CancellationToken* token) noexcept {
    return token != nullptr && token->is_cancelled();
}

void raise_if_import_cancelled(const core::CancellationToken* token) {
    if (cancellation_requested(token)) {
        throw ImportCancelled();
    }
}

}  // namespace tav::providers::imports
