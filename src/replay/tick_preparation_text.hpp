// replay/tick_preparation_text.hpp
//
// The text normalisation shared by the identities of a tick preparation.
#pragma once

#include <string>
#include <string_view>

namespace tav::replay {

//! ASCII letters in upper case, everything else kept.
[[nodiscard]] std::string upper_ascii(std::string_view text);
//! Trimmed of ASCII blanks, then upper case.
[[nodiscard]] std::string trimmed_upper(std::string_view text);
//! Trimmed of ASCII blanks.
[[nodiscard]] std::string trimmed(std::string_view text);

}  // namespace tav::replay
