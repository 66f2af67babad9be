// replay/tick_preparation_text.cpp
#include "replay/tick_preparation_text.hpp"

#include "core/IsoTime.hpp"

namespace tav::replay {

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string trimmed_upper(std::string_view text) { return upper_ascii(core::trim_ascii(text)); }

std::string trimmed(std::string_view text) { return std::string{core::trim_ascii(text)}; }

}  // namespace tav::replay
