// core/JsonBox.cpp
#include "core/JsonBox.hpp"

namespace tav::core {

const Json& JsonBox::null_json() noexcept {
    static const Json null;
    return null;
}

}  // namespace tav::core
