// trading/cost_record_json.cpp
#include "trading/cost_record_json.hpp"

#include <cmath>

#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading::cost_json {

const core::Json* entry(const core::Json& mapping, std::string_view key) noexcept {
    if (!mapping.is_object()) return nullptr;
    const auto it = mapping.find(std::string(key));
    if (it == mapping.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string text(const core::Json& mapping, std::string_view key, std::string_view fallback) {
    const core::Json* value = entry(mapping, key);
    if (value == nullptr) return std::string(fallback);
    std::string out;
    if (value->is_string()) out = value->get<std::string>();
    else if (value->is_number_float()) out = core::shortest_repr(value->get<double>());
    else if (value->is_boolean()) out = value->get<bool>() ? "True" : "False";
    else out = core::dump_json(*value);
    return out.empty() ? std::string(fallback) : out;
}

int integer(const core::Json& mapping, std::string_view key, int fallback) {
    const core::Json* value = entry(mapping, key);
    if (value == nullptr) return fallback;
    if (value->is_number_integer()) return value->get<int>();
    if (value->is_number_float()) return static_cast<int>(std::trunc(value->get<double>()));
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) {
        const std::string& s = value->get_ref<const std::string&>();
        if (s.empty()) return fallback;
        try {
            std::size_t used = 0;
            const int parsed = std::stoi(s, &used);
            if (s.find_first_not_of(" \t\r\n", used) == std::string::npos) return parsed;
        } catch (const std::exception&) {
        }
        throw core::ValueError("invalid literal for int() with base 10: '" + s + "'");
    }
    throw core::ValueError("Cannot read " + std::string(key) + " as an integer.");
}

bool flag(const core::Json& mapping, std::string_view key, bool fallback) {
    const core::Json* value = entry(mapping, key);
    if (value == nullptr) return fallback;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    if (value->is_string()) return !value->get_ref<const std::string&>().empty();
    return !value->empty();
}

core::Decimal money_value(const core::Json& mapping, std::string_view key) {
    const core::Json* value = entry(mapping, key);
    if (value == nullptr) return core::Decimal(0);
    return money_from_json(*value);
}

std::optional<core::Decimal> optional_money(const core::Json& mapping, std::string_view key) {
    const core::Json* value = entry(mapping, key);
    if (value == nullptr) return std::nullopt;
    return money_from_json(*value);
}

core::Json object(const core::Json& mapping, std::string_view key) {
    const core::Json* value = entry(mapping, key);
    if (value == nullptr || !value->is_object()) return core::Json::object();
    return *value;
}

}  // namespace tav::trading::cost_json
