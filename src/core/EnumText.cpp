// core/EnumText.cpp
#include "core/EnumText.hpp"

#include "core/Errors.hpp"

namespace tav::core {

void throw_invalid_enum_text(std::string_view text, std::string_view type_name) {
    std::string message;
    message.reserve(text.size() + type_name.size() + 20);
    message.append("'").append(text).append("' is not a valid ").append(type_name);
    throw ValueError(message);
}

}  // namespace tav::core
