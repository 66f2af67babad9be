// storage/OVTBinaryFormatError.hpp
//
// Failures of reading a VAZA container, in the two families its checks tell
// apart: a format violation the reader or writer detected (a bad magic, a
// chunk cut short, an index that disagrees), and a metadata block or index
// that cannot be read at all (undecodable JSON, an index running past the end
// of the file). The health inspection shows the first with its own message and
// the second as "VAZA metadata or index could not be read.".
#pragma once

#include "core/Errors.hpp"

namespace tav::storage {

//! A format violation of a VAZA container; `what()` is the user-visible sentence.
class OVTBinaryFormatError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! The metadata block or the chunk index of a VAZA container cannot be read
//! (short, not UTF-8 JSON, not a JSON object).
class VAZAMetadataReadError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

}  // namespace tav::storage
