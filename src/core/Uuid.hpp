// core/Uuid.hpp
//
// Random version-4 UUIDs for file identities, temporary file names and trace ids.
#pragma once

#include <string>

namespace tav::core {

//! A fresh random version-4 UUID in its canonical lower-case form,
//! "xxxxxxxx-xxxx-4xxx-Nxxx-xxxxxxxxxxxx" with N one of 8, 9, a, b.
//! The bits come from the operating system's entropy source.
[[nodiscard]] std::string random_uuid4();

}  // namespace tav::core
