// instruments/FxcpError.hpp
//
// The errors of conversion packs. Format errors are final: a pack, segment or
// state file that fails a check is never repaired, only rebuilt by preparation.
#pragma once

#include <string>

#include "core/Errors.hpp"
#include "core/Json.hpp"

namespace tav::instruments {

//! The family; also an invalid currency code on the pack side.
class FxcpError : public core::RuntimeError {
public:
    using core::RuntimeError::RuntimeError;
};

//! A pack, a segment or a state file is malformed, changed or inconsistent.
class FxcpFormatError : public FxcpError {
public:
    using FxcpError::FxcpError;
};

//! Raised by an acquisition callback; `diagnostic` is merged into the
//! diagnostic record of the failure.
class FxcpAcquisitionError : public FxcpError {
public:
    explicit FxcpAcquisitionError(const std::string& message, core::Json diagnostic = core::Json::object())
        : FxcpError(message), diagnostic_(std::move(diagnostic)) {}

    [[nodiscard]] const core::Json& diagnostic() const noexcept { return diagnostic_; }

private:
    core::Json diagnostic_;
};

}  // namespace tav::instruments
