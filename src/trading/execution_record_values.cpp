// trading/execution_record_values.cpp
#include "trading/execution_record_values.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"

namespace tav::trading::record_values {

std::optional<core::Decimal> optional_decimal(const core::Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty()) {
            return std::nullopt;
        }
        return core::Decimal(core::trim_ascii(text));
    }
    if (value.is_number_unsigned()) {
        return core::Decimal(value.get<unsigned long long>());
    }
    if (value.is_number_integer()) {
        return core::Decimal(value.get<long long>());
    }
    if (value.is_number_float()) {
        return core::Decimal::from_double(value.get<double>());
    }
    throw core::ValueError(fmt::format("Invalid decimal value: '{}'", value.dump()));
}

std::optional<core::UtcTime> optional_datetime(const core::Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty()) {
            return std::nullopt;
        }
        if (const auto parsed = core::parse_iso_datetime(text)) {
            return parsed->utc_us();
        }
        throw core::ValueError(fmt::format("Invalid ISO 8601 date-time: '{}'.", text));
    }
    throw core::ValueError(fmt::format("Invalid ISO 8601 date-time: '{}'.", value.dump()));
}

std::optional<core::Decimal> optional_decimal_at(const core::Json& object, std::string_view key) {
    const core::Json* value = core::find_key(object, key);
    return value ? optional_decimal(*value) : std::nullopt;
}

std::optional<core::UtcTime> optional_datetime_at(const core::Json& object, std::string_view key) {
    const core::Json* value = core::find_key(object, key);
    return value ? optional_datetime(*value) : std::nullopt;
}

std::string text_at(const core::Json& object, std::string_view key) {
    const core::Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    return value->is_string() ? value->get<std::string>() : value->dump();
}

std::string required_text_at(const core::Json& object, std::string_view key) {
    const core::Json& value = core::require_key(object, key);
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::vector<std::string> texts_at(const core::Json& object, std::string_view key) {
    std::vector<std::string> texts;
    const core::Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) {
        return texts;
    }
    if (!value->is_array()) {
        throw core::TypeError(fmt::format("'{}' must be a list.", key));
    }
    for (const auto& item : *value) {
        texts.push_back(item.is_string() ? item.get<std::string>() : item.dump());
    }
    return texts;
}

core::UtcTime required_datetime_at(const core::Json& object, std::string_view key) {
    const auto value = optional_datetime(core::require_key(object, key));
    if (!value) {
        throw core::ValueError(fmt::format("'{}' must be an ISO 8601 date-time.", key));
    }
    return *value;
}

std::string iso_datetime_text(core::UtcTime instant) {
    return core::format_iso_utc(instant, core::IsoPrecision::AUTO);
}

core::Json persisted(const std::optional<core::Decimal>& value) {
    return value ? core::Json(value->to_string()) : core::Json(nullptr);
}

core::Json persisted(const std::optional<core::UtcTime>& value) {
    return value ? core::Json(iso_datetime_text(*value)) : core::Json(nullptr);
}

core::Json persisted(const std::set<std::string>& values) {
    core::Json list = core::Json::array();
    for (const auto& value : values) {
        list.push_back(value);
    }
    return list;
}

}  // namespace tav::trading::record_values
