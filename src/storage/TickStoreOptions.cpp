// storage/TickStoreOptions.cpp
#include "storage/TickStoreOptions.hpp"

#include <algorithm>

#include "storage/TickStoreErrors.hpp"

namespace tav::storage {

std::vector<std::string> unsupported_options(const TickStoreOptions& options,
                                             std::initializer_list<std::string_view> supported) {
    std::vector<std::string> names;
    for (const auto& [name, value] : options) {
        if (std::find(supported.begin(), supported.end(), std::string_view(name)) == supported.end()) {
            names.push_back(name);
        }
    }
    return names;
}

void require_supported_options(const TickStoreOptions& options, std::initializer_list<std::string_view> supported,
                               std::string_view message_start) {
    const std::vector<std::string> names = unsupported_options(options, supported);
    if (names.empty()) {
        return;
    }
    std::string message(message_start);
    message += ": ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            message += ", ";
        }
        message += names[i];
    }
    throw TickStoreError(message);
}

}  // namespace tav::storage
