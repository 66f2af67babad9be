// instruments/registry_ids.hpp
//
// How trading products and policies are keyed: by the normalised id alone,
// so that "forex-standard", " forex standard " and "FOREX_STANDARD" name the
// same declaration (and "fx-1" collides with "FX_1").
#pragma once

#include <string>
#include <string_view>

namespace tav::instruments {

//! Trimmed, in upper case, every "-" and blank turned into "_".
[[nodiscard]] std::string normalize_registry_id(std::string_view id);

}  // namespace tav::instruments
