// instruments/ConversionTempNames.hpp
//
// The temporary files of the conversion data (the internal conversion index,
// the conversion packs and their state files) are named after a fixed label
// rather than after their destination: "." + label + "." + a random UUID +
// ".tmp" beside it, such as ".conversion_index.<uuid>.tmp" or
// ".fxcp.<uuid>.tmp". The scheme below draws such names and tells them again,
// so the start of the program can remove those that killed writes left
// (core/StaleTemporaries.hpp).
#pragma once

#include <string>

#include "core/AtomicFile.hpp"

namespace tav::instruments {

//! Names ".<label>.<uuid4>.tmp"; a sweep reads such a name as drawn for
//! `destination_name`.
[[nodiscard]] core::TempNameScheme conversion_temp_name(std::string label, std::string destination_name);

}  // namespace tav::instruments
