// core/Errors.hpp
//
// The project's exception kinds. Every failure family of a file format or a
// boundary derives from exactly one of these, so callers can catch by kind
// (a bad value, a missing key, a missing file) without knowing the family.
// `what()` is always the exact, user-visible message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tav::core {

//! Root of every error the project throws on purpose.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

//! A value that is malformed, out of range or otherwise unusable.
class ValueError : public Error {
public:
    using Error::Error;
};

//! A value of the wrong kind was handed over (a number where a time was expected, ...).
class TypeError : public Error {
public:
    using Error::Error;
};

//! An operation that cannot go on in the current state.
class RuntimeError : public Error {
public:
    using Error::Error;
};

//! A required key or entry is absent.
class KeyError : public Error {
public:
    using Error::Error;
};

//! An index or position outside the valid range.
class IndexError : public Error {
public:
    using Error::Error;
};

//! A failure of the operating system or the file system.
class OsError : public Error {
public:
    using Error::Error;
    OsError(const std::string& message, int error_number) : Error(message), error_number_(error_number) {}
    //! The errno value of the call that failed, 0 when not known.
    [[nodiscard]] int error_number() const noexcept { return error_number_; }

private:
    int error_number_ = 0;
};

//! True for the errno values of a disk (or the user's quota on it) that has no room left.
[[nodiscard]] bool means_disk_full(int error_number) noexcept;

//! A file or folder that must exist does not.
class FileNotFoundError : public OsError {
public:
    using OsError::OsError;
};

//! Work stopped because its cancellation token asked for it.
class CancelledError : public Error {
public:
    using Error::Error;
};

//! Throws the error of a failed system call: `context` + ": " + the text of
//! `error` (an errno value), as FileNotFoundError for ENOENT, else OsError;
//! either carries `error`.
[[noreturn]] void throw_os_error(const std::string& context, int error);

//! The same with the context `what` + " '" + `path` + "'".
[[noreturn]] void throw_os_error(std::string_view what, const std::string& path, int error);

}  // namespace tav::core
