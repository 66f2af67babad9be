// setup/SimulationPersistenceError.hpp
//
// The failures of saving, loading and checking a saved simulation. Callers
// show them through `persistence_user_message`; `what()` is the detailed
// text meant for the log.
#pragma once

#include <string>

#include "core/Errors.hpp"
#include "setup/SimulationValidationResult.hpp"

namespace tav::setup {

class SimulationPersistenceError : public core::Error {
public:
    using core::Error::Error;
};

//! Reading or writing a file failed; `disk_full` when the disk had no room.
class SimulationIOError : public SimulationPersistenceError {
public:
    explicit SimulationIOError(const std::string& message, bool disk_full = false)
        : SimulationPersistenceError(message), disk_full_(disk_full) {}
    [[nodiscard]] bool disk_full() const noexcept { return disk_full_; }

private:
    bool disk_full_;
};

//! The file is not valid JSON.
class SimulationInvalidJsonError : public SimulationPersistenceError {
public:
    using SimulationPersistenceError::SimulationPersistenceError;
};

//! The state cannot be detached or encoded.
class SimulationSerializationError : public SimulationPersistenceError {
public:
    using SimulationPersistenceError::SimulationPersistenceError;
};

//! The dataset the document needs cannot be used.
class SimulationDatasetError : public SimulationPersistenceError {
public:
    using SimulationPersistenceError::SimulationPersistenceError;
};

//! A size or count limit is exceeded. Carries the validation result when
//! the schema check found the excess (empty otherwise).
class SimulationResourceLimitError : public SimulationPersistenceError {
public:
    explicit SimulationResourceLimitError(const std::string& message, SimulationValidationResult result = {})
        : SimulationPersistenceError(message), validation_result_(std::move(result)) {}
    [[nodiscard]] const SimulationValidationResult& validation_result() const noexcept { return validation_result_; }

private:
    SimulationValidationResult validation_result_;
};

//! Base of the errors raised for a failed schema check.
class SimulationValidationError : public SimulationPersistenceError {
public:
    SimulationValidationError(const std::string& prefix, SimulationValidationResult result)
        : SimulationPersistenceError(prefix + result.summary()), validation_result_(std::move(result)) {}
    [[nodiscard]] const SimulationValidationResult& validation_result() const noexcept { return validation_result_; }

private:
    SimulationValidationResult validation_result_;
};

class SimulationUnsupportedVersionError : public SimulationValidationError {
public:
    explicit SimulationUnsupportedVersionError(SimulationValidationResult result)
        : SimulationValidationError("Unsupported simulation version. ", std::move(result)) {}
};

class SimulationMissingFieldsError : public SimulationValidationError {
public:
    explicit SimulationMissingFieldsError(SimulationValidationResult result)
        : SimulationValidationError("Simulation is missing required fields. ", std::move(result)) {}
};

class SimulationCorruptedDataError : public SimulationValidationError {
public:
    explicit SimulationCorruptedDataError(SimulationValidationResult result)
        : SimulationValidationError("Simulation contains corrupted data. ", std::move(result)) {}
};

class SimulationSchemaMismatchError : public SimulationValidationError {
public:
    explicit SimulationSchemaMismatchError(SimulationValidationResult result)
        : SimulationValidationError("Simulation schema mismatch. ", std::move(result)) {}
};

//! The error `require_valid_state` raises for an invalid result: unsupported
//! version, then missing fields, then corrupted data, then resource limits
//! ("Simulation exceeds safe restore limits. "), else schema mismatch.
[[noreturn]] void throw_validation_error(SimulationValidationResult result);

}  // namespace tav::setup
