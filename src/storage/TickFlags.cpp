// storage/TickFlags.cpp
#include "storage/TickFlags.hpp"

#include <string>

#include "core/Errors.hpp"

namespace tav::storage {

TickFlags TickFlags::from_bits(std::uint32_t bits) {
    if ((bits & ~std::uint32_t{KNOWN_BITS}) != 0) {
        throw core::ValueError("Unknown tick flags set: " + std::to_string(bits));
    }
    return TickFlags(bits);
}

std::vector<std::string_view> TickFlags::names() const {
    std::vector<std::string_view> result;
    for (const auto& [bit, name] : NAMES) {
        if ((bits_ & bit) != 0) {
            result.push_back(name);
        }
    }
    return result;
}

}  // namespace tav::storage
