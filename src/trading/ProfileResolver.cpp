// trading/ProfileResolver.cpp
#include "trading/ProfileResolver.hpp"

#include "core/NumberText.hpp"

namespace tav::trading::detail {

std::optional<std::string> profile_setting(const core::Json* owner, std::string_view key) {
    if (owner == nullptr || !owner->is_object()) return std::nullopt;
    const auto it = owner->find(std::string(key));
    if (it == owner->end() || it->is_null()) return std::nullopt;
    std::string text;
    if (it->is_string()) text = it->get<std::string>();
    else if (it->is_number_float()) text = core::shortest_repr(it->get<double>());
    else text = core::dump_json(*it);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace tav::trading::detail
