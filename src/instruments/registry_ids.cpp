// instruments/registry_ids.cpp
#include "instruments/registry_ids.hpp"

#include "core/IsoTime.hpp"

namespace tav::instruments {

std::string normalize_registry_id(std::string_view id) {
    std::string out(core::trim_ascii(id));
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        } else if (c == '-' || c == ' ') {
            c = '_';
        }
    }
    return out;
}

}  // namespace tav::instruments
