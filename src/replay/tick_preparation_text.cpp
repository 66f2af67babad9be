// replay/tick_preparation_text.cpp
#include "replay/tick_preparation_text.hpp"

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"

namespace tav::replay {

std::string upper_ascii(std::string_view text) { return core::ascii_upper(text); }

std::string trimmed_upper(std::string_view text) { return upper_ascii(core::trim_ascii(text)); }

std::string trimmed(std::string_view text) { return std::string{core::trim_ascii(text)}; }

}  // namespace tav::replay
