// storage/StorageUnavailableError.hpp
//
// The workspace cannot be used for market data (missing, unreadable or not
// writable). The message is the workspace validation's own sentence, so the
// user learns what is wrong with the folder.
#pragma once

#include "core/Errors.hpp"

namespace tav::storage {

class StorageUnavailableError : public core::RuntimeError {
public:
    using core::RuntimeError::RuntimeError;
};

}  // namespace tav::storage
