// core/FailureKinds.hpp
//
// General failure kinds of the network and access boundaries, beside the
// value, lookup and file-system kinds of Errors.hpp. Providers raise them and
// the download code decides retries and waits by kind.
#pragma once

#include "core/Errors.hpp"

namespace tav::core {

//! A wait, a request or a peer ran out of time.
class TimeoutError : public Error {
public:
    using Error::Error;
};

//! A connection was refused, reset or aborted, or failed in another way.
class ConnectionError : public Error {
public:
    using Error::Error;
};

//! An access right was refused (a login, a token, a file permission).
class PermissionError : public Error {
public:
    using Error::Error;
};

}  // namespace tav::core
