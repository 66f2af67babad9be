// journal/JournalErrors.hpp
//
// The error kinds of the trade journal. Callers catch the journal's own kinds
// or the kernel kinds they derive from; SQLite's failures arrive as
// OvjDatabaseError carrying the database's own message unchanged.
#pragma once

#include <string>

#include "core/Errors.hpp"

namespace tav::journal {

//! A journal value, path or file content that cannot be used.
class JournalValueError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! A journal operation that cannot run in the current state.
class JournalRuntimeError : public core::RuntimeError {
public:
    using core::RuntimeError::RuntimeError;
};

//! A journal file that should exist does not.
class JournalFileNotFound : public core::FileNotFoundError {
public:
    using core::FileNotFoundError::FileNotFoundError;
};

//! A failure reported by SQLite: `what()` is the database's message, `code()`
//! its extended result code.
class OvjDatabaseError : public core::RuntimeError {
public:
    OvjDatabaseError(const std::string& message, int code) : core::RuntimeError(message), code_(code) {}
    [[nodiscard]] int code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace tav::journal
