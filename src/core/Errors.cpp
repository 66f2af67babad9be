// core/Errors.cpp
#include "core/Errors.hpp"

#include <cerrno>
#include <cstring>

namespace tav::core {

void throw_os_error(const std::string& context, int error) {
    std::string message = context;
    message += ": ";
    message += std::strerror(error);
    if (error == ENOENT) {
        throw FileNotFoundError(message, error);
    }
    throw OsError(message, error);
}

bool means_disk_full(int error_number) noexcept { return error_number == ENOSPC || error_number == EDQUOT; }

void throw_os_error(std::string_view what, const std::string& path, int error) {
    // Built by appending: GCC 12 reports a false -Wrestrict on chained "+".
    std::string context(what);
    context += " '";
    context += path;
    context += '\'';
    throw_os_error(context, error);
}

}  // namespace tav::core
