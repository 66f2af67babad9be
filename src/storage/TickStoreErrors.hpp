// storage/TickStoreErrors.hpp
//
// The whole failure vocabulary of the tick cursor contract. A plain error
// family: these are contract and read failures, not bad values, so they
// derive from core::Error directly. Each store words its own messages.
// Consumers catch the subtype they expect: EndOfStream when playback or
// navigation runs out, InvalidSeek when a time or index finds no tick.
#pragma once

#include "core/Errors.hpp"

namespace tav::storage {

//! Contract violations (store not open, unsupported open option, missing
//! source) and read errors inside a store.
class TickStoreError : public core::Error {
public:
    using core::Error::Error;
};

//! A move or peek past the last tick.
class EndOfStream : public TickStoreError {
public:
    using TickStoreError::TickStoreError;
};

//! A move before the first tick.
class BeginningOfStream : public TickStoreError {
public:
    using TickStoreError::TickStoreError;
};

//! An index or timestamp that identifies no tick, or a cursor that is not
//! positioned where a position is required.
class InvalidSeek : public TickStoreError {
public:
    using TickStoreError::TickStoreError;
};

}  // namespace tav::storage
